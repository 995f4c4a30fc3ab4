#include "AddSupplierScreen.h"

#include "screens/parties/PartyFormPage.h"
#include "screens/parties/PartyFormParts.h"
#include "services/parties/SupplierService.h"
#include "utils/ErrorText.h"
#include "widgets/AppGlyphs.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/PrimaryButton.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {
QCoro::Task<void> runSave(QPointer<AddSupplierScreen> screen)
{
    if (screen)
        co_await screen->_saveSupplier();
}
} // namespace

AddSupplierScreen::AddSupplierScreen(std::optional<Supplier> supplier, QWidget *parent)
    : QWidget(parent), m_supplier(std::move(supplier))
{
    setObjectName(QStringLiteral("AddSupplierScreen"));
    const bool edit = isEditMode();
    PartyFormPage page(this, edit ? QStringLiteral("Edit Supplier") : QStringLiteral("Add Supplier"),
                       QStringLiteral("Manage your suppliers for purchase tracking."), QStringLiteral("Supplier Details"));
    QVBoxLayout *fields = page.fields();
    const Supplier shown = m_supplier.value_or(Supplier());

    m_name = PartyFormParts::addLine(fields, QStringLiteral("nameField"), QStringLiteral("Supplier Name *"),
                                     QStringLiteral("Enter supplier name"));
    m_phone = PartyFormParts::addLine(fields, QStringLiteral("phoneField"), QStringLiteral("Phone"),
                                      QStringLiteral("Enter phone number"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_email = PartyFormParts::addLine(fields, QStringLiteral("emailField"), QStringLiteral("Email"),
                                      QStringLiteral("Enter email address"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_gst = PartyFormParts::addLine(fields, QStringLiteral("gstField"), QStringLiteral("GST / Tax ID"),
                                    QStringLiteral("Enter GST or tax ID"));
    m_address = PartyFormParts::addText(fields, QStringLiteral("addressField"), QStringLiteral("Address"),
                                        QStringLiteral("Enter supplier address"));
    m_state = shown.state;
    m_statePicker = PartyFormParts::addStatePicker(fields, QStringLiteral("statePicker"), QStringLiteral("State"),
                                                   QStringLiteral("Select supplier state"), shown.state);
    m_notes = PartyFormParts::addText(fields, QStringLiteral("notesField"), QStringLiteral("Notes"),
                                      QStringLiteral("Extra info"));

    m_name->setText(shown.name);
    m_phone->setText(shown.phone);
    m_email->setText(shown.email);
    m_gst->setText(shown.gstNumber);
    m_address->setPlainText(shown.address);
    m_notes->setPlainText(shown.notes);
    connect(m_statePicker, &QComboBox::activated, this,
            [this](int index) { m_state = index < 0 ? QString() : m_statePicker->itemText(index); });

    m_save = new PrimaryButton(edit ? QStringLiteral("Update Supplier") : QStringLiteral("Save Supplier"));
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setIconText(AppGlyphs::check);
    page.setSaveButton(m_save);
    _setSaving(false);
}

void AddSupplierScreen::_setSaving(bool saving)
{
    m_saving = saving;
    if (saving)
        m_save->setOnPressed({});
    else
        m_save->setOnPressed([self = QPointer<AddSupplierScreen>(this)] { runSave(self); });
}

QCoro::Task<void> AddSupplierScreen::_saveSupplier()
{
    if (m_saving)
        co_return;
    const QString name = m_name->text().trimmed();
    const QString phone = m_phone->text().trimmed();
    const QString email = m_email->text().trimmed();
    const QString gst = m_gst->text().trimmed();
    const QString address = m_address->toPlainText().trimmed();
    const QString state = m_state.trimmed();
    const QString notes = m_notes->toPlainText().trimmed();

    if (name.isEmpty() || state.isEmpty()) {
        MessageBar::show(this, name.isEmpty() ? QStringLiteral("Supplier name is required")
                                              : QStringLiteral("Supplier state is required"));
        co_return;
    }

    QPointer<AddSupplierScreen> self(this);
    _setSaving(true);
    std::exception_ptr failure;
    // Built before the await: a temporary inside a co_await expression is not reliably kept
    // alive by our compiler.
    Supplier supplier;
    if (m_supplier) {
        supplier = m_supplier->copyWith({.name = name,
                                         .phone = phone,
                                         .email = email,
                                         .address = address,
                                         .state = state,
                                         .gstNumber = gst,
                                         .notes = notes});
    } else {
        supplier.name = name;
        supplier.phone = phone;
        supplier.email = email;
        supplier.address = address;
        supplier.state = state;
        supplier.gstNumber = gst;
        supplier.notes = notes;
    }
    try {
        if (m_supplier)
            co_await SupplierService::updateSupplier(supplier);
        else
            co_await SupplierService::addSupplier(supplier);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _setSaving(false);
    if (failure) {
        // The supplier form shows the failure's whole text.
        MessageBar::show(this, ErrorText::of(failure));
        co_return;
    }
    Navigator::pop(this, true);
}

void AddSupplierScreen::mousePressEvent(QMouseEvent *event)
{
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}
