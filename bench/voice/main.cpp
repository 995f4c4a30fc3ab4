// bench_voice CATALOGUE.json WAVLIST
// Decodes each recording as capture would at the step named for it, with a fresh recogniser
// each time, and prints a JSON line per file with the decision capture makes of it ("auto":
// whether it would be taken without asking), then a summary line: the real-time factor of the
// whole decode, the time from the end of speech to the answer (p50, p95, max) and the peak RSS.
#include "SpeechDecoder.h"
#include "SpeechGrammar.h"
#include "SpeechRecognitionPlugin.h"
#include "WavFileInput.h"
#include "services/voice/VoiceGrammar.h"
#include "services/voice/VoiceDecision.h"
#include "services/voice/VoiceInvoiceService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace {

// The names are the enumerators' own spellings, as they appear under "command" in the JSON. The
// switch has no default, so a compiler that warns about unhandled enumerators points here when
// VoiceCommand grows; until then a new value would print as "".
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

// Builds the catalogue rows for any type with an `id` and a `name`, keeping the order of the
// array. A row without one of the fields still counts: its id becomes 0 or its name an empty
// string.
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

// Runs the decision on the same catalogue lists the grammar was built from and flattens it to one
// JSON object.
QJsonObject decision(const QString &step, const VoiceHearing &hearing, const QList<Customer> &customers,
                     const QList<Item> &items)
{
    // All five keys are set up front, so every line has the same shape and a value that does not
    // apply reads as null.
    QJsonObject taken{{"kind", "none"}, {"id", QJsonValue()}, {"quantity", QJsonValue()}, {"command", QJsonValue()},
                      {"auto", false}};
    // Any step other than "customer" and "item" counts as quantity. main() picks the grammar by
    // the same rule, so the two must change together.
    const VoiceCaptureStep at = step == QLatin1String("customer") ? VoiceCaptureStep::customer
                                : step == QLatin1String("item")   ? VoiceCaptureStep::item
                                                                  : VoiceCaptureStep::quantity;
    const VoiceDecision decided = VoiceDecision::decide(at, hearing, customers, items);
    taken["auto"] = decided.take;
    switch (decided.kind) {
    case VoiceDecision::Kind::none:
        break;
    case VoiceDecision::Kind::command:
        taken["kind"] = "command";
        taken["command"] = commandName(*decided.command);
        break;
    case VoiceDecision::Kind::customer:
        taken["kind"] = "customer";
        // Only the first candidate is reported. This needs a non-empty list and an id that is set;
        // namedList() gives every row one.
        taken["id"] = *decided.customers.first().value.id;
        break;
    case VoiceDecision::Kind::item:
        taken["kind"] = "item";
        taken["id"] = *decided.items.first().value.id;
        break;
    case VoiceDecision::Kind::quantity:
        taken["kind"] = "quantity";
        taken["quantity"] = decided.quantities.first();
        break;
    // A phrase is reported as kind "quantity" with "quantity" still null, which sets it apart from
    // a plain number.
    case VoiceDecision::Kind::quantityPhrase:
        taken["kind"] = "quantity";
        break;
    }
    return taken;
}

// Peak resident memory of this process in kB, or 0 where /proc cannot be read. A line "VmHWM:
// 51200 kB" loses its six-character label, is trimmed to "51200 kB" and yields 51200.
qint64 peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Read in one go, because files under /proc report a size of 0 and a loop on atEnd() could
    // stop at once.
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
    // Text that is not a JSON object gives an empty catalogue and so empty lists, not an error.
    const QJsonObject catalogue = QJsonDocument::fromJson(catalogueFile.readAll()).object();
    const auto customers = namedList<Customer>(catalogue[QStringLiteral("customers")].toArray());
    const auto items = namedList<Item>(catalogue[QStringLiteral("items")].toArray());
    const QString model = QDir(SpeechRecognitionPlugin::modelsRoot()).filePath(QStringLiteral("en-us"));

    QTextStream out(stdout);
    int files = 0;
    // rtf: the whole decode (streaming feed and finish) over the sound fed.
    double secondsFed = 0, secondsDecoding = 0;
    // One answer time per recording, kept whole because the percentiles need them sorted.
    QList<double> finalMs;
    while (!listFile.atEnd()) {
        const QString line = QString::fromUtf8(listFile.readLine()).trimmed();
        // A list line is the step, a tab and the path. The path runs to the end of the line, so it
        // may hold tabs itself; a line without a tab has no path and is passed over.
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
        // Loading the model and the grammar happens before either timer starts, so it weighs on no
        // figure. One recording that fails here ends the run with 1 and without a summary line.
        if (pcm.isEmpty() || !decoder.load(grammar, &failure) || !decoder.begin()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(failure));
            return 1;
        }
        // Fed as the microphone would, 100 ms at a time, until the speaker stops.
        QElapsedTimer decoding;
        decoding.start();
        bool heardSpeech = false;
        qsizetype fed = 0;
        // At two bytes a sample, 3200 bytes are 1600 samples, which is 100 ms at 16 kHz.
        for (qsizetype at = 0; at < pcm.size(); at += 3200) {
            const bool speaking = decoder.feed(pcm.mid(at, 3200));
            // The last piece may be short: of 8000 bytes, the third piece starts at 6400 and `fed`
            // ends at 8000, not 9600.
            fed = std::min(pcm.size(), at + 3200);
            heardSpeech = heardSpeech || speaking;
            // Silence before the first speech does not end the loop; the first silent piece after
            // speech does. What follows in the recording is neither decoded nor counted as sound.
            if (heardSpeech && !speaking)
                break;
        }
        // From the end of speech to the answer: everything finish() does.
        QElapsedTimer final;
        final.start();
        const QString heard = decoder.finish();
        // Both the text and the decoder's own verdict must fit the grammar. Otherwise `hearing`
        // stays as constructed and the decision is made on that.
        const bool understood = grammar.accepts(heard) && decoder.lastFitsGrammar();
        VoiceHearing hearing;
        if (understood) {
            hearing.words = grammar.written(heard);
            hearing.confidence = decoder.lastConfidence();
            hearing.alternatives = decoder.lastWrittenAlternatives();
        }
        // Both timers are read before the debug line and the JSON are written, so printing is not
        // measured.
        finalMs.append(final.nsecsElapsed() / 1e6);
        secondsDecoding += decoding.nsecsElapsed() / 1e9;
        // Bytes to seconds: 64000 bytes are 32000 samples, or 2 s at 16 kHz.
        secondsFed += fed / 2.0 / AudioInput::sampleRate;
        // What the recogniser settled on, before the grammar's check, for tuning.
        if (qEnvironmentVariableIsSet("BENCH_VOICE_DEBUG"))
            std::fprintf(stderr, "%s\t%s\t%d\t%d\t%.4f\t%.4f\t%s\n", qPrintable(path), qPrintable(heard),
                         decoder.lastLead(), decoder.lastUnexplainedFrames(), decoder.lastPosterior(),
                         decoder.lastConfidence(), qPrintable(decoder.lastAlternatives().join(QLatin1Char('|'))));
        out << QJsonDocument(QJsonObject{{"file", path},
                                         {"transcript", hearing.words},
                                         {"confidence", hearing.confidence},
                                         {"alternatives", QJsonArray::fromStringList(hearing.alternatives)},
                                         {"decision", decision(step, hearing, customers, items)}})
                   .toJson(QJsonDocument::Compact)
            << "\n";
        // Flushed per file, so that a reader at the other end of a pipe gets each result as it is
        // ready.
        out.flush();
        ++files;
    }
    std::sort(finalMs.begin(), finalMs.end());
    // Needs finalMs sorted. The index is p times the count, cut to a whole number and held within
    // the list: with 10 files p50 takes index 5 (the sixth smallest) and p95 index 9 (the
    // largest).
    const auto percentile = [&finalMs](double p) {
        return finalMs.isEmpty() ? 0.0 : finalMs.at(std::min(finalMs.size() - 1, qsizetype(p * finalMs.size())));
    };
    // An rtf below 1 is faster than the speech itself: 3 s of decoding for 12 s of sound gives
    // 0.25. With nothing fed it is 0 instead of a division by zero.
    out << QJsonDocument(QJsonObject{{"files", files},
                                     {"seconds_audio", secondsFed},
                                     {"rtf", secondsFed > 0 ? secondsDecoding / secondsFed : 0},
                                     {"final_ms_p50", percentile(0.5)},
                                     {"final_ms_p95", percentile(0.95)},
                                     {"final_ms_max", finalMs.isEmpty() ? 0.0 : finalMs.last()},
                                     {"peak_mb", peakKilobytes() / 1024.0}})
               .toJson(QJsonDocument::Compact)
        << "\n";
    return 0;
}
