#pragma once

#include <algorithm>
#include <utility>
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

// The median over [fromMs, toMs] of a value that holds from each record to the next, `before`
// until the first: the value held for at least half of that time from below and from above. A
// few moments of another value (a stall, a burst) do not move it.
inline double heldMedian (const std::vector<Stamped>& records, double fromMs, double toMs, double before = 0.0)
{
    std::vector<std::pair<double, double>> held;  // value, how long
    double value = before, sinceMs = fromMs;
    for (const auto& r : records)
    {
        if (r.ms > toMs)
            break;
        if (r.ms > sinceMs)
        {
            held.push_back ({ value, r.ms - sinceMs });
            sinceMs = r.ms;
        }
        value = r.value;
    }
    held.push_back ({ value, toMs - sinceMs });
    std::sort (held.begin(), held.end());
    double total = 0.0;
    for (const auto& h : held)
        total += h.second;
    double below = 0.0;
    for (const auto& h : held)
        if ((below += h.second) >= 0.5 * total)
            return h.first;
    return value;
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
