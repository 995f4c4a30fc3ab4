#include "IconButton.h"

#include "theme/AppStyle.h"
#include "theme/AppColors.h"

#include <QAccessibleWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

// Rides on the button: the menu it opens (which may belong to another parent).
class AttachedMenu : public QObject {
public:
    AttachedMenu(QAbstractButton *button, QMenu *menu) : QObject(button), menu(menu)
    {
        setObjectName(QStringLiteral("attachedMenu"));
    }
    QPointer<QMenu> menu;
};

// A button with a menu as assistive tools see it: both of its actions open the menu and return
// (a nested loop would hold the caller until the menu closed), and the open menu is its child.
class MenuButtonAccessible : public QAccessibleWidget {
public:
    explicit MenuButtonAccessible(QAbstractButton *button) : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    QString text(QAccessible::Text kind) const override
    {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty())
            text = widget()->toolTip();
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        state.expanded = shownMenu() != nullptr;
        state.collapsed = !state.expanded;
        return state;
    }

    int childCount() const override { return QAccessibleWidget::childCount() + (shownMenu() ? 1 : 0); }

    QAccessibleInterface *child(int index) const override
    {
        if (QMenu *menu = shownMenu(); menu && index == QAccessibleWidget::childCount())
            return QAccessible::queryAccessibleInterface(menu);
        return QAccessibleWidget::child(index);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (QMenu *menu = shownMenu(); menu && child && child->object() == menu)
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }

    QStringList actionNames() const override
    {
        if (!widget()->isEnabled())
            return {};
        return {pressAction(), showMenuAction()};
    }

    void doAction(const QString &action) override
    {
        if (widget()->isEnabled() && (action == pressAction() || action == showMenuAction()))
            IconButton::openMenu(static_cast<QAbstractButton *>(widget()));
    }

private:
    QMenu *shownMenu() const
    {
        QMenu *menu = IconButton::menuOf(static_cast<const QAbstractButton *>(widget()));
        return menu && menu->isVisible() ? menu : nullptr;
    }
};

QAccessibleInterface *menuButtonFactory(const QString &, QObject *object)
{
    auto *button = qobject_cast<QAbstractButton *>(object);
    return button && IconButton::menuOf(button) ? new MenuButtonAccessible(button) : nullptr;
}

} // namespace

QPushButton *IconButton::glyphButton(const QString &glyph, const QString &name, const QString &tooltip, int size,
                                     QWidget *parent)
{
    auto *button = new QPushButton(glyph, parent);
    button->setObjectName(name);
    if (!tooltip.isEmpty()) {
        button->setToolTip(tooltip);
        button->setAccessibleName(tooltip);
    }
    button->setFixedSize(size, size);
    mark(button);
    return button;
}

void IconButton::makeTitleAction(QAbstractButton *button, const QString &glyph, const QString &name,
                                 const QString &tooltip)
{
    button->setObjectName(name);
    button->setText(glyph);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(40, 40);
    mark(button);
    AppStyle::mark(button, AppStyle::TitleAction);
}

void IconButton::makeSheetClose(QAbstractButton *button)
{
    button->setText(QStringLiteral("✕"));
    button->setObjectName(QStringLiteral("closeButton"));
    button->setAccessibleName(QStringLiteral("Close"));
    button->setFixedSize(36, 36);
    mark(button);
    AppStyle::mark(button, AppStyle::SheetClose);
}

void IconButton::attachMenu(QAbstractButton *button, QMenu *menu, const QString &name)
{
    // Installed before any menu button is asked for its interface.
    static const bool installed = (QAccessible::installFactory(menuButtonFactory), true);
    Q_UNUSED(installed);
    new AttachedMenu(button, menu);
    // An interface made before the button had its menu (setting its text makes one) would not
    // offer the menu: it is dropped, and the next ask makes the menu button's own.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(button);
        made && !dynamic_cast<MenuButtonAccessible *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    button->setAccessibleName(name);
    if (button->toolTip().isEmpty())
        button->setToolTip(name);
    QObject::connect(button, &QAbstractButton::clicked, button, [button] { openMenu(button); });
}

QMenu *IconButton::menuOf(const QAbstractButton *button)
{
    const auto *attached = button ? dynamic_cast<AttachedMenu *>(
                                        button->findChild<QObject *>(QStringLiteral("attachedMenu"), Qt::FindDirectChildrenOnly))
                                  : nullptr;
    return attached ? attached->menu.data() : nullptr;
}

void IconButton::openMenu(QAbstractButton *button)
{
    QMenu *menu = menuOf(button);
    if (!menu || menu->isVisible())
        return;
    // Without a nested loop, so whoever asked (an assistive tool's call) gets its answer now.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}
