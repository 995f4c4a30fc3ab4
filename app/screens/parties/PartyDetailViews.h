#pragma once

#include "widgets/Pressable.h"

#include <QFrame>
#include <QString>
#include <functional>

class QLabel;

// The pieces the customer and supplier detail pages are built from.
namespace PartyDetailViews {

// Status colours of the document rows, as the tones (AppColors' names) the status takes.
inline const QString paidColor = QStringLiteral("success");
inline const QString partialColor = QStringLiteral("receivable");
inline const QString unpaidColor = QStringLiteral("loss");

// The value trimmed, or `fallback` when nothing is left.
QString infoText(const QString &value, const QString &fallback = QStringLiteral("—"));

// A label over a count in larger type; the value label is "statValue:<label>".
QFrame *quickStatBadge(QWidget *parent, const QString &label, int value);
// A label over an amount in larger type; the value label is "summaryValue:<label>".
QFrame *summaryCard(QWidget *parent, const QString &label, double amount);
// The full-width "Outstanding Due" card.
QFrame *summaryWideCard(QWidget *parent, double amount);
// A label and its value: stacked (label over value) or side by side (label 100 wide, the
// value wrapping beside it). The value label is "info:<label>".
QWidget *infoRow(QWidget *parent, const QString &label, const QString &value, bool stacked);

// One document of the party: number over date at the left, total over status at the right.
// A click or Enter/Space anywhere on it calls `onTap`.
class DocumentRow : public QFrame, public Pressable {
    Q_OBJECT
public:
    void press() override { if (m_onTap) m_onTap(); }
    DocumentRow(const QString &number, const QString &date, double total, const QString &status,
                const QString &statusColor, std::function<void()> onTap, QWidget *parent = nullptr);

    QString number() const;
    QString statusText() const;
    QString statusColor() const { return m_statusColor; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onTap;
    QLabel *m_number = nullptr;
    QLabel *m_status = nullptr;
    QString m_statusColor;
};

} // namespace PartyDetailViews
