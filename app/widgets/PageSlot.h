#pragma once

#include <QBoxLayout>
#include <QPointer>
#include <QWidget>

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
