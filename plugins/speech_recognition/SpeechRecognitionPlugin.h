#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class PluginRegistrar;
class AudioInput;
class QObject;

// Offline speech recognition over the channel "zentu/speech_recognition".
//
// Calls from the app:
//   "initialize" {"debugLogging": bool} → bool: a language model is installed and sound can come
//   "locales" → ["en-US:English (United States)", …]
//   "setGrammar" {"phrases": [text], "sayings": {said: written}, "numbers": {word: whole number},
//       "units": {word: written}}
//       → bool: what the next sessions may hear (names and commands of the step, and quantities
//       when numbers are given); the recogniser hears nothing else
//   "listen" {"localeId": text or null, "partialResults": bool, "cancelOnError": bool} → bool
//   "stop", "cancel" → null
// Calls back to the app:
//   "textRecognition" JSON text {"recognizedWords": text, "finalResult": bool}; numbers in a final
//       result are written in digits and units as the app writes them ("3.5 kg"), and a final
//       result adds "confidence" (0 to 1: how sure the recogniser is of the words) and
//       "alternatives" (other phrases of the step it may have been, likeliest first)
//   "notifyStatus" "listening" | "notListening" | "done"
//   "notifyError" "error_speech_timeout" (nobody spoke) | "error_no_match" (not understood) |
//       "error_audio_error" | "error_language_unavailable" | "error_client"
//   "soundLevelChange" number from -2 (quiet) to 10
//
// Sound comes from the microphone, or from the WAV files (16 kHz mono 16-bit) named in
// ZENTU_SPEECH_WAV, one per session, separated like PATH entries.
class SpeechRecognitionPlugin {
public:
    static constexpr const char *kRegistrationName = "SpeechRecognitionPlugin";
    static constexpr const char *kChannel = "zentu/speech_recognition";

    static void registerWithRegistrar(PluginRegistrar *registrar);

    // Where the language models live: ZENTU_SPEECH_MODELS, else the system's.
    static QString modelsRoot();
    // Recordings taken in turn in place of the microphone (tests); empty: the microphone.
    static void setRecordingsForTesting(const QStringList &paths);
};
