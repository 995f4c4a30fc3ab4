#pragma once

#include <QBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

// Puts a new, empty content widget of `owner` in the place of `content` and answers its column
// (no margins, no spacing); the caller adds it to `layout` once filled. The old content may be
// running the tap that led here: it leaves the layout hidden and goes once the event is done.
inline QVBoxLayout *renewContent(QBoxLayout *layout, QWidget *&content, QWidget *owner)
{
    if (content) {
        layout->removeWidget(content);
        content->hide();
        content->deleteLater();
    }
    content = new QWidget(owner);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

// The one page a frame shows in its layout. A new page takes the place of the old one, which is
// only taken out (its owner keeps it); take() hands the page back and leaves the place empty.
class PageSlot {
public:
    void setLayout(QBoxLayout *layout) { m_layout = layout; }
    QWidget *page() const { return m_page; }

    void put(QWidget *page)
    {
        if (m_page == page)
            return;
        if (m_page)
            m_layout->removeWidget(m_page);
        m_page = page;
        if (page) {
            m_layout->addWidget(page);
            page->show();
        }
    }

    QWidget *take()
    {
        QWidget *page = m_page;
        if (page)
            m_layout->removeWidget(page);
        m_page = nullptr;
        return page;
    }

private:
    QBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_page;
};
