/*
 * Shows one stored quotation as a page: a title bar with PDF and menu actions, a scrolled body,
 * and a bottom bar with status moves and conversion. _loadData fills m_quotation, m_lines and
 * m_convertedNumber together, and the _build and _add methods read those members without fetching
 * anything themselves. The stored status, looked up in actionsFor, decides which buttons and menu
 * entries exist. Status moves, duplication and PDF work go through the shared m_runner, so each
 * such action sets its failure wording before it runs. Work that may last longer than the screen
 * uses local copies instead of members.
 */
#include "QuotationDetailScreen.h"

#include "theme/AppStyle.h"

#include "utils/DateText.h"

#include "CreateQuotationScreen.h"
#include "documents/DocumentSharing.h"
#include "documents/QuotationPdfService.h"
#include "screens/documents/InvoicePreviewScreen.h"
#include "screens/salesdocs/QuotationStatusLook.h"
#include "screens/salesdocs/SalesDocParts.h"
#include "services/business/BusinessProfileService.h"
#include "services/quotations/QuotationService.h"
#include "utils/CurrencyFormat.h"
#include "utils/NumberText.h"
#include "widgets/ActionRunner.h"
#include "widgets/AppGlyphs.h"
#include "widgets/IconButton.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/PrimaryButton.h"
#include "widgets/UiParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The title bar and the customer section both take the name from here, so they show the same text
// for the same quotation.
QString customerOf(const Quotation &quotation)
{
    return SalesDocParts::customerOf(quotation.customerName);
}

} // namespace

// Maps the stored status to its bottom-bar buttons, whether it can be converted, and its menu
// entries. The words are also keys: _buildTitleBar and _buildBottomBar compare them to choose a
// handler, so a renamed or new word has to be changed there as well.
QuotationDetailScreen::Actions QuotationDetailScreen::actionsFor(const QString &storedStatus)
{
    // Edit appears twice on purpose of layout: as a bottom-bar button and as a menu entry, both
    // leading to _openEdit.
    if (storedStatus == QuotationStatus::draft)
        return {{QStringLiteral("Mark Sent"), QStringLiteral("Edit")}, true,
                {QStringLiteral("Edit"), QStringLiteral("Duplicate"), QStringLiteral("Delete")}};
    if (storedStatus == QuotationStatus::sent)
        return {{QStringLiteral("Mark Accepted"), QStringLiteral("Mark Rejected")}, true, {QStringLiteral("Duplicate")}};
    if (storedStatus == QuotationStatus::rejected)
        return {{}, true, {QStringLiteral("Duplicate"), QStringLiteral("Delete")}};
    // With convert false and no buttons, _buildBottomBar returns null, so a converted quotation
    // has a menu but no bottom bar.
    if (storedStatus == QuotationStatus::converted)
        return {{}, false, {QStringLiteral("Duplicate")}};
    // Accepted quotations land here, and so does any status not named above: no status buttons,
    // but still convertible and open to duplication.
    return {{}, true, {QStringLiteral("Duplicate")}};
}

QString QuotationDetailScreen::_formatDateTime(const QString &text)
{
    return SalesDocParts::dateTime(text);
}

// A missing or blank date gives an empty string before DateText is asked to read it.
QString QuotationDetailScreen::_formatDate(const QString &text)
{
    if (text.trimmed().isEmpty())
        return {};
    return DateText::storedDay(text);
}

QuotationDetailScreen::QuotationDetailScreen(qint64 quotationId, QWidget *parent)
    : SalesDocDetailScreen({QStringLiteral("quotation"), QStringLiteral("Quotation"), QStringLiteral("Quotation not found"), true},
                           quotationId, parent)
{
    // By now the base part is complete and virtual calls reach this class. The same call made from
    // the base constructor would run the base's own versions.
    _start();
}

// Works in two steps: the first function fetches into a local Loaded and touches no member, the
// second moves the whole result into the screen. The page therefore never mixes the quotation of
// one load with the lines of another.
QCoro::Task<void> QuotationDetailScreen::_loadData()
{
    struct Loaded {
        std::optional<QuotationBundle> bundle;
        std::optional<QString> convertedNumber;
    };
    const qint64 id = m_id;
    auto loading = _loadWith(
        [id]() -> QCoro::Task<Loaded> {
            Loaded loaded;
            loaded.bundle = co_await QuotationService::getQuotationBundle(id);
            // The invoice number takes a second query, made only when the quotation exists and
            // carries an invoice id. Otherwise convertedNumber stays empty.
            if (loaded.bundle && loaded.bundle->quotation.convertedInvoiceId)
                loaded.convertedNumber = co_await QuotationService::getConvertedInvoiceNumber(*loaded.bundle->quotation.convertedInvoiceId);
            co_return loaded;
        },
        [this](Loaded loaded) {
            // A quotation that was not found clears all three members, so nothing from an earlier
            // load remains. Methods that start from user actions check m_quotation for this
            // reason.
            m_quotation = loaded.bundle ? std::optional<Quotation>(loaded.bundle->quotation) : std::nullopt;
            m_lines = loaded.bundle ? loaded.bundle->lines : QList<QuotationLine>();
            m_convertedNumber = loaded.convertedNumber;
        });
    co_await std::move(loading);
}

// Needs a loaded quotation: the title bar, the sections and the bottom bar all dereference
// m_quotation without checking it.
void QuotationDetailScreen::_buildPage()
{
    _addScrolled(_buildTitleBar(this), [this](QWidget *parent) { return _buildBody(parent); });
    // _buildBottomBar gives null when the status cannot be converted, and then no widget is added
    // below the scrolled body.
    if (QWidget *bar = _buildBottomBar(this))
        m_root->addWidget(bar);
}

QWidget *QuotationDetailScreen::_buildTitleBar(QWidget *parent)
{
    const Quotation &q = *m_quotation;
    auto *bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("appBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 12, 4);
    // Generic so that it hands back the button in its own type: the QPushButton can be connected
    // directly, and the QToolButton can be given to attachMenu.
    const auto glyphButton = [](auto *button, const QString &glyph, const QString &name, const QString &tip) {
        IconButton::makeTitleAction(button, glyph, name, tip);
        return button;
    };
    auto *back = glyphButton(new QPushButton(bar), AppGlyphs::backArrow, QStringLiteral("backButton"), QStringLiteral("Back"));
    connect(back, &QPushButton::clicked, this, [this] { Navigator::pop(this); });
    row->addWidget(back);
    auto *titles = new QVBoxLayout;
    QLabel *number = UiParts::text(q.quotationNumber, bar, 13, true);
    number->setObjectName(QStringLiteral("titleNumber"));
    titles->addWidget(number);
    QLabel *customer = UiParts::muted(customerOf(q), bar);
    customer->setObjectName(QStringLiteral("titleCustomer"));
    titles->addWidget(customer);
    row->addLayout(titles, 1);
    for (const auto &[name, glyph, tip] : {std::tuple{"previewPdfButton", AppGlyphs::eye, "Preview PDF"},
                                           std::tuple{"sharePdfButton", AppGlyphs::share, "Share PDF"}}) {
        auto *button = glyphButton(new QPushButton(bar), glyph, QLatin1String(name), QLatin1String(tip));
        // The click handler outlives this loop, so it keeps a plain bool of its own rather than
        // the loop's bindings. The object name decides which of the two actions the button runs.
        const bool share = QLatin1String(name) == QLatin1String("sharePdfButton");
        connect(button, &QPushButton::clicked, this, [this, share] { share ? _sharePdf() : _previewPdf(); });
        row->addWidget(button);
    }
    auto *menuButton = glyphButton(new QToolButton(bar), AppGlyphs::moreVertical, QStringLiteral("menuButton"),
                                   QStringLiteral("More"));
    // The button is the menu's parent, so the menu is destroyed along with it when the page is
    // rebuilt or closed.
    auto *menu = new QMenu(menuButton);
    menu->setObjectName(QStringLiteral("quotationMenu"));
    // The entries follow the stored status, not displayStatus(), which is used for the look of the
    // header. What a quotation is shown as does not change what can be done with it.
    for (const QString &item : actionsFor(q.status).menu) {
        QAction *action = menu->addAction(item);
        action->setObjectName(QStringLiteral("menu_") + item.toLower());
        // An entry that matches none of these words would still be listed but do nothing when
        // chosen, so each new word in actionsFor needs a branch here.
        if (item == QLatin1String("Edit"))
            connect(action, &QAction::triggered, this, [this] { _openEdit(); });
        else if (item == QLatin1String("Duplicate"))
            connect(action, &QAction::triggered, this, [this] { _duplicate(); });
        else if (item == QLatin1String("Delete"))
            connect(action, &QAction::triggered, this, [this] { _deleteDraft(); });
    }
    IconButton::attachMenu(menuButton, menu, QStringLiteral("More"));
    row->addWidget(menuButton);
    return bar;
}

QWidget *QuotationDetailScreen::_buildBody(QWidget *parent)
{
    // Each listed method receives the body as parent for its widgets and the column to append its
    // sections to. A new section needs a method of the same signature and a place in this list.
    QWidget *body = _body<QuotationDetailScreen>(parent, {&QuotationDetailScreen::_addStatusHeader, &QuotationDetailScreen::_addInfoSections,
                                                          &QuotationDetailScreen::_addItemsSection, &QuotationDetailScreen::_addTotalsAndNotes});
    body->setObjectName(QStringLiteral("quotationBody"));
    return body;
}

// The band in the status's colours: its word, the number, the grand total and the day.
void QuotationDetailScreen::_addStatusHeader(QWidget *body, QVBoxLayout *column)
{
    const Quotation &q = *m_quotation;
    // The band shows the display status, which may differ from the stored one that chooses the
    // actions. Label, icon and tone all come from the one look, so they stay in step.
    const QString shown = q.displayStatus();
    const QuotationStatusLook theme = QuotationStatusLook::of(shown);
    const QString createdAt = _formatDateTime(q.createdAt);

    auto *header = new QFrame(body);
    header->setObjectName(QStringLiteral("statusHeader"));
    AppStyle::mark(header, AppStyle::StatusBand, theme.tone);
    const auto inTone = [&theme](QLabel *label) {
        AppStyle::mark(label, AppStyle::StatusInk, theme.tone);
        return label;
    };
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    headerRow->addWidget(inTone(UiParts::text(theme.icon, header, 18, true)));
    auto *statusColumn = new QVBoxLayout;
    QLabel *statusText = inTone(UiParts::text(theme.label, header, 13, true));
    statusText->setObjectName(QStringLiteral("statusText"));
    statusColumn->addWidget(statusText);
    statusColumn->addWidget(inTone(UiParts::text(q.quotationNumber, header, 9, false)));
    headerRow->addLayout(statusColumn, 1);
    auto *amountColumn = new QVBoxLayout;
    QLabel *grand = inTone(UiParts::text(CurrencyFormat::format(q.grandTotal), header, 13, true));
    grand->setObjectName(QStringLiteral("headerTotal"));
    amountColumn->addWidget(grand, 0, Qt::AlignRight);
    // Only the part before the first double space is shown, so "12 Mar 2025  14:30" would give "12
    // Mar 2025". A text without a double space is shown whole.
    amountColumn->addWidget(inTone(UiParts::text(createdAt.section(QStringLiteral("  "), 0, 0), header, 9, false)),
                            0, Qt::AlignRight);
    headerRow->addLayout(amountColumn);
    column->addWidget(header);
}

void QuotationDetailScreen::_addInfoSections(QWidget *body, QVBoxLayout *column)
{
    const Quotation &q = *m_quotation;
    const QString createdAt = _formatDateTime(q.createdAt);
    QFrame *info = SalesDocParts::section(body, QStringLiteral("Quotation Info"), QStringLiteral("infoSection"), true);
    // The static_cast is not checked at run time. It relies on SalesDocParts::section giving its
    // frame a QVBoxLayout, and addLayout below depends on that.
    auto *infoLayout = static_cast<QVBoxLayout *>(info->layout());
    infoLayout->addLayout(SalesDocParts::summaryRow(info, QStringLiteral("Quotation Number"), q.quotationNumber, QStringLiteral("infoNumber")));
    infoLayout->addLayout(SalesDocParts::summaryRow(info, QStringLiteral("Created At"), createdAt, QStringLiteral("infoCreatedAt")));
    // A blank creator name is shown as "Owner", so the row is present for every quotation.
    infoLayout->addLayout(SalesDocParts::summaryRow(info, QStringLiteral("Created By"),
                                     q.createdByName.trimmed().isEmpty() ? QStringLiteral("Owner") : q.createdByName,
                                     QStringLiteral("infoCreatedBy")));
    // This row is left out when the number could not be loaded, while the banner in
    // _addTotalsAndNotes then says that the number is unavailable.
    if (q.isConverted() && m_convertedNumber)
        infoLayout->addLayout(SalesDocParts::summaryRow(info, QStringLiteral("Converted Invoice"), *m_convertedNumber,
                                         QStringLiteral("infoConvertedInvoice")));
    column->addWidget(info);

    QFrame *customer = SalesDocParts::section(body, QStringLiteral("Customer"), QStringLiteral("customerSection"), true);
    customer->layout()->addWidget(UiParts::text(customerOf(q), customer, 11, true));
    for (const auto &[icon, value] : {std::pair{QStringLiteral("☎ "), q.customerPhone},
                                      std::pair{QStringLiteral("⌖ "), q.customerAddress},
                                      std::pair{QStringLiteral("🗺 "), q.customerState}}) {
        // Blank contact details are skipped, so a customer with only a phone gets one line under
        // the name rather than empty icons.
        if (!value.trimmed().isEmpty())
            customer->layout()->addWidget(UiParts::text(icon + value, customer));
    }
    if (!q.customerTaxId.trimmed().isEmpty())
        customer->layout()->addWidget(UiParts::text(QStringLiteral("GST: ") + q.customerTaxId, customer));
    column->addWidget(customer);

    // The date may be absent or stored as blank text, and both mean no validity section at all.
    if (q.validityDate && !q.validityDate->trimmed().isEmpty()) {
        QFrame *validity = SalesDocParts::section(body, QStringLiteral("Validity"), QStringLiteral("validitySection"), true);
        auto *row = new QHBoxLayout;
        // Asked once, so that the icon, the colour of the date and the badge cannot disagree with
        // each other.
        const bool expired = q.isExpired();
        QLabel *mark = UiParts::text(expired ? QStringLiteral("⌛") : QStringLiteral("✔"), validity, 11, false);
        AppStyle::mark(mark, AppStyle::StatusInk, expired ? QStringLiteral("expired") : QStringLiteral("accepted"));
        row->addWidget(mark);
        QLabel *until = UiParts::text(QStringLiteral("Valid until ") + _formatDate(*q.validityDate), validity, 10, false);
        if (expired)
            AppStyle::mark(until, AppStyle::StatusInk, QStringLiteral("expired"));
        until->setObjectName(QStringLiteral("validUntil"));
        row->addWidget(until, 1);
        if (expired) {
            QLabel *badge = UiParts::text(QStringLiteral("EXPIRED"), validity, 8, true);
            AppStyle::mark(badge, AppStyle::StatusInk, QStringLiteral("expired"));
            badge->setObjectName(QStringLiteral("expiredBadge"));
            row->addWidget(badge);
        }
        static_cast<QVBoxLayout *>(validity->layout())->addLayout(row);
        column->addWidget(validity);
    }
}

void QuotationDetailScreen::_addItemsSection(QWidget *body, QVBoxLayout *column)
{
    // The number in the heading counts lines, not units: two lines with quantities 5 and 3 give
    // "Items  (2)".
    QFrame *items = SalesDocParts::section(body, QStringLiteral("Items  (%1)").arg(m_lines.size()), QStringLiteral("itemsSection"), true);
    auto *itemsLayout = static_cast<QVBoxLayout *>(items->layout());
    if (m_lines.isEmpty()) {
        itemsLayout->addWidget(UiParts::muted(QStringLiteral("No items added"), items));
    } else {
        // The stretches 3, 1 and 1 are repeated for the name, quantity and amount in every row
        // below. Change them in both places, or the headings drift away from their columns.
        auto *head = new QHBoxLayout;
        head->addWidget(UiParts::muted(QStringLiteral("Item"), items), 3);
        head->addWidget(UiParts::muted(QStringLiteral("Qty"), items), 1);
        head->addWidget(UiParts::muted(QStringLiteral("Amount"), items), 1);
        itemsLayout->addLayout(head);
        itemsLayout->addWidget(UiParts::divider(items));
        for (int i = 0; i < m_lines.size(); ++i) {
            const QuotationLine &line = m_lines[i];
            auto *rowWidget = new QFrame(items);
            rowWidget->setObjectName(QStringLiteral("lineRow"));
            // Every second row gets the alternate look: i = 1 is the row numbered 2, then 4, and
            // so on.
            if (i % 2 == 1)
                AppStyle::setState(rowWidget, "alt", true);
            auto *row = new QHBoxLayout(rowWidget);
            row->setContentsMargins(4, 4, 4, 4);
            row->addWidget(UiParts::text(QString::number(i + 1), rowWidget, 8, true, AppStyle::NumberBadge));
            auto *names = new QVBoxLayout;
            names->addWidget(UiParts::text(line.itemNameSnapshot, rowWidget, 10, true));
            // The tax label is compared as text with "No Tax" to leave out a line that says
            // nothing. The line's noTax flag is not consulted here.
            if (line.taxLabelSnapshot != QLatin1String("No Tax"))
                names->addWidget(UiParts::muted(line.taxLabelSnapshot, rowWidget));
            // Name, tax label, price and unit are the snapshots kept on the line, so the page
            // shows the quotation as it was written, whatever the item is called or costs now.
            names->addWidget(UiParts::muted(CurrencyFormat::format(line.sellPriceSnapshot) + QStringLiteral(" / ")
                                                + line.unitOfMeasureSnapshot,
                                            rowWidget));
            row->addLayout(names, 3);
            row->addWidget(UiParts::text(NumberText::quantity(line.quantity), rowWidget), 1);
            row->addWidget(UiParts::text(CurrencyFormat::format(line.lineTotal), rowWidget, 10, true), 1);
            itemsLayout->addWidget(rowWidget);
        }
    }
    column->addWidget(items);
}

void QuotationDetailScreen::_addTotalsAndNotes(QWidget *body, QVBoxLayout *column)
{
    const Quotation &q = *m_quotation;
    QFrame *totals = UiParts::card(body);
    totals->setObjectName(QStringLiteral("totalsCard"));
    auto *totalsLayout = static_cast<QVBoxLayout *>(totals->layout());
    // Quantities are added up across lines whatever their units: 2 of one item and 1.5 of another
    // give Total Items 2 and Total Qty 3.5.
    double quantity = 0;
    for (const QuotationLine &line : m_lines)
        quantity += line.quantity;
    totalsLayout->addLayout(SalesDocParts::summaryRow(totals, QStringLiteral("Total Items"), QString::number(m_lines.size()), QStringLiteral("totalItems")));
    totalsLayout->addLayout(SalesDocParts::summaryRow(totals, QStringLiteral("Total Qty"), NumberText::quantity(quantity), QStringLiteral("totalQty")));
    totalsLayout->addWidget(UiParts::divider(totals));
    // Subtotal, tax and grand total are the stored figures of the quotation and are not worked out
    // again from m_lines. The header band shows the same grandTotal.
    totalsLayout->addLayout(SalesDocParts::summaryRow(totals, QStringLiteral("Subtotal"), CurrencyFormat::format(q.subtotal), QStringLiteral("subtotal")));
    totalsLayout->addLayout(SalesDocParts::summaryRow(totals, QStringLiteral("Tax"), CurrencyFormat::format(q.taxAmount), QStringLiteral("taxAmount")));
    totalsLayout->addWidget(UiParts::divider(totals));
    totalsLayout->addLayout(SalesDocParts::summaryRow(totals, QStringLiteral("Grand Total"), CurrencyFormat::format(q.grandTotal),
                                       QStringLiteral("grandTotal"), true));
    column->addWidget(totals);

    if (!q.notes.trimmed().isEmpty()) {
        QFrame *notes = SalesDocParts::section(body, QStringLiteral("Notes"), QStringLiteral("notesSection"), true);
        notes->layout()->addWidget(UiParts::text(q.notes, notes));
        column->addWidget(notes);
    }
    if (!q.termsAndConditions.trimmed().isEmpty()) {
        QFrame *terms = SalesDocParts::section(body, QStringLiteral("Terms & Conditions"), QStringLiteral("termsSection"), true);
        terms->layout()->addWidget(UiParts::text(q.termsAndConditions, terms));
        column->addWidget(terms);
    }
    // Needs both the converted status and an invoice id. The number itself may still be missing,
    // so the banner has its own text for that case.
    if (q.isConverted() && q.convertedInvoiceId) {
        auto *banner = new QFrame(body);
        banner->setObjectName(QStringLiteral("convertedBanner"));
        auto *layout = new QVBoxLayout(banner);
        layout->addWidget(UiParts::text(QStringLiteral("Converted to Invoice"), banner, 11, true, AppStyle::Linked));
        QLabel *number = UiParts::text(m_convertedNumber ? QStringLiteral("Invoice ") + *m_convertedNumber
                                                         : QStringLiteral("Invoice number unavailable"),
                                       banner, 10, false, AppStyle::Linked);
        number->setObjectName(QStringLiteral("convertedInvoiceText"));
        layout->addWidget(number);
        column->addWidget(banner);
    }
}

QWidget *QuotationDetailScreen::_buildBottomBar(QWidget *parent)
{
    const Actions actions = actionsFor(m_quotation->status);
    // This check comes before the buttons, so a status with convert false would lose its buttons
    // too. In actionsFor only the converted status has it, and that one lists none.
    if (!actions.convert)
        return nullptr;
    auto *bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("detailBottomBar"));
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(16, 10, 16, 10);
    // Accepted and rejected quotations have no status buttons, so the bar then holds the convert
    // button alone, without an empty row above it.
    if (!actions.buttons.isEmpty()) {
        auto *row = new QHBoxLayout;
        for (const QString &label : actions.buttons) {
            auto *button = new QPushButton(label, bar);
            // The object name is the label without spaces in lower case, so "Mark Sent" becomes
            // "action_marksent". Changing a label also changes this name.
            button->setObjectName(QStringLiteral("action_") + QString(label).remove(QLatin1Char(' ')).toLower());
            const QString tone = label == QLatin1String("Mark Accepted")   ? QStringLiteral("accepted")
                                 : label == QLatin1String("Mark Rejected") ? QStringLiteral("rejected")
                                                                           : QStringLiteral("action");
            AppStyle::mark(button, AppStyle::ToneOutlined, tone);
            if (label == QLatin1String("Edit"))
                connect(button, &QPushButton::clicked, this, [this] { _openEdit(); });
            else {
                // Any label not matched earlier ends as rejected. A new button in actionsFor
                // therefore needs its own case here, or it would reject the quotation.
                const QString status = label == QLatin1String("Mark Sent")       ? QuotationStatus::sent
                                       : label == QLatin1String("Mark Accepted") ? QuotationStatus::accepted
                                                                                 : QuotationStatus::rejected;
                connect(button, &QPushButton::clicked, this, [this, status] { _updateStatus(status); });
            }
            row->addWidget(button);
        }
        column->addLayout(row);
    }
    auto *convert = new PrimaryButton(QStringLiteral("Convert to Invoice"), bar);
    convert->setObjectName(QStringLiteral("convertButton"));
    convert->setOnPressed([this] { _convertToInvoice(); });
    column->addWidget(convert);
    return bar;
}

QCoro::Task<void> QuotationDetailScreen::_updateStatus(QString status)
{
    const qint64 id = m_id;
    // The runner is shared by the actions of this screen, and _sharePdf leaves its "Could not
    // share: " wording on it. Clearing it keeps that prefix off a failed status change.
    m_runner->setFailureText({});
    // A refusal means the stored status moved on: the reload shows it and its own actions.
    auto pending = m_runner->run([id, status]() -> QCoro::Task<QString> {
        co_return (co_await QuotationService::moveStatus(id, status)).value_or(QString());
    }, [this] { _loadData(); });
    co_await std::move(pending);
}

QCoro::Task<void> QuotationDetailScreen::_openEdit()
{
    // Checked again at the moment of the click, because m_quotation may have been emptied or
    // replaced by a reload since the buttons were built.
    if (!m_quotation || !m_quotation->isDraft())
        co_return;
    // The editor is built from copies, so a reload that replaces m_quotation and m_lines does not
    // reach into what is being edited.
    const Quotation quotation = *m_quotation;
    const QList<QuotationLine> lines = m_lines;
    auto editing = _edit([quotation, lines] { return new CreateQuotationScreen(quotation, lines); });
    co_await std::move(editing);
}

// Despite the name this also serves rejected quotations, since actionsFor offers Delete for both.
// The id reaches the delete function as an argument, so that function captures nothing.
QCoro::Task<void> QuotationDetailScreen::_deleteDraft()
{
    auto deleting = _deleteAsked(QStringLiteral("Delete Quotation"), QStringLiteral("This action cannot be undone."), QString(),
                                 [](qint64 id) { return QuotationService::deleteQuotation(id); }, {});
    co_await std::move(deleting);
}

QCoro::Task<void> QuotationDetailScreen::_duplicate()
{
    const qint64 id = m_id;
    m_runner->setFailureText({});
    auto pending = m_runner->run(
        [id]() -> QCoro::Task<QString> {
            // The result of the call is not used, so the copy is not opened. The second function
            // closes this screen instead.
            co_await QuotationService::duplicateQuotation(id);
            co_return QStringLiteral("Quotation duplicated successfully");
        },
        [this] { Navigator::pop(this); });
    co_await std::move(pending);
}

// Builds the invoice editor's input from the arguments alone, without reading the screen or
// storing anything. Lines keep their order, and a quotation without lines gives an empty list.
CreateInvoiceArgs QuotationDetailScreen::invoiceArgsFor(const Quotation &quotation, const QList<QuotationLine> &lines)
{
    CreateInvoiceArgs args;
    InvoiceSource::Quotation source = SalesDocParts::invoiceSourceOf<InvoiceSource::Quotation>(quotation);
    // The quotation number is set by hand on top of what the shared invoiceSourceOf helper fills
    // in.
    source.quotationNumber = quotation.quotationNumber;
    args.quotation = source;
    for (const QuotationLine &line : lines) {
        InvoiceSource::QuotationLine entry;
        // Assigning through the base reference copies just the ItemSnapshot part of the line. A
        // field added to ItemSnapshot follows by itself, but one added outside it must be copied
        // by hand below.
        static_cast<ItemSnapshot &>(entry) = line;
        entry.taxLabelSnapshot = line.taxLabelSnapshot;
        entry.pricingModeSnapshot = line.pricingModeSnapshot;
        entry.taxTotalRateSnapshot = line.taxTotalRateSnapshot;
        entry.sellPriceSnapshot = line.sellPriceSnapshot;
        entry.quantity = line.quantity;
        entry.noTax = line.noTax;
        args.quotationLines.append(entry);
    }
    return args;
}

QCoro::Task<void> QuotationDetailScreen::_convertToInvoice()
{
    // Only an already converted quotation is turned away here. Drafts, sent and rejected ones may
    // all become invoices, in line with the convert flag in actionsFor.
    if (!m_quotation || m_quotation->isConverted())
        co_return;
    const qint64 quotationId = m_id;
    // Handles the result of the invoice editor. It captures the id rather than the screen, so it
    // can finish without any member of this object.
    Link markConverted = [quotationId](QVariant result) -> QCoro::Task<std::optional<QString>> {
        const std::optional<qint64> invoiceId = SalesDocParts::invoiceIdOf(result);
        // No invoice id in the result means there is nothing to link, so the quotation is not
        // marked and no message is returned.
        if (!invoiceId)
            co_return std::nullopt;
        // The invoice was stored with the quotation marked; linking the same invoice again
        // only confirms it (and links it should the backend have made it without its source).
        auto marking = QuotationService::markConverted(*invoiceId, quotationId);
        co_await std::move(marking);
        co_return QStringLiteral("Invoice created from quotation");
    };
    // The arguments are computed now and stored in the function, so the editor opens with the
    // quotation as shown at the click, even if the members change before it is created.
    auto newEditor = [args = invoiceArgsFor(*m_quotation, m_lines)] { return new CreateInvoiceScreen(args); };
    auto converting = _convert(std::move(newEditor), std::move(markConverted), {});
    co_await std::move(converting);
}

// The step takes a file path and a text and returns the note to show to the user. A failure must
// be thrown, because _sharePdf marks a draft as sent once the step returns normally.
QuotationDetailScreen::ShareStep QuotationDetailScreen::defaultShareStep()
{
    return [](QString filePath, QString text) -> QCoro::Task<QString> {
        Q_UNUSED(text); // this desktop's share folder takes files, no message
        // Only a share the platform reports as done counts: any failure (no file manager to show
        // the copy included) is thrown and the quotation keeps its status.
        const QStringList paths{filePath};
        const DocumentSharing::Shared shared = co_await DocumentSharing::shareFiles(paths);
        co_return QStringLiteral("Copied to ") + shared.folder + QStringLiteral("; its address is on the clipboard");
    };
}

QuotationDetailScreen::ShareStep &QuotationDetailScreen::shareStep()
{
    // One step for the whole program, created on first use. A reference is returned, so assigning
    // to it replaces the step for every later share, on all screens.
    static ShareStep step = defaultShareStep();
    return step;
}

QCoro::Task<void> QuotationDetailScreen::_previewPdf()
{
    if (!m_quotation)
        co_return;
    const Quotation quotation = *m_quotation;
    const QList<QuotationLine> lines = m_lines;
    // The task returns a text for the runner, so the PDF travels in this shared object. Both
    // functions hold it, which keeps it alive until the preview has been created.
    auto pdf = std::make_shared<QuotationPdfResult>();
    m_runner->setFailureText({});
    auto pending = m_runner->run(
        [quotation, lines, pdf]() -> QCoro::Task<QString> {
            const BusinessProfile profile = co_await BusinessProfileService::getProfile();
            *pdf = co_await QuotationPdfService::generateQuotationPdf(profile, lines, quotation);
            // An empty text, since the preview that opens next is the result and there is nothing
            // further to tell.
            co_return QString();
        },
        [pdf, number = quotation.quotationNumber] {
            // The preview gets the bytes already in memory and the copied number. Nothing here
            // captures the screen.
            Navigator::push(new InvoicePreviewScreen(pdf->bytes, pdf->fileName, number, std::nullopt, std::nullopt,
                                                     QStringLiteral("Quotation Preview")));
        });
    co_await std::move(pending);
}

QCoro::Task<void> QuotationDetailScreen::_sharePdf()
{
    if (!m_quotation)
        co_return;
    // The share goes on from these copies: the screen may be closed meanwhile.
    const qint64 quotationId = m_id;
    const Quotation quotation = *m_quotation;
    const QList<QuotationLine> lines = m_lines;
    // Copied before the work starts, so replacing the shared step meanwhile does not affect a
    // share already under way.
    const ShareStep share = shareStep();
    // Nothing shared, nothing changed: the quotation keeps its status.
    m_runner->setFailureText([](std::exception_ptr failure) {
        return QStringLiteral("Could not share: ") + ActionRunner::failureText(failure);
    });
    auto pending = m_runner->run(
        [quotationId, quotation, lines, share]() -> QCoro::Task<QString> {
            // The order matters: the PDF must exist before it can be shared, and the status may
            // change only after the share has returned. An exception at any point skips the steps
            // after it.
            const BusinessProfile profile = co_await BusinessProfileService::getProfile();
            const QuotationPdfResult pdf = co_await QuotationPdfService::generateQuotationPdf(profile, lines, quotation);
            const QString note = co_await share(pdf.filePath, quotation.quotationNumber);
            // A shared draft has been sent, also when the screen was closed meanwhile. One whose
            // status moved on elsewhere (accepted, converted) keeps it: the page then shows that.
            if (quotation.status == QuotationStatus::draft)
                co_await QuotationService::markSentIfDraft(quotationId);
            co_return note;
        },
        [this, draft = quotation.status == QuotationStatus::draft] {
            // Only a share that began as a draft can have changed the stored status, so other
            // quotations are not loaded again. The flag comes from the copy taken at the start,
            // not from m_quotation.
            if (draft)
                _loadData();
        });
    co_await std::move(pending);
}
