/*
 * Asks in a modal dialog which team member collects an invoice, and takes a note for them. Callers
 * narrow the team with eligibleMembers(), then await ask(), which opens the dialog, waits for it
 * to finish and reads choice() if it was accepted. The combo box and the member list share one
 * order, so a row number is all that links the two.
 */
#include "AssignInvoiceDialog.h"

#include "services/team/TeamService.h"
#include "theme/AppColors.h"
#include "widgets/Text.h"

#include <QComboBox>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The parent's top-level window becomes the dialog's parent, and a null parent is allowed. The
// invoice is only read for the line under the title and is not kept.
AssignInvoiceDialog::AssignInvoiceDialog(QWidget *parent, const Invoice &invoice, QList<TeamMember> members)
    : QDialog(parent ? parent->window() : nullptr), m_members(std::move(members))
{
    setObjectName(QStringLiteral("assignInvoiceDialog"));
    setWindowTitle(QStringLiteral("Assign for Collection"));
    setModal(true);
    Text::fillBackground(this, AppColors::surface);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(10);
    column->addWidget(Text::label(QStringLiteral("Assign for Collection"), 20, QFont::DemiBold, AppColors::darkText,
                                  this, QStringLiteral("dialogTitle")));
    column->addWidget(Text::label(invoice.invoiceNumber + QStringLiteral(" - ") + invoice.customerName, 14,
                                  QFont::Normal, AppColors::darkText, this, QStringLiteral("assignInvoiceLine")));
    column->addWidget(Text::label(QStringLiteral("Team Member"), 13, QFont::DemiBold, AppColors::mutedText, this));
    m_memberBox = new QComboBox(this);
    m_memberBox->setObjectName(QStringLiteral("assignMember"));
    // Rows are added in list order and names may repeat, so choice() goes by index and not by
    // text.
    for (const TeamMember &member : m_members)
        m_memberBox->addItem(member.memberName);
    m_memberBox->setCurrentIndex(0);
    column->addWidget(m_memberBox);
    column->addWidget(Text::label(QStringLiteral("Assignment Note"), 13, QFont::DemiBold, AppColors::mutedText, this));
    m_note = new QPlainTextEdit(this);
    m_note->setObjectName(QStringLiteral("assignNote"));
    m_note->setPlaceholderText(QStringLiteral("Shop name, route, or collection instruction"));
    // Room for three lines and 16 pixels for frame and margins: with a line spacing of 17 the
    // field is 67 high.
    m_note->setFixedHeight(m_note->fontMetrics().lineSpacing() * 3 + 16);
    column->addWidget(m_note);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *assign = new QPushButton(QStringLiteral("Assign"), this);
    assign->setObjectName(QStringLiteral("assignButton"));
    assign->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(assign, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(assign);
    column->addLayout(buttons);
    setMinimumWidth(380);
}

AssignInvoiceDialog::Result AssignInvoiceDialog::choice() const
{
    Result chosen;
    // A combo box without rows answers -1, which is raised to 0; value() then gives a default
    // TeamMember for an empty list instead of reading past its end.
    chosen.member = m_members.value(qMax(0, m_memberBox->currentIndex()));
    chosen.note = m_note->toPlainText().trimmed();
    return chosen;
}

// Invoice and members come by value, so the coroutine owns its copies across the wait and the
// caller's may go.
QCoro::Task<std::optional<AssignInvoiceDialog::Result>> AssignInvoiceDialog::ask(QWidget *parent, Invoice invoice,
                                                                                QList<TeamMember> members)
{
    auto *dialog = new AssignInvoiceDialog(parent, invoice, members);
    // Returns at once, without an event loop of its own; the answer comes through finished().
    dialog->open();
    // Resumed by a call queued on the dialog itself, so the dialog is still there to be read.
    const int answer = co_await qCoro(dialog, &QDialog::finished);
    std::optional<Result> chosen;
    if (answer == QDialog::Accepted)
        chosen = dialog->choice();
    // Deleted later, not here, because this code is running inside a call delivered to the dialog.
    // The choice has been copied out by then.
    dialog->deleteLater();
    co_return chosen;
}

QList<TeamMember> AssignInvoiceDialog::eligibleMembers(const QList<TeamMember> &members)
{
    QList<TeamMember> eligible;
    for (const TeamMember &member : members) {
        // The id is tested for presence before it is read, so the order of these conditions
        // matters. A member without an id, or with an empty one, is left out.
        if (member.isActive() && member.userId && !member.userId->isEmpty()
            && TeamService::memberCanReceivePayments(member))
            eligible.append(member);
    }
    return eligible;
}
