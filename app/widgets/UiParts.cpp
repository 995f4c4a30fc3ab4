/*
 * Creates the shared building blocks of screens: bars, cards, labels, and panels for empty, failed
 * and loading content. Each builder parents its widget to the one passed in and mostly leaves
 * placing it to the caller; addLoadState and cardList also do the placing. Looks are attached
 * through AppStyle::mark rather than object names. A screen that rebuilds itself can empty its
 * layout with clear() and then let addLoadState decide whether content should follow.
 */
#include "widgets/UiParts.h"

#include "theme/AppStyle.h"
#include "widgets/CircularProgressIndicator.h"
#include "widgets/ScreenTopBar.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

ScreenTopBar *UiParts::appBar(QWidget *parent, const QString &title, std::function<void()> onBack)
{
    // Overrides the default "topBar" names, so the bar is "appBar" and its title "appBarTitle".
    return (new ScreenTopBar(parent, title, std::move(onBack)))->named(QStringLiteral("appBar"));
}

QFrame *UiParts::card(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    // Styled by its look, so a card may still get an object name of its own.
    AppStyle::mark(frame, AppStyle::Card);
    // Only the frame is returned; callers reach this layout through frame->layout().
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    return frame;
}

QLabel *UiParts::text(const QString &value, QWidget *parent, int pointSize, bool bold, AppStyle::Look look)
{
    // The other overload has already marked the label as Text, so the requested look is marked
    // second.
    QLabel *label = text(value, parent, pointSize, bold);
    AppStyle::mark(label, look);
    return label;
}

QLabel *UiParts::text(const QString &value, QWidget *parent, int pointSize, bool bold)
{
    auto *label = new QLabel(value, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    AppStyle::mark(label, AppStyle::Text);
    return label;
}

QLabel *UiParts::muted(const QString &value, QWidget *parent)
{
    QLabel *label = text(value, parent, 9);
    AppStyle::mark(label, AppStyle::Muted);
    return label;
}

QFrame *UiParts::divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    AppStyle::mark(line, AppStyle::Divider);
    return line;
}

QWidget *UiParts::emptyPanel(QWidget *parent, const QString &title, const QString &line, const QString &buttonText,
                             std::function<void()> onButton)
{
    auto *panel = new QWidget(parent);
    auto *layout = new QVBoxLayout(panel);
    // This stretch and the one at the end share the spare height, which keeps the content
    // vertically centred.
    layout->addStretch();
    auto *head = text(title, panel, 13, true);
    head->setAlignment(Qt::AlignCenter);
    layout->addWidget(head);
    auto *sub = muted(line, panel);
    sub->setAlignment(Qt::AlignCenter);
    layout->addWidget(sub);
    // An empty buttonText leaves out the button, and onButton is then never used.
    if (!buttonText.isEmpty()) {
        auto *button = new QPushButton(buttonText, panel);
        button->setObjectName(QStringLiteral("emptyPanelButton"));
        AppStyle::mark(button, AppStyle::OutlinedButton);
        QObject::connect(button, &QPushButton::clicked, panel, [onButton] {
            if (onButton)
                onButton();
        });
        layout->addWidget(button, 0, Qt::AlignCenter);
    }
    layout->addStretch();
    return panel;
}

QWidget *UiParts::errorPanel(QWidget *parent, const QString &message, std::function<void()> onRetry)
{
    auto *panel = new QWidget(parent);
    auto *layout = new QVBoxLayout(panel);
    layout->addStretch();
    auto *icon = text(QStringLiteral("☁"), panel, 28);
    AppStyle::mark(icon, AppStyle::Muted);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto *label = text(message, panel, 11);
    label->setObjectName(QStringLiteral("errorText"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    auto *retry = new QPushButton(QStringLiteral("Retry"), panel);
    retry->setObjectName(QStringLiteral("retryButton"));
    AppStyle::mark(retry, AppStyle::OutlinedButton);
    // onRetry must hold a function, since it is called without a check.
    QObject::connect(retry, &QPushButton::clicked, panel, [onRetry] { onRetry(); });
    layout->addWidget(retry, 0, Qt::AlignCenter);
    layout->addStretch();
    return panel;
}

QWidget *UiParts::loadingPanel(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    auto *layout = new QVBoxLayout(panel);
    layout->addStretch();
    layout->addWidget(new CircularProgressIndicator(panel), 0, Qt::AlignCenter);
    layout->addStretch();
    return panel;
}

bool UiParts::addLoadState(QBoxLayout *layout, QWidget *parent, bool loading, const std::optional<QString> &failure,
                           std::function<void()> onRetry)
{
    // Loading wins over a failure, so a retry in progress shows the spinner and not the old error.
    // An empty message still counts as a failure, because only the presence of the optional is
    // tested.
    if (loading)
        layout->addWidget(loadingPanel(parent));
    else if (failure)
        layout->addWidget(errorPanel(parent, *failure, std::move(onRetry)));
    // True means a panel was added, which tells the caller to leave out its normal content.
    return loading || failure;
}

QVBoxLayout *UiParts::cardList(QScrollArea *scroll, const QString &name)
{
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *listHost = new QWidget(scroll);
    listHost->setObjectName(name);
    AppStyle::mark(listHost, AppStyle::Transparent);
    auto *list = new QVBoxLayout(listHost);
    list->setContentsMargins(0, 0, 4, 0);
    list->setSpacing(10);
    // The host already has its layout here, as QScrollArea needs; cards added to the returned list
    // later resize it.
    scroll->setWidget(listHost);
    AppStyle::mark(scroll->viewport(), AppStyle::CardListViewport);
    return list;
}

// Empties the layout, nested layouts included, but keeps the layout itself for refilling. It must
// not be null.
void UiParts::clear(QLayout *layout)
{
    // takeAt hands over ownership and closes the gap, so index 0 is the next item until null ends
    // the loop.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        else if (QLayout *inner = item->layout())
            clear(inner);
        // Frees a widget's wrapper item but not the widget; for a nested layout the item is the
        // layout itself, emptied just before.
        delete item;
    }
}

void UiParts::dropFocusWithin(QWidget *screen)
{
    // isAncestorOf is false for the widget itself, so focus held by the screen is left alone, as
    // is focus elsewhere.
    if (QWidget *focused = QApplication::focusWidget(); focused && screen->isAncestorOf(focused))
        focused->clearFocus();
}


