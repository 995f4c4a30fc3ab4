/*
 * Puts a content widget in a resizable scroll area and gives it a vertical column layout, either
 * directly or through a centred inner widget when a maximum width is set. Callers fill the page
 * through columnLayout().
 */
#include "ScrollPage.h"

#include "widgets/Text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ScrollPage::ScrollPage(const Options &options, QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    if (!options.horizontalScrollBar)
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    if (!options.contentName.isEmpty())
        content->setObjectName(options.contentName);
    Text::fillBackground(content, options.background);

    // A capped column needs a widget of its own inside the full-width content. With margins of 24,
    // a cap of 520 and a page 1000 px wide, 952 px are free and the column sits 216 px in from
    // each margin.
    if (options.maxColumnWidth > 0) {
        auto *centre = new QHBoxLayout(content);
        if (options.margins)
            centre->setContentsMargins(*options.margins);
        m_column = new QWidget(content);
        m_column->setMaximumWidth(options.maxColumnWidth);
        centre->addWidget(m_column);
        m_layout = new QVBoxLayout(m_column);
        m_layout->setContentsMargins(options.columnMargins);
    } else {
        m_column = content;
        m_layout = new QVBoxLayout(content);
        // One layout serves both roles here, so the two margins add up: 24 around and 8 inside
        // give 32.
        m_layout->setContentsMargins(options.margins.value_or(QMargins()) + options.columnMargins);
    }
    m_layout->setSpacing(options.spacing);
    // Set only once the layout is in place, as QScrollArea requires; it also takes ownership of
    // the parentless content.
    setWidget(content);
}

ScrollPage *ScrollPage::filling(QWidget *screen, const Options &options)
{
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *page = new ScrollPage(options, screen);
    outer->addWidget(page);
    return page;
}
