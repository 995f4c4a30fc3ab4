/*
 * Adapts the shared party form to suppliers, with its own wording and notes as the extra field.
 * The optional supplier given at construction is kept, and _write uses it to choose between
 * updating that record and adding a new one through SupplierService.
 */
#include "AddSupplierScreen.h"

#include "services/parties/SupplierService.h"
#include "widgets/AppGlyphs.h"

namespace {

PartyFormScreen::Wording supplierWording()
{
    PartyFormScreen::Wording w;
    w.addSubtitle = QStringLiteral("Manage your suppliers for purchase tracking.");
    // Copies the text set just above, so it must come after it; adding and editing show the same
    // line.
    w.editSubtitle = w.addSubtitle;
    w.phoneLabel = QStringLiteral("Phone");
    w.emailHint = QStringLiteral("Enter email address");
    w.addressHint = QStringLiteral("Enter supplier address");
    w.stateHint = QStringLiteral("Select supplier state");
    w.gstLabel = QStringLiteral("GST / Tax ID");
    w.gstHint = QStringLiteral("Enter GST or tax ID");
    w.gstBeforeAddress = true;
    w.extra = PartyFormScreen::Extra::Notes;
    w.addIcon = AppGlyphs::check;
    w.announceSave = false;
    // The supplier form shows the failure's whole text.
    w.wholeFailureText = true;
    return w;
}

} // namespace

// The supplier is read for the base's arguments first and moved into m_supplier last, which the
// initialisation order of base before member guarantees. The empty optional stands where the
// customer form passes its credit days.
AddSupplierScreen::AddSupplierScreen(std::optional<Supplier> supplier, QWidget *parent)
    : PartyFormScreen(QStringLiteral("AddSupplierScreen"), SupplierService::kind(), supplierWording(),
                      supplier.value_or(Supplier()), supplier.has_value(), supplier ? supplier->notes : QString(),
                      std::nullopt, parent),
      m_supplier(std::move(supplier))
{
}

QCoro::Task<void> AddSupplierScreen::_write(Entries entries)
{
    // Built before the await: a temporary inside a co_await expression is not reliably kept
    // alive by our compiler.
    Supplier supplier;
    if (m_supplier) {
        // Builds on the supplier the form was opened with, so the update is made to that record.
        supplier = m_supplier->copyWith({.name = entries.name,
                                         .phone = entries.phone,
                                         .email = entries.email,
                                         .address = entries.address,
                                         .state = entries.state,
                                         .gstNumber = entries.gstNumber,
                                         .notes = entries.notes});
        co_await SupplierService::updateSupplier(supplier);
        // Ends the edit here; going on would also add the supplier as a new one.
        co_return;
    }
    supplier.name = entries.name;
    supplier.phone = entries.phone;
    supplier.email = entries.email;
    supplier.address = entries.address;
    supplier.state = entries.state;
    supplier.gstNumber = entries.gstNumber;
    supplier.notes = entries.notes;
    // A failure thrown by the service passes through this await to whoever awaits _write.
    co_await SupplierService::addSupplier(supplier);
}
