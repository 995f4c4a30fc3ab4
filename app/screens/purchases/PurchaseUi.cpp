/*
 * Builds the tiles, value rows, scrolling columns and failure panels of a screen and reads its
 * typed numbers. The functions keep no state of their own: widgets go to the parent passed in, and
 * callbacks move into the handlers that call them. A tile does not choose itself when pressed; the
 * press calls onTap, and the owner then shows the outcome with setTileChecked.
 */
#include "PurchaseUi.h"

#include "widgets/HeldChoice.h"
#include "widgets/UiParts.h"
#include "utils/TypedNumber.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace PurchaseUi {

std::optional<double> readNumber(const QString &text)
{
    return TypedNumber::parse(text);
}

std::optional<double> readAmount(const QString &text)
{
    return TypedNumber::parse(text, TypedNumber::Kind::Money);
}

QPushButton *choiceTile(QWidget *parent, const QString &name, const QString &title, const QString &line,
                        std::function<void()> onTap)
{
    auto *tile = new QPushButton(parent);
    tile->setObjectName(name);
    tile->setCheckable(true);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setMinimumHeight(78);
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(14, 10, 14, 10);
    QLabel *head = UiParts::text(title, tile, 11, true);
    head->setObjectName(name + QStringLiteral(":title"));
    QLabel *body = UiParts::muted(line, tile);
    body->setWordWrap(true);
    // The labels lie on top of the button and would otherwise receive the pointer in its place.
    head->setAttribute(Qt::WA_TransparentForMouseEvents);
    body->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(head);
    layout->addWidget(body);
    AppStyle::mark(tile, AppStyle::ChoiceTile);
    // Read by its title, the line telling what it means.
    tile->setAccessibleName(title);
    tile->setAccessibleDescription(line);
    // The owner decides what is chosen, whichever way the tile was pressed.
    HeldChoice::hold(tile, false, [onTap = std::move(onTap)](bool) { onTap(); });
    return tile;
}

void setTileChecked(QPushButton *tile, bool checked)
{
    // Goes through HeldChoice, which also holds the tile's state against presses.
    HeldChoice::show(tile, checked);
}

QWidget *valueRow(QWidget *parent, const QString &label, const QString &value, const QString &name, bool emphasised,
                  AppStyle::Look colour)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    // The stretch gives the label all spare width, which pushes the value to the right edge.
    layout->addWidget(UiParts::text(label, row, emphasised ? 11 : 10, emphasised, AppStyle::SecondaryText), 1);
    QLabel *shown = UiParts::text(value, row, emphasised ? 12 : 10, true, colour);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Without a name the label makes one: "Total" becomes "value:Total". Rows with the same label
    // need names of their own to be told apart.
    shown->setObjectName(name.isEmpty() ? QStringLiteral("value:") + label : name);
    layout->addWidget(shown);
    return row;
}

QVBoxLayout *scrollingPage(QBoxLayout *into, QWidget *parent, const QString &name, const QMargins &margins,
                           int spacing)
{
    auto *scroll = new QScrollArea(parent);
    // Lets the page follow the width of the view, so that its content wraps instead of keeping its
    // own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    AppStyle::mark(scroll, AppStyle::WarmScroll);
    auto *page = new QWidget(scroll);
    page->setObjectName(name);
    AppStyle::mark(page, AppStyle::Transparent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    // The page has its layout before the scroll area takes it over; callers add their widgets
    // later through the returned column.
    scroll->setWidget(page);
    into->addWidget(scroll);
    return column;
}

QWidget *loadFailure(QWidget *parent, const QString &text, std::function<void()> onRetry, std::function<void()> onBack)
{
    QWidget *panel = UiParts::errorPanel(parent, text, std::move(onRetry));
    auto *back = new QPushButton(QStringLiteral("Go Back"), panel);
    back->setObjectName(QStringLiteral("goBackButton"));
    AppStyle::mark(back, AppStyle::OutlinedButton);
    // The panel is the context, so the connection ends when the panel is destroyed.
    QObject::connect(back, &QPushButton::clicked, panel, [onBack = std::move(onBack)] { onBack(); });
    // Goes in before the last entry of the panel's layout: with 4 entries it lands at index 3 and
    // the last one stays last.
    if (auto *box = qobject_cast<QBoxLayout *>(panel->layout()))
        box->insertWidget(box->count() - 1, back, 0, Qt::AlignHCenter);
    return panel;
}

} // namespace PurchaseUi
