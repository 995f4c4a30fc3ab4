#pragma once

#include <QString>
#include <QStringList>
#include <utility>

// One final answer of the recogniser: the words it settled on, how sure it is of them (0 to 1;
// a recogniser that does not say is taken as sure), and what else it may have heard, likeliest
// first.
struct VoiceHearing {
    VoiceHearing(QString heard = {}, double sure = 1.0, QStringList others = {})
        : words(std::move(heard)), confidence(sure), alternatives(std::move(others))
    {
    }

    QString words;
    double confidence;
    QStringList alternatives;
};
