#pragma once

#include "widgets/PageSlot.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;
class AppDrawer;

// The workspace's narrow layout (below 1180): an app bar with the menu button, the title and
// the business name under it, the section's page, and the drawer over the page's left edge.
class AppBarFrame : public QWidget {
    Q_OBJECT
public:
    using SelectSection = std::function<void(const QString &)>;

    AppBarFrame(SelectSection onSelect, std::function<void()> onBusinessChanged, QWidget *parent = nullptr);

    void rebuild(const QString &section, const QString &title, const QString &businessName, QWidget *body);
    QWidget *takeBody();

    void openDrawer();
    // The pop of the open drawer; nothing when it is closed.
    void closeDrawer();
    bool isDrawerOpen() const;
    AppDrawer *drawer() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _placeDrawer();

    SelectSection m_onSelect;
    std::function<void()> m_onBusinessChanged;
    QString m_section;
    QLabel *m_title;
    QLabel *m_businessName;
    PageSlot m_body;
    QPointer<QWidget> m_scrim;
    QPointer<AppDrawer> m_drawer;
};
