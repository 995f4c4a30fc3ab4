#pragma once

#include <QColor>
#include <QMargins>
#include <QScrollArea>
#include <optional>

class QVBoxLayout;

// A page that scrolls vertically: its content fills the background and holds one column of
// widgets, centred and at most `maxColumnWidth` wide (0: as wide as the page).
class ScrollPage : public QScrollArea {
    Q_OBJECT
public:
    struct Options {
        QColor background;
        // Around the column (none: the style's default).
        std::optional<QMargins> margins = QMargins();
        // Inside the column.
        QMargins columnMargins{};
        int spacing = 0;
        int maxColumnWidth = 0;
        bool horizontalScrollBar = false;
        QString contentName{};
    };

    explicit ScrollPage(const Options &options, QWidget *parent = nullptr);
    // A page that is all of `screen`, laid out in it edge to edge.
    static ScrollPage *filling(QWidget *screen, const Options &options);

    // The widget the column's widgets belong to, and its layout.
    QWidget *column() const { return m_column; }
    QVBoxLayout *columnLayout() const { return m_layout; }

private:
    QWidget *m_column;
    QVBoxLayout *m_layout;
};
