#pragma once

#include <QFrame>

class QLabel;

// The voice sheet's error box: a warning glyph and the error text on a light red background.
class ErrorBanner : public QFrame {
    Q_OBJECT
public:
    explicit ErrorBanner(const QString &text, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;

private:
    QLabel *m_text;
};
