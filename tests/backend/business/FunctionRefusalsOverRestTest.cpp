// The business functions' ordinary refusals reach a REST caller as a 4xx with the function's
// own message: another business's id or a business the caller is not part of is "not found"
// (404) or refused (403), never a server fault.
#include "BusinessWorld.h"
#include "TestBackend.h"
#include "TestHttp.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// The keys of `args` are the SQL function's parameter names; an empty object calls it without
// arguments.
TestReply callAs(const QString &userId, const QString &function, const QJsonObject &args)
{
    TestHttp http(TestBackend::tokenFor(userId));
    http.header("Content-Type", "application/json");
    return http.post("/rest/v1/rpc/" + function, QJsonDocument(args).toJson(QJsonDocument::Compact));
}

TEST(FunctionRefusalsOverRest, AnswerTheirStatusAndMessage)
{
    ZENTU_REQUIRE_BACKEND();
    const BusinessWorld w = BusinessWorld::make();
    const QJsonObject inA{{"p_business_id", w.businessA}};
    // The expected status goes with the SQLSTATE: P0002 with 404, 42501 with 403, 22023 with 400.
    // For delete_business, people outside A get "not found" while a member gets 403, so an
    // outsider's answer does not confirm that the business exists. In "no business given" the
    // QJsonValue() is sent as an explicit JSON null, not left out. The rows share one world and
    // run in order, so a call that wrongly succeeded could change the answers of later rows.
    const struct {
        const char *what;
        QString user;
        const char *function;
        QJsonObject args;
        int status;
        const char *code;
        const char *message;
    } cases[] = {
        {"another owner deletes", w.ownerB, "delete_business", inA, 404, "P0002", "Business not found"},
        {"a stranger deletes", w.stranger, "delete_business", inA, 404, "P0002", "Business not found"},
        {"a member deletes", w.fullControl, "delete_business", inA, 403, "42501",
         "Only the business owner can delete a business"},
        {"a stranger leaves", w.stranger, "leave_active_business", inA, 404, "P0002",
         "You are not a member of this business"},
        {"the owner leaves", w.ownerA, "leave_active_business", inA, 403, "42501",
         "The owner cannot leave their own business"},
        {"no business given", w.itemAdder, "leave_active_business", QJsonObject{{"p_business_id", QJsonValue()}}, 400,
         "22023", "No active business selected"},
        {"a stranger leaves any team", w.stranger, "leave_team", {}, 404, "P0002", "You are not a member of any business"},
        {"a customer that is not there", w.ownerA, "get_customer_summary",
         QJsonObject{{"p_customer_id", 987654321}, {"p_business_id", w.businessA}}, 404, "P0002", "Customer not found"},
        {"a supplier of a business not ours", w.ownerB, "get_supplier_summary",
         QJsonObject{{"p_supplier_id", 1}, {"p_business_id", w.businessA}}, 403, "42501",
         "You do not have access to this business"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const TestReply reply = callAs(c.user, c.function, c.args);
        const QJsonObject error = reply.json().object();
        // EXPECT keeps the loop going after a mismatch, so one run reports every wrong row; the
        // trace above names it.
        EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
        EXPECT_EQ(error.value("code").toString(), c.code);
        EXPECT_EQ(error.value("message").toString(), c.message);
    }
    // Three of the rows tried to delete A. A correct error reply would not prove that the row
    // survived, so it is counted with admin rights, whatever a user may see.
    EXPECT_EQ(BusinessWorld::count("SELECT count(*) FROM businesses WHERE id = $1", {w.businessA.toUtf8()}), 1);
}

} // namespace
