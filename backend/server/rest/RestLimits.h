#pragma once

#include <QtGlobal>

// Bounds on what one request may ask of the REST interface. Each is checked before the text
// is parsed, so a hostile request costs one linear scan and a clear 400, and no reader ever
// recurses deeper than kMaxNesting.
namespace RestLimits {

// The whole query string, as sent.
constexpr qsizetype kMaxQueryBytes = 32 * 1024;
// Parentheses inside one query value: logic trees, embedded relations, lists.
constexpr int kMaxNesting = 16;
// Items of one select list level, conditions of one logic group, values of one in-list.
constexpr int kMaxListItems = 2000;
// Steps of one JSON path ("a->b->c").
constexpr int kMaxPathSteps = 16;
// A JSON body, and how deeply its arrays and objects may nest.
constexpr qsizetype kMaxBodyBytes = 16 * 1024 * 1024;
constexpr int kMaxJsonNesting = 64;

} // namespace RestLimits
