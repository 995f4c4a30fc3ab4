#pragma once

#include <QCoroTask>
#include <QList>
#include <QTimer>
#include <QWidget>

class ActionRunner;
class QLabel;
class CodeBoxes;
class QPushButton;
class PrimaryButton;

// The second step of the e-mail code sign-in: six one-digit boxes that verify on their own
// once the code is complete, and a new code after a 60-second countdown.
class OtpVerificationScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int codeLength = 6; // CodeBoxes::length
    static constexpr int resendAfterSeconds = 60;

    explicit OtpVerificationScreen(QString email, QWidget *parent = nullptr);

    QString code() const;
    bool isVerifying() const;
    int secondsLeft() const { return m_secondsLeft; }
    QString errorText() const;
    // One second of the resend countdown; the countdown timer calls it, and tests may drive
    // time through it.
    void advanceCountdown();
    bool isCountdownRunning() const { return m_countdown.isActive(); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> _verifyOtp();
    QCoro::Task<void> _resendOtp();
    // After a verified code: the workspace is entered afresh.
    void _enter();
    void _startResendTimer();
    void _setError(const QString &text);
    void _refresh();
    bool _isOpen() const;

    QString m_email;
    ActionRunner *m_verifyRunner = nullptr;
    ActionRunner *m_enterRunner = nullptr;
    ActionRunner *m_resendRunner = nullptr;
    int m_secondsLeft = resendAfterSeconds;
    QTimer m_countdown;

    CodeBoxes *m_boxes = nullptr;
    QLabel *m_error = nullptr;
    PrimaryButton *m_verifyButton = nullptr;
    QLabel *m_countdownText = nullptr;
    QPushButton *m_resendLink = nullptr;
};
