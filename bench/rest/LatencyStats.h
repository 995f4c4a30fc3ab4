#pragma once

#include <QString>
#include <vector>

// Latencies of one run and its wall time: requests per second and percentiles.
class LatencyStats {
public:
    void add(double milliseconds) { m_samples.push_back(milliseconds); }
    void merge(const LatencyStats &other);
    void setWallSeconds(double seconds) { m_wallSeconds = seconds; }

    double perSecond() const;
    double percentile(double p) const;   // p in [0, 100]
    QString summary() const;             // "12345 req/s  p50 0.41 ms  p99 1.20 ms"

private:
    std::vector<double> m_samples;
    double m_wallSeconds = 0;
};
