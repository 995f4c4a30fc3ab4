#pragma once

#include "PartyFormScreen.h"
#include "models/Supplier.h"

// The party form for a supplier: notes as its own field.
class AddSupplierScreen : public PartyFormScreen {
    Q_OBJECT
public:
    explicit AddSupplierScreen(std::optional<Supplier> supplier = std::nullopt, QWidget *parent = nullptr);

protected:
    QCoro::Task<void> _write(Entries entries) override;

private:
    std::optional<Supplier> m_supplier;
};
