#pragma once

#include <QObject>
#include <QString>

class QApplication;

// Rules every input of the application follows, whichever screen made it:
// - the mouse wheel over a combo box, spin box or slider scrolls the page around it and never
//   changes the value (an open combo box list still takes the wheel);
// - Enter in a dialog runs only the field's own action or the dialog's explicit default button,
//   never a push button that would have made itself the default;
// - outside dialogs, Enter on the focused button (or pressable card) presses it, as Space does;
// - a button that shows only a glyph is named by its tooltip for assistive tools;
// - Tab leaves a multi-line field as it leaves any other;
// - a one-line field turns line breaks and tabs (pasted, dropped or set) into spaces.
class InputPolicy : public QObject {
    Q_OBJECT
public:
    // Installs the rules once for the whole application.
    static void install(QApplication &application);
    // `text` as one line: every run of line breaks and tabs (with the spaces around it) becomes
    // one space, and a text that had any is trimmed.
    static QString oneLine(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
