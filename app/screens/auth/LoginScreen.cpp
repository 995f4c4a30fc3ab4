/*
 * Shows the sign-in form and runs the two ways to sign in. One form widget is built once and moved
 * between a wide and a narrow page, so typed text and the chosen mode survive a resize. The mode,
 * the password visibility and the runner's busy state are shared by the methods, and _refresh
 * copies them onto the widgets after a change. A press on the main button checks the address, then
 * either sends a code and opens the code page, or signs in with the password and asks AppSession
 * for a restart.
 */
#include "LoginScreen.h"

#include "AuthFailureText.h"
#include "OtpVerificationScreen.h"
#include "services/auth/SupabaseAuthService.h"
#include "services/core/AppSession.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/ActionRunner.h"
#include "widgets/AppGlyphs.h"
#include "widgets/FormFields.h"
#include "widgets/Navigator.h"
#include "widgets/PrimaryButton.h"
#include "widgets/Text.h"

#include <QAction>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <memory>

namespace {

const QString invalidEmail = QStringLiteral("Please enter a valid email address");
const QString somethingWrong = QStringLiteral("Something went wrong. Please try again.");

// The letter is half the side: 52 gives 26 and 80 gives 40. Of these two, only 80 gets the "large"
// state.
QLabel *appIcon(int size, QWidget *parent)
{
    auto *icon = Text::label(QStringLiteral("Z"), size / 2, QFont::Bold, AppColors::surface, parent, QStringLiteral("appIcon"));
    icon->setFixedSize(size, size);
    icon->setAlignment(Qt::AlignCenter);
    // Its corners a quarter of its size.
    AppStyle::mark(icon, AppStyle::AppMark);
    AppStyle::setState(icon, "large", size >= 80);
    return icon;
}

} // namespace

LoginScreen::LoginScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LoginScreen"));
    setFocusPolicy(Qt::ClickFocus);
    Text::fillBackground(this, AppColors::background);
    // The form has to exist before _refresh and _setError run, because both write to its widgets
    // without a null check.
    m_form = _buildFormContent();
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);
    // The pages wait for the first resize, which comes before the screen is shown: only then is
    // the width known, and a start-up at full width never needs the narrow page.
    m_form->setParent(this);
    // Failures are said under the form, in the words of the sign-in service.
    m_runner = new ActionRunner(this);
    m_runner->setSay([this](const QString &text) { _setError(text); });
    m_runner->setFailureText([](std::exception_ptr failure) { return AuthFailureText::of(failure, somethingWrong); });
    // The button's loading look and the link's enabled state are set only in _refresh, so a change
    // of the busy state has to lead there.
    m_runner->setBusyChanged([this](bool) { _refresh(); });
    _refresh();
}

// The constructor builds the form before the runner; without a runner the answer is "not busy".
bool LoginScreen::isBusy() const
{
    return m_runner && m_runner->isBusy();
}

// Builds the form without a parent and fills the member pointers that _refresh and _setError rely
// on. Texts that depend on the mode are empty or provisional here, since _refresh sets them.
QWidget *LoginScreen::_buildFormContent()
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("loginForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    column->addWidget(FormFields::fieldLabel(QStringLiteral("Email Address")));
    m_email = new QLineEdit(form);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setPlaceholderText(QStringLiteral("you@business.in"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->setMinimumHeight(48);
    column->addWidget(m_email);

    column->addSpacing(8);
    m_passwordLabel = FormFields::fieldLabel(QStringLiteral("Password"));
    column->addWidget(m_passwordLabel);
    m_password = new QLineEdit(form);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setPlaceholderText(QStringLiteral("Enter password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMinimumHeight(48);
    // The action starts with an empty icon; _refresh draws the eye and sets its text to match
    // m_passwordHidden.
    m_eye = m_password->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_eye->setObjectName(QStringLiteral("passwordVisibility"));
    connect(m_eye, &QAction::triggered, this, [this] {
        m_passwordHidden = !m_passwordHidden;
        _refresh();
    });
    column->addWidget(m_password);

    m_error = Text::label(QString(), 13, QFont::Normal, AppColors::error, form, QStringLiteral("errorText"));
    m_error->setWordWrap(true);
    column->addSpacing(4);
    column->addWidget(m_error);

    column->addSpacing(12);
    m_mainButton = new PrimaryButton(QStringLiteral("Send Code"), form);
    m_mainButton->setObjectName(QStringLiteral("mainButton"));
    m_mainButton->setButtonHeight(54);
    column->addWidget(m_mainButton);

    m_modeLink = new QPushButton(form);
    m_modeLink->setObjectName(QStringLiteral("modeLink"));
    m_modeLink->setFlat(true);
    m_modeLink->setCursor(Qt::PointingHandCursor);
    AppStyle::mark(m_modeLink, AppStyle::AuthLink);
    connect(m_modeLink, &QPushButton::clicked, this, &LoginScreen::_toggleMode);
    column->addSpacing(4);
    column->addWidget(m_modeLink, 0, Qt::AlignHCenter);

    m_footnote = Text::label(QString(), 12, QFont::Normal, AppColors::mutedText, form, QStringLiteral("footnote"));
    m_footnote->setAlignment(Qt::AlignCenter);
    column->addWidget(m_footnote);

    // An old failure goes as soon as the user types. textEdited fires for the user's edits and not
    // for setText, so a field filled by code leaves the message alone.
    auto clearError = [this] {
        if (!m_error->text().isEmpty())
            _setError(QString());
    };
    connect(m_email, &QLineEdit::textEdited, this, clearError);
    connect(m_password, &QLineEdit::textEdited, this, clearError);
    // Return in either field goes through the button, so it does the same as a press and nothing
    // while the button is disabled.
    auto submit = [this] {
        if (m_mainButton->isEnabled())
            m_mainButton->click();
    };
    connect(m_email, &QLineEdit::returnPressed, this, submit);
    connect(m_password, &QLineEdit::returnPressed, this, submit);
    return form;
}

// Builds the decorated panel beside a column for the form. The form is not added here:
// m_wideFormSlot keeps the layout that holds the greeting, and _placeForm appends the form to it.
QWidget *LoginScreen::_buildWidePage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("loginWide"));
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *panel = new QWidget(page);
    panel->setObjectName(QStringLiteral("loginDecoration"));
    AppStyle::mark(panel, AppStyle::AuthDecoration);
    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(56, 56, 56, 64);
    auto *brandRow = new QHBoxLayout;
    brandRow->setSpacing(14);
    brandRow->addWidget(appIcon(52, panel));
    brandRow->addWidget(Text::label(QStringLiteral("Zentu"), 24, QFont::Bold, AppColors::surface, panel));
    brandRow->addStretch();
    panelColumn->addLayout(brandRow);
    panelColumn->addStretch();
    panelColumn->addWidget(Text::label(QStringLiteral("Smart Business\nManagement."), 44, QFont::Bold, AppColors::surface, panel,
                                       QStringLiteral("headline")));
    panelColumn->addSpacing(16);
    panelColumn->addWidget(Text::label(
        QStringLiteral("Professional accounting, billing, and inventory\nsoftware for modern businesses."), 16,
        QFont::Normal, AppColors::onDarkMuted, panel));
    row->addWidget(panel, 6);

    auto *right = new QWidget(page);
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(32, 32, 32, 32);
    rightColumn->addStretch();
    auto *holder = new QWidget(right);
    holder->setMaximumWidth(420);
    holder->setMinimumWidth(320);
    m_wideFormSlot = new QVBoxLayout(holder);
    m_wideFormSlot->setContentsMargins(0, 0, 0, 0);
    m_wideFormSlot->setSpacing(6);
    m_wideFormSlot->addWidget(Text::label(QStringLiteral("Welcome back"), 30, QFont::Bold, AppColors::darkText, holder));
    m_wideFormSlot->addWidget(Text::label(QStringLiteral("Enter your details to access your workspace"), 15,
                                          QFont::Normal, AppColors::mutedText, holder));
    m_wideFormSlot->addSpacing(28);
    holder->setMinimumWidth(0);
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    // A stretch of 100 against 1 on each side gives the holder nearly the whole width until it
    // reaches its maximum of 420. Beyond that the side stretches share the rest and keep it
    // centred.
    centred->addWidget(holder, 100);
    centred->addStretch(1);
    rightColumn->addLayout(centred);
    rightColumn->addStretch();
    // Panel and form side share the width 6 to 5 as far as their minimum sizes allow: 900 gives
    // about 491 and 409.
    row->addWidget(right, 5);
    return page;
}

// Builds the one-column page and, like the wide one, leaves the form out: m_narrowFormSlot is
// where _placeForm adds it, below the name and the tagline.
QWidget *LoginScreen::_buildNarrowPage()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("loginNarrow"));
    // The content follows the width of the view, so the page is meant to scroll up and down only.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    Text::fillBackground(content, AppColors::background);
    m_narrowFormSlot = new QVBoxLayout(content);
    m_narrowFormSlot->setContentsMargins(28, 80, 28, 28);
    m_narrowFormSlot->setSpacing(8);
    m_narrowFormSlot->addWidget(appIcon(80, content), 0, Qt::AlignHCenter);
    m_narrowFormSlot->addSpacing(16);
    auto *name = Text::label(QStringLiteral("Zentu"), 28, QFont::Bold, AppColors::darkText, content);
    name->setAlignment(Qt::AlignCenter);
    m_narrowFormSlot->addWidget(name);
    auto *line = Text::label(QStringLiteral("Manage your business from anywhere"), 15, QFont::Normal,
                             AppColors::mutedText, content);
    line->setAlignment(Qt::AlignCenter);
    m_narrowFormSlot->addWidget(line);
    m_narrowFormSlot->addSpacing(36);
    scroll->setWidget(content);
    return scroll;
}

// Puts the form on the page that fits: 899 picks the narrow one, 900 the wide one. It is called on
// each resize but does its work only the first time and when the width crosses that limit.
void LoginScreen::_placeForm()
{
    // The width of the whole window decides, so a screen that fills only part of a window still
    // follows the window.
    const int width = window() == this && !isVisible() ? this->width() : window()->width();
    const bool wide = width >= twoPaneFrom;
    if (m_placed && wide == m_wide)
        return;
    m_placed = true;
    m_wide = wide;
    // This is a reference to the member pointer: the assignment below stores the new page, and a
    // later crossing finds it instead of building a second one.
    QWidget *&page = wide ? m_widePage : m_narrowPage;
    if (!page) {
        // Building a page also sets its form slot, so this has to come before the slot is used
        // below.
        page = wide ? _buildWidePage() : _buildNarrowPage();
        m_pages->addWidget(page);
    }
    // A slot is null until its page has been built. Taking the form out of a layout that does not
    // hold it changes nothing, so both can be asked.
    if (m_wideFormSlot)
        m_wideFormSlot->removeWidget(m_form);
    if (m_narrowFormSlot)
        m_narrowFormSlot->removeWidget(m_form);
    (wide ? m_wideFormSlot : m_narrowFormSlot)->addWidget(m_form);
    if (!wide)
        m_narrowFormSlot->addStretch();
    // Qt hides a widget when its parent changes, so the form has to be shown again after the move.
    m_form->show();
    m_pages->setCurrentWidget(page);
}

void LoginScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeForm();
}

void LoginScreen::mousePressEvent(QMouseEvent *event)
{
    setFocus(); // a tap beside the fields takes the keyboard away from them
    QWidget::mousePressEvent(event);
}

QString LoginScreen::errorText() const
{
    return m_error->text();
}

// An empty text also hides the label, so clearing an error and showing one are the same call.
void LoginScreen::_setError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// Writes the whole state onto the widgets and not just what changed, so repeating it does no harm.
// It has to follow each change of mode, password visibility or busy state.
void LoginScreen::_refresh()
{
    m_passwordLabel->setVisible(m_passwordMode);
    m_password->setVisible(m_passwordMode);
    m_password->setEchoMode(m_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
    m_eye->setText(m_passwordHidden ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
    m_eye->setIcon([this] {
        QPixmap pixmap(20, 20);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppColors::mutedText, 1.6));
        // Outline and pupil share the centre (10, 10): across, 2 + 16 / 2 and 7.5 + 5 / 2. The
        // brush is set after the outline so that only the pupil is filled.
        painter.drawEllipse(QRectF(2, 6, 16, 8));
        painter.setBrush(AppColors::mutedText);
        painter.drawEllipse(QRectF(7.5, 7.5, 5, 5));
        if (m_passwordHidden)
            painter.drawLine(QPointF(3, 17), QPointF(17, 3));
        return QIcon(pixmap);
    }());
    m_mainButton->setLabel(m_passwordMode ? QStringLiteral("Sign In") : QStringLiteral("Send Code"));
    m_mainButton->setLoading(isBusy());
    // The handler reads the mode at the moment of the press, not when it is set.
    m_mainButton->setOnPressed([this] {
        if (m_passwordMode)
            _signInWithPassword();
        else
            _sendOtp();
    });
    m_modeLink->setText(m_passwordMode ? QStringLiteral("Use email code instead") : QStringLiteral("Use password instead"));
    m_modeLink->setEnabled(!isBusy());
    m_footnote->setText(m_passwordMode ? QStringLiteral("Use this only for a reusable review or staff login.")
                                       : QStringLiteral("We will send a verification code\nto your email address"));
    // The text stays as it is; the call sets the visibility again, which hides the empty label on
    // the first run.
    _setError(m_error->text());
}

// The mode is held still during a request. An error said in the old mode is cleared, while the
// address and the password stay in their fields.
void LoginScreen::_toggleMode()
{
    if (isBusy())
        return;
    m_passwordMode = !m_passwordMode;
    _setError(QString());
    _refresh();
}

QString LoginScreen::_email() const
{
    return m_email->text().trimmed().toLower();
}

bool LoginScreen::_checkEmail()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}$"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (pattern.match(_email()).hasMatch())
        return true;
    _setError(invalidEmail);
    return false;
}

// Sends a code to the address and opens the code page. The busy check comes first, so a call
// during a request returns without touching the error text.
QCoro::Task<void> LoginScreen::_sendOtp()
{
    if (isBusy() || !_checkEmail())
        co_return;
    // The address is copied before the wait: an edit of the field meanwhile cannot make the code
    // page name another address than the one the code was sent to.
    const QString email = _email();
    _setError(QString());
    auto running = m_runner->run(
        [email]() -> QCoro::Task<QString> {
            co_await SupabaseAuthService::sendEmailOtp(email);
            co_return QString();
        },
        [email] { Navigator::push(new OtpVerificationScreen(email)); });
    co_await std::move(running);
}

QCoro::Task<void> LoginScreen::_signInWithPassword()
{
    if (isBusy() || !_checkEmail())
        co_return;
    // Unlike the address, the password is taken exactly as typed, since spaces at either end may
    // belong to it.
    const QString password = m_password->text();
    if (password.isEmpty()) {
        _setError(QStringLiteral("Please enter the password"));
        co_return;
    }
    const QString email = _email();
    _setError(QString());
    // The two callbacks share this object: the first writes the session and the second reads it.
    // Shared ownership keeps it alive across the wait.
    auto session = std::make_shared<AuthSession>();
    auto running = m_runner->run(
        [email, password, session]() -> QCoro::Task<QString> {
            *session = co_await SupabaseAuthService::signInWithPassword(email, password);
            co_return QString();
        },
        [this, session] {
            // The user may have left the screen during the request; then no error is shown and no
            // restart is asked for.
            if (!Navigator::isMounted(this))
                return;
            // A sign-in call that returns without throwing can still leave a session that is not
            // valid, which is told as a failed login.
            if (!session->isValid())
                _setError(QStringLiteral("Login failed. Please try again."));
            else
                AppSession::requestRestart();
        });
    co_await std::move(running);
}
