// bench_realtime: fan-out latency of table changes through zentu-backend's realtime socket.
//   bench_realtime [subscribers=200] [changes=200] [interval-ms=20] [members|service] [reader-threads=4]
// Reads ZENTU_BENCH_URL, ZENTU_BENCH_DB_URL, ZENTU_BENCH_KEY and ZENTU_BENCH_JWT_SECRET
// (bench/run-realtime.sh sets them up).
#include "FanOutBench.h"

#include <QCoreApplication>
#include <QTextStream>

// Turns positional arguments and environment variables into the options of one benchmark run,
// whose result becomes the exit code. Missing arguments fall back to the defaults, while a missing
// URL, database URL or JWT secret, or a count out of range, prints the usage and exits with 1.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    FanOutBench::Options options;
    options.url = qEnvironmentVariable("ZENTU_BENCH_URL");
    options.databaseUrl = qgetenv("ZENTU_BENCH_DB_URL");
    options.apiKey = qgetenv("ZENTU_BENCH_KEY");
    options.jwtSecret = qgetenv("ZENTU_BENCH_JWT_SECRET");
    // Text that is not a number becomes 0, which the check below rejects for the subscribers.
    options.subscribers = args.value(1, "200").toInt();
    options.changes = args.value(2, "200").toInt();
    options.intervalMs = args.value(3, "20").toInt();
    // Only the exact word "service" selects the service role; other values mean members.
    options.asMembers = args.value(4, "members") != QLatin1String("service");
    options.readers = args.value(5, "4").toInt();
    if (options.url.isEmpty() || options.databaseUrl.isEmpty() || options.jwtSecret.isEmpty() ||
        options.subscribers <= 0 || options.changes <= 0 || options.intervalMs < 0 || options.readers <= 0) {
        QTextStream(stderr) << "usage: bench/run-realtime.sh [subscribers] [changes] [interval-ms] [members|service] [reader-threads]" << Qt::endl;
        return 1;
    }
    return FanOutBench(options).run();
}
