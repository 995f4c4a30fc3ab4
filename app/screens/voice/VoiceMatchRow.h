#pragma once

#include "widgets/TapFrame.h"

#include <QString>

class ConfidenceDots;

// One choice in the voice sheet's lists: the match's confidence dots (when it has a score), its
// label and subtitle on one line each, and a forward arrow. The whole row answers a tap.
class VoiceMatchRow : public TapFrame {
    Q_OBJECT
public:
    VoiceMatchRow(const QString &label, const QString &subtitle, double score, QWidget *parent = nullptr);
    // A row without confidence dots, for items found by typing.
    VoiceMatchRow(const QString &label, const QString &subtitle, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    QString subtitle() const { return m_subtitle; }

signals:
    void tapped();

private:
    VoiceMatchRow(const QString &label, const QString &subtitle, ConfidenceDots *dots, QWidget *parent);

    QString m_label;
    QString m_subtitle;
};
