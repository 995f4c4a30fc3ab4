#pragma once

#include <QCoroTask>
#include <QTimer>
#include <QWidget>
#include <functional>

class ActionRunner;
class CodeBoxes;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class PrimaryButton;

// What the account and the business deletion share: a warning card, a confirmation step, a
// six-digit code mailed to the signed-in user with a 60 s resend countdown, and the deletion
// that runs once the code is verified. Subclasses supply the texts, the code request and the
// deletion itself.
class DeletionScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int resendAfterSeconds = 60;

    int step() const;
    QString errorText() const;
    int secondsLeft() const { return m_secondsLeft; }
    bool isSending() const;
    bool isDeleting() const;
    QString code() const;

    // The signed-in user's e-mail, trimmed and in lower case ("" for none).
    static QString userEmail();
    // "Invalid code. Please try again." or "Delete failed: <text>".
    static QString deleteFailureText(const QString &failure);

    QCoro::Task<void> sendCode();
    QCoro::Task<void> resendCode();
    QCoro::Task<void> verifyAndDelete();

protected:
    DeletionScreen(const QString &title, QWidget *parent);
    // Builds the page; called by the subclass's constructor once its members are set.
    void build();

    virtual void addWarning(QVBoxLayout *layout, QWidget *parent) = 0;
    // The confirmation step's content, with the send button placed by the base after it.
    virtual void addConfirmStep(QVBoxLayout *layout, QWidget *parent) = 0;
    virtual QString sendButtonLabel() const = 0;
    virtual bool canSend() const = 0;
    // Checks before a request; answers the error to show, or "".
    virtual QString sendRefusal() const = 0;
    // Sends the code; throws on failure.
    virtual QCoro::Task<void> requestCode() = 0;
    // The error shown for a failed (re)send; `rateLimited` is set when the countdown should run.
    virtual QString sendFailureText(const QString &failure, bool resend, bool &rateLimited) const = 0;
    virtual QString deleteButtonLabel() const = 0;
    virtual QString deletingTitle() const = 0;
    virtual QString deletingText() const = 0;
    // The deletion itself and the clean-up after it; runs to its end also when the screen closes.
    virtual QCoro::Task<void> deleteAndCleanUp() = 0;

    void setError(const QString &text);
    void refresh();

private:
    enum class Request { Send, Verify, Delete };

    void _startCountdown();
    void _tick();
    // Marks `request` as the one running and how its failure reads; clears the error line.
    void _startRequest(Request request, std::function<QString(const QString &)> wording);
    // A (re)send's failure as the page words it; notes whether the countdown should run.
    QString _sendFailure(const QString &failure, bool resend);
    // Sends the code (again, for `resend`) and runs `onSent` once it went out.
    QCoro::Task<void> _sendRequest(bool resend, std::function<void()> onSent);

    ActionRunner *m_runner;
    Request m_request = Request::Send;
    std::function<QString(const QString &)> m_failureWording;
    bool m_rateLimited = false;
    int m_step = 0;
    int m_secondsLeft = 0;
    QTimer m_countdown;

    QStackedLayout *m_steps = nullptr;
    PrimaryButton *m_sendButton = nullptr;
    CodeBoxes *m_boxes = nullptr;
    PrimaryButton *m_deleteButton = nullptr;
    QPushButton *m_resend = nullptr;
    QLabel *m_codeSentTo = nullptr;
    QLabel *m_error = nullptr;
    QString m_title;
};

// Deletes the signed-in user's account after the typed e-mail and a mailed code; ends at the
// sign-in screen.
class DeleteAccountScreen : public DeletionScreen {
    Q_OBJECT
public:
    explicit DeleteAccountScreen(QWidget *parent = nullptr);

protected:
    void addWarning(QVBoxLayout *layout, QWidget *parent) override;
    void addConfirmStep(QVBoxLayout *layout, QWidget *parent) override;
    QString sendButtonLabel() const override;
    bool canSend() const override;
    QString sendRefusal() const override;
    QCoro::Task<void> requestCode() override;
    QString sendFailureText(const QString &failure, bool resend, bool &rateLimited) const override;
    QString deleteButtonLabel() const override;
    QString deletingTitle() const override;
    QString deletingText() const override;
    QCoro::Task<void> deleteAndCleanUp() override;

private:
    bool m_owner;
    QLineEdit *m_emailField = nullptr;
};

// Deletes one business of the owner after its typed name and a mailed code; ends at the start
// gate, which opens another business or the create-or-join page.
class DeleteBusinessScreen : public DeletionScreen {
    Q_OBJECT
public:
    DeleteBusinessScreen(QString businessId, QString businessName, QWidget *parent = nullptr);

    bool nameMatches() const;

protected:
    void addWarning(QVBoxLayout *layout, QWidget *parent) override;
    void addConfirmStep(QVBoxLayout *layout, QWidget *parent) override;
    QString sendButtonLabel() const override;
    bool canSend() const override;
    QString sendRefusal() const override;
    QCoro::Task<void> requestCode() override;
    QString sendFailureText(const QString &failure, bool resend, bool &rateLimited) const override;
    QString deleteButtonLabel() const override;
    QString deletingTitle() const override;
    QString deletingText() const override;
    QCoro::Task<void> deleteAndCleanUp() override;

private:
    QString m_businessId;
    QString m_businessName;
    QLineEdit *m_nameField = nullptr;
};
