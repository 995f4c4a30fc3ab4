#pragma once

#include "services/voice/VoiceCommand.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <utility>

// The fixed words voice capture understands, in English and romanised Hindi.
namespace VoiceWords {

// Dropped from names and phrases before they are compared.
const QSet<QString> &fillers();
// Allowed beside a number in a quantity phrase.
const QSet<QString> &units();
// Whole numbers by word; "dozen", "hundred" and "thousand" are read as multipliers.
const QHash<QString, int> &numbers();
// Each command's phrases, commands in the order they are tried.
const QList<std::pair<VoiceCommand, QStringList>> &commandPhrases();

}
