#pragma once

#include "models/VoiceInvoiceDraft.h"

#include <QFrame>
#include <QVariantAnimation>

class QLabel;
class QVBoxLayout;
class TapFrame;
class TurningChevron;

// The draft so far, under the voice sheet's step content: a receipt icon, "Draft so far" and
// one line with the customer and the number of items. With at least one line the header
// answers a tap and shows an arrow that turns half a turn while expanded; expanded, the lines
// are listed under a divider, each with a remove button. Whether it is expanded is the sheet's
// to keep: the card asks (toggleRequested) and shows what it is told (setExpanded). Taps are
// reported after they have been handled, so a listener may rebuild or delete the card at once.
class DraftSummaryCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int animationMs = 220;

    explicit DraftSummaryCard(QWidget *parent = nullptr);

    // The line rows are named "draftLine0", "draftLine1", … in order.
    void setDraft(const VoiceInvoiceDraft &draft);
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }

    // "Green Valley · 3 items", "No customer set · 0 items", "… · 1 item".
    static QString headerLine(const VoiceInvoiceDraft &draft);
    // "Qty 2 kg", "Qty 2.50 kg": whole quantities without decimals, others with two.
    static QString quantityText(const VoiceInvoiceDraftLine &line);

signals:
    void toggleRequested();
    void removeRequested(int position);

private:
    bool _showsLines() const { return m_expanded && m_lineCount > 0; }
    void _showLines(bool animated);

    TapFrame *m_header;
    QLabel *m_headerLine;
    TurningChevron *m_chevron;
    QWidget *m_lines;
    QVBoxLayout *m_lineRows;
    QVariantAnimation m_resize;
    QVariantAnimation m_turn;
    int m_lineCount = 0;
    bool m_expanded = false;
};
