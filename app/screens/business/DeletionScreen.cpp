/*
 * Walks the user through a permanent deletion: a warning with a typed confirmation, a code sent by
 * e-mail, then the deletion itself. The base class owns the page, the countdown and the one runner
 * its requests pass through; the account and business classes supply the texts, the confirmation
 * check, the code request and the final call. m_step holds the step reached (0 confirm, 1 code, 2
 * deleted) and m_request what the running request is for, and refresh() redraws the page from
 * them. Subclass constructors must call build(), because it relies on their overrides.
 */
#include "DeletionScreen.h"

#include "services/core/AppSession.h"
#include "widgets/UiParts.h"
#include "services/auth/SupabaseAuthService.h"
#include "services/core/ApiService.h"
#include "services/core/RealtimeService.h"
#include "services/core/SupabaseDb.h"
#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "utils/ErrorText.h"
#include "widgets/ActionRunner.h"
#include "widgets/AppGlyphs.h"
#include "widgets/CodeBoxes.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/PrimaryButton.h"
#include "widgets/ScreenTopBar.h"
#include "widgets/ScrollPage.h"
#include "widgets/Text.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

QLabel *wrapped(const QString &text, int size, QFont::Weight weight, const QColor &colour, QWidget *parent,
                const QString &name = {})
{
    QLabel *label = Text::label(text, size, weight, colour, parent, name);
    label->setWordWrap(true);
    return label;
}

// Returns the framed card and hands its layout back through `layout`, so the caller can add lines
// under the heading. The card is not yet in any layout; the caller places it.
QFrame *dangerCard(QWidget *parent, QVBoxLayout *&layout)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("dangerCard"));
    AppStyle::mark(card, AppStyle::DangerCard);
    layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(6);
    layout->addWidget(Text::label(QStringLiteral("\u26A0  Danger Zone"), 17, QFont::Bold, AppColors::error, card));
    return card;
}

void dangerLine(QVBoxLayout *layout, QWidget *parent, const QString &text)
{
    layout->addWidget(wrapped(QStringLiteral("\u2296  ") + text, 13, QFont::Normal, AppColors::error, parent));
}

// "Exception: " and the white space after it removed from the start.
QString withoutExceptionPrefix(const QString &text)
{
    // Built once and kept for later calls. The anchor limits it to the start: "Exception: timed
    // out" becomes "timed out", while the same word further on stays.
    static const QRegularExpression prefix(QStringLiteral("^Exception:\\s*"));
    QString out = text;
    return out.remove(prefix);
}

} // namespace

// Only wires the runner and the timer. The widgets wait for build(), since a base constructor
// cannot reach the overrides of a subclass.
DeletionScreen::DeletionScreen(const QString &title, QWidget *parent)
    : QWidget(parent), m_runner(new ActionRunner(this)), m_title(title)
{
    setFocusPolicy(Qt::ClickFocus);
    // Failures read in the page's own error line, worded for the request that failed.
    m_runner->setFailureText([this](std::exception_ptr failure) { return m_failureWording(ErrorText::of(failure)); });
    // The wording of a failed send may have raised m_rateLimited. It is read and lowered in one
    // step, so one rate-limited answer starts one countdown and a later message does not start
    // another.
    m_runner->setSay([this](const QString &text) {
        setError(text);
        if (std::exchange(m_rateLimited, false))
            _startCountdown();
    });
    // Each start and end of a request redraws the page, which is how the loading states and the
    // deleting page come and go.
    m_runner->setBusyChanged([this](bool) { refresh(); });
    Text::fillBackground(this, AppColors::background);
    m_countdown.setInterval(1000);
    connect(&m_countdown, &QTimer::timeout, this, &DeletionScreen::_tick);
}

// Trimmed and in lower case, so it can be compared directly with typed text treated the same way;
// empty when the session has no e-mail.
QString DeletionScreen::userEmail()
{
    return SupabaseAuthService::email().value_or(QString()).trimmed().toLower();
}

QString DeletionScreen::deleteFailureText(const QString &failure)
{
    // In any case: the authentication service answers a wrong code with "Token has expired or
    // is invalid", which a case-sensitive test would show as a failed deletion.
    if (failure.contains(QLatin1String("invalid"), Qt::CaseInsensitive) || failure.contains(QLatin1String("otp"), Qt::CaseInsensitive)
        || failure.contains(QLatin1String("token"), Qt::CaseInsensitive))
        return QStringLiteral("Invalid code. Please try again.");
    // Other failures keep their own text: "timed out" reads "Delete failed: timed out".
    return QStringLiteral("Delete failed: ") + failure;
}

// Called once, at the end of a subclass constructor, when the members its overrides read are
// already set.
void DeletionScreen::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new ScreenTopBar(this, m_title));
    auto *holder = new QWidget(this);
    // From here on refresh() no longer returns early, and it uses the buttons and boxes created
    // below. Nothing may call it until they all exist.
    m_steps = new QStackedLayout(holder);
    outer->addWidget(holder, 1);

    auto *form = new ScrollPage(
        {.background = AppColors::background, .margins = QMargins(24, 20, 24, 24), .spacing = 12, .maxColumnWidth = 620},
        holder);
    AppStyle::mark(form, AppStyle::FieldsWithin);
    QWidget *column = form->column();
    QVBoxLayout *layout = form->columnLayout();
    addWarning(layout, column);
    layout->addSpacing(8);

    auto *confirm = new QWidget(column);
    confirm->setObjectName(QStringLiteral("confirmStep"));
    auto *confirmLayout = new QVBoxLayout(confirm);
    confirmLayout->setContentsMargins(0, 0, 0, 0);
    confirmLayout->setSpacing(10);
    addConfirmStep(confirmLayout, confirm);
    m_sendButton = new PrimaryButton(QString(), confirm);
    m_sendButton->setObjectName(QStringLiteral("sendCodeButton"));
    confirmLayout->addWidget(m_sendButton);
    layout->addWidget(confirm);

    auto *codeStep = new QWidget(column);
    codeStep->setObjectName(QStringLiteral("codeStep"));
    auto *codeLayout = new QVBoxLayout(codeStep);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->setSpacing(10);
    codeLayout->addWidget(Text::label(QStringLiteral("Enter verification code"), 16, QFont::Bold, AppColors::darkText, codeStep));
    m_codeSentTo = wrapped(QString(), 13, QFont::Normal, AppColors::mutedText, codeStep, QStringLiteral("codeSentTo"));
    codeLayout->addWidget(m_codeSentTo);
    m_boxes = new CodeBoxes(codeStep, 8);
    connect(m_boxes, &CodeBoxes::changed, this, &DeletionScreen::refresh);
    // The last digit starts the verification without a press of the button; verifyAndDelete() has
    // its own guards against a second start.
    connect(m_boxes, &CodeBoxes::completed, this, [this] { verifyAndDelete(); });
    codeLayout->addWidget(m_boxes, 0, Qt::AlignLeft);
    m_deleteButton = new PrimaryButton(QString(), codeStep);
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    codeLayout->addWidget(m_deleteButton);
    m_resend = new QPushButton(codeStep);
    m_resend->setObjectName(QStringLiteral("resendButton"));
    m_resend->setFlat(true);
    m_resend->setCursor(Qt::PointingHandCursor);
    connect(m_resend, &QPushButton::clicked, this, [this] { resendCode(); });
    codeLayout->addWidget(m_resend, 0, Qt::AlignHCenter);
    codeStep->hide();
    layout->addWidget(codeStep);

    // One error line sits below both steps, so a message can be shown whichever of them is
    // visible.
    m_error = wrapped(QString(), 13, QFont::Normal, AppColors::error, column, QStringLiteral("errorText"));
    AppStyle::mark(m_error, AppStyle::DangerLine);
    m_error->hide();
    layout->addWidget(m_error);
    layout->addStretch();
    // Page 0 of the stack is the form with both steps, page 1 the deleting view. refresh() picks
    // them by index, so the order of the two addWidget calls matters.
    m_steps->addWidget(form);

    auto *deleting = new QWidget(holder);
    deleting->setObjectName(QStringLiteral("deletingView"));
    auto *deletingLayout = new QVBoxLayout(deleting);
    deletingLayout->addStretch();
    deletingLayout->addWidget(UiParts::loadingPanel(deleting));
    // This title and the text under it are read once, here, unlike the button labels, which
    // refresh() asks for again each time.
    auto *title = wrapped(deletingTitle(), 17, QFont::Bold, AppColors::darkText, deleting);
    title->setAlignment(Qt::AlignCenter);
    deletingLayout->addWidget(title);
    auto *text = wrapped(deletingText(), 13, QFont::Normal, AppColors::mutedText, deleting);
    text->setAlignment(Qt::AlignCenter);
    deletingLayout->addWidget(text);
    deletingLayout->addStretch();
    m_steps->addWidget(deleting);
    // Gives the buttons their first labels and handlers and shows the confirm step.
    refresh();
}

// The visibility is asked relative to this page, so a message counts even before the window is
// shown. While the deleting view covers the form the result is empty.
QString DeletionScreen::errorText() const
{
    return m_error && m_error->isVisibleTo(const_cast<DeletionScreen *>(this)) ? m_error->text() : QString();
}

// While a deletion runs this gives 2 although m_step is still 1. If the deletion fails, m_step has
// not moved, so the code step comes back with the error under it.
int DeletionScreen::step() const
{
    // The deleting page shows while the deletion runs, and stays once it has.
    return m_runner->isBusy() && m_request == Request::Delete ? 2 : m_step;
}

bool DeletionScreen::isSending() const
{
    return m_runner->isBusy() && m_request == Request::Send;
}

// True while the code is being verified, not during the deletion itself: it drives the button on
// the code step, and by the time the deletion runs step() has switched to the other page.
bool DeletionScreen::isDeleting() const
{
    return m_runner->isBusy() && m_request == Request::Verify;
}

QString DeletionScreen::code() const
{
    return m_boxes ? m_boxes->code() : QString();
}

// An empty text hides the line, so setError({}) clears an earlier message.
void DeletionScreen::setError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// Brings the whole page in line with the step, the running request, the countdown and the typed
// input. It only reads that state, so it can be called after any change; before build() it does
// nothing.
void DeletionScreen::refresh()
{
    if (!m_steps)
        return;
    const int shown = step();
    const bool sending = isSending();
    const bool deleting = isDeleting();
    m_steps->setCurrentIndex(shown == 2 ? 1 : 0);
    // The steps are looked up by the object names given in build(), and the result is used
    // unchecked, so a renamed step must be renamed here too.
    findChild<QWidget *>(QStringLiteral("confirmStep"))->setVisible(shown == 0);
    findChild<QWidget *>(QStringLiteral("codeStep"))->setVisible(shown == 1);
    m_sendButton->setLabel(sendButtonLabel());
    m_sendButton->setLoading(sending);
    // The handler is attached only while a send is allowed and removed otherwise. Return in the
    // confirmation field does not pass through it, so sendCode() checks again.
    if (canSend() && !sending)
        m_sendButton->setOnPressed([this] { sendCode(); });
    else
        m_sendButton->setOnPressed({});
    m_codeSentTo->setText(QStringLiteral("A 6-digit code was sent to ") + userEmail());
    m_deleteButton->setLabel(deleting ? QStringLiteral("Deleting...") : deleteButtonLabel());
    m_deleteButton->setLoading(deleting);
    if (!deleting && m_boxes->isComplete())
        m_deleteButton->setOnPressed([this] { verifyAndDelete(); });
    else
        m_deleteButton->setOnPressed({});
    // With 12 seconds left this reads "Resend code in 12s"; below 1 the button is named "Resend
    // Code" and enabled. A running send takes precedence over both.
    m_resend->setText(sending              ? QStringLiteral("Sending...")
                      : m_secondsLeft < 1  ? QStringLiteral("Resend Code")
                                           : QStringLiteral("Resend code in %1s").arg(m_secondsLeft));
    m_resend->setEnabled(m_secondsLeft < 1 && !sending);
}

// One countdown serves both the first send and the resend. The refresh shows the full number at
// once instead of a second later.
void DeletionScreen::_startCountdown()
{
    m_secondsLeft = resendAfterSeconds;
    m_countdown.start();
    refresh();
}

void DeletionScreen::_tick()
{
    // Counts 2, 1, 0 and stops the timer at 0, where the refresh below opens sending again.
    m_secondsLeft = qMax(0, m_secondsLeft - 1);
    if (m_secondsLeft <= 0)
        m_countdown.stop();
    refresh();
}

// Has to come before the run: refresh() reads m_request when the busy state changes, and a failure
// is worded by whatever m_failureWording holds at that moment. An error from the previous attempt
// is cleared as well.
void DeletionScreen::_startRequest(Request request, std::function<QString(const QString &)> wording)
{
    m_request = request;
    m_failureWording = std::move(wording);
    setError({});
}

// sendFailureText() is const and reports a rate limit through its last argument; this stores it in
// m_rateLimited for the say handler, which starts the countdown.
QString DeletionScreen::_sendFailure(const QString &failure, bool resend)
{
    bool rateLimited = false;
    const QString text = sendFailureText(failure, resend, rateLimited);
    m_rateLimited = rateLimited;
    return text;
}

// The common part of sending and resending. `resend` only changes the wording of a failure; what
// happens after the code is sent comes in as `onSent`.
QCoro::Task<void> DeletionScreen::_sendRequest(bool resend, std::function<void()> onSent)
{
    _startRequest(Request::Send, [this, resend](const QString &failure) { return _sendFailure(failure, resend); });
    auto acting = m_runner->run(
        [this]() -> QCoro::Task<QString> {
            co_await requestCode();
            co_return QString();
        },
        std::move(onSent));
    co_await acting;
}

QCoro::Task<void> DeletionScreen::sendCode()
{
    // The countdown counts here too, since a rate-limited first send starts it while the page is
    // still on the confirm step.
    if (m_runner->isBusy() || m_step != 0 || m_secondsLeft >= 1)
        co_return;
    // Checked before any request is made, so a wrong confirmation costs no e-mail and leaves the
    // countdown alone.
    const QString refusal = sendRefusal();
    if (!refusal.isEmpty()) {
        setError(refusal);
        co_return;
    }
    // The step changes first, because the refresh inside _startCountdown() is what shows the code
    // step; only then are the boxes on screen to take the focus.
    auto sending = _sendRequest(false, [this] {
        m_step = 1;
        _startCountdown();
        m_boxes->focusFirst();
    });
    co_await sending;
}

// Stays on the code step and does not repeat the confirmation check, which sendCode() passed to
// get here.
QCoro::Task<void> DeletionScreen::resendCode()
{
    if (m_runner->isBusy() || m_secondsLeft >= 1)
        co_return;
    auto sending = _sendRequest(true, [this] {
        _startCountdown();
        MessageBar::show(this, QStringLiteral("Code sent again"));
    });
    co_await sending;
}

// Two requests in a row: the code is verified, and only a valid session lets the deletion start.
// Nothing is deleted if the verification fails, is refused, or the page closes meanwhile.
QCoro::Task<void> DeletionScreen::verifyAndDelete()
{
    // Both the last digit and the button lead here, so an incomplete code, a running request or
    // another step ends the call quietly.
    if (!m_boxes->isComplete() || m_runner->isBusy() || m_step != 1)
        co_return;
    _startRequest(Request::Verify, &deleteFailureText);
    // Shared between the request, its follow-up and this coroutine, which each hold their own
    // reference: the request writes `verified`, the follow-up reads it and writes `proceed`.
    auto verified = std::make_shared<bool>(false);
    auto proceed = std::make_shared<bool>(false);
    auto acting = m_runner->run(
        [email = userEmail(), code = m_boxes->code(), verified]() -> QCoro::Task<QString> {
            // The e-mail and the code were copied when the run began, so typing in the boxes
            // meanwhile does not change what is verified.
            const AuthSession session = co_await SupabaseAuthService::verifyEmailOtp(email, code);
            *verified = session.isValid();
            co_return *verified ? QString() : QStringLiteral("Invalid code. Please try again.");
        },
        [this, verified, proceed] {
            if (!*verified)
                return;
            // Switches the request kind before the second run, so that step() answers 2 and the
            // deleting page shows as soon as the runner is busy again.
            _startRequest(Request::Delete, &deleteFailureText);
            *proceed = true;
        });
    co_await acting;
    // Set only while the page is open, as it still is when the verification returns here.
    if (!*proceed)
        co_return;
    // A failure in here is worded by deleteFailureText. On success m_step becomes 2, which keeps
    // the deleting page up after the runner goes idle.
    auto deleting = m_runner->run(
        [this]() -> QCoro::Task<QString> {
            co_await deleteAndCleanUp();
            co_return QString();
        },
        [this] { m_step = 2; });
    co_await deleting;
}

// ---- account -------------------------------------------------------------------------------

DeleteAccountScreen::DeleteAccountScreen(QWidget *parent)
    : DeletionScreen(QStringLiteral("Delete Account"), parent), m_owner(TeamService::isOwner())
{
    setObjectName(QStringLiteral("DeleteAccountScreen"));
    // m_owner was read once before this, so the warning and the deleting text describe the same
    // role even if the team context changes later.
    build();
}

// Owners are told that their businesses go with the account; members only that they lose their
// access to joined ones.
void DeleteAccountScreen::addWarning(QVBoxLayout *layout, QWidget *parent)
{
    QVBoxLayout *card = nullptr;
    QFrame *frame = dangerCard(parent, card);
    card->addWidget(wrapped(m_owner ? QStringLiteral("This will permanently delete your account, all businesses you own, "
                                                     "and all related business data.")
                                    : QStringLiteral("This will permanently delete your account and remove your access "
                                                     "from joined businesses."),
                            13, QFont::Normal, AppColors::darkText, frame, QStringLiteral("dangerText")));
    card->addWidget(Text::label(QStringLiteral("What will be deleted"), 14, QFont::Bold, AppColors::darkText, frame));
    dangerLine(card, frame, QStringLiteral("Your login and account access"));
    if (m_owner) {
        dangerLine(card, frame, QStringLiteral("All businesses you own"));
        dangerLine(card, frame, QStringLiteral("Items, invoices, orders, DizuRovuraza, and ledger data in owned businesses"));
    } else {
        dangerLine(card, frame, QStringLiteral("Your memberships in joined businesses"));
    }
    dangerLine(card, frame, QStringLiteral("Your Zentu account data, push tokens, and activity linked to your account"));
    layout->addWidget(frame);
}

void DeleteAccountScreen::addConfirmStep(QVBoxLayout *layout, QWidget *parent)
{
    layout->addWidget(Text::label(QStringLiteral("Type your account email to continue"), 15, QFont::Bold, AppColors::darkText, parent));
    layout->addWidget(Text::label(userEmail(), 13, QFont::Normal, AppColors::mutedText, parent, QStringLiteral("accountEmail")));
    m_emailField = new QLineEdit(parent);
    m_emailField->setObjectName(QStringLiteral("confirmField"));
    m_emailField->setPlaceholderText(QStringLiteral("Enter your email"));
    m_emailField->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // Return asks for the code directly, so a mismatch is answered in the error line by
    // sendRefusal().
    connect(m_emailField, &QLineEdit::returnPressed, this, [this] { sendCode(); });
    layout->addWidget(m_emailField);
}

QString DeleteAccountScreen::sendButtonLabel() const
{
    if (isSending())
        return QStringLiteral("Sending...");
    return secondsLeft() < 1 ? QStringLiteral("Send Verification Code") : QStringLiteral("Try again in %1s").arg(secondsLeft());
}

// The typed e-mail is not considered here: the button stays active and a mismatch is explained
// after the press. Only the countdown withholds it.
bool DeleteAccountScreen::canSend() const
{
    return secondsLeft() < 1;
}

QString DeleteAccountScreen::sendRefusal() const
{
    const QString email = userEmail();
    // Tested before the comparison, since an empty field would otherwise match an account without
    // an e-mail. Capitals and surrounding spaces in the typed text do not matter.
    if (email.isEmpty())
        return QStringLiteral("No verified email found");
    if (m_emailField->text().trimmed().toLower() != email)
        return QStringLiteral("Entered email does not match your account");
    return {};
}

QCoro::Task<void> DeleteAccountScreen::requestCode()
{
    co_await SupabaseAuthService::sendReauthOtp();
}

// Turns a raw failure into a sentence and reports whether to start the countdown. A first send
// failing with "HTTP 429" sets rateLimited and reads "Failed to send code: Too many requests.
// Please wait a minute and try again."
QString DeleteAccountScreen::sendFailureText(const QString &failure, bool resend, bool &rateLimited) const
{
    const QString lower = failure.toLower();
    rateLimited = lower.contains(QLatin1String("rate limit")) || lower.contains(QLatin1String("429"))
                  || lower.contains(QLatin1String("too many"));
    QString friendly;
    if (failure.contains(QLatin1String("rate limit")) || failure.contains(QLatin1String("429")))
        friendly = QStringLiteral("Too many requests. Please wait a minute and try again.");
    else if (failure.contains(QLatin1String("SocketException")) || failure.contains(QLatin1String("Failed host lookup")))
        friendly = QStringLiteral("No internet connection.");
    else
        friendly = withoutExceptionPrefix(failure);
    return (resend ? QStringLiteral("Failed to resend: ") : QStringLiteral("Failed to send code: ")) + friendly;
}

QString DeleteAccountScreen::deleteButtonLabel() const
{
    return QStringLiteral("Delete Account Permanently");
}

QString DeleteAccountScreen::deletingTitle() const
{
    return QStringLiteral("Deleting your account...");
}

QString DeleteAccountScreen::deletingText() const
{
    return m_owner ? QStringLiteral("Your account and all businesses you own are being permanently deleted.")
                   : QStringLiteral("Your account is being permanently deleted and your team access will be removed.");
}

// Deletes on the server first and clears this device afterwards. If the request throws, the lines
// after it are skipped and the user stays signed in.
QCoro::Task<void> DeleteAccountScreen::deleteAndCleanUp()
{
    // Named first: temporaries inside a co_await expression are mishandled by GCC 12.
    const QString path = QStringLiteral("/app/account/delete");
    const QJsonObject empty;
    // Ten minutes, as the request is awaited until the server has answered for the whole deletion.
    const std::chrono::milliseconds timeout = std::chrono::seconds(600);
    co_await ApiService::post(path, empty, timeout);
    // The account is gone whether or not this page is still open: this device forgets it and
    // ends at the sign-in screen either way.
    RealtimeService::unsubscribeAll();
    TeamService::clearPersistedState();
    // Awaited so that the session is closed before the sign-in screen is asked for. From the
    // server call on, only static functions are used and no member of the page.
    co_await SupabaseAuthService::signOutQuietly();
    AppSession::requestSignIn();
}

// ---- business ------------------------------------------------------------------------------

DeleteBusinessScreen::DeleteBusinessScreen(QString businessId, QString businessName, QWidget *parent)
    : DeletionScreen(QStringLiteral("Delete Business"), parent), m_businessId(std::move(businessId)),
      m_businessName(std::move(businessName))
{
    setObjectName(QStringLiteral("DeleteBusinessScreen"));
    // Comes last because the warning, the confirm step and the deleting title all quote
    // m_businessName.
    build();
}

// Compares without regard to case or surrounding spaces: " sharma traders " confirms "Sharma
// Traders". Spaces inside the name must agree.
bool DeleteBusinessScreen::nameMatches() const
{
    // An unnamed business is never confirmed by an empty field.
    const QString expected = m_businessName.trimmed().toLower();
    return !expected.isEmpty() && m_nameField->text().trimmed().toLower() == expected;
}

void DeleteBusinessScreen::addWarning(QVBoxLayout *layout, QWidget *parent)
{
    QVBoxLayout *card = nullptr;
    QFrame *frame = dangerCard(parent, card);
    card->addWidget(wrapped(QStringLiteral("This will permanently delete all data for \"") + m_businessName
                                + QStringLiteral("\" including:"),
                            13, QFont::Normal, AppColors::darkText, frame, QStringLiteral("dangerText")));
    for (const QString &line : {QStringLiteral("All invoices and purchase bills"), QStringLiteral("All items and inventory data"),
                                QStringLiteral("All customers and suppliers"), QStringLiteral("All ledger entries and account balances"),
                                QStringLiteral("All team members and their access"), QStringLiteral("All orders and reports")})
        dangerLine(card, frame, line);
    card->addWidget(Text::label(QStringLiteral("This action cannot be undone."), 13, QFont::Bold, AppColors::error, frame));
    layout->addWidget(frame);
}

void DeleteBusinessScreen::addConfirmStep(QVBoxLayout *layout, QWidget *parent)
{
    layout->addWidget(Text::label(QStringLiteral("Type the business name to confirm"), 15, QFont::Bold, AppColors::darkText, parent));
    layout->addWidget(wrapped(QStringLiteral("Enter \"") + m_businessName + QStringLiteral("\" exactly to proceed."), 13,
                              QFont::Normal, AppColors::mutedText, parent));
    m_nameField = new QLineEdit(parent);
    m_nameField->setObjectName(QStringLiteral("confirmField"));
    m_nameField->setPlaceholderText(m_businessName);
    // Every edit removes the old error and redraws, because canSend() depends on the text and the
    // send button gains or loses its handler with it.
    connect(m_nameField, &QLineEdit::textChanged, this, [this] {
        setError({});
        // Its focus border turns to the error colour once the name matches.
        AppStyle::setState(m_nameField, "matches", nameMatches());
        refresh();
    });
    connect(m_nameField, &QLineEdit::returnPressed, this, [this] { sendCode(); });
    layout->addWidget(m_nameField);
}

QString DeleteBusinessScreen::sendButtonLabel() const
{
    return QStringLiteral("Send Code to Verify");
}

// Unlike the account page, the button works only once the name matches. The countdown is left to
// the check in sendCode().
bool DeleteBusinessScreen::canSend() const
{
    return m_nameField && nameMatches();
}

// Seen after Return in the field, which reaches sendCode() even while the button has no handler.
QString DeleteBusinessScreen::sendRefusal() const
{
    return nameMatches() ? QString() : QStringLiteral("Business name does not match");
}

QCoro::Task<void> DeleteBusinessScreen::requestCode()
{
    const QString email = userEmail();
    // Thrown so that it takes the same path as a failed request; sendFailureText() ignores the
    // wording, so this text is not shown.
    if (email.isEmpty())
        throw std::runtime_error("no e-mail");
    co_await SupabaseAuthService::sendEmailOtp(email);
}

// The cause is left out of the message, and no failure counts as a rate limit, so a failed send
// starts no countdown.
QString DeleteBusinessScreen::sendFailureText(const QString &, bool resend, bool &rateLimited) const
{
    rateLimited = false;
    return resend ? QStringLiteral("Failed to resend OTP") : QStringLiteral("Failed to send verification code. Please try again.");
}

QString DeleteBusinessScreen::deleteButtonLabel() const
{
    return QStringLiteral("Delete Business Permanently");
}

QString DeleteBusinessScreen::deletingTitle() const
{
    return QStringLiteral("Deleting \"") + m_businessName + QStringLiteral("\"...");
}

QString DeleteBusinessScreen::deletingText() const
{
    return QStringLiteral("Please do not close the app. This may take a moment.");
}

// Runs the same order as for an account, but the user stays signed in. A failed deletion throws
// before anything on this device is cleared.
QCoro::Task<void> DeleteBusinessScreen::deleteAndCleanUp()
{
    co_await TeamService::deleteBusiness(m_businessId);
    // The business is gone whether or not this page is still open: its channels and the
    // context that names it go too, and the start gate opens what is left.
    RealtimeService::unsubscribeAll();
    TeamService::clearPersistedState();
    // Awaited before the restart, so the start gate decides from the context loaded after the
    // deletion rather than the one just cleared.
    co_await TeamService::loadContext();
    AppSession::requestRestart();
}
