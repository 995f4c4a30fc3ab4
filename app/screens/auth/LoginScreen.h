#pragma once

#include <QCoroTask>
#include <QWidget>

class ActionRunner;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class PrimaryButton;

// The screen of a user without a session: an e-mail code sign-in (the mode it opens in) or an
// e-mail and password sign-in, chosen by the link under the form. Two panes from a window width
// of 900, one scrolling column below.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int twoPaneFrom = 900;

    explicit LoginScreen(QWidget *parent = nullptr);

    bool isPasswordMode() const { return m_passwordMode; }
    bool isBusy() const;
    QString errorText() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> _sendOtp();
    QCoro::Task<void> _signInWithPassword();
    QWidget *_buildFormContent();
    QWidget *_buildWidePage();
    QWidget *_buildNarrowPage();
    void _placeForm();
    void _toggleMode();
    void _setError(const QString &text);
    void _refresh();
    QString _email() const;
    bool _checkEmail();

    ActionRunner *m_runner = nullptr;
    bool m_passwordMode = false;
    bool m_passwordHidden = true;
    bool m_wide = false;
    bool m_placed = false;

    QStackedLayout *m_pages = nullptr;
    QWidget *m_widePage = nullptr;
    QWidget *m_narrowPage = nullptr;
    QVBoxLayout *m_wideFormSlot = nullptr;
    QVBoxLayout *m_narrowFormSlot = nullptr;
    QWidget *m_form = nullptr;
    QLineEdit *m_email = nullptr;
    QLabel *m_passwordLabel = nullptr;
    QLineEdit *m_password = nullptr;
    QAction *m_eye = nullptr;
    QLabel *m_error = nullptr;
    PrimaryButton *m_mainButton = nullptr;
    QPushButton *m_modeLink = nullptr;
    QLabel *m_footnote = nullptr;
};
