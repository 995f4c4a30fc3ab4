#pragma once

#include <QWidget>

class QPushButton;

// The white app bar of a pushed screen: a back arrow that pops `screen`, the title, and the
// screen's one-glyph actions at the right.
class ScreenTopBar : public QWidget {
    Q_OBJECT
public:
    ScreenTopBar(QWidget *screen, const QString &title, bool showBack = true);

    // Adds a round 40 px action button showing `glyph`, named `name`, with `tooltip` as its tip.
    QPushButton *addAction(const QString &glyph, const QString &tooltip, const QString &name);
};
