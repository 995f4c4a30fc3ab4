#include "RestAnswer.h"

#include "RestErrors.h"

namespace {

const QByteArray kObjectType = "application/vnd.pgrst.object+json; charset=utf-8";

HttpResponse withBody(int status, const QByteArray &body, bool object)
{
    HttpResponse response = HttpResponse::rawJson(status, body);
    if (object)
        response.withHeader("Content-Type", kObjectType);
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

HttpResponse RestAnswer::from(const RestRequest &request, const RestPlan &plan, const PgResult &result)
{
    using Action = RestRequest::Action;
    if (plan.answer == RestPlan::Answer::Affected) {
        const qint64 rows = result.affectedRows();
        if (plan.objectBody && rows != 1)
            throw RestErrors::singleObject(rows);
        HttpResponse response = HttpResponse::empty(request.action == Action::Update || request.action == Action::Delete ? 204 : 201);
        response.withHeader("Content-Range", "*/" + (request.prefer.countExact ? QByteArray::number(rows) : QByteArray("*")));
        return response;
    }

    const std::optional<qint64> total = result.isNull(0, 0) ? std::nullopt : std::optional(result.value(0, 0).toLongLong());
    const qint64 rows = result.value(0, 1).toLongLong();
    const QByteArray body = result.isNull(0, 2) ? QByteArray("null") : result.value(0, 2);

    if (plan.answer == RestPlan::Answer::Nothing)
        return HttpResponse::empty(204);
    if (plan.answer == RestPlan::Answer::Value)
        return request.head ? HttpResponse::empty(200) : withBody(200, body, false);
    if (plan.objectBody && rows != 1)
        throw RestErrors::singleObject(rows);

    switch (request.action) {
    case Action::Insert:
    case Action::Upsert:
    case Action::Update:
    case Action::Delete: {
        const int status = request.action == Action::Insert || request.action == Action::Upsert ? 201 : 200;
        HttpResponse response = withBody(status, body, plan.objectBody);
        response.withHeader("Content-Range", "*/" + (request.prefer.countExact ? QByteArray::number(rows) : QByteArray("*")));
        return response;
    }
    case Action::Read:
    case Action::Call:
        break;
    }

    // Reads: partial content when a count shows rows beyond the ones answered.
    int status = 200;
    if (total) {
        if (plan.offset > *total)
            throw RestErrors::rangeNotSatisfiable(plan.offset, *total);
        if (rows < *total)
            status = 206;
    }
    HttpResponse response = request.head ? HttpResponse::empty(status) : withBody(status, body, plan.objectBody);
    if (request.head)
        response.withHeader("Content-Type", "application/json; charset=utf-8");
    response.withHeader("Content-Range", contentRange(plan.offset, rows, total));
    return response;
}
