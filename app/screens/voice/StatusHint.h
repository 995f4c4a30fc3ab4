#pragma once

#include <QFrame>

class QLabel;

// The voice sheet's hint box: an info glyph and a muted text on a light background.
class StatusHint : public QFrame {
    Q_OBJECT
public:
    explicit StatusHint(const QString &text, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;

private:
    QLabel *m_text;
};
