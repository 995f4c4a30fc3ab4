#pragma once

#include "SalesDocEditorKind.h"
#include "models/Customer.h"
#include "models/Item.h"
#include "services/quotations/QuotationPricing.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <optional>

class ActionRunner;
class EditorFrame;
class PrimaryButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class SalesDocCustomerFields;

// The editor of quotations and orders: a new document or a stored one with its lines. Its form
// (customer, items found or scanned, line cards, notes, summary, save) is laid out as the kind
// says; the kind's class adds what only its document has, fills the form from the stored
// document and saves it.
class SalesDocEditor : public QWidget {
public:
    bool isLoading() const { return m_loading; }
    bool isEditMode() const { return m_editing; }
    const QList<QuotationDraftLine> &draftLines() const { return m_lines; }
    QuotationTaxSetup taxSetup() const;
    QuotationTotals totals() const;
    std::optional<QDate> validityDate() const { return m_validity; }
    void setValidityDate(QDate date);

    // One more of `item`: picked from the suggestions, scanned, or added by a caller.
    void _addItem(const Item &item);
    // The stored customer into the customer fields, linked.
    void _selectCustomer(const Customer &customer);
    // The line sheet of line `index`.
    QCoro::Task<void> _editLine(int index);
    void _removeLine(int index);
    void _raiseQuantity(int index);
    void _lowerQuantity(int index);
    void _setQuantity(int index, double value);
    void _setPrice(int index, double value);
    // Saves once the form holds what the document needs.
    QCoro::Task<void> _saveDocument();

protected:
    SalesDocEditor(SalesDocEditorKind kind, QWidget *parent);

    // What only the kind's form has, at its top (under the intro).
    virtual void _addHead(QWidget *body, QVBoxLayout *column);
    // The stored document into the form, or a new one's defaults from `setup`.
    virtual void _fill(const SalesDocEditorSetup &setup) = 0;
    // The summary's three values.
    virtual QStringList _sums() const = 0;
    // What the form holds beyond the customer, notes and lines, for telling whether it changed.
    virtual QStringList _formExtras() const;
    // Stores the document; the form holds a customer and lines as the kind needs.
    virtual QCoro::Task<void> _save() = 0;

    void _redrawLines();
    QPlainTextEdit *noteField(int index) const { return m_notes.value(index); }
    const SalesDocEditorSetup &setup() const { return m_setup; }

    const SalesDocEditorKind m_kind;
    EditorFrame *m_frame;
    ActionRunner *m_runner;
    bool m_loading = true;
    bool m_editing = false;
    // What the stored document names: its lines' items and its customer.
    QList<qint64> m_storedItemIds;
    std::optional<qint64> m_storedCustomerId;
    QList<QuotationDraftLine> m_lines;
    std::optional<QDate> m_validity;
    SalesDocCustomerFields *m_customer = nullptr;
    PrimaryButton *m_save = nullptr;

private:
    void _initialize();
    void _apply(const SalesDocEditorSetup &setup);
    void _buildForm();
    QVBoxLayout *_part(const QString &title, QWidget *body);
    void _addCustomer(QWidget *body, QVBoxLayout *column);
    void _addValidity(QWidget *body, QVBoxLayout *column);
    void _addItems(QWidget *body, QVBoxLayout *column);
    void _addLines(QWidget *body, QVBoxLayout *column);
    void _addNotes(QWidget *body);
    void _addSummary(QWidget *body, QVBoxLayout *column);
    void _addSave();
    void _makeItemSearch(QWidget *body);
    QPushButton *_makeScanButton(QWidget *parent);
    void _searchServer();
    // No cards; the empty-list text while there are no lines.
    void _clearLines();
    void _drawSheetCards();
    void _drawCardsInPlace();
    void _pickValidityDate();
    QString _formText() const;

    SalesDocEditorSetup m_setup;
    QString m_businessState;
    QList<QPlainTextEdit *> m_notes;
    QLabel *m_linked = nullptr;
    QPushButton *m_validityButton = nullptr;
    QLineEdit *m_itemSearch = nullptr;
    QVBoxLayout *m_itemSuggestions = nullptr;
    SalesDocSearch<Item> *m_itemSearcher = nullptr;
    QVBoxLayout *m_lineCards = nullptr;
    std::array<QLabel *, 3> m_sums{};
};
