#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Where the recogniser's sound comes from: 16 kHz mono 16-bit samples, a chunk at a time.
class AudioInput : public QObject
{
    Q_OBJECT
public:
    static constexpr int sampleRate = 16000;

    using QObject::QObject;
    // False with the reason when no sound can come.
    virtual bool start(QString *failure) = 0;
    virtual void stop() = 0;

signals:
    void samples(const QByteArray &pcm);
    // No more sound will come (the end of a recording).
    void ended();
};
