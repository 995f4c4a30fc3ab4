#include "PartyDetailScreen.h"

#include "theme/AppStyle.h"
#include "PartyDetailViews.h"
#include "documents/InvoicePdfService.h"
#include "screens/documents/InvoicePreviewScreen.h"
#include "screens/purchases/PurchaseBillDetailScreen.h"
#include "screens/purchases/PurchaseUi.h"
#include "services/business/BusinessProfileService.h"
#include "services/invoices/InvoiceService.h"
#include "services/parties/PartyService.h"
#include "services/team/TeamService.h"
#include "utils/IstTime.h"
#include "services/core/LiveQuery.h"
#include "widgets/ActionRunner.h"
#include "widgets/Navigator.h"
#include "widgets/UiParts.h"

#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

using namespace PartyDetailViews;

// What the two kinds' pages show differently.
struct PartyDetailScreen::Texts {
    QString objectName;       // "customerDetailScreen"
    QString title;            // "Customer Details"
    QString line;             // under the name
    QString countLabel;       // "Total Invoices"
    QString pendingLabel;     // "Pending Invoices"
    QString infoTitle;        // "Customer Information"
    QString firstLabel;       // "Total Sales"
    QString secondLabel;      // "Received"
    QString documentsHeading; // "Invoices"
    QString emptyText;        // "No invoices found"
    QString numberKey;        // "invoice_number"
    bool partialInOrange;     // a document stored exactly as "partial" is drawn orange
    bool needsPurchaseRights; // the documents and figures are refused to whoever may not manage purchases
};

namespace {

struct InfoLine {
    QString label;
    QString value;            // as stored; trimmed and replaced by the fallback when empty
    bool stacked = false;
    QString fallback = QStringLiteral("—");
};

QList<InfoLine> infoLines(const Customer &customer)
{
    return {
        {QStringLiteral("Phone"), customer.phone},
        {QStringLiteral("Email"), customer.email},
        {QStringLiteral("State"), customer.state},
        {QStringLiteral("GST / Tax ID"), customer.gstNumber},
        {QStringLiteral("Address"), customer.address, true, QStringLiteral("No address added")},
    };
}

// The tax number comes before the state on a supplier's page, and the notes close it.
QList<InfoLine> infoLines(const Supplier &supplier)
{
    return {
        {QStringLiteral("Phone"), supplier.phone},
        {QStringLiteral("Email"), supplier.email},
        {QStringLiteral("GST / Tax ID"), supplier.gstNumber},
        {QStringLiteral("State"), supplier.state},
        {QStringLiteral("Address"), supplier.address, true, QStringLiteral("No address added")},
        {QStringLiteral("Notes"), supplier.notes, true, QStringLiteral("No notes added")},
    };
}

QLabel *heading(const QString &text, QWidget *parent)
{
    QLabel *label = UiParts::text(text, parent, 13, true);
    label->setContentsMargins(0, 6, 0, 0);
    return label;
}

QHBoxLayout *pair(QWidget *left, QWidget *right)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(left, 1);
    row->addWidget(right, 1);
    return row;
}

// One after the other, as a pair: the figures and the list they sum.
QCoro::Task<PartyAccount> fetchAccount(const PartyKind &kind, bool needsPurchaseRights, qint64 partyId);

// A party not stored yet has nothing to read.
QCoro::Task<PartyAccount> readAccount(const PartyKind *kind, bool needsPurchaseRights, std::optional<qint64> partyId)
{
    if (!partyId)
        co_return PartyAccount{};
    auto fetching = fetchAccount(*kind, needsPurchaseRights, *partyId);
    co_return co_await std::move(fetching);
}

QCoro::Task<PartyAccount> fetchAccount(const PartyKind &kind, bool needsPurchaseRights, qint64 partyId)
{
    if (needsPurchaseRights && !TeamService::canManagePurchases())
        co_return PartyAccount{};
    const QMap<QString, double> summary = co_await PartyService::summary(kind, partyId);
    PartyAccount account;
    account.first = summary.value(kind.summaryKeys.at(0).first, 0);
    account.second = summary.value(kind.summaryKeys.at(1).first, 0);
    account.due = summary.value(kind.summaryKeys.at(2).first, 0);
    account.documents = co_await PartyService::documents(kind, partyId);
    co_return account;
}

// What the invoice preview shows.
struct InvoicePreview {
    InvoicePdfResult pdf;
    QString number;
    std::optional<qint64> id;
    std::optional<QString> status;
};

// None when the invoice no longer exists.
QCoro::Task<std::optional<InvoicePreview>> buildPreview(qint64 invoiceId)
{
    const std::optional<InvoiceBundle> bundle = co_await InvoiceService::getInvoiceBundle(invoiceId);
    if (!bundle)
        co_return std::nullopt;
    const BusinessProfile profile = co_await BusinessProfileService::getProfile();
    InvoicePreview preview;
    preview.pdf = co_await InvoicePdfService::generateInvoicePdf(profile, bundle->invoice, bundle->lines);
    preview.number = bundle->invoice.invoiceNumber;
    preview.id = bundle->invoice.id ? bundle->invoice.id : std::optional(invoiceId);
    preview.status = bundle->invoice.paymentStatus;
    co_return preview;
}

// Shows the screen made by `make` on top and keeps what it closed with.
QCoro::Task<QString> openAndAwait(std::function<QWidget *()> make, std::shared_ptr<QVariant> result)
{
    *result = co_await Navigator::push(make());
    co_return QString();
}

} // namespace

const PartyDetailScreen::Texts &PartyDetailScreen::textsFor(const Party &party)
{
    static const Texts customer{
        QStringLiteral("customerDetailScreen"), QStringLiteral("Customer Details"),
        QStringLiteral("View customer information and account summary."), QStringLiteral("Total Invoices"),
        QStringLiteral("Pending Invoices"), QStringLiteral("Customer Information"), QStringLiteral("Total Sales"),
        QStringLiteral("Received"), QStringLiteral("Invoices"), QStringLiteral("No invoices found"),
        QStringLiteral("invoice_number"), false, false,
    };
    static const Texts supplier{
        QStringLiteral("supplierDetailScreen"), QStringLiteral("Supplier Details"),
        QStringLiteral("View supplier information and account summary."), QStringLiteral("Total Bills"),
        QStringLiteral("Pending Bills"), QStringLiteral("Supplier Information"), QStringLiteral("Total Purchase"),
        QStringLiteral("Paid"), QStringLiteral("Purchase Bills"), QStringLiteral("No purchase bills found"),
        QStringLiteral("bill_number"), true, true,
    };
    return Parties::isCustomer(party) ? customer : supplier;
}

PartyDetailScreen::PartyDetailScreen(Party party, QWidget *parent)
    : QWidget(parent), m_party(std::move(party)), m_texts(textsFor(m_party)), m_runner(new ActionRunner(this))
{
    m_account = new LiveQuery<PartyAccount>(
        [this] {
            return readAccount(&Parties::kindOf(m_party), m_texts.needsPurchaseRights, Parties::shared(m_party).id);
        },
        {}, this);
    connect(m_account, &LiveQueryBase::changed, this, &PartyDetailScreen::_onAccountChanged);
    // A failed reload keeps the figures and documents on screen and says itself.
    connect(m_account, &LiveQueryBase::failed, this, [this](const QString &failure) {
        if (m_account->hasLoaded())
            m_runner->say(failure);
    });
    setObjectName(m_texts.objectName);
    AppStyle::mark(this, AppStyle::Page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(UiParts::appBar(this, m_texts.title, [this] { Navigator::pop(this); }));
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_body, 1);
    _redraw();
    _loadSummary();
}

bool PartyDetailScreen::isOpeningDocument() const
{
    return m_previewsBuilding > 0 || m_runner->isBusy();
}

int PartyDetailScreen::countPending(const QList<QJsonObject> &rows)
{
    int pending = 0;
    for (const QJsonObject &row : rows) {
        const QString status = row.value(QStringLiteral("payment_status")).toString().toLower();
        if (status == QLatin1String("unpaid") || status == QLatin1String("partial"))
            ++pending;
    }
    return pending;
}

std::optional<qint64> PartyDetailScreen::documentId(const QJsonObject &row)
{
    const QJsonValue id = row.value(QStringLiteral("id"));
    if (!id.isDouble())
        return std::nullopt;
    const double value = id.toDouble();
    if (!std::isfinite(value) || std::trunc(value) != value || std::abs(value) > 9007199254740992.0)
        return std::nullopt;
    return qint64(value);
}

QString PartyDetailScreen::documentDate(const QJsonObject &row)
{
    const QString created = row.value(QStringLiteral("created_at")).toString();
    // An instant is dated in India: 00:30 there is still the day before in UTC.
    if (created.trimmed().size() > 10) {
        if (const std::optional<QDateTime> ist = IstTime::parseToIst(created))
            return ist->date().toString(Qt::ISODate);
    }
    const qsizetype t = created.indexOf(QLatin1Char('T'));
    return t < 0 ? created : created.left(t);
}

QCoro::Task<void> PartyDetailScreen::_loadSummary()
{
    // Retry after a failed first load shows the progress mark again, not the old failure; a
    // reload of a shown page keeps it while it reads.
    if (m_account->isFailed() && !m_account->hasLoaded())
        return m_account->reload();
    return m_account->refresh();
}

void PartyDetailScreen::_onAccountChanged()
{
    if (m_account->state() == LiveQueryBase::State::loaded)
        m_pending = countPending(account().documents);
    _redraw();
}

bool PartyDetailScreen::isLoading() const
{
    return m_account->isLoading();
}

std::optional<QString> PartyDetailScreen::loadError() const
{
    // Zero figures would read as a settled account: the first failure shows itself instead.
    if (!m_account->isFailed() || m_account->hasLoaded())
        return std::nullopt;
    return m_account->failure();
}

const PartyAccount &PartyDetailScreen::account() const
{
    return m_account->rows();
}

int PartyDetailScreen::loadsRunning() const
{
    return m_account->loadsStarted() - m_account->loadsSettled();
}

QString PartyDetailScreen::_statusColor(const QString &storedStatus) const
{
    // Compared as stored: only exactly "partial" is orange, where the kind draws it so.
    if (storedStatus == QLatin1String("paid"))
        return paidColor;
    if (m_texts.partialInOrange && storedStatus == QLatin1String("partial"))
        return partialColor;
    return unpaidColor;
}

QCoro::Task<void> PartyDetailScreen::_openDocument(qint64 documentId)
{
    if (Parties::isCustomer(m_party)) {
        co_await _openInvoice(documentId);
        co_return;
    }
    // Whatever the bill screen did (paid, edited, deleted), the figures may have moved.
    QCoro::Task<void> opening = _openOver([documentId] { return new PurchaseBillDetailScreen(documentId); },
                                          [](const QVariant &) { return true; });
    co_await std::move(opening);
}

QCoro::Task<void> PartyDetailScreen::_openInvoice(qint64 invoiceId)
{
    // A second tap while the first PDF is being built would stack two previews.
    if (isOpeningDocument())
        co_return;
    ++m_previewsBuilding;
    QCoro::Task<std::optional<QString>> building = m_runner->load(
        [invoiceId] { return buildPreview(invoiceId); },
        [this](std::optional<InvoicePreview> preview) {
            --m_previewsBuilding;
            if (!preview)
                return; // the invoice is gone: nothing opens
            _openOver(
                [p = *preview] {
                    return new InvoicePreviewScreen(p.pdf.bytes, p.pdf.fileName, p.number, p.id, p.status);
                },
                [](const QVariant &result) { return result == QVariant(InvoicePreviewScreen::paidResult); });
        });
    const std::optional<QString> failure = co_await std::move(building);
    if (failure) {
        --m_previewsBuilding;
        m_runner->say(*failure);
    }
}

QCoro::Task<void> PartyDetailScreen::_openOver(std::function<QWidget *()> make,
                                              std::function<bool(const QVariant &)> reloadAfter)
{
    auto result = std::make_shared<QVariant>();
    QCoro::Task<bool> running = m_runner->run([make, result] { return openAndAwait(make, result); },
                                              [this, result, reloadAfter] {
                                                  if (reloadAfter(*result))
                                                      _loadSummary();
                                              });
    co_await std::move(running);
}

void PartyDetailScreen::_redraw()
{
    if (m_content) {
        // Out of the tree at once (a search for the page's parts finds only the new page); deleted
        // later, since the press that led here may come from inside it.
        m_body->removeWidget(m_content);
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
        m_content = nullptr;
    }
    if (isLoading()) {
        m_content = UiParts::loadingPanel(this);
    } else if (const std::optional<QString> failure = loadError()) {
        m_content = PurchaseUi::loadFailure(this, *failure, [this] { _loadSummary(); }, [this] { Navigator::pop(this); });
    } else {
        m_content = _buildPage(this);
    }
    m_body->addWidget(m_content, 1);
}

QWidget *PartyDetailScreen::_buildPage(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("partyDetailScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page colour under everything in it, the cards too, comes from the sheet by this name.
    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("partyDetailPage"));
    AppStyle::mark(page, AppStyle::Transparent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 28);
    column->setSpacing(12);
    scroll->setWidget(page);

    QLabel *name = UiParts::text(Parties::shared(m_party).name, page, 18, true);
    name->setObjectName(QStringLiteral("partyNameTitle"));
    column->addWidget(name);
    column->addWidget(UiParts::muted(m_texts.line, page));

    column->addWidget(heading(QStringLiteral("Quick Stats"), page));
    column->addLayout(pair(quickStatBadge(page, m_texts.countLabel, documentCount()),
                           quickStatBadge(page, m_texts.pendingLabel, m_pending)));

    QFrame *info = UiParts::card(page);
    info->setObjectName(QStringLiteral("partyInfoCard"));
    info->layout()->addWidget(UiParts::text(m_texts.infoTitle, info, 12, true));
    const QList<InfoLine> lines = std::visit([](const auto &record) { return infoLines(record); }, m_party);
    for (const InfoLine &line : lines)
        info->layout()->addWidget(infoRow(info, line.label, infoText(line.value, line.fallback), line.stacked));
    column->addWidget(info);

    column->addWidget(heading(QStringLiteral("Account Summary"), page));
    column->addLayout(pair(summaryCard(page, m_texts.firstLabel, account().first),
                           summaryCard(page, m_texts.secondLabel, account().second)));
    column->addWidget(summaryWideCard(page, account().due));

    column->addWidget(heading(m_texts.documentsHeading, page));
    if (account().documents.isEmpty()) {
        QLabel *empty = UiParts::muted(m_texts.emptyText, page);
        empty->setObjectName(QStringLiteral("emptyDocumentsText"));
        column->addWidget(empty);
    }
    for (const QJsonObject &row : account().documents) {
        const QString stored = row.value(QStringLiteral("payment_status")).toString();
        const std::optional<qint64> id = documentId(row);
        column->addWidget(new DocumentRow(row.value(m_texts.numberKey).toString(), documentDate(row),
                                          row.value(QStringLiteral("grand_total")).toDouble(0), stored.toUpper(),
                                          _statusColor(stored),
                                          [this, id] {
                                              // A row without a whole-number id has nothing to open.
                                              if (id)
                                                  _openDocument(*id);
                                          },
                                          page));
    }
    column->addStretch();
    return scroll;
}
