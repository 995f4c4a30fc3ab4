/*
 * Shows one online order with its lines, moves it through its statuses, contacts the customer and
 * turns the order into an invoice. A render rebuilds the whole screen from m_status, m_converted,
 * the runner's busy keys and the line query. A status change goes from a confirmation to the
 * service, then to m_status and a message to the customer. A conversion reads the order again,
 * opens the invoice editor, marks the order and reports back through a shared Conversion.
 */
#include "OnlineOrderDetailScreen.h"

#include "StoreParts.h"
#include "StoreTexts.h"
#include "models/OnlineOrderAlreadyConvertedException.h"
#include "screens/invoices/CreateInvoiceScreen.h"
#include "services/core/LiveQuery.h"
#include "services/core/UrlLauncher.h"
#include "utils/AppException.h"
#include "services/store/ChatLinks.h"
#include "services/store/OnlineOrderService.h"
#include "theme/AppStyle.h"
#include "utils/CurrencyFormat.h"
#include "utils/DateText.h"
#include "utils/NumberText.h"
#include "widgets/ActionRunner.h"
#include "widgets/CircularProgressIndicator.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/ScreenTopBar.h"
#include "widgets/UiParts.h"
#include "utils/Attempt.h"

#include <QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// Any status other than the three named gets the truck, "delivered" and unknown ones alike.
QString iconOf(const QString &status)
{
    if (status == QLatin1String("new"))
        return QStringLiteral("\U0001F195");
    if (status == QLatin1String("accepted"))
        return QStringLiteral("\u2714");
    if (status == QLatin1String("rejected"))
        return QStringLiteral("\u2716");
    return QStringLiteral("\U0001F69A");
}

// A button filled in the tone of the status it leads to ("converted" for the invoice).
QPushButton *tintedButton(QWidget *parent, const QString &icon, const QString &label, const QString &tone, const QString &name)
{
    auto *button = new QPushButton(icon + QStringLiteral("  ") + label, parent);
    button->setObjectName(name);
    button->setMinimumHeight(42);
    button->setCursor(Qt::PointingHandCursor);
    AppStyle::mark(button, AppStyle::StoreAction, tone);
    return button;
}

// Words in a status's tone.
QLabel *inked(const QString &text, QWidget *parent, int pointSize, const QString &tone)
{
    QLabel *label = UiParts::text(text, parent, pointSize, true);
    AppStyle::mark(label, AppStyle::StoreInk, tone);
    return label;
}

// A label column of fixed width and its value.
QHBoxLayout *valueRow(QWidget *parent, const QString &label, const QString &value, const QString &name)
{
    auto *row = new QHBoxLayout;
    QLabel *left = UiParts::muted(label, parent);
    left->setFixedWidth(90);
    row->addWidget(left);
    QLabel *right = UiParts::text(value, parent, 10);
    right->setObjectName(name);
    row->addWidget(right, 1);
    return row;
}

// The heading takes its name from the card, so "itemsCard" holds "itemsCardTitle". Callers append
// their rows to the card's layout, below the heading.
QFrame *titledCard(QWidget *parent, const QString &title, const QString &name)
{
    QFrame *card = UiParts::card(parent);
    card->setObjectName(name);
    QLabel *heading = UiParts::text(title, card, 12, true);
    heading->setObjectName(name + QStringLiteral("Title"));
    card->layout()->addWidget(heading);
    return card;
}

} // namespace

OnlineOrderDetailScreen::OnlineOrderDetailScreen(OnlineOrder order, QWidget *parent)
    : QWidget(parent), m_order(std::move(order))
{
    setObjectName(QStringLiteral("onlineOrderDetailScreen"));
    setAttribute(Qt::WA_StyledBackground);
    AppStyle::mark(this, AppStyle::Page);
    // These two change while the screen is open, whereas m_order keeps what it was opened with.
    // Code that draws or decides has to read m_status and m_converted, not the order's own fields.
    m_status = m_order.orderStatus;
    m_converted = m_order.isConvertedToInvoice;
    m_runner = new ActionRunner(this);
    // Redraws when a key turns busy or free, which brings the progress ring and "Converting..." up
    // and takes them away. The success steps further down set m_status and m_converted without
    // drawing, so they depend on this redraw.
    m_runner->setKeyBusyChanged([this](const QString &, bool) { _render(); });
    const qint64 id = m_order.id.value_or(0);
    // The query gets the id by value and no table to follow; reads are started by _loadLines(),
    // from here and from the error panel.
    m_lines = new LiveQuery<QList<OnlineOrderItem>>([id] { return OnlineOrderService::getOnlineOrderItems(id); }, {}, this);
    connect(m_lines, &LiveQueryBase::changed, this, &OnlineOrderDetailScreen::_render);
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    _render();
    _loadLines();
}

QCoro::Task<void> OnlineOrderDetailScreen::_loadLines()
{
    return m_lines->reload();
}

bool OnlineOrderDetailScreen::isLoading() const
{
    return m_lines->isLoading();
}

bool OnlineOrderDetailScreen::isUpdating() const
{
    // This key and "convert" below have to match the ones given to runAs(). With a different
    // spelling the busy state would not be seen, and the buttons would stay open to a second
    // press.
    return m_runner->isBusy(QStringLiteral("status"));
}

bool OnlineOrderDetailScreen::isConverting() const
{
    return m_runner->isBusy(QStringLiteral("convert"));
}

const QList<OnlineOrderItem> &OnlineOrderDetailScreen::lines() const
{
    return m_lines->rows();
}

void OnlineOrderDetailScreen::_render()
{
    // Takes the top bar down as well, so no pointer to a widget of an earlier render may be kept.
    UiParts::clear(m_root);
    ScreenTopBar *bar = UiParts::appBar(this, QStringLiteral("Order Details"), [this] { Navigator::pop(this); });
    connect(bar->addAction(QStringLiteral("\U0001F4AC"), QStringLiteral("WhatsApp Customer"), QStringLiteral("chatButton")),
            &QPushButton::clicked, this, [this] { _chat(); });
    connect(bar->addAction(QStringLiteral("\u260E"), QStringLiteral("Call Customer"), QStringLiteral("callButton")),
            &QPushButton::clicked, this, [this] { _call(); });
    m_root->addWidget(bar);
    // Loading, failure and the body exclude one another, tested in this order. The top bar is
    // added before them, so the customer can be called or written to even when the lines could not
    // be read.
    if (isLoading()) {
        m_root->addWidget(UiParts::loadingPanel(this), 1);
        return;
    }
    if (m_lines->isFailed()) {
        QWidget *panel = UiParts::errorPanel(this, m_lines->failure(), [this] { _loadLines(); });
        panel->setObjectName(QStringLiteral("orderLinesLoadError"));
        m_root->addWidget(panel, 1);
        return;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("orderScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    AppStyle::mark(scroll, AppStyle::Transparent);
    scroll->setWidget(_body(scroll));
    m_root->addWidget(scroll, 1);
}

QWidget *OnlineOrderDetailScreen::_banner(QWidget *parent)
{
    // The tone comes from m_status and is shared by icon, text and total, so the band follows a
    // change made on this screen.
    const QString tone = StoreTexts::statusTone(m_status);
    auto *banner = new QFrame(parent);
    banner->setObjectName(QStringLiteral("statusBanner"));
    AppStyle::mark(banner, AppStyle::StoreStatusBand, tone);
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(16, 14, 16, 14);
    row->addWidget(inked(iconOf(m_status), banner, 16, tone));
    QLabel *status = inked(m_status.toUpper(), banner, 13, tone);
    status->setObjectName(QStringLiteral("statusText"));
    row->addWidget(status, 1);
    QLabel *total = inked(CurrencyFormat::format(m_order.grandTotal), banner, 14, tone);
    total->setObjectName(QStringLiteral("bannerTotal"));
    row->addWidget(total);
    return banner;
}

// Offers the steps the status allows: "new" leads to "accepted" or "rejected", and "accepted" to
// "delivered". The latter two end the path and show a note in place of buttons.
QWidget *OnlineOrderDetailScreen::_actions(QWidget *parent)
{
    auto *area = new QWidget(parent);
    auto *row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    // While a change is being saved the ring stands in for the buttons, so a second change cannot
    // be asked for on top of it.
    if (isUpdating()) {
        auto *progress = new CircularProgressIndicator(area);
        progress->setObjectName(QStringLiteral("statusUpdating"));
        row->addWidget(progress, 0, Qt::AlignCenter);
        return area;
    }
    if (m_status == QLatin1String("new")) {
        QPushButton *accept = tintedButton(area, QStringLiteral("\u2714"), QStringLiteral("Accept"), QStringLiteral("accepted"), QStringLiteral("acceptButton"));
        connect(accept, &QPushButton::clicked, this, [this] { _askStatus(QStringLiteral("accept"), QStringLiteral("accepted")); });
        QPushButton *reject = tintedButton(area, QStringLiteral("\u2716"), QStringLiteral("Reject"), QStringLiteral("rejected"), QStringLiteral("rejectButton"));
        connect(reject, &QPushButton::clicked, this, [this] { _askStatus(QStringLiteral("reject"), QStringLiteral("rejected")); });
        row->addWidget(accept, 1);
        row->addWidget(reject, 1);
    } else if (m_status == QLatin1String("accepted")) {
        QPushButton *deliver = tintedButton(area, QStringLiteral("\U0001F69A"), QStringLiteral("Mark Delivered"), QStringLiteral("delivered"), QStringLiteral("deliverButton"));
        connect(deliver, &QPushButton::clicked, this, [this] { _askStatus(QStringLiteral("deliver"), QStringLiteral("delivered")); });
        row->addWidget(deliver, 1);
    } else if (m_status == QLatin1String("rejected") || m_status == QLatin1String("delivered")) {
        QLabel *note = inked(QStringLiteral("This order has been ") + m_status, area, 11, StoreTexts::statusTone(m_status));
        note->setObjectName(QStringLiteral("statusNote"));
        note->setAlignment(Qt::AlignCenter);
        row->addWidget(note, 1);
    } else {
        // An unknown status offers no step. The area is still returned, hidden, because _body()
        // adds it without a test.
        area->hide();
    }
    return area;
}

QWidget *OnlineOrderDetailScreen::_body(QWidget *parent)
{
    auto *body = new QWidget(parent);
    body->setObjectName(QStringLiteral("orderBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    column->addWidget(_banner(body));
    column->addWidget(_actions(body));
    // Conversion is offered for an accepted order alone. One that was delivered unconverted shows
    // neither this button nor the note below.
    if (m_status == QLatin1String("accepted") && !m_converted) {
        QPushButton *convert = tintedButton(body, QStringLiteral("\U0001F9FE"),
                                            isConverting() ? QStringLiteral("Converting...") : QStringLiteral("Convert to Invoice"),
                                            QStringLiteral("converted"), QStringLiteral("convertButton"));
        // The button stays in place with its other label while a conversion runs, but cannot start
        // another.
        convert->setEnabled(!isConverting());
        connect(convert, &QPushButton::clicked, this, [this] { _convert(); });
        column->addWidget(convert);
    }
    // Does not depend on the status, so a converted order keeps its note after it is marked
    // delivered.
    if (m_converted) {
        QLabel *note = inked(QStringLiteral("\U0001F9FE  Converted to Invoice"), body, 11, QStringLiteral("converted"));
        note->setObjectName(QStringLiteral("convertedNote"));
        column->addWidget(note);
    }

    QFrame *customer = titledCard(body, QStringLiteral("Customer"), QStringLiteral("customerCard"));
    for (const QString &line : {m_order.customerName, m_order.customerPhone, m_order.customerAddress})
        customer->layout()->addWidget(UiParts::text(line, customer, 10));
    if (!m_order.customerNote.isEmpty()) {
        QLabel *note = UiParts::text(QStringLiteral("Note: ") + m_order.customerNote, customer, 10);
        QFont italic = note->font();
        italic.setItalic(true);
        note->setFont(italic);
        note->setObjectName(QStringLiteral("customerNote"));
        customer->layout()->addWidget(note);
    }
    column->addWidget(customer);

    QFrame *items = titledCard(body, QStringLiteral("Items (%1)").arg(lines().size()), QStringLiteral("itemsCard"));
    auto *itemsLayout = static_cast<QVBoxLayout *>(items->layout());
    if (lines().isEmpty())
        itemsLayout->addWidget(UiParts::muted(QStringLiteral("No order items found."), items));
    // The index goes into the object names to tell the rows apart: the first line has
    // "lineDetail:0" and "lineTotal:0".
    for (int i = 0; i < lines().size(); ++i) {
        const OnlineOrderItem &line = lines()[i];
        auto *row = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        texts->addWidget(UiParts::text(line.itemNameSnapshot, items, 10, true));
        // Built from the name, unit, price and tax note stored with the order line, not from the
        // item as it stands now. The brackets appear just when there is a tax note.
        QString price = NumberText::quantity(line.quantity) + QLatin1Char(' ') + line.unitOfMeasureSnapshot
                        + QStringLiteral(" x ") + CurrencyFormat::format(line.sellPriceSnapshot);
        if (!line.taxNoteSnapshot.isEmpty())
            price += QStringLiteral(" (") + line.taxNoteSnapshot + QLatin1Char(')');
        QLabel *detail = UiParts::muted(price, items);
        detail->setObjectName(QStringLiteral("lineDetail:%1").arg(i));
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        // The stored line total is shown as it is, not worked out again from quantity and price.
        QLabel *total = UiParts::text(CurrencyFormat::format(line.lineTotal), items, 10, true);
        total->setObjectName(QStringLiteral("lineTotal:%1").arg(i));
        row->addWidget(total);
        itemsLayout->addLayout(row);
    }
    if (!lines().isEmpty()) {
        itemsLayout->addWidget(UiParts::divider(items));
        auto *grand = new QHBoxLayout;
        grand->addWidget(UiParts::text(QStringLiteral("Grand Total"), items, 11, true), 1);
        // Taken from the order rather than summed from the lines above, so it agrees with the
        // figure in the banner.
        QLabel *value = UiParts::text(CurrencyFormat::format(m_order.grandTotal), items, 11, true);
        value->setObjectName(QStringLiteral("grandTotal"));
        grand->addWidget(value);
        itemsLayout->addLayout(grand);
    }
    column->addWidget(items);

    QFrame *info = titledCard(body, QStringLiteral("Order Info"), QStringLiteral("infoCard"));
    auto *infoLayout = static_cast<QVBoxLayout *>(info->layout());
    // Eight characters at most: "3f9a1c22-77b0" reads "3F9A1C22", and a shorter id is shown whole.
    infoLayout->addLayout(valueRow(info, QStringLiteral("Order ID"), m_order.remoteOrderId.left(8).toUpper(), QStringLiteral("orderIdValue")));
    infoLayout->addLayout(valueRow(info, QStringLiteral("Created"), DateText::instantDateTime(m_order.createdAt),
                                   QStringLiteral("createdValue")));
    infoLayout->addLayout(valueRow(info, QStringLiteral("Fetched"), DateText::instantDateTime(m_order.fetchedAt),
                                   QStringLiteral("fetchedValue")));
    column->addWidget(info);
    column->addStretch();
    return body;
}

// The verb words the dialog and the status is what gets stored. Both are taken by value because
// the coroutine goes on after the click handler's temporary strings are gone.
QCoro::Task<void> OnlineOrderDetailScreen::_askStatus(QString verb, QString status)
{
    // "deliver" becomes "Deliver", which gives the title "Deliver Order?" and also labels the
    // confirming button.
    const QString title = verb.left(1).toUpper() + verb.mid(1);
    // A child of the screen: it goes with it.
    auto *dialog = new ConfirmDialog(
        this, title + QStringLiteral(" Order?"),
        QStringLiteral("Are you sure you want to ") + verb + QStringLiteral(" this order? A WhatsApp message will open to notify the customer."),
        title);
    // Red only for the rejection.
    if (status != QLatin1String("rejected"))
        if (auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("confirmButton")))
            AppStyle::mark(confirm, AppStyle::StorePlainConfirm);
    auto asking = m_runner->load(
        [dialog]() -> QCoro::Task<int> {
            // open() shows the dialog without blocking, so the answer has to be awaited through
            // the finished signal.
            dialog->open();
            co_return co_await qCoro(dialog, &QDialog::finished);
        },
        [this, dialog, status](int answer) {
            // Runs for either answer, so a dismissed dialog does not stay until the screen closes.
            // Deletion is deferred because the dialog may still be emitting the signal that led
            // here.
            dialog->deleteLater();
            if (answer == QDialog::Accepted)
                _changeStatus(status);
        });
    co_await std::move(asking);
}

QCoro::Task<void> OnlineOrderDetailScreen::_changeStatus(QString status)
{
    const qint64 id = m_order.id.value_or(0);
    const QString remoteId = m_order.remoteOrderId;
    // Works on copies of the ids and the status, so the save does not reach into the screen while
    // it runs.
    const ActionRunner::Action updating = [id, status, remoteId]() -> QCoro::Task<QString> {
        auto updated = OnlineOrderService::updateOrderStatus(id, status, remoteId);
        co_await std::move(updated);
        co_return QString();
    };
    // m_status moves in the success step, after the service has finished. A failed save therefore
    // leaves the old status and its buttons in place and is reported after "Failed: ".
    auto running = m_runner->runAs(
        QStringLiteral("status"), updating,
        [this, status] {
            m_status = status;
            m_runner->say(QStringLiteral("Order marked as ") + status);
            // The customer hears of the change only once it stands on both sides.
            _messageCustomer(status);
        },
        QStringLiteral("Failed: "));
    co_await std::move(running);
}

// Comes after the status was saved and does not undo it: a missing phone or a failed launch ends
// in a message, and the order keeps its new status.
QCoro::Task<void> OnlineOrderDetailScreen::_messageCustomer(QString status)
{
    const QString digits = ChatLinks::chatPhoneDigits(m_order.customerPhone);
    if (digits.isEmpty()) {
        m_runner->say(QStringLiteral("Customer phone not available"));
        co_return;
    }
    const QString text = OnlineOrderService::statusMessage(status, m_order.customerName, m_order.grandTotal);
    const QUrl url = ChatLinks::chatUrl(digits, text);
    // Opening can fail in two ways: the launcher answers false, which the callback reports, or the
    // load itself fails, which comes back as text after the await.
    auto launching = m_runner->load([url] { return UrlLauncher::launch(url); }, [this](bool opened) {
        if (!opened)
            m_runner->say(QStringLiteral("Could not open WhatsApp"));
    });
    const std::optional<QString> failure = co_await std::move(launching);
    if (failure)
        m_runner->say(QStringLiteral("Could not open WhatsApp: ") + *failure);
}

// Opens the chat with no prepared text, unlike _messageCustomer(), and says so when the phone
// yields no digits.
QCoro::Task<void> OnlineOrderDetailScreen::_chat()
{
    const QString digits = ChatLinks::chatPhoneDigits(m_order.customerPhone);
    if (digits.isEmpty()) {
        m_runner->say(QStringLiteral("Customer phone not available"));
        co_return;
    }
    auto launching = UrlLauncher::launch(ChatLinks::chatUrl(digits));
    co_await std::move(launching);
}

QCoro::Task<void> OnlineOrderDetailScreen::_call()
{
    // The digits for a call come from a different helper than those for a chat link, so the two
    // are not interchangeable.
    const QString digits = ChatLinks::callPhoneDigits(m_order.customerPhone);
    if (digits.isEmpty())
        co_return;
    auto launching = UrlLauncher::launch(QUrl(QStringLiteral("tel:") + digits));
    co_await std::move(launching);
}

// Carries results from the conversion's coroutines to the success step in _convert(). The action
// can answer just a text, so these facts travel beside it, in an object that both sides share.
struct OnlineOrderDetailScreen::Conversion {
    bool converted = false;       // the order stands converted now
    std::optional<QString> duplicateOf; // the number of an invoice made for an order converted elsewhere
};

QCoro::Task<void> OnlineOrderDetailScreen::_convert()
{
    if (m_converted)
        co_return;
    auto outcome = std::make_shared<Conversion>();
    // The order and its lines are copied because the conversion stays open as long as the invoice
    // editor does, and must not depend on what this screen holds by then.
    const OnlineOrder order = m_order;
    const QList<OnlineOrderItem> orderLines = lines();
    const ActionRunner::Action converting = [order, orderLines, outcome]() {
        return _convertOrder(order, orderLines, outcome);
    };
    // A normal end of the action does not mean that the order was converted: it may have been
    // missing, or the editor closed unsaved. The two flags are therefore tested one by one.
    auto running = m_runner->runAs(QStringLiteral("convert"), converting, [this, outcome] {
        if (outcome->converted)
            m_converted = true;
        if (outcome->duplicateOf) {
            MessageBar::Options loud;
            // Stays up for 8 seconds. The action's own text is empty in this case, so this bar is
            // what tells the user which invoice to delete.
            loud.durationMs = 8000;
            MessageBar::show(this, QStringLiteral("Duplicate invoice created! This order was already converted elsewhere. Please delete invoice ")
                                       + *outcome->duplicateOf + QStringLiteral(" from the Invoices screen."),
                             loud);
        }
    });
    co_await std::move(running);
}

// Works without a screen object: what it needs comes in by value and what it finds goes out
// through the outcome.
QCoro::Task<QString> OnlineOrderDetailScreen::_convertOrder(OnlineOrder order, QList<OnlineOrderItem> lines,
                                                            std::shared_ptr<Conversion> outcome)
{
    const qint64 orderId = order.id.value_or(0);
    // Declared outside the try block because it is read after it. A failure up to the editor's
    // closing means that the conversion failed; after that an invoice may exist, so
    // _markConverted() words its failures differently.
    QVariant result;
    try {
        // Read again because the screen's copy may be older than a conversion or deletion made
        // elsewhere. Finding that out here spares the user from filling in an invoice that could
        // not stand.
        auto reading = OnlineOrderService::getOnlineOrderById(orderId);
        const std::optional<OnlineOrder> fresh = co_await std::move(reading);
        if (!fresh)
            co_return QStringLiteral("Order not found. It may have been deleted.");
        if (fresh->isConvertedToInvoice) {
            // Recorded although nothing was converted now, so the screen drops the button and
            // shows the note.
            outcome->converted = true;
            co_return QStringLiteral("This order is already converted to an invoice.");
        }
        // The editor is filled from the order and lines that the screen showed; the fresh read
        // serves for the two checks above alone.
        CreateInvoiceArgs args;
        // The editor's save claims the order by its id, in the same write as the invoice.
        args.onlineOrder = order.invoiceSource();
        for (const OnlineOrderItem &line : lines)
            args.onlineOrderItems.append(line.invoiceSource());
        // Waits here until the editor is closed, then carries on with its result.
        auto editing = Navigator::push(new CreateInvoiceScreen(args));
        result = co_await std::move(editing);
    } catch (const std::exception &) {
        // Thrown rather than returned, since a returned text counts as a normal end of the action.
        throw AppException(QStringLiteral("Could not convert this order: ") + ActionRunner::failureText(std::current_exception()));
    }
    // A result that is not a map turns into an empty one, so an editor closed without an answer
    // has no invoice id and ends below.
    const QVariantMap saved = result.toMap();
    const QVariant invoiceId = saved.value(QStringLiteral("invoice_id"));
    // The editor closed unsaved: nothing to say.
    if (!invoiceId.isValid() || invoiceId.isNull())
        co_return QString();
    const QString number = saved.value(QStringLiteral("invoice_number")).toString();
    auto marking = _markConverted(orderId, invoiceId.toLongLong(), number, outcome);
    co_return co_await std::move(marking);
}

// Runs once the invoice exists. It ends with the order marked, with an earlier claim looked into,
// or with an exception that says the invoice was made but the order was not marked.
QCoro::Task<QString> OnlineOrderDetailScreen::_markConverted(qint64 orderId, qint64 invoiceId, QString number,
                                                             std::shared_ptr<Conversion> outcome)
{
    const QString created = QStringLiteral("Invoice ") + number + QStringLiteral(" created from this order");
    // An earlier claim is the one case that leaves this block without returning or throwing, so
    // the code after it deals with that case alone.
    try {
        // The invoice id goes first here, while this method takes the order id first. Both are
        // qint64, so a swap would compile unnoticed.
        auto marking = OnlineOrderService::markOrderAsConverted(invoiceId, orderId);
        co_await std::move(marking);
        outcome->converted = true;
        co_return created;
    } catch (const OnlineOrderAlreadyConvertedException &) {
        // Claimed already: by this invoice's own save, or elsewhere (below).
    } catch (const std::exception &) {
        throw AppException(QStringLiteral("Invoice created but failed to mark order: ")
                           + ActionRunner::failureText(std::current_exception()));
    }
    // The invoice's own save claims the order; a claim by this very invoice is no duplicate.
    outcome->converted = true;
    // The order counts as converted whoever claimed it, so the outcome is set before this read.
    // attempt() hands a failed read back as a value to test, which lets the text below still name
    // the created invoice.
    auto asking = attempt(OnlineOrderService::getOnlineOrderById(orderId));
    const auto reading = co_await std::move(asking);
    if (!reading)
        co_return QStringLiteral("Invoice ") + number
                  + QStringLiteral(" created, but whether this order was converted elsewhere could not be checked: ")
                  + reading.failureText();
    const std::optional<OnlineOrder> &claimed = *reading;
    // If invoice 12 was just saved and the order names 12, its own save made the claim and the
    // usual text is returned. If the order names 9, or is gone, invoice 12 is reported as a
    // duplicate.
    if (claimed && claimed->localInvoiceId == invoiceId)
        co_return created;
    // The number goes out through the outcome and the text stays empty, which leaves the telling
    // to the success step in _convert().
    outcome->duplicateOf = number;
    co_return QString();
}
