#include "PartyDetailScreen.h"

#include "PartyDetailViews.h"
#include "widgets/UiParts.h"
#include "screens/purchases/PurchaseUi.h"
#include "utils/ErrorText.h"
#include "utils/IstTime.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"

#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

using namespace PartyDetailViews;

namespace {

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

} // namespace

PartyDetailScreen::PartyDetailScreen(std::optional<qint64> partyId, Texts texts, QWidget *parent)
    : QWidget(parent), m_partyId(partyId), m_texts(std::move(texts))
{
    setObjectName(m_texts.objectName);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#%1 { background: #F5F3F0; }").arg(m_texts.objectName));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(UiParts::appBar(this, m_texts.title, [this] { Navigator::pop(this); }));
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_body, 1);
}

void PartyDetailScreen::start()
{
    _redraw();
    _loadSummary();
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
    QPointer<PartyDetailScreen> self(this);
    const quint64 serial = ++m_loadSerial;
    if (!m_partyId) {
        m_loading = false;
        _redraw();
        co_return;
    }
    if (!m_loadedOnce && m_loadError) {
        // Retry after a failed first load: the progress mark again, not the old failure.
        m_loadError.reset();
        m_loading = true;
        _redraw();
    }
    std::optional<PartyAccount> account;
    std::optional<QString> failure;
    ++m_loadsRunning;
    try {
        account = co_await fetchAccount(*m_partyId);
    } catch (...) {
        failure = ErrorText::forDisplay(std::current_exception());
    }
    if (!self)
        co_return;
    --m_loadsRunning;
    if (serial != m_loadSerial)
        co_return; // a later load owns the page
    if (account) {
        m_account = *account;
        m_pending = countPending(m_account.documents);
        m_loading = false;
        m_loadedOnce = true;
    } else if (m_loadedOnce) {
        // A failed reload keeps the figures and documents on screen.
        MessageBar::show(this, *failure);
        co_return;
    } else {
        // Zero figures would read as a settled account: the first failure shows itself instead.
        m_loadError = failure;
        m_loading = false;
    }
    _redraw();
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
    if (m_loading) {
        m_content = UiParts::loadingPanel(this);
    } else if (m_loadError) {
        m_content = PurchaseUi::loadFailure(this, *m_loadError, [this] { _loadSummary(); }, [this] { Navigator::pop(this); });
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
    scroll->viewport()->setStyleSheet(QStringLiteral("background: #F5F3F0;"));
    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("partyDetailPage"));
    page->setStyleSheet(QStringLiteral("#partyDetailPage { background: transparent; }"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 28);
    column->setSpacing(12);
    scroll->setWidget(page);

    QLabel *name = UiParts::text(partyName(), page, 18, true);
    name->setObjectName(QStringLiteral("partyNameTitle"));
    column->addWidget(name);
    column->addWidget(UiParts::muted(m_texts.line, page));

    column->addWidget(heading(QStringLiteral("Quick Stats"), page));
    column->addLayout(pair(quickStatBadge(page, m_texts.countLabel, documentCount()),
                           quickStatBadge(page, m_texts.pendingLabel, m_pending)));

    QFrame *info = UiParts::card(page);
    info->setObjectName(QStringLiteral("partyInfoCard"));
    info->layout()->addWidget(UiParts::text(m_texts.infoTitle, info, 12, true));
    for (const InfoLine &line : infoLines())
        info->layout()->addWidget(infoRow(info, line.label, infoText(line.value, line.fallback), line.stacked));
    column->addWidget(info);

    column->addWidget(heading(QStringLiteral("Account Summary"), page));
    column->addLayout(pair(summaryCard(page, m_texts.firstLabel, m_account.first),
                           summaryCard(page, m_texts.secondLabel, m_account.second)));
    column->addWidget(summaryWideCard(page, m_account.due));

    column->addWidget(heading(m_texts.documentsHeading, page));
    if (m_account.documents.isEmpty()) {
        QLabel *empty = UiParts::muted(m_texts.emptyText, page);
        empty->setObjectName(QStringLiteral("emptyDocumentsText"));
        column->addWidget(empty);
    }
    const QPointer<PartyDetailScreen> self(this);
    for (const QJsonObject &row : m_account.documents) {
        const QString stored = row.value(QStringLiteral("payment_status")).toString();
        const std::optional<qint64> id = documentId(row);
        column->addWidget(new DocumentRow(row.value(m_texts.numberKey).toString(), documentDate(row),
                                          row.value(QStringLiteral("grand_total")).toDouble(0), stored.toUpper(),
                                          statusColor(stored),
                                          [self, id] {
                                              // A row without a whole-number id has nothing to open.
                                              if (self && id)
                                                  self->openDocument(*id);
                                          },
                                          page));
    }
    column->addStretch();
    return scroll;
}
