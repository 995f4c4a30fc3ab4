// bench_voice CATALOGUE.json WAVLIST
// Decodes each recording as capture would at the step named for it, with a fresh recogniser
// each time, and prints a JSON line per file with the decision taken, then a summary line.
#include "SpeechDecoder.h"
#include "SpeechGrammar.h"
#include "SpeechRecognitionPlugin.h"
#include "WavFileInput.h"
#include "services/voice/VoiceGrammar.h"
#include "services/voice/VoiceInvoiceService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <cstdio>

namespace {

const char *commandName(VoiceCommand command)
{
    switch (command) {
    case VoiceCommand::done: return "done";
    case VoiceCommand::reviewInvoice: return "reviewInvoice";
    case VoiceCommand::removeLastItem: return "removeLastItem";
    case VoiceCommand::startOver: return "startOver";
    case VoiceCommand::skipCustomer: return "skipCustomer";
    case VoiceCommand::changeItem: return "changeItem";
    }
    return "";
}

template <typename T>
QList<T> namedList(const QJsonArray &rows)
{
    QList<T> list;
    for (const QJsonValue &row : rows) {
        T one;
        one.id = row[QStringLiteral("id")].toInteger();
        one.name = row[QStringLiteral("name")].toString();
        list.append(one);
    }
    return list;
}

QJsonObject decision(const QString &step, const QString &heard, const QList<Customer> &customers, const QList<Item> &items)
{
    QJsonObject taken{{"kind", "none"}, {"id", QJsonValue()}, {"quantity", QJsonValue()}, {"command", QJsonValue()}};
    if (heard.isEmpty())
        return taken;
    if (const auto command = VoiceInvoiceService::detectCommand(heard)) {
        taken["kind"] = "command";
        taken["command"] = commandName(*command);
        return taken;
    }
    const auto quantity = VoiceInvoiceService::parseQuantity(heard);
    const bool isQuantity = step == QLatin1String("quantity") ? quantity && *quantity > 0
                                                              : VoiceInvoiceService::looksLikeQuantityPhrase(heard);
    if (step != QLatin1String("customer") && isQuantity && quantity) {
        taken["kind"] = "quantity";
        taken["quantity"] = *quantity;
        return taken;
    }
    if (step == QLatin1String("customer")) {
        if (const auto matches = VoiceInvoiceService::matchCustomers(heard, customers); !matches.isEmpty()) {
            taken["kind"] = "customer";
            taken["id"] = *matches.first().value.id;
        }
    } else if (const auto matches = VoiceInvoiceService::matchItems(heard, items); !matches.isEmpty()) {
        taken["kind"] = "item";
        taken["id"] = *matches.first().value.id;
    }
    return taken;
}

qint64 peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_voice CATALOGUE.json WAVLIST\n");
        return 2;
    }
    QFile catalogueFile(QString::fromLocal8Bit(argv[1]));
    QFile listFile(QString::fromLocal8Bit(argv[2]));
    if (!catalogueFile.open(QIODevice::ReadOnly) || !listFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read the catalogue or the list\n");
        return 2;
    }
    const QJsonObject catalogue = QJsonDocument::fromJson(catalogueFile.readAll()).object();
    const auto customers = namedList<Customer>(catalogue[QStringLiteral("customers")].toArray());
    const auto items = namedList<Item>(catalogue[QStringLiteral("items")].toArray());
    const QString model = QDir(SpeechRecognitionPlugin::modelsRoot()).filePath(QStringLiteral("en-us"));

    QTextStream out(stdout);
    int files = 0;
    double secondsAudio = 0, secondsDecoding = 0, worstFinalMs = 0, totalFinalMs = 0;
    while (!listFile.atEnd()) {
        const QString line = QString::fromUtf8(listFile.readLine()).trimmed();
        const QString step = line.section(QLatin1Char('\t'), 0, 0);
        const QString path = line.section(QLatin1Char('\t'), 1);
        if (line.isEmpty() || path.isEmpty())
            continue;
        const QVariantMap grammarMap = step == QLatin1String("customer") ? VoiceGrammar::customerStep(customers)
                                       : step == QLatin1String("item")   ? VoiceGrammar::itemStep(items)
                                                                         : VoiceGrammar::quantityStep(items);
        QString failure;
        const QByteArray pcm = WavFileInput::readPcm(path, &failure);
        SpeechDecoder decoder(model);
        const SpeechGrammar grammar = SpeechGrammar::fromMap(grammarMap);
        if (pcm.isEmpty() || !decoder.load(grammar, &failure) || !decoder.begin()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(failure));
            return 1;
        }
        // Fed as the microphone would, 100 ms at a time, until the speaker stops.
        QElapsedTimer decoding;
        decoding.start();
        bool heardSpeech = false;
        for (qsizetype at = 0; at < pcm.size(); at += 3200) {
            const bool speaking = decoder.feed(pcm.mid(at, 3200));
            heardSpeech = heardSpeech || speaking;
            if (heardSpeech && !speaking)
                break;
        }
        QElapsedTimer final;
        final.start();
        const QString heard = decoder.finish();
        const double finalMs = final.nsecsElapsed() / 1e6;
        secondsDecoding += decoding.nsecsElapsed() / 1e9;
        const QString written = grammar.accepts(heard) && decoder.lastFitsGrammar() ? grammar.written(heard) : QString();
        // What the recogniser settled on, before the grammar's check, for tuning.
        if (qEnvironmentVariableIsSet("BENCH_VOICE_DEBUG"))
            std::fprintf(stderr, "%s\t%s\t%d\t%d\n", qPrintable(path), qPrintable(heard), decoder.lastLead(),
                         decoder.lastUnexplainedFrames());
        out << QJsonDocument(QJsonObject{{"file", path},
                                         {"transcript", written},
                                         {"decision", decision(step, written, customers, items)}})
                   .toJson(QJsonDocument::Compact)
            << "\n";
        out.flush();
        ++files;
        secondsAudio += pcm.size() / 2.0 / AudioInput::sampleRate;
        worstFinalMs = std::max(worstFinalMs, finalMs);
        totalFinalMs += finalMs;
    }
    out << QJsonDocument(QJsonObject{{"files", files},
                                     {"seconds_audio", secondsAudio},
                                     {"rtf", secondsAudio > 0 ? secondsDecoding / secondsAudio : 0},
                                     {"final_ms_mean", files ? totalFinalMs / files : 0},
                                     {"final_ms_max", worstFinalMs},
                                     {"peak_mb", peakKilobytes() / 1024.0}})
               .toJson(QJsonDocument::Compact)
        << "\n";
    return 0;
}
