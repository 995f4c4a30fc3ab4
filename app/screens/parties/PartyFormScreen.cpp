#include "PartyFormScreen.h"

#include "PartyFormPage.h"
#include "widgets/FormFields.h"
#include "services/parties/PartyKind.h"
#include "utils/ErrorText.h"
#include "widgets/AppGlyphs.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/NumberField.h"
#include "widgets/PrimaryButton.h"
#include "widgets/UnsavedChanges.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QCoro::Task<void> runSave(QPointer<PartyFormScreen> screen)
{
    if (screen)
        co_await screen->_save();
}

QString capitalised(const QString &noun)
{
    return noun.left(1).toUpper() + noun.mid(1);
}

} // namespace

PartyFormScreen::PartyFormScreen(const QString &objectName, const PartyKind &kind, Wording wording,
                                 const PartyRecord &shown, bool editing, const QString &notes,
                                 std::optional<int> creditDueDays, QWidget *parent)
    : QWidget(parent), m_noun(capitalised(kind.noun)), m_wording(std::move(wording)), m_editing(editing),
      m_state(shown.state)
{
    setObjectName(objectName); // the page's style names it
    const QString title = (editing ? QStringLiteral("Edit ") : QStringLiteral("Add ")) + m_noun;
    PartyFormPage page(this, title, editing ? m_wording.editSubtitle : m_wording.addSubtitle,
                       m_noun + QStringLiteral(" Details"));
    QVBoxLayout *fields = page.fields();

    m_name = FormFields::addLine(fields, QStringLiteral("nameField"), m_noun + QStringLiteral(" Name *"),
                                     QStringLiteral("Enter ") + kind.noun + QStringLiteral(" name"));
    m_phone = FormFields::addLine(fields, QStringLiteral("phoneField"), m_wording.phoneLabel,
                                      QStringLiteral("Enter phone number"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_email = FormFields::addLine(fields, QStringLiteral("emailField"), QStringLiteral("Email"), m_wording.emailHint);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    auto addGst = [&] {
        m_gst = FormFields::addLine(fields, QStringLiteral("gstField"), m_wording.gstLabel, m_wording.gstHint);
    };
    if (m_wording.gstBeforeAddress)
        addGst();
    m_address = FormFields::addText(fields, QStringLiteral("addressField"), QStringLiteral("Address"),
                                        m_wording.addressHint);
    m_statePicker = FormFields::addStatePicker(fields, QStringLiteral("statePicker"), QStringLiteral("State"),
                                                   m_wording.stateHint, shown.state);
    if (!m_wording.gstBeforeAddress)
        addGst();
    if (m_wording.extra == Extra::CreditDueDays) {
        m_creditDays = FormFields::addLine(fields, QStringLiteral("creditDaysField"), QStringLiteral("Credit Due Days"),
                                               QStringLiteral("Optional, e.g. 14"),
                                               QStringLiteral("Used to auto-select due date on credit invoices."));
        NumberField::attach(m_creditDays, QStringLiteral("Credit Due Days"), TypedNumber::Kind::Whole);
        m_creditDays->setText(creditDueDays ? QString::number(*creditDueDays) : QString());
    } else {
        m_notes = FormFields::addText(fields, QStringLiteral("notesField"), QStringLiteral("Notes"),
                                          QStringLiteral("Extra info"));
        m_notes->setPlainText(notes);
    }

    m_name->setText(shown.name);
    m_phone->setText(shown.phone);
    m_email->setText(shown.email);
    m_address->setPlainText(shown.address);
    m_gst->setText(shown.gstNumber);
    connect(m_statePicker, &QComboBox::activated, this,
            [this](int index) { m_state = index < 0 ? QString() : m_statePicker->itemText(index); });

    m_save = new PrimaryButton((editing ? QStringLiteral("Update ") : QStringLiteral("Save ")) + m_noun);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setIconText(editing ? AppGlyphs::check : m_wording.addIcon);
    page.setSaveButton(m_save);
    _setSaving(false);

    // The back arrow and the window's close button ask before a typed form is thrown away.
    UnsavedChanges::guard(this, [this] {
        using UnsavedChanges::textOf;
        return QStringList{textOf(m_name), textOf(m_phone), textOf(m_email), textOf(m_gst), textOf(m_address),
                           m_state, textOf(m_creditDays), textOf(m_notes)}
            .join(QChar(0x1F));
    });
    UnsavedChanges::markClean(this);
}

void PartyFormScreen::_setSaving(bool saving)
{
    m_saving = saving;
    // While saving the button has no action; it shows no busy mark.
    if (saving)
        m_save->setOnPressed({});
    else
        m_save->setOnPressed([self = QPointer<PartyFormScreen>(this)] { runSave(self); });
}

QString PartyFormScreen::_refusal(const Entries &entries, const QString &daysText) const
{
    if (entries.name.isEmpty())
        return m_noun + QStringLiteral(" name is required");
    if (entries.state.isEmpty())
        return m_noun + QStringLiteral(" state is required");
    if (!daysText.isEmpty() && !entries.creditDueDays)
        return TypedNumber::problem(QStringLiteral("Credit Due Days"), TypedNumber::Kind::Whole);
    if (entries.creditDueDays && *entries.creditDueDays <= 0)
        return QStringLiteral("Credit due days must be greater than 0");
    return {};
}

QCoro::Task<void> PartyFormScreen::_save()
{
    if (m_saving)
        co_return;
    Entries entries;
    entries.name = m_name->text().trimmed();
    entries.phone = m_phone->text().trimmed();
    entries.email = m_email->text().trimmed();
    entries.address = m_address->toPlainText().trimmed();
    entries.state = m_state.trimmed();
    entries.gstNumber = m_gst->text().trimmed();
    if (m_notes)
        entries.notes = m_notes->toPlainText().trimmed();
    QString daysText;
    if (m_creditDays) {
        daysText = m_creditDays->text().trimmed();
        const std::optional<double> days = TypedNumber::parse(daysText, TypedNumber::Kind::Whole);
        if (days && *days <= 100000)
            entries.creditDueDays = int(*days);
    }

    if (const QString refusal = _refusal(entries, daysText); !refusal.isEmpty()) {
        MessageBar::show(this, refusal);
        co_return;
    }

    QPointer<PartyFormScreen> self(this);
    _setSaving(true);
    std::exception_ptr failure;
    try {
        co_await _write(entries);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _setSaving(false);
    if (failure) {
        MessageBar::show(this, m_wording.wholeFailureText ? ErrorText::of(failure) : ErrorText::forDisplay(failure));
        co_return;
    }
    UnsavedChanges::markClean(this);
    if (m_wording.announceSave)
        MessageBar::show(this, m_noun + (m_editing ? QStringLiteral(" updated successfully")
                                                   : QStringLiteral(" added successfully")));
    Navigator::pop(this, true);
}

void PartyFormScreen::mousePressEvent(QMouseEvent *event)
{
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}
