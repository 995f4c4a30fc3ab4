#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure answered by the backend (or met on the way to it), with the backend's own
// fields kept unchanged: REST {code, message, details, hint}, auth {error_code, msg},
// storage {error, message}. `status` is the HTTP status, 0 when no answer arrived.
class BackendError : public std::exception {
public:
    BackendError(int status, QString code, QString message, QString details = {}, QString hint = {});

    int status() const { return m_status; }
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    const QString &details() const { return m_details; }
    const QString &hint() const { return m_hint; }

    // True when no HTTP answer arrived (connection refused, time-out, ...).
    bool isNetworkFailure() const { return m_status == 0; }

    const char *what() const noexcept override { return m_what.constData(); }

    // Reads an error body of any of the backend's services; falls back to `fallbackMessage`
    // (or the status text) when the body holds nothing readable.
    static BackendError fromReply(int status, const QByteArray &body, const QString &fallbackMessage = {});

private:
    int m_status;
    QString m_code;
    QString m_message;
    QString m_details;
    QString m_hint;
    QByteArray m_what;
};

// A reply whose JSON type is not the one the caller asked for.
class ReplyTypeError : public std::exception {
public:
    explicit ReplyTypeError(QString message);
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};
