#pragma once

#include <QFrame>
#include <array>

struct TaxAccountsSide;
class PrimaryButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The total of a tax screen with its one-time opening form: the total, a line on whether the
// opening is set, the button that opens and closes the form, and the form (three amount fields
// and the save button). The screen owns the state and shows it here.
class TaxOpeningPanel : public QFrame {
    Q_OBJECT
public:
    TaxOpeningPanel(const TaxAccountsSide &side, QWidget *parent);

    // Shows the total (as money text) and the state of the opening form.
    void present(const QString &total, bool hasOpening, bool editorOpen, bool saving);
    QString fieldText(int account) const;
    void setFieldText(int account, const QString &text);

signals:
    void toggleRequested();
    void saveRequested();

private:
    const TaxAccountsSide &m_side;
    QLabel *m_total;
    QLabel *m_openingLine;
    QPushButton *m_toggle;
    QWidget *m_form;
    std::array<QLineEdit *, 3> m_fields{};
    PrimaryButton *m_save;
};
