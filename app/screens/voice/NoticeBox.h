#pragma once

#include <QColor>
#include <QFrame>
#include <optional>

class QLabel;

// A rounded box with a glyph and a line of text: the voice sheet's hint and its error.
class NoticeBox : public QFrame {
    Q_OBJECT
public:
    struct Look {
        QString name;          // objectName, which the box's style sheet selects by
        QString glyph;
        QColor glyphColour;
        QColor textColour;
        QColor background;
        std::optional<QColor> border;
    };

    NoticeBox(const Look &look, const QString &text, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;

private:
    QLabel *m_text;
};
