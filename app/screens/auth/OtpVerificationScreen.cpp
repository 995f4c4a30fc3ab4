/*
 * Lets the user type the code sent by e-mail, checks it and enters the app. A completed code or
 * the button leads to _verifyOtp, which goes on to _enter and ends in a restart request to
 * AppSession. Beside that, a one-second timer counts down to the moment a new code may be
 * requested. The code boxes, the runners' busy states and m_secondsLeft together decide what is
 * shown, and _refresh brings the widgets in line with them.
 */
#include "OtpVerificationScreen.h"

#include "AuthFailureText.h"
#include "BackendClient.h"
#include "services/auth/SupabaseAuthService.h"
#include "services/core/AppSession.h"
#include "services/core/SupabaseDb.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/ActionRunner.h"
#include "widgets/AppGlyphs.h"
#include "widgets/CodeBoxes.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/PrimaryButton.h"
#include "widgets/ScrollPage.h"
#include "widgets/Text.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// The address is moved into the member, so the body has to read m_email and not the parameter.
OtpVerificationScreen::OtpVerificationScreen(QString email, QWidget *parent) : QWidget(parent), m_email(std::move(email))
{
    setObjectName(QStringLiteral("OtpVerificationScreen"));
    setFocusPolicy(Qt::ClickFocus);
    Text::fillBackground(this, AppColors::background);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *topBar = new QWidget(this);
    auto *topRow = new QHBoxLayout(topBar);
    topRow->setContentsMargins(8, 8, 8, 8);
    auto *back = new QPushButton(AppGlyphs::backArrow, topBar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setToolTip(QStringLiteral("Back"));
    back->setCursor(Qt::PointingHandCursor);
    AppStyle::mark(back, AppStyle::AuthBack);
    connect(back, &QPushButton::clicked, this, [this] { Navigator::pop(this); });
    topRow->addWidget(back);
    topRow->addStretch();
    outer->addWidget(topBar);

    auto *page = new ScrollPage(
        {.background = AppColors::background, .margins = QMargins(24, 16, 24, 24), .spacing = 8, .maxColumnWidth = 420},
        this);
    QWidget *column = page->column();
    QVBoxLayout *layout = page->columnLayout();

    layout->addWidget(Text::label(QStringLiteral("Verify Account"), 28, QFont::Bold, AppColors::darkText, column,
                                  QStringLiteral("heading")));
    auto *sentTo = Text::label(QStringLiteral("Enter the 6-digit code sent to\n") + m_email, 15, QFont::Normal,
                               AppColors::mutedText, column, QStringLiteral("sentTo"));
    layout->addWidget(sentTo);
    layout->addSpacing(24);

    m_boxes = new CodeBoxes(column);
    m_boxes->setFixedWidth(348);
    connect(m_boxes, &CodeBoxes::changed, this, &OtpVerificationScreen::_refresh);
    // Filling in the code starts the check without a press; the button serves for trying the same
    // code again.
    connect(m_boxes, &CodeBoxes::completed, this, [this] { _verifyOtp(); });
    layout->addWidget(m_boxes);

    m_error = Text::label(QString(), 13, QFont::Normal, AppColors::error, column, QStringLiteral("errorText"));
    m_error->setWordWrap(true);
    layout->addSpacing(8);
    layout->addWidget(m_error);
    layout->addSpacing(16);

    m_verifyButton = new PrimaryButton(QStringLiteral("Verify & Continue"), column);
    m_verifyButton->setObjectName(QStringLiteral("verifyButton"));
    m_verifyButton->setButtonHeight(54);
    layout->addWidget(m_verifyButton);
    layout->addSpacing(12);

    m_countdownText = Text::label(QString(), 14, QFont::Normal, AppColors::mutedText, column,
                                  QStringLiteral("resendCountdown"));
    layout->addWidget(m_countdownText, 0, Qt::AlignHCenter);
    m_resendLink = new QPushButton(column);
    m_resendLink->setObjectName(QStringLiteral("resendLink"));
    m_resendLink->setCursor(Qt::PointingHandCursor);
    AppStyle::mark(m_resendLink, AppStyle::AuthResend);
    connect(m_resendLink, &QPushButton::clicked, this, [this] { _resendOtp(); });
    layout->addWidget(m_resendLink, 0, Qt::AlignHCenter);
    layout->addStretch();

    outer->addWidget(page, 1);

    // Failures are said under the boxes, in the words of the sign-in service. Verifying a code
    // and entering afterwards keep the screen busy as one step.
    const auto sayUnderTheBoxes = [this](const QString &text) { _setError(text); };
    // Separate runners keep separate busy states: a resend does not put the verify button into its
    // loading look, and a check does not turn the link to "Sending...".
    m_verifyRunner = new ActionRunner(this);
    m_verifyRunner->setSay(sayUnderTheBoxes);
    m_verifyRunner->setFailureText([](std::exception_ptr failure) {
        return AuthFailureText::ofCode(failure, QStringLiteral("Something went wrong. Please try again."));
    });
    m_enterRunner = new ActionRunner(this);
    m_enterRunner->setSay(sayUnderTheBoxes);
    m_resendRunner = new ActionRunner(this);
    m_resendRunner->setSay(sayUnderTheBoxes);
    m_resendRunner->setFailureText([](std::exception_ptr failure) {
        return AuthFailureText::of(failure, QStringLiteral("Failed to resend OTP. Please try again."));
    });
    for (ActionRunner *runner : {m_verifyRunner, m_enterRunner, m_resendRunner})
        runner->setBusyChanged([this](bool) { _refresh(); });

    m_countdown.setInterval(1000);
    connect(&m_countdown, &QTimer::timeout, this, &OtpVerificationScreen::advanceCountdown);
    // Starting the timer already calls _refresh, which asks the runners for their busy state
    // without a null check, so all three must exist by now.
    _startResendTimer();
    _refresh();
    m_boxes->focusFirst();
}

QString OtpVerificationScreen::code() const
{
    return m_boxes->code();
}

// Entering follows the check of the code, so both runners count. The button keeps loading and
// _verifyOtp refuses a new run while either one is at work.
bool OtpVerificationScreen::isVerifying() const
{
    return m_verifyRunner->isBusy() || m_enterRunner->isBusy();
}

QString OtpVerificationScreen::errorText() const
{
    return m_error->text();
}

bool OtpVerificationScreen::_isOpen() const
{
    return Navigator::isMounted(this);
}

// Used on opening and after a resend. The refresh at the end shows the full count at once, not
// only after the first tick.
void OtpVerificationScreen::_startResendTimer()
{
    m_secondsLeft = resendAfterSeconds;
    m_countdown.stop();
    m_countdown.start();
    _refresh();
}

// One tick of the countdown. From 2 the text goes to 1; the next tick reaches 0, stops the timer
// and brings up the resend link. Once the screen is no longer open, the timer is stopped without
// counting on.
void OtpVerificationScreen::advanceCountdown()
{
    if (!_isOpen()) {
        m_countdown.stop();
        return;
    }
    --m_secondsLeft;
    if (m_secondsLeft <= 0)
        m_countdown.stop();
    _refresh();
}

void OtpVerificationScreen::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    QWidget::mousePressEvent(event);
}

// Showing the page again leaves the keyboard where it is if one of the boxes already has it.
void OtpVerificationScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first box takes the keyboard when the screen comes up.
    if (!m_boxes->isAncestorOf(QApplication::focusWidget()))
        m_boxes->focusFirst();
}

void OtpVerificationScreen::_setError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// Works out the controls from the code's length, the busy states and m_secondsLeft, so a change to
// one of these has to be followed by this call.
void OtpVerificationScreen::_refresh()
{
    const bool complete = code().size() == codeLength;
    m_verifyButton->setLoading(isVerifying());
    // An incomplete code clears the handler, so a press has nothing to run. Handing in a new one
    // on each refresh is harmless because it replaces the old.
    if (complete)
        m_verifyButton->setOnPressed([this] { _verifyOtp(); });
    else
        m_verifyButton->setOnPressed({});
    // The countdown and the link are not visible together: at 1 the text still shows, at 0 the
    // link takes its place.
    const bool counting = m_secondsLeft >= 1;
    m_countdownText->setVisible(counting);
    m_countdownText->setText(QStringLiteral("Resend code in %1s").arg(m_secondsLeft));
    m_resendLink->setVisible(!counting);
    const bool resending = m_resendRunner->isBusy();
    m_resendLink->setText(resending ? QStringLiteral("Sending...") : QStringLiteral("Resend Code"));
    m_resendLink->setEnabled(!resending);
    _setError(m_error->text());
}

QCoro::Task<void> OtpVerificationScreen::_verifyOtp()
{
    // One verification at a time: a box edited while a code is being checked (which completes
    // the code again) must not send it a second time.
    if (code().size() != codeLength || isVerifying())
        co_return;
    _setError(QString());
    // Address and code are copied when the request starts, so editing a box during the wait does
    // not change what is being checked.
    auto running = m_verifyRunner->run(
        [email = m_email, code = code()]() -> QCoro::Task<QString> {
            co_await SupabaseAuthService::verifyEmailOtp(email, code);
            co_return QString();
        },
        [this] {
            // The back button may have closed the screen during the request, and then the app is
            // not entered.
            if (_isOpen())
                _enter();
        });
    co_await std::move(running);
}

// The second half of the sign-in, started once a code has been verified. The stored team state is
// cleared first, so this is done before the restart is asked for.
void OtpVerificationScreen::_enter()
{
    TeamService::clearPersistedState();
    m_enterRunner->run(
        []() -> QCoro::Task<QString> {
            // The starting balances are a convenience; the sign-in goes on without them.
            if (BackendClient::isInitialized()) {
                QCoro::Task<QJsonValue> init = SupabaseDb::rpc(QStringLiteral("init_user_account_balances"));
                // Both outcomes become a plain finish: the result is ignored and a std::exception
                // is swallowed. Without this a failed call would reach m_enterRunner as a failure
                // of the sign-in.
                QCoro::Task<void> quietly = init.then([](const QJsonValue &) {}, [](const std::exception &) {});
                co_await std::move(quietly);
            }
            co_return QString();
        },
        [this] {
            if (_isOpen())
                AppSession::requestRestart();
        });
}

// The link is hidden while the countdown runs and disabled during a resend; the guard holds the
// same two rules for a call that comes another way.
QCoro::Task<void> OtpVerificationScreen::_resendOtp()
{
    if (m_secondsLeft >= 1 || m_resendRunner->isBusy())
        co_return;
    _setError(QString());
    auto running = m_resendRunner->run(
        [email = m_email]() -> QCoro::Task<QString> {
            co_await SupabaseAuthService::sendEmailOtp(email);
            co_return QString();
        },
        [this] {
            if (!_isOpen())
                return;
            // The wait begins again here and not at the press, so m_secondsLeft stays at 0 during
            // the request and the link remains visible to show "Sending...".
            _startResendTimer();
            MessageBar::show(this, QStringLiteral("Code sent again"));
        });
    co_await std::move(running);
}
