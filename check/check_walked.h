// Walked starts: where each local header the walk read starts, in walk
// order, which is the file's: four bytes each, the low half of its offset,
// and a run for each span of 4 GiB that the offsets reach into. Inline; the
// check's sink appends to it and its finish reads it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// The starts from `first` on (to the next run's first) have these high bits.
struct WalkedHigh {
    std::size_t first;
    std::uint32_t high;
};

struct WalkedStarts {
    std::vector<std::uint32_t> low;
    std::vector<WalkedHigh> highs;
};

inline void walked_clear(WalkedStarts& starts)
{
    starts.low.clear();
    starts.highs.clear();
}

inline std::size_t walked_count(const WalkedStarts& starts)
{
    return starts.low.size();
}

// Appends in place where the room made at the start of the archive holds
// it; only a full vector grows.
inline void walked_append(WalkedStarts& starts, std::uint64_t offset)
{
    const auto high = static_cast<std::uint32_t>(offset >> 32);
    if (starts.highs.empty() || starts.highs.back().high != high) {
        starts.highs.push_back(WalkedHigh{starts.low.size(), high});
    }
    std::vector<std::uint32_t>& low = starts.low;
    if (low.size() == low.capacity()) {
        low.reserve(low.capacity() < 1024 ? 1024 : 2 * low.capacity());
    }
    low.emplace_back(static_cast<std::uint32_t>(offset));
}

// The end of the run that starts at highs[run].
inline std::size_t walked_run_end(const WalkedStarts& starts, std::size_t run)
{
    return run + 1 < starts.highs.size() ? starts.highs[run + 1].first : starts.low.size();
}

// The `index`th start (< walked_count). Nearly every archive has one run.
inline std::uint64_t walked_at(const WalkedStarts& starts, std::size_t index)
{
    auto run = starts.highs.end() - 1;
    if (starts.highs.size() > 1) {
        run = std::upper_bound(
                  starts.highs.begin(), starts.highs.end(), index,
                  [](std::size_t wanted, const WalkedHigh& at) { return wanted < at.first; }) -
              1;
    }
    return std::uint64_t{run->high} << 32 | starts.low[index];
}

// The index of the first start at or past `offset`; walked_count when none.
inline std::size_t walked_find(const WalkedStarts& starts, std::uint64_t offset)
{
    const auto high = static_cast<std::uint32_t>(offset >> 32);
    for (std::size_t run = 0; run < starts.highs.size(); ++run) {
        const WalkedHigh& at = starts.highs[run];
        if (at.high > high) {
            return at.first;
        }
        if (at.high < high) {
            continue;
        }
        const auto begin = starts.low.begin() + static_cast<std::ptrdiff_t>(at.first);
        const auto end =
            starts.low.begin() + static_cast<std::ptrdiff_t>(walked_run_end(starts, run));
        const auto found = std::lower_bound(begin, end, static_cast<std::uint32_t>(offset));
        if (found != end) {
            return static_cast<std::size_t>(found - starts.low.begin());
        }
    }
    return starts.low.size();
}
