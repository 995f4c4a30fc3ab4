#pragma once

#include <QString>

// One start of the Zentu program, timed from the start of its process to the host's
// "first frame" report, then closed the ordinary way (SIGTERM closes its window).
namespace AppStartRun {

struct Setup {
    QString program;
    QString backendUrl;
    QString publishableKey;
    QString home; // HOME of the run; its preference store lives under configFolder(home)
};

struct Result {
    bool ok = false;
    double milliseconds = 0;
    // What the process had used when it reported the frame (Linux; -1 elsewhere): processor
    // time of all its threads, and page faults. Both depend less on the machine's load.
    double cpuMilliseconds = -1;
    qint64 pageFaults = -1;
    QString error;
};

QString configFolder(const QString &home);
Result once(const Setup &setup, int timeoutMs = 30000);

} // namespace AppStartRun
