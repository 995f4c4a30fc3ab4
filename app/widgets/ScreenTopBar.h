#pragma once

#include <QWidget>

// The white app bar of a pushed screen: a back arrow that pops `screen`, and the title.
class ScreenTopBar : public QWidget {
    Q_OBJECT
public:
    ScreenTopBar(QWidget *screen, const QString &title, bool showBack = true);
};
