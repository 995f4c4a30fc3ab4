#pragma once

#include "RestPlan.h"
#include "RestRequest.h"
#include "RestSchema.h"

// Decides what to run for a parsed request against the catalogue picture: the SQL text is
// made only of catalogue names (quoted) and fixed keywords; every request value is a parameter.
class RestPlanner {
public:
    static RestPlan plan(const RestRequest &request, const RestSchema &schema);

private:
    static RestPlan read(const RestRequest &request, const RestSchema &schema, const RestTable &table);
    static RestPlan write(const RestRequest &request, const RestSchema &schema, const RestTable &table);
    static RestPlan call(const RestRequest &request, const RestSchema &schema);
};
