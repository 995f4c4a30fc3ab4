/*
 * Passes each argument through a UTF-8 decoder to find the malformed ones.
 */
#include "CommandLine.h"

#include <QStringDecoder>

QList<QByteArray> CommandLine::argumentsUtf8(int argc, const char *const *argv)
{
    QList<QByteArray> arguments;
    if (argc <= 1 || !argv)
        return arguments;
    for (int i = 1; i < argc; ++i) {
        const QByteArray raw = argv[i] ? QByteArray(argv[i]) : QByteArray();
        // A new stateless decoder per argument keeps an error from carrying over, and a sequence
        // cut off at the end counts as one.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(raw);
        arguments.append(decoder.hasError() ? QByteArray("") : text.toUtf8());
    }
    return arguments;
}
