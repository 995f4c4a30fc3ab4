#pragma once

#include "RestPlan.h"
#include "RestQuery.h"
#include "RestRequest.h"
#include "RestSchema.h"

#include <QByteArray>
#include <QCache>
#include <memory>
#include <optional>

// The plan and SQL of a function call by POST, kept per shape (the function, the names of the
// arguments sent and how the answer is asked for) for one picture of the catalogue: a repeated
// call is neither planned nor written again, only its arguments change. What is kept holds
// nothing of who asked, and a newer picture of the catalogue starts afresh.
class RestCallShapes {
public:
    struct Shape {
        RestPlan plan;
        RestStatement statement;
    };

    // The key of a request kept by shape; none for any other request (reads, writes, calls with
    // query parameters or an array body), which are planned every time.
    static std::optional<QByteArray> keyOf(const RestRequest &request);

    // The plan and statement for `request` of that key, with its own arguments.
    std::optional<Shape> find(const std::shared_ptr<const RestSchema> &schema, const QByteArray &key,
                              const RestRequest &request);
    void keep(const std::shared_ptr<const RestSchema> &schema, const QByteArray &key, const Shape &shape);

    static constexpr int kShapes = 256;

private:
    std::shared_ptr<const RestSchema> m_schema;
    QCache<QByteArray, Shape> m_shapes{kShapes};
};
