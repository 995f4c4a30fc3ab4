#include "utils/TimeAgo.h"

#include <gtest/gtest.h>

// The stored forms of an instant all read, and a clock running behind the server never shows a
// negative age.
TEST(TimeAgo, StoredFormsAndInstantsAfterNow)
{
    const QDateTime now = QDateTime::fromString("2026-12-15T12:00:00Z", Qt::ISODate);
    const struct {
        const char *instant, *shown;
    } cases[] = {
        {"2026-12-15T10:59:59.500Z", "1h ago"},
        {"2026-12-15T16:00:00+05:30", "1h ago"},
        {" 2026-12-13T12:00:00Z ", "2d ago"},
        {"2026-12-15T12:03:00Z", "0m ago"},
        {"2027-01-15T12:00:00Z", "0m ago"},
        {"15/12/2026", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TimeAgo::since(c.instant, now), c.shown) << c.instant;
}
