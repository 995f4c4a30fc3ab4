/*
 * Shapes the row a REST statement answers with into an HTTP response. from() reads the total, the
 * number of rows and the ready-made body from that row, then takes one of three ways: a bare
 * value, a write, or a read with its range and status. mediaType() keeps the content type in line
 * with the plan, and a statement that answers nothing ends in 204 before the result is touched.
 */
#include "RestAnswer.h"

#include "RestErrors.h"

namespace {

QByteArray mediaType(const RestPlan &plan)
{
    if (plan.media == RestMedia::Csv)
        return "text/csv; charset=utf-8";
    if (plan.objectBody && plan.media == RestMedia::Object)
        return "application/vnd.pgrst.object+json; charset=utf-8";
    return "application/json; charset=utf-8";
}

HttpResponse withBody(int status, const QByteArray &body, const RestPlan &plan)
{
    HttpResponse response = HttpResponse::empty(status);
    response.body = body;
    response.withHeader("Content-Type", mediaType(plan));
    return response;
}

} // namespace

QByteArray RestAnswer::contentRange(qint64 offset, qint64 rows, std::optional<qint64> total)
{
    const QByteArray totalText = total ? QByteArray::number(*total) : QByteArray("*");
    if (rows <= 0 || (total && *total == 0))
        return "*/" + totalText;
    return QByteArray::number(offset) + '-' + QByteArray::number(offset + rows - 1) + '/' + totalText;
}

HttpResponse RestAnswer::from(const RestPlan &plan, const RestStatement &statement, const PgResult &result)
{
    using Action = RestRequest::Action;
    if (statement.answer == RestStatement::Answer::Nothing)
        return HttpResponse::empty(204);

    // A null total means that no count was made, which differs from a count of 0.
    const std::optional<qint64> total = result.isNull(0, 0) ? std::nullopt : std::optional(result.value(0, 0).toLongLong());
    const qint64 rows = result.value(0, 1).toLongLong();
    const QByteArray body = result.isNull(0, 2) ? QByteArray("null") : result.value(0, 2);

    if (statement.answer == RestStatement::Answer::Value)
        return plan.head ? HttpResponse::empty(200).withHeader("Content-Type", "application/json; charset=utf-8")
                         : HttpResponse::rawJson(200, body);

    if (plan.kind == RestPlan::Kind::Mutate) {
        const bool created = plan.action == Action::Insert || plan.action == Action::Upsert;
        const QByteArray range = "*/" + (plan.countExact ? QByteArray::number(rows) : QByteArray("*"));
        HttpResponse response = plan.mutate.representation ? withBody(created ? 201 : 200, body, plan)
                                                           : HttpResponse::empty(created ? 201 : 204);
        return response.withHeader("Content-Range", range);
    }

    // Reads: partial content when a count shows rows beyond the ones answered.
    int status = 200;
    if (total) {
        if (plan.offset() > *total)
            throw RestErrors::rangeNotSatisfiable(plan.offset(), *total);
        if (rows < *total)
            status = 206;
    }
    HttpResponse response = plan.head ? HttpResponse::empty(status) : withBody(status, body, plan);
    if (plan.head)
        response.withHeader("Content-Type", mediaType(plan));
    return response.withHeader("Content-Range", contentRange(plan.offset(), rows, total));
}
