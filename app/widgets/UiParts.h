#pragma once

#include "widgets/ScreenTopBar.h"
#include "theme/AppStyle.h"

#include <QString>
#include <functional>
#include <optional>

class QBoxLayout;
class QFrame;
class QLabel;
class QLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The small building blocks screens share: app bar, cards, texts and panels.
class UiParts {
public:
    // The title bar (ScreenTopBar named "appBar"/"appBarTitle"): the back arrow calls `onBack`;
    // it takes actions and more buttons.
    static ScreenTopBar *appBar(QWidget *parent, const QString &title, std::function<void()> onBack);
    // A white card with a border; its vertical layout is the card's layout().
    static QFrame *card(QWidget *parent);
    // A wrapping label in plain dark text.
    static QLabel *text(const QString &text, QWidget *parent, int pointSize = 10, bool bold = false);
    // The same in the colour of a look (AppStyle::Muted, AppStyle::BrandText, ...).
    static QLabel *text(const QString &text, QWidget *parent, int pointSize, bool bold, AppStyle::Look look);
    static QLabel *muted(const QString &text, QWidget *parent);
    static QFrame *divider(QWidget *parent);
    // A centred panel with a title, a line and an optional button.
    static QWidget *emptyPanel(QWidget *parent, const QString &title, const QString &line,
                               const QString &buttonText = {}, std::function<void()> onButton = {});
    // The failure panel: a cloud icon, the text and "Retry" ("retryButton").
    static QWidget *errorPanel(QWidget *parent, const QString &text, std::function<void()> onRetry);
    static QWidget *loadingPanel(QWidget *parent);
    // A page still reading shows the loading panel, one whose read failed the failure panel
    // with `onRetry`; answers whether `layout` got either (the page's content is then left out).
    static bool addLoadState(QBoxLayout *layout, QWidget *parent, bool loading, const std::optional<QString> &failure,
                             std::function<void()> onRetry);
    // Makes `scroll` a frameless, transparent list of cards: a column named `name` with room
    // for the scroll bar at its right; answers the column's layout.
    static QVBoxLayout *cardList(QScrollArea *scroll, const QString &name);
    // Removes and deletes every item of a layout, and of the layouts inside it.
    static void clear(QLayout *layout);
    // Takes the keyboard focus from whichever widget inside `screen` holds it.
    static void dropFocusWithin(QWidget *screen);
};
