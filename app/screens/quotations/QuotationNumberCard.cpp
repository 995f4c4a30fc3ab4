/*
 * Keeps the quotation number in one of three states: automatic, typed by the user, or fixed once
 * showStored has run. An edit in manual mode clears the last answer and restarts m_timer, whose
 * timeout runs _check to ask whether the number is free. m_checkGeneration ties a request to the
 * text it was made for, so that a late answer is dropped. redraw derives the look of the card from
 * these fields, so it has to follow a change to them.
 */
#include "QuotationNumberCard.h"

#include "services/quotations/QuotationService.h"
#include "theme/AppStyle.h"
#include "widgets/ActionRunner.h"
#include "widgets/IconButton.h"
#include "widgets/UiParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

QuotationNumberCard::QuotationNumberCard(QWidget *body, QVBoxLayout *column, ActionRunner *runner)
    : QObject(body), m_runner(runner)
{
    m_timer = new QTimer(this);
    // One start gives at most one check, and a new start replaces the one still waiting.
    m_timer->setSingleShot(true);
    m_timer->setInterval(600);
    connect(m_timer, &QTimer::timeout, this, [this] { _check(); });

    m_card = UiParts::card(body);
    m_card->setObjectName(QStringLiteral("numberCard"));
    auto *head = new QHBoxLayout;
    head->addWidget(UiParts::text(QStringLiteral("Quotation Number"), m_card, 10, true));
    // Created empty, like the mark and the hint below: their texts come from redraw.
    m_badge = UiParts::text(QString(), m_card, 8, true);
    AppStyle::mark(m_badge, AppStyle::NumberBadge);
    m_badge->setObjectName(QStringLiteral("numberBadge"));
    head->addWidget(m_badge);
    head->addStretch();
    m_mode = new QPushButton(m_card);
    m_mode->setObjectName(QStringLiteral("numberModeButton"));
    m_mode->setFixedSize(36, 32);
    IconButton::mark(m_mode);
    connect(m_mode, &QPushButton::clicked, this, [this] { setManual(!m_manual); });
    head->addWidget(m_mode);
    // QLayout has no addLayout, so this relies on UiParts::card giving the card a QVBoxLayout;
    // another kind of layout would make the cast invalid.
    static_cast<QVBoxLayout *>(m_card->layout())->addLayout(head);
    auto *row = new QHBoxLayout;
    m_number = new QLineEdit(m_card);
    m_number->setObjectName(QStringLiteral("quotationNumberField"));
    m_number->setPlaceholderText(QStringLiteral("e.g. QT-0001"));
    m_number->setAccessibleName(QStringLiteral("Quotation Number"));
    m_number->setReadOnly(true);
    row->addWidget(m_number, 1);
    m_mark = UiParts::text(QString(), m_card, 12, true);
    AppStyle::mark(m_mark, AppStyle::NumberMark);
    m_mark->setObjectName(QStringLiteral("numberMark"));
    row->addWidget(m_mark);
    static_cast<QVBoxLayout *>(m_card->layout())->addLayout(row);
    m_hint = UiParts::muted(QString(), m_card);
    m_hint->setObjectName(QStringLiteral("numberHint"));
    m_card->layout()->addWidget(m_hint);
    // textChanged also fires for setText from code, which is why _typed has to look at m_manual
    // itself.
    connect(m_number, &QLineEdit::textChanged, this, [this] { _typed(); });
    column->addWidget(m_card);
}

QString QuotationNumberCard::number() const
{
    return m_number->text();
}

// In manual mode a changed text counts as typing, through textChanged, and is checked; in
// automatic mode just the field changes.
void QuotationNumberCard::setNumber(const QString &number)
{
    m_number->setText(number);
}

void QuotationNumberCard::showStored(const QString &number)
{
    // Nothing in this class sets this back, so from here on setManual returns at once and redraw
    // keeps the field read-only.
    m_stored = true;
    m_number->setText(number);
    m_manual = false;
    redraw();
}

void QuotationNumberCard::_typed()
{
    if (!m_manual)
        return;
    // The last answer was for the old text. The raised generation also makes _check drop an answer
    // still on its way.
    m_check = Check::None;
    ++m_checkGeneration;
    if (m_number->text().trimmed().isEmpty())
        m_timer->stop();
    else
        m_timer->start();
    redraw();
}

void QuotationNumberCard::redraw()
{
    m_badge->setVisible(!m_stored);
    m_mode->setVisible(!m_stored);
    m_hint->setVisible(!m_stored);
    m_number->setReadOnly(m_stored || !m_manual);
    m_badge->setText(m_manual ? QStringLiteral("Manual") : QStringLiteral("Auto"));
    m_mode->setText(m_manual ? QStringLiteral("🔓") : QStringLiteral("✎"));
    m_mode->setToolTip(m_manual ? QStringLiteral("Use the automatic number") : QStringLiteral("Set a custom number"));
    const bool taken = m_manual && m_check == Check::Taken;
    // A waiting timer wins over an older answer, so the mark reads "…" first, then "✓" or "✗" once
    // m_check holds an answer.
    const bool pending = m_manual && m_timer->isActive();
    m_mark->setText(pending                                   ? QStringLiteral("…")
                    : !m_manual || m_check == Check::None ? QString()
                    : taken                                   ? QStringLiteral("✗")
                                                              : QStringLiteral("✓"));
    AppStyle::setState(m_mark, "taken", taken);
    m_mark->setToolTip(taken ? QStringLiteral("This number is already used") : QString());
    m_hint->setText(taken         ? QStringLiteral("This number already exists. Choose a different one.")
                    : m_manual ? QString()
                               : QStringLiteral("Click the edit icon to set a custom number."));
    AppStyle::setState(m_card, "taken", taken);
}

QCoro::Task<void> QuotationNumberCard::setManual(bool manual)
{
    if (m_stored)
        co_return;
    if (manual) {
        // The automatic number stays in the field as the user's starting text and is checked
        // without a key press, unless it is blank.
        m_manual = true;
        m_check = Check::None;
        redraw();
        if (!m_number->text().trimmed().isEmpty())
            m_timer->start(0);
        co_return;
    }
    // A preview that cannot be read leaves manual mode on.
    auto pending = m_runner->load([] { return QuotationService::getNextQuotationNumberPreview(); },
                                  [this](QString preview) {
                                      // Must come before setText: with m_manual still true, _typed
                                      // would take the preview for a typed number and start a
                                      // check.
                                      m_manual = false;
                                      m_timer->stop();
                                      ++m_checkGeneration;
                                      m_check = Check::None;
                                      m_number->setText(preview);
                                      redraw();
                                  });
    co_await std::move(pending);
}

QCoro::Task<void> QuotationNumberCard::_check()
{
    // Counted up before the blank test, so that even a check that ends there outdates the earlier
    // ones.
    const int generation = ++m_checkGeneration;
    const QString number = m_number->text().trimmed();
    if (number.isEmpty())
        co_return;
    // The single-shot timer has stopped by now, so this takes the "…" away while the request runs.
    redraw();
    auto pending = m_runner->load(
        [number]() -> QCoro::Task<bool> { co_return co_await QuotationService::isQuotationNumberAvailable(number); },
        [this, generation](bool available) {
            // If the check for "QT-7" runs as generation 3 and a key makes it 4, the answer for
            // "QT-7" is dropped. The same goes for an answer that arrives after the return to
            // automatic mode.
            if (generation != m_checkGeneration || !m_manual)
                return;
            m_check = available ? Check::Available : Check::Taken;
            redraw();
        });
    const std::optional<QString> failure = co_await std::move(pending);
    // A failed check leaves no answer; it is answered only while the screen is open.
    if (failure && generation == m_checkGeneration) {
        m_check = Check::None;
        redraw();
    }
}
