#pragma once

#include <QDateTime>
#include <QString>

// How long before now a stored instant was, as the lists show it.
namespace TimeAgo {

// The largest unit shown: some lists count months without end, others turn to years.
enum class Largest { Months, Years };

// "45m ago", "3h ago", "2d ago", "13mo ago" (30 days a month) or, with years, "1y ago" from
// 365 days; "" for a blank text or one that is no instant. An instant after `now` (a clock
// running ahead) reads "0m ago".
QString since(const QString &instant, const QDateTime &now, Largest largest = Largest::Months);

} // namespace TimeAgo
