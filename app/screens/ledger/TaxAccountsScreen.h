#pragma once

#include "models/AccountLedger.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <array>
#include <optional>

struct TaxAccountsSide;
class ActionRunner;
template <typename Rows>
class LiveQuery;
class QWidget;
class ScrollPage;
class TaxAccountRow;
class TaxOpeningPanel;

// One side of the business's GST accounts (input credit or output payable): the balances of
// its CGST, SGST and IGST accounts and their total, each opening its ledger, and the form that
// sets their opening amounts once. It closes only by its back arrow, without a result.
class TaxAccountsScreen : public QWidget {
    Q_OBJECT
public:
    explicit TaxAccountsScreen(const TaxAccountsSide &side, QWidget *parent = nullptr);

    // Reads the three balances and whether an opening entry exists; "Retry" runs it too. Only
    // the latest of overlapping loads applies.
    QCoro::Task<void> _loadBalances();
    QCoro::Task<void> _saveOpening();
    QCoro::Task<void> _openLedger(QString accountType);
    void _toggleOpeningEditor();

    // The stored balance of `accountType`, 0 when none was read.
    double balanceOf(const QString &accountType) const;
    double total() const;
    bool isLoading() const;
    bool isSaving() const { return m_saving; }
    bool isEditorOpen() const { return m_editorOpen; }
    bool hasOpening() const { return m_hasOpening; }
    int loadsFinished() const;

private:
    struct Read;
    static QCoro::Task<Read> _read(const TaxAccountsSide *side);
    void _resetOpeningFields();
    void _refresh();
    void _onRead();

    const TaxAccountsSide &m_side;
    // The balances and the opening flag; the latest of overlapping loads applies.
    LiveQuery<Read> *m_read;
    bool m_saving = false;
    bool m_editorOpen = false;
    bool m_hasOpening = false;

    ActionRunner *m_runner;
    QWidget *m_loadingPanel;
    QWidget *m_errorPanel = nullptr;
    ScrollPage *m_page;
    TaxOpeningPanel *m_panel;
    std::array<TaxAccountRow *, 3> m_rows{};
};
