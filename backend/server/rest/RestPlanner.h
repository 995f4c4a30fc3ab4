#pragma once

#include "RestPlan.h"
#include "RestRequest.h"
#include "RestSchema.h"

// Decides what a parsed request will do, against the catalogue picture: every name is looked
// up there (unknown names are the interface's errors) and the result is a RestPlan, data
// that RestQuery turns into SQL. Needs no database.
class RestPlanner {
public:
    static RestPlan plan(const RestRequest &request, const RestSchema &schema);

private:
    static RestPlan read(const RestRequest &request, const RestSchema &schema, const RestTable &table);
    static RestPlan write(const RestRequest &request, const RestSchema &schema, const RestTable &table);
    static RestPlan call(const RestRequest &request, const RestSchema &schema);
};
