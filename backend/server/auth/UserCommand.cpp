/*
 * Creates a user or sets a user's password from the command line. The password comes from standard
 * input, as process listings would show it among the arguments. The address is checked before the
 * prompt and the password before the database is opened, and one statement then does the whole
 * change.
 */
#include "UserCommand.h"

#include "AuthError.h"
#include "AuthRequest.h"
#include "PgConnection.h"
#include "Settings.h"

#include <QJsonValue>
#include <QTextStream>
#include <cstdio>
#include <string>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace {

constexpr int kMinimumLength = 6;
constexpr int kBcryptLimit = 72; // bcrypt ignores what follows these bytes

int fail(const QString &message)
{
    QTextStream(stderr) << "zentu-backend: " << message << Qt::endl;
    return 1;
}

QByteArray readPasswordLine()
{
#ifdef Q_OS_UNIX
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fputs("New password: ", stderr);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
#endif
    std::string line;
    // An int, so that EOF stays distinct from the byte 0xFF.
    int c;
    while ((c = std::getchar()) != EOF && c != '\n')
        line.push_back(char(c));
#ifdef Q_OS_UNIX
    if (terminal) {
        // The terminal keeps its settings after the process ends, so echo must be turned back on
        // here. The line break stands in for the one that was not echoed.
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
#endif
    QByteArray password = QByteArray::fromStdString(line);
    // Input with CRLF line ends would otherwise make the carriage return part of the password.
    if (password.endsWith('\r'))
        password.chop(1);
    return password;
}

} // namespace

namespace UserCommand {

int run(const Settings &settings, const QStringList &arguments)
{
    if (arguments.size() != 2 || arguments.at(0) != "set-password")
        return fail("usage: zentu-backend user set-password EMAIL   (the password is read from standard input)");

    QString email;
    try {
        email = AuthRequest::email(QJsonValue(arguments.at(1)));
    } catch (const AuthError &error) {
        return fail(error.message());
    }
    const QByteArray password = readPasswordLine();
    // This minimum counts UTF-16 units, the maximum below UTF-8 bytes: six letters "é" count as 6
    // here and as 12 there.
    if (QString::fromUtf8(password).size() < kMinimumLength)
        return fail(QStringLiteral("the password must have at least %1 characters").arg(kMinimumLength));
    if (password.size() > kBcryptLimit)
        return fail(QStringLiteral("the password must not be longer than %1 bytes").arg(kBcryptLimit));

    try {
        PgConnection connection(settings.databaseUrl);
        // xmax is 0 in a newly inserted row and not after the conflict branch updated one, which
        // picks the message below. An existing user's email_confirmed_at is left as it was.
        const PgResult row = connection.exec(
            "INSERT INTO auth.users AS u (email, encrypted_password, email_confirmed_at) "
            "VALUES ($1, extensions.crypt($2, extensions.gen_salt('bf', 10)), now()) "
            "ON CONFLICT ((lower(email))) DO UPDATE SET "
            "  encrypted_password = EXCLUDED.encrypted_password, updated_at = now() "
            "RETURNING (xmax = 0)",
            {email.toUtf8(), password});
        QTextStream(stdout) << (row.value(0, 0) == "t" ? "created user " : "password set for ") << email << Qt::endl;
        return 0;
    } catch (const PgError &error) {
        return fail("cannot set the password: " + error.message);
    } catch (const std::exception &error) {
        return fail(QString::fromUtf8("cannot set the password: ") + error.what());
    }
}

} // namespace UserCommand
