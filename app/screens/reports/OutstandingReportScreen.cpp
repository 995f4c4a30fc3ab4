/*
 * Shows the open invoices and supplier dues under a fixed title bar. The constructor builds the
 * bar and an empty body, draws once and starts the first load; from then on the query's changed
 * signal runs _redraw(), which throws the body away and builds it again from the query's state.
 * While a load state is on display nothing else is drawn; otherwise the totals come first, then
 * the two lists. The file-local helpers only turn values they are given into cards, while
 * TeamService::figuresHidden() is asked during the drawing itself.
 */
#include "OutstandingReportScreen.h"

#include "ReportCards.h"
#include "services/reports/OutstandingReportService.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "utils/CurrencyFormat.h"
#include "utils/DateText.h"
#include "utils/IstTime.h"
#include "services/core/LiveQuery.h"
#include "widgets/Navigator.h"
#include "widgets/ScrollPage.h"
#include "widgets/Text.h"
#include "widgets/UiParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// "Receivable" or "Payable" over its total ("<name>Value"); "Unavailable" without one, "Hidden"
// where the user's figures are hidden.
QFrame *totalBox(QWidget *parent, const QString &name, const QString &title, std::optional<double> amount,
                 const QColor &colour, bool hidden = false)
{
    QFrame *box = UiParts::card(parent);
    box->setObjectName(name);
    box->layout()->addWidget(Text::label(title, 13, QFont::Normal, AppColors::mutedText, box));
    // Hidden is tested before the amount, so a hidden figure is never formatted into the label,
    // and a box that is both hidden and without an amount reads "Hidden".
    const QString text = hidden ? QStringLiteral("Hidden")
                         : amount ? CurrencyFormat::format(*amount)
                                  : QStringLiteral("Unavailable");
    // The accent colour goes only to a real, visible figure; "Hidden" and "Unavailable" are muted
    // so that they don't look like a gain or a loss.
    box->layout()->addWidget(Text::label(text, 20, QFont::Bold, amount && !hidden ? colour : AppColors::mutedText, box,
                                         name + QStringLiteral("Value")));
    return box;
}

// One open document: number, party, date and what is still due.
QFrame *documentCard(QWidget *parent, const QString &name, const OutstandingDocument &document)
{
    QFrame *card = UiParts::card(parent);
    card->setObjectName(name);
    card->layout()->addWidget(Text::label(document.number, 14, QFont::Bold, AppColors::darkText, card,
                                          QStringLiteral("documentNumber")));
    card->layout()->addWidget(Text::label(document.party, 13, QFont::Normal, AppColors::mutedText, card,
                                          QStringLiteral("documentParty")));
    auto *line = new QHBoxLayout;
    line->addWidget(Text::label(OutstandingReportScreen::dateText(document.createdAt), 12, QFont::Normal,
                                AppColors::mutedText, card, QStringLiteral("documentDate")));
    line->addStretch();
    line->addWidget(Text::label(CurrencyFormat::format(document.dueAmount), 14, QFont::DemiBold, ReportCards::loss,
                                card, QStringLiteral("documentDue")));
    // QLayout itself has no addLayout(), so this cast relies on UiParts::card() giving its frame a
    // QVBoxLayout. With another layout type there the cast would be undefined behaviour.
    static_cast<QVBoxLayout *>(card->layout())->addLayout(line);
    return card;
}

// Stands in for a list without rows. The name tells which case it is: "noUnpaidInvoices",
// "noSupplierDues" or "supplierDuesHidden".
QFrame *emptyCard(QWidget *parent, const QString &name, const QString &text)
{
    QFrame *card = UiParts::card(parent);
    card->setObjectName(name);
    card->layout()->addWidget(UiParts::muted(text, card));
    return card;
}

} // namespace

OutstandingReportScreen::OutstandingReportScreen(QWidget *parent)
    : QWidget(parent)
    , m_report(new LiveQuery<OutstandingReport>(&OutstandingReportService::load, {}, this))
{
    // Every later change of the screen comes through this connection; reload() itself draws
    // nothing.
    connect(m_report, &LiveQueryBase::changed, this, &OutstandingReportScreen::_redraw);
    setObjectName(QStringLiteral("outstandingReportScreen"));
    Text::fillBackground(this, AppColors::background);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    ScreenTopBar *bar = UiParts::appBar(this, QStringLiteral("Outstanding Report"), [this] { Navigator::pop(this); });
    QPushButton *refresh = bar->addAction(QStringLiteral("\u27F3"), QStringLiteral("Reload"), QStringLiteral("reloadButton"));
    connect(refresh, &QPushButton::clicked, this, [this] { reload(); });
    outer->addWidget(bar);
    // The body has a host widget of its own below the bar. _redraw() clears only m_body, which is
    // why the title bar and its back button outlive each rebuild.
    auto *host = new QWidget(this);
    m_body = new QVBoxLayout(host);
    m_body->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(host, 1);
    // m_body has no initial value, so it must be set before this first draw. Drawing comes before
    // reload() so that the body is already filled from the query's state when the load starts.
    _redraw();
    reload();
}

// Static, so documentCard() can use it without having a screen at hand.
QString OutstandingReportScreen::dateText(const QString &createdAt)
{
    return DateText::instantDay(createdAt);
}

// The constructor, the reload button and the retry callback all drop the returned task; the result
// reaches the screen through the changed signal. A caller that needs to know when the load has
// ended can await it.
QCoro::Task<void> OutstandingReportScreen::reload()
{
    return m_report->reload();
}

bool OutstandingReportScreen::isLoading() const
{
    return m_report->isLoading();
}

// Empty before the first successful load and also after a failed one, even if older rows were
// loaded before. isLoading() is not consulted here, so a caller that cares about a running load
// must ask for it separately.
std::optional<OutstandingReport> OutstandingReportScreen::report() const
{
    return m_report->hasLoaded() && !m_report->isFailed() ? std::optional(m_report->rows()) : std::nullopt;
}

// Puts a readable prefix before the query's own message. An empty optional means "not failed", and
// _redraw() passes it on as such to the load state.
std::optional<QString> OutstandingReportScreen::failure() const
{
    if (!m_report->isFailed())
        return std::nullopt;
    return QStringLiteral("Failed to load the outstanding report: ") + m_report->failure();
}

QWidget *OutstandingReportScreen::_totals(QWidget *parent) const
{
    // The totals are optional inside a report that did load, so missing totals are not a failed
    // load: the lists are still drawn and only the boxes and the warning change.
    const std::optional<OutstandingTotals> &totals = m_report->rows().totals;
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *pair = new QHBoxLayout;
    pair->setSpacing(12);
    pair->addWidget(totalBox(box, QStringLiteral("receivableTotal"), QStringLiteral("Receivable"),
                             totals ? std::optional(totals->receivable) : std::nullopt, ReportCards::gain),
                    1);
    // Only this box takes the hidden flag. With figures hidden and totals missing, the payable box
    // reads "Hidden" while the receivable one reads "Unavailable". Both boxes have a stretch of 1,
    // so neither is favoured when the width is shared out.
    pair->addWidget(totalBox(box, QStringLiteral("payableTotal"), QStringLiteral("Payable"),
                             totals ? std::optional(totals->payable) : std::nullopt, ReportCards::loss,
                             TeamService::figuresHidden()),
                    1);
    column->addLayout(pair);
    if (!totals) {
        // The lists hold only the newest rows: their sum would understate what is owed.
        auto *warning = new QFrame(box);
        warning->setObjectName(QStringLiteral("totalsUnavailable"));
        AppStyle::mark(warning, AppStyle::Warning);
        auto *layout = new QVBoxLayout(warning);
        layout->setContentsMargins(14, 10, 14, 10);
        QLabel *text = Text::label(QStringLiteral("The totals are unavailable right now: they could not be read. The lists "
                                                  "below show only the newest open documents. Reload to try again."),
                                   13, QFont::Normal, AppColors::error, warning);
        text->setWordWrap(true);
        layout->addWidget(text);
        column->addWidget(warning);
    }
    return box;
}

void OutstandingReportScreen::_redraw()
{
    // The whole body is rebuilt on each change, so nothing may keep a pointer to a widget of an
    // earlier draw.
    UiParts::clear(m_body);
    // When this returns true the load state has taken the body, and the rows must not be drawn
    // beneath it.
    if (UiParts::addLoadState(m_body, this, isLoading(), failure(), [this] { reload(); }))
        return;
    auto *page = new ScrollPage({.background = AppColors::background, .margins = QMargins(20, 16, 20, 20), .spacing = 12,
                                 .maxColumnWidth = 900, .contentName = QStringLiteral("outstandingPage")},
                                this);
    QWidget *content = page->column();
    QVBoxLayout *column = page->columnLayout();
    m_body->addWidget(page);

    column->addWidget(UiParts::muted(QStringLiteral("Track receivable amounts and supplier dues."), content));
    column->addWidget(_totals(content));

    // Draws a heading and then one card per document in the order given, without sorting or
    // cutting the list. The cards of one list share a single object name, so a search by name can
    // find several.
    const auto list = [content, column](const QString &title, const QList<OutstandingDocument> &documents,
                                        const QString &cardName, const QString &emptyName, const QString &emptyText) {
        auto *heading = new QLabel(title, content);
        AppStyle::mark(heading, AppStyle::SectionTitle);
        column->addWidget(heading);
        for (const OutstandingDocument &document : documents)
            column->addWidget(documentCard(content, cardName, document));
        if (documents.isEmpty())
            column->addWidget(emptyCard(content, emptyName, emptyText));
    };
    // The invoices are listed whether or not figures are hidden; the flag changes only the
    // supplier part.
    list(QStringLiteral("Unpaid Invoices"), m_report->rows().invoices, QStringLiteral("invoiceCard"), QStringLiteral("noUnpaidInvoices"),
         QStringLiteral("No unpaid invoices"));
    // Purchase bills are hidden with the other figures: an empty list would claim nothing is owed.
    if (TeamService::figuresHidden())
        list(QStringLiteral("Supplier Dues"), {}, QStringLiteral("billCard"), QStringLiteral("supplierDuesHidden"),
             QStringLiteral("Supplier dues are hidden for your account"));
    else
        list(QStringLiteral("Supplier Dues"), m_report->rows().bills, QStringLiteral("billCard"),
             QStringLiteral("noSupplierDues"), QStringLiteral("No supplier dues"));
    // Takes up the spare height, so a short report stays at the top instead of spreading its cards
    // apart.
    column->addStretch();
}
