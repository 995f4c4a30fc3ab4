#pragma once

#include "models/DashboardSnapshot.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

class ActionRunner;
class LiveQueryBase;
template <typename Rows>
class LiveQuery;
class QPushButton;
class QVBoxLayout;

// The owner's view of the business (the section "Dashboard"): net worth, today's sales and
// profit, the business's counts and balances with their drill-downs, and the newest bills.
// Figures stay masked until the eye reveals them. It reloads on Refresh (F5), when a page it
// opened closes, and one second after the last change of the tables it follows.
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    using Navigate = std::function<void(const QString &section)>;
    static constexpr int reloadPauseMs = 1000;

    explicit DashboardScreen(Navigate onNavigateToSection, QWidget *parent = nullptr);

    bool isLoading() const;
    bool valuesShown() const { return m_valuesShown; }
    std::optional<DashboardSnapshot> snapshot() const;
    std::optional<QString> errorText() const;
    // Loads started, and loads whose answer (taken or outdated) has come back.
    int loadsStarted() const;
    int loadsSettled() const;
    bool isReloadPending() const;

    // What each figure sums, as the net worth card says it.
    static QString netWorthFormula();

    // Reads the snapshot without showing the loading view; only the newest load started may
    // show its answer or its failure.
    QCoro::Task<void> _loadDashboard();
    void _onRealtimeChange();
    void _toggleVisibility();
    QCoro::Task<void> _openQuickActions();

private:
    static bool _figuresHidden();
    void _retry();
    void _redraw();
    QWidget *_header(QWidget *parent);
    void _addContent(QVBoxLayout *column, QWidget *page);
    void _placeAddButton();
    QCoro::Task<void> _runQuickAction(int action);
    // Pushes `page` and reloads once it has closed.
    QCoro::Task<void> _openThenReload(QWidget *page);
    QCoro::Task<void> _voiceToInvoice();

    void resizeEvent(QResizeEvent *event) override;

    Navigate m_navigate;
    bool m_valuesShown = false;
    // The snapshot, followed live; the newest load started wins.
    LiveQuery<DashboardSnapshot> *m_snapshot;
    ActionRunner *m_runner;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    QPushButton *m_addButton;
};
