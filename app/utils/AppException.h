#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure that carries one message text. It prints as "Exception: " followed by the message,
// which is what the screens strip before showing it.
class AppException : public std::exception {
public:
    explicit AppException(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}

    const QString &message() const { return m_message; }
    virtual QString toString() const { return QStringLiteral("Exception: ") + m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// A reply of another shape than the caller asked for (for example a list where a map was due).
class TypeError : public AppException {
public:
    using AppException::AppException;
    QString toString() const override { return message(); }
};
