#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a `requested` signal on the event loop, so the host closes
// its window the ordinary way (engine released, exit code 0) instead of being killed.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void requested();

private:
    QSocketNotifier *m_notifier = nullptr;
};
