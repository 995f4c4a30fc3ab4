#pragma once

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QCoroTask>
#include <QWidget>

class QStackedLayout;

// One screen on the stack and the signal its opener awaits.
class NavigatorRoute : public QObject {
    Q_OBJECT
public:
    explicit NavigatorRoute(QWidget *screen) : m_screen(screen) {}
    QWidget *screen() const { return m_screen; }

    // True while an opener awaits "popped": the opener deletes the route once it arrived; else
    // the host deletes it when the screen leaves.
    bool awaited = false;

signals:
    void popped(QVariant result);

private:
    QPointer<QWidget> m_screen;
};

// The widget that shows the top of the screen stack and keeps the routes below it. Closing its
// window while a screen on the stack holds unsaved changes (see UnsavedChanges) asks first.
class NavigatorHost : public QWidget {
    Q_OBJECT
public:
    explicit NavigatorHost(QWidget *parent = nullptr);
    ~NavigatorHost() override;

    NavigatorRoute *pushRoute(QWidget *screen);
    void popRoute(QWidget *screen, const QVariant &result);
    void replaceAll(QWidget *screen);

    QWidget *top() const;
    int depth() const { return int(m_routes.size()); }
    bool contains(const QWidget *screen) const;

    static NavigatorHost *current();

signals:
    void stackChanged();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _close(NavigatorRoute *route, const QVariant &result);
    void _watchWindow();
    QCoro::Task<void> _confirmClose(QWidget *changed);

    QStackedLayout *m_stack;
    QList<NavigatorRoute *> m_routes;
    QPointer<QWidget> m_window;
    bool m_closeConfirmed = false;
};
