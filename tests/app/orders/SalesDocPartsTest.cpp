// The pieces the order and quotation screens share: what the invoice editor's answer reads as,
// and the customer's name.
#include "screens/salesdocs/SalesDocParts.h"

#include <QVariantMap>
#include <gtest/gtest.h>

namespace {

TEST(SalesDocParts, TheInvoiceEditorsAnswerGivesAnIdOnlyWhenItHoldsANumber)
{
    struct Case {
        const char *name;
        QVariant answer;
        std::optional<qint64> id;
    };
    const Case cases[] = {
        {"closed without saving", QVariant(), std::nullopt},
        {"a bare true", QVariant(true), std::nullopt},
        {"no id", QVariantMap{{"invoice_number", "INV-1"}}, std::nullopt},
        {"an id as text", QVariantMap{{"invoice_id", "12"}}, std::nullopt},
        {"an int", QVariantMap{{"invoice_id", 12}}, 12},
        {"a long", QVariantMap{{"invoice_id", qint64(5000000000)}}, qint64(5000000000)},
        {"a JSON number", QVariantMap{{"invoice_id", 12.0}}, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SalesDocParts::invoiceIdOf(c.answer), c.id);
    }
}

// A name of blanks is no name, on orders as on quotations.
TEST(SalesDocParts, ABlankCustomerNameReadsAsWalkIn)
{
    EXPECT_EQ(SalesDocParts::customerOf(""), "Walk-in Customer");
    EXPECT_EQ(SalesDocParts::customerOf("   "), "Walk-in Customer");
    EXPECT_EQ(SalesDocParts::customerOf("Meena Kirana"), "Meena Kirana");
}

} // namespace
