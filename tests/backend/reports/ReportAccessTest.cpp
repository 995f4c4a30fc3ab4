// Only the owner and "full_control" members read the reports of a business: a stranger, the
// owner of another business and a member with narrower rights are refused by every function.
#include "ReportsFixture.h"

namespace {

using ReportAccess = ReportsFixture;

// The owner's answer is the reference for each function: a full-control member must get exactly
// the same JSON, and every other caller a 403 with the wording meant for them.
TEST_F(ReportAccess, OnlyTheOwnerAndFullControlMembersReadReports)
{
    const QJsonObject period{{"p_start_date", "2025-03-01T00:00:00+05:30"}, {"p_end_date", "2025-03-31T23:59:59+05:30"}};
    const struct {
        const char *function;
        QJsonObject params;
    } functions[] = {
        {"get_dashboard_snapshot_by_business", {}},
        {"get_reports_snapshot", {}},
        {"get_outstanding_summary", {}},
        {"get_profit_loss_report", period},
    };
    // The wording depends on membership: people outside the business are told they have no access
    // to it, while its members with narrower rights are told they may not view reports.
    const struct {
        const char *who;
        QString user;
        const char *refusal;
    } callers[] = {
        {"stranger", w.stranger, "You do not have access to this business"},
        {"owner of another business", w.ownerB, "You do not have access to this business"},
        {"member who adds items", w.itemAdder, "You do not have permission to view reports"},
        {"member who collects payments", w.cashier, "You do not have permission to view reports"},
        {"member who bills", biller, "You do not have permission to view reports"},
    };
    for (const auto &f : functions) {
        const QJsonObject ownerView = answer(w.ownerA, f.function, f.params);
        EXPECT_EQ(answer(w.fullControl, f.function, f.params), ownerView) << f.function;
        for (const auto &c : callers) {
            const TestReply reply = call(c.user, f.function, f.params);
            EXPECT_EQ(reply.status, 403) << f.function << " by " << c.who << ": " << reply.body.toStdString();
            EXPECT_EQ(errorMessage(reply), c.refusal) << f.function << " by " << c.who;
        }
    }
}

TEST_F(ReportAccess, ABusinessAndAPeriodAreRequired)
{
    const struct {
        const char *name, *function;
        QJsonObject params;
        const char *refusal;
    } cases[] = {
        {"dashboard without a business", "get_dashboard_snapshot_by_business", {{"p_business_id", QJsonValue()}},
         "No active business selected"},
        {"reports of someone without a business", "get_reports_snapshot", {{"p_business_id", QJsonValue()}},
         "No active business selected"},
        {"no start", "get_profit_loss_report", {{"p_start_date", QJsonValue()}, {"p_end_date", "2025-03-31T00:00:00Z"}},
         "Please choose a period"},
        {"no end", "get_profit_loss_report", {{"p_start_date", "2025-03-01T00:00:00Z"}, {"p_end_date", QJsonValue()}},
         "Please choose a period"},
    };
    for (const auto &c : cases) {
        // The caller is picked by the word "someone" in the case name, so renaming a case can
        // change who calls. That case needs the stranger because an owner's null business falls
        // back to their own in get_reports_snapshot.
        const QString user = QString(c.name).contains("someone") ? w.stranger : w.ownerA;
        // The last argument is true for the two period cases, whose parameters hold no
        // p_business_id, and false for the two where the null business is the point.
        const TestReply reply = call(user, c.function, c.params, !c.params.contains("p_business_id"));
        EXPECT_NE(reply.status, 200) << c.name;
        // The message shows that the call failed for the intended reason and not for some other
        // error.
        EXPECT_EQ(errorMessage(reply), c.refusal) << c.name << ": " << reply.body.toStdString();
    }
}

} // namespace
