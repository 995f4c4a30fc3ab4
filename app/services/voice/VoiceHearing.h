#pragma once

#include <QString>
#include <QStringList>

// One final answer of the recogniser: the words it settled on, how sure it is of them (0 to 1;
// a recogniser that does not say is taken as sure), and what else it may have heard, likeliest
// first.
struct VoiceHearing {
    QString words;
    double confidence = 1.0;
    QStringList alternatives;
};
