#pragma once

#include "widgets/BottomSheet.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

// The voice tips shown over the voice sheet: "Voice tips & commands", the commands one can say
// with what each does, the listening language when one is set, and "Got it", which closes the
// bottom sheet holding it.
class VoiceTipsSheet : public QWidget {
    Q_OBJECT
public:
    struct Tip {
        QString glyph;
        QString title;
        QString description;
    };

    explicit VoiceTipsSheet(std::optional<QString> localeId, QWidget *parent = nullptr);

    static QList<Tip> tips();
    // It may take the whole height of the window.
    static BottomSheet::Options sheetOptions() { return {0.7, 0.5, 1.0}; }
    // Shows the tips in a bottom sheet over the window of `context` until closed.
    static QCoro::Task<void> open(QWidget *context, std::optional<QString> localeId);
};
