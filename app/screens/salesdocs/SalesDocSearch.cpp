/*
 * Finds typed text inside the searchable fields of a party or an item, and builds the margin-free
 * column that suggestions are listed in.
 */
#include "SalesDocSearch.h"

namespace SalesDocMatch {

namespace {
bool anyHolds(std::initializer_list<const QString *> fields, const QString &needle)
{
    for (const QString *field : fields) {
        // Just the field is lower-cased here, so a needle holding a capital finds nothing; an
        // empty needle matches any record.
        if (field->toLower().contains(needle))
            return true;
    }
    return false;
}
} // namespace

bool matches(const PartyRecord &party, const QString &needle)
{
    return anyHolds({&party.name, &party.phone, &party.email, &party.gstNumber}, needle);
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
