#include "Database.h"
#include "HttpServer.h"
#include "Migrations.h"
#include "PgConnection.h"
#include "ServerStop.h"
#include "Settings.h"
#include "StopSignals.h"
#include "appapi/AppApiService.h"
#include "auth/AuthRoutes.h"
#include "auth/UserCommand.h"
#include "realtime/RealtimeServer.h"
#include "rest/RestApi.h"
#include "storage/StorageService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <unistd.h>

namespace {

int fail(const QString &message)
{
    QTextStream(stderr) << "zentu-backend: " << message << Qt::endl;
    return 1;
}

int migrate(const Settings &settings, bool quiet)
{
    try {
        PgConnection connection(settings.databaseUrl);
        const QStringList applied = Migrations::apply(connection, settings.sqlDir);
        if (!quiet)
            for (const QString &file : applied)
                QTextStream(stdout) << "applied " << file << Qt::endl;
        return 0;
    } catch (const PgError &error) {
        return fail("migration failed: " + error.message);
    } catch (const std::exception &error) {
        return fail(QString::fromUtf8("migration failed: ") + error.what());
    }
}

void writeReadyFile(const QString &path, const QString &url)
{
    if (path.isEmpty())
        return;
    QFile file(path + ".tmp");
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(url.toUtf8() + '\n');
        file.close();
        QFile::remove(path);
        file.rename(path);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt's own event loop, not GLib's: GLib finds a socket's watch by walking a list of all of
    // them, so with a thousand realtime clients every write that empties a socket's buffer cost
    // a walk over two thousand watches, and the loop that writes the changes fell behind.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("zentu-backend");

    QCommandLineParser parser;
    parser.setApplicationDescription("Local backend for Zentu: REST, auth, storage and realtime over PostgreSQL.\n"
                                     "Commands: serve (default), migrate, user set-password EMAIL");
    parser.addHelpOption();
    QCommandLineOption configOption("config", "Settings file (INI).", "file");
    parser.addOption(configOption);
    parser.addPositionalArgument("command", "serve | migrate | user");
    parser.process(app);

    Settings settings;
    if (const QString problem = settings.load(parser.value(configOption)); !problem.isEmpty())
        return fail(problem);

    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0, "serve");
    if (command == "migrate")
        return migrate(settings, false);
    if (command == "user")
        return UserCommand::run(settings, args.mid(1));
    if (command != "serve")
        return fail("unknown command " + command);

    if (int status = migrate(settings, true); status != 0)
        return status;

    QDir().mkpath(settings.dataDir);
    // The services other than REST keep a small pool of their own.
    Database database(settings.databaseUrl, 8);
    HttpServer server;
    // Every worker keeps at least one REST connection: the pool size bounds the workers too.
    server.setWorkerCount(qMin(settings.effectiveHttpWorkers(), settings.effectiveDbPoolSize()));
    server.setTrustedProxies(TrustedProxies::parse(settings.trustedProxies));
    server.setBodyLimit(QStringLiteral("/storage/v1/"), settings.storageMaxBytes + 1024 * 1024);

    // Each service adds its routes here.
    AppApiService::registerRoutes(server, database, settings);
    AuthRoutes::install(server, database, settings);
    RestApi::install(server, settings);
    StorageService::addRoutes(server, database, settings);
    RealtimeServer *realtime = RealtimeServer::install(server, database, settings);
    StopSignals::install([&server, realtime, graceMs = qMax(0, settings.stopGraceMs)] {
        // A database that does not answer cannot hold the stop up for long.
        ::alarm(unsigned(graceMs / 1000 + 5));
        ServerStop::begin(server, *realtime, graceMs);
    });

    const quint16 port = server.listen(QHostAddress(settings.host), settings.port);
    if (port == 0)
        return fail(QStringLiteral("cannot listen on %1:%2").arg(settings.host).arg(settings.port));
    const QString url = QStringLiteral("http://%1:%2").arg(settings.host).arg(port);
    QTextStream(stdout) << "zentu-backend listening on " << url << Qt::endl;
    writeReadyFile(settings.readyFile, url);
    return app.exec();
}
