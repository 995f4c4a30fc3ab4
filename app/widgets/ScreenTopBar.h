#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

// The white title bar of a pushed screen: a back arrow ("backButton"), the title, and the
// screen's one-glyph actions at the right. Every screen's bar is this one.
class ScreenTopBar : public QWidget {
    Q_OBJECT
public:
    // The back arrow leaves `screen` through its unsaved-changes guard.
    ScreenTopBar(QWidget *screen, const QString &title, bool showBack = true);
    // The back arrow calls `onBack` instead.
    ScreenTopBar(QWidget *screen, const QString &title, std::function<void()> onBack);

    // Names the bar `name` and its title `name + "Title"` ("topBar" and "topBarTitle" unless
    // named); answers the bar.
    ScreenTopBar *named(const QString &name);

    // Adds a round 40 px action button showing `glyph`, named `name`, with `tooltip` as its tip.
    QPushButton *addAction(const QString &glyph, const QString &tooltip, const QString &name);
    void setTitle(const QString &title);
    QLabel *titleLabel() const { return m_title; }
    QToolButton *backButton() const { return m_back; }

private:
    void _build(const QString &title, std::function<void()> onBack);

    QLabel *m_title = nullptr;
    QToolButton *m_back = nullptr;
};
