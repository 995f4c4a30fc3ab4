#include "SalesDocSearch.h"

namespace SalesDocMatch {

namespace {
bool anyHolds(std::initializer_list<const QString *> fields, const QString &needle)
{
    for (const QString *field : fields) {
        if (field->toLower().contains(needle))
            return true;
    }
    return false;
}
} // namespace

bool matches(const Customer &customer, const QString &needle)
{
    return anyHolds({&customer.name, &customer.phone, &customer.email, &customer.gstNumber}, needle);
}

bool matches(const Item &item, const QString &needle)
{
    return anyHolds({&item.name, &item.sku, &item.barcodeValue, &item.category, &item.hsnCode}, needle);
}

} // namespace SalesDocMatch

namespace SalesDocSuggestions {

QVBoxLayout *column(QWidget *parent, const QString &name)
{
    auto *host = new QWidget(parent);
    host->setObjectName(name);
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    return column;
}

} // namespace SalesDocSuggestions
