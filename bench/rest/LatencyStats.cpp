/*
 * Gathers latency samples in milliseconds and derives rate and percentiles from them on demand;
 * without samples or wall time the figures are 0.
 */
#include "LatencyStats.h"

#include <algorithm>
#include <cmath>

void LatencyStats::merge(const LatencyStats &other)
{
    m_samples.insert(m_samples.end(), other.m_samples.begin(), other.m_samples.end());
}

double LatencyStats::perSecond() const
{
    return m_wallSeconds > 0 ? double(m_samples.size()) / m_wallSeconds : 0;
}

// Nearest rank on a sorted copy: for p50 of 5 samples, ceil(2.5) - 1 gives index 2, the third
// smallest.
double LatencyStats::percentile(double p) const
{
    if (m_samples.empty())
        return 0;
    std::vector<double> sorted = m_samples;
    std::sort(sorted.begin(), sorted.end());
    const size_t index = std::min(sorted.size() - 1, size_t(std::ceil(p / 100.0 * double(sorted.size()))) - (p > 0 ? 1 : 0));
    return sorted[index];
}

QString LatencyStats::summary() const
{
    return QStringLiteral("%1 req/s  p50 %2 ms  p99 %3 ms")
        .arg(perSecond(), 8, 'f', 0)
        .arg(percentile(50), 6, 'f', 3)
        .arg(percentile(99), 6, 'f', 3);
}
