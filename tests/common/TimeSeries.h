#pragma once

#include <algorithm>
#include <vector>

// Values recorded as they change, each with the time it took effect (milliseconds on one clock),
// in time order.
namespace timeseries
{
struct Stamped
{
    double ms;
    double value;
};

// The mean over [fromMs, toMs] of a value that holds from each record to the next, `before`
// until the first: what a reader that looks now and then sees on average, a block at a time.
inline double heldMean (const std::vector<Stamped>& records, double fromMs, double toMs, double before = 0.0)
{
    double sum = 0.0, value = before, sinceMs = fromMs;
    for (const auto& r : records)
    {
        if (r.ms > toMs)
            break;
        if (r.ms > sinceMs)
        {
            sum += value * (r.ms - sinceMs);
            sinceMs = r.ms;
        }
        value = r.value;
    }
    sum += value * (toMs - sinceMs);
    return sum / (toMs - fromMs);
}

// The value at `ms` of a quantity recorded at moments, straight between two records, held beyond
// the first and the last.
inline double interpolated (const std::vector<Stamped>& records, double ms)
{
    const auto after = std::lower_bound (records.begin(), records.end(), ms,
                                         [] (const Stamped& r, double t) { return r.ms < t; });
    if (after == records.begin())
        return records.empty() ? 0.0 : after->value;
    if (after == records.end())
        return records.back().value;
    const auto& a = *(after - 1);
    const auto& b = *after;
    return b.ms == a.ms ? b.value : a.value + (b.value - a.value) * (ms - a.ms) / (b.ms - a.ms);
}
}
