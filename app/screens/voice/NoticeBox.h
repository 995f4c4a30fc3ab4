#pragma once

#include "theme/AppStyle.h"

#include <QColor>
#include <QFrame>

class QLabel;

// A rounded box with a glyph and a line of text: the voice sheet's hint and its error.
class NoticeBox : public QFrame {
    Q_OBJECT
public:
    struct Look {
        QString name;          // objectName; "<name>Text" names the text
        AppStyle::Look box;    // the box's look in the application's style sheet
        QString glyph;
        QColor glyphColour;
        QColor textColour;
    };

    NoticeBox(const Look &look, const QString &text, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;

private:
    QLabel *m_text;
};
