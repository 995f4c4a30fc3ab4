// The server's refusals of a field reach the user in the form's words, whichever screen shows them.
#include "BackendError.h"
#include "utils/ErrorText.h"
#include "utils/ServerWords.h"

#include <gtest/gtest.h>

TEST(ServerWords, FieldRefusalsAreSaidInTheFormsWords)
{
    const struct {
        QString server;
        QString user;
    } rows[] = {
        {"\"subtotal\" is too large", "Subtotal is too large: it must be less than 10 lakh crore (1,00,00,00,00,00,000)."},
        {"\"grand_total\" is too large",
         "Grand total is too large: it must be less than 10 lakh crore (1,00,00,00,00,00,000)."},
        {"\"sell_price_snapshot\" cannot be negative", "Sell price cannot be negative."},
        {"\"quantity\" must be a number", "Quantity must be a number."},
        {"\"item_id\" must be a whole number", "Item id must be a whole number."},
        {"\"customer_name\" must be a text", "Customer name must be written as text."},
        {"\"customer_address\" is too long (at most 500 characters)", "Customer address is too long: at most 500 characters."},
        {"numeric field overflow", "A figure is too large: it must be less than 10 lakh crore (1,00,00,00,00,00,000)."},
        // Messages already written for people stay as they are.
        {"Please enter a valid amount", "Please enter a valid amount"},
        {"Tax rates are at most 100 percent", "Tax rates are at most 100 percent"},
        {"Item name is too long (at most 200 characters)", "Item name is too long (at most 200 characters)"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.server.toStdString());
        EXPECT_EQ(ServerWords::forUser(row.server), row.user);
        // Every screen that shows a failure reads it through ErrorText.
        const auto failure = std::make_exception_ptr(BackendError(400, "22023", row.server));
        EXPECT_EQ(ErrorText::of(failure), row.user);
        EXPECT_EQ(ErrorText::forDisplay(failure), row.user);
    }
}
