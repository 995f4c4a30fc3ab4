#pragma once

#include <QMargins>
#include <QString>

class QWidget;

// The floating message bar at the bottom of the window: dark, white text, gone after its time.
// A new bar replaces the one on screen.
class MessageBar {
public:
    static constexpr int defaultDurationMs = 4000;

    struct Options {
        int durationMs = defaultDurationMs;
        QString icon;                    // a glyph shown before the text, none when empty
        QMargins margins{16, 0, 16, 16}; // left, -, right, bottom
    };

    // Shows `text` over the window of `context`.
    static void show(QWidget *context, const QString &text);
    static void show(QWidget *context, const QString &text, const Options &options);
    // Removes the bar on screen, if any.
    static void clear(QWidget *context);
    // The text of the bar on screen, empty when none (what a person reads now).
    static QString currentText(QWidget *context);
};
