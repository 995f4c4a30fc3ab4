// The purchase-bill editor's lines, a card each, and the bill's totals under them.
#include "PurchaseBillScreen.h"

#include "PurchaseUi.h"
#include "models/PaymentMode.h"
#include "utils/CurrencyFormat.h"
#include "widgets/DocumentLineCard.h"
#include "widgets/UiParts.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

// Replaces all cards with new ones from the draft. Afterwards m_lineCards[i] shows
// m_draft.lines[i], a pairing _syncLine and the card handlers rely on. With no lines, a note takes
// their place and m_lineCards stays empty.
void PurchaseBillScreen::_rebuildLines()
{
    if (!m_lines)
        return;
    UiParts::clear(m_lines);
    // The list must be emptied along with the layout, or it would keep pointers to the cards just
    // removed.
    m_lineCards.clear();
    QWidget *host = m_lines->parentWidget();
    if (m_draft.lines.isEmpty()) {
        QLabel *empty = UiParts::muted(QStringLiteral("No items added yet"), host);
        empty->setObjectName(QStringLiteral("noItemsText"));
        m_lines->addWidget(empty);
        return;
    }
    for (int i = 0; i < m_draft.lines.size(); ++i) {
        auto *card = new DocumentLineCard(DocumentLineCard::Kind::Purchase, host);
        _connectLine(card, i);
        // The card must be in the list before _syncLine runs, since that checks the index against
        // the list's size. For the first card, index 0 against size 0 would return early and leave
        // the card unfilled.
        m_lineCards.append(card);
        m_lines->addWidget(card);
        _syncLine(i);
    }
}

void PurchaseBillScreen::_connectLine(DocumentLineCard *card, int i)
{
    // A change of figures redraws its own line; a removal or another price type redraws all of
    // them, once the press that asked for it is done with its card.
    const auto figures = [this, i] {
        _syncLine(i);
        _refreshSummary();
    };
    const auto redraw = [this] {
        // The zero delay runs the redraw from the event loop, after the card's signal handler has
        // returned. With this as context, the call is dropped if the screen is destroyed first.
        QTimer::singleShot(0, this, [this] {
            _rebuildLines();
            _refreshSummary();
        });
    };
    connect(card, &DocumentLineCard::remove, this, [this, i, redraw] {
        m_draft.removeLine(i);
        redraw();
    });
    connect(card, &DocumentLineCard::pricingChosen, this, [this, i, redraw](const QString &mode) {
        m_draft.updatePricingMode(i, mode);
        redraw();
    });
    // The draft is changed first and the card is then filled from it, so the card shows the value
    // the draft holds.
    connect(card, &DocumentLineCard::priceTyped, this, [this, i, figures](double price) {
        m_draft.updateUnitPrice(i, price);
        figures();
    });
    connect(card, &DocumentLineCard::quantityTyped, this, [this, i, figures](double quantity) {
        m_draft.updateQuantity(i, quantity);
        figures();
    });
    connect(card, &DocumentLineCard::decrease, this, [this, i, figures] {
        m_draft.decreaseQty(i);
        figures();
    });
    connect(card, &DocumentLineCard::increase, this, [this, i, figures] {
        m_draft.increaseQty(i);
        figures();
    });
}

void PurchaseBillScreen::_syncLine(int index)
{
    // Cards and lines can briefly differ in number, as between a removal and its delayed redraw.
    // With three cards and two lines left, index 2 is ignored.
    if (index < 0 || index >= m_lineCards.size() || index >= m_draft.lines.size())
        return;
    const PurchaseDraftItem &line = m_draft.lines[index];
    DocumentLineCard::View view;
    view.name = line.item.name;
    view.sku = line.item.sku;
    view.unit = line.item.unitOfMeasure;
    view.stock = line.item.stock;
    if (m_draft.taxEnabled) {
        QString tax = m_draft.taxLabel(line);
        // The price type is named only for a line that bears tax; at a zero rate the label stands
        // alone.
        if (m_draft.effectiveTaxRate(line) > 0)
            tax += QStringLiteral(" | ") + (m_draft.isExclusive(line) ? QStringLiteral("Exclusive") : QStringLiteral("Inclusive"));
        view.taxLabel = tax;
    }
    // Left unset for other bills, so the view keeps its default there.
    if (m_draft.isGstBill())
        view.pricingMode = m_draft.effectivePricingMode(line);
    view.price = line.unitPrice;
    view.quantity = line.quantity;
    view.totalText = CurrencyFormat::format(m_draft.grossLineTotal(line));
    m_lineCards[index]->present(view);
}

// Clears and redraws all the totals from the draft, so it has to follow any change to the lines,
// the supplier state, the credit switch or the payment mode.
void PurchaseBillScreen::_refreshSummary()
{
    if (!m_summary)
        return;
    UiParts::clear(m_summary);
    QWidget *host = m_summary->parentWidget();
    const auto row = [&](const QString &label, double amount, bool emphasised = false) {
        m_summary->addWidget(PurchaseUi::valueRow(host, label, CurrencyFormat::format(amount),
                                                  QStringLiteral("summary:") + label, emphasised));
    };
    row(QStringLiteral("Subtotal"), m_draft.subtotal());
    if (m_draft.taxEnabled) {
        row(QStringLiteral("Tax"), m_draft.taxTotal());
        // Tax of 0.0001 or less counts as none, so neither the help line nor the split rows
        // appear. Above that, the help line is shown in each case, but the split rows only once
        // the split can be applied.
        if (m_draft.isGstBill() && m_draft.taxTotal() > 0.0001) {
            QString help;
            if (!m_draft.canApplyGstSplit())
                help = QStringLiteral("Select supplier state to see CGST/SGST or IGST split.");
            else if (m_draft.isSameStatePurchase())
                help = QStringLiteral("Same state purchase: tax will be added to Input CGST + Input SGST.");
            else
                help = QStringLiteral("Different state purchase: tax will be added to Input IGST.");
            QLabel *helpLine = UiParts::muted(help, host);
            helpLine->setObjectName(QStringLiteral("splitHelp"));
            m_summary->addWidget(helpLine);
            if (m_draft.canApplyGstSplit()) {
                if (m_draft.isSameStatePurchase()) {
                    row(QStringLiteral("Input CGST"), m_draft.cgstAmount());
                    row(QStringLiteral("Input SGST"), m_draft.sgstAmount());
                } else {
                    row(QStringLiteral("Input IGST"), m_draft.igstAmount());
                }
            }
        }
        // These two rows appear whenever tax is enabled, for a non-GST bill or a zero amount too.
        row(QStringLiteral("Input Tax Credit"), m_draft.inputTaxCreditTotal());
        row(QStringLiteral("Blocked Tax"), m_draft.blockedTaxTotal());
    }
    m_summary->addWidget(UiParts::divider(host));
    row(QStringLiteral("Grand Total"), m_draft.grandTotal(), true);
    // Added directly rather than through row, which formats its value as currency.
    m_summary->addWidget(PurchaseUi::valueRow(host, QStringLiteral("Payment Mode"), PaymentMode::label(m_paymentMode),
                                              QStringLiteral("summary:Payment Mode")));
}
