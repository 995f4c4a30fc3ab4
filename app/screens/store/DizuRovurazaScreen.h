#pragma once

#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QVBoxLayout;

// The workspace's online store page: the catalogue's publish switches, the online orders and
// the store's settings, as three tabs. A tab is built afresh, and loads again, each time it is
// shown; leaving it drops its list, filter and flags.
class DizuRovurazaScreen : public QWidget {
    Q_OBJECT
public:
    enum class Tab { Catalogue, Orders, Settings };
    static constexpr int tabHeight = 640;

    explicit DizuRovurazaScreen(QWidget *parent = nullptr);

    Tab tab() const { return m_tab; }
    void showTab(Tab tab);
    // The shown tab's page.
    QWidget *tabPage() const { return m_page; }

private:
    Tab m_tab = Tab::Catalogue;
    QButtonGroup *m_tabs = nullptr;
    QVBoxLayout *m_area = nullptr;
    QPointer<QWidget> m_page;
};
