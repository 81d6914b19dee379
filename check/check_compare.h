// Check comparison: a local header against the central record that points
// at it, field by field; what an entry says of itself (an unsafe name, an
// impossible ratio, encryption, a comment); which entries the member
// filters leave to the check; the names its findings show. Works on the
// run's check state (check_state.h) and writes through its report.
#pragma once

#include "check/check_state.h"
#include "zip/methods.h"

#include <cstdint>

// Flag bits whose difference between the two records matters: encryption,
// a data descriptor, a UTF-8 name.
constexpr std::uint16_t check_compared_flags = 0x0001 | 0x0008 | 0x0800;

// Deflate writes at least one bit per 258 bytes of a match of the longest
// length: no deflated stream expands to more than 1,032 times its size.
constexpr std::uint64_t deflate_expansion_most = 1032;

// Whether `size` bytes cannot have been deflated into `compressed`.
inline bool check_ratio_impossible(std::uint16_t method, std::uint64_t compressed,
                                   std::uint64_t size)
{
    return method == method_deflated && compressed <= UINT64_MAX / deflate_expansion_most &&
           size > compressed * deflate_expansion_most;
}

// Whether the entry of this name (flag bit 11 given by `flags`) is to be
// checked: all are, but for those that -i and -x leave out.
bool check_wanted(const CheckState& state, const CheckName& name, std::uint16_t flags);

// A central record and the local header it points at, compared; `shared`
// when another record already points there.
void check_pair(CheckState& sink, const LocalView& local, const RecordView& record, bool shared);

// What an entry says of itself: unsafe names, an impossible ratio,
// encryption, a comment; `local` or `record` may be null.
void check_entry_itself(CheckState& sink, const ShownName& entry, const LocalView* local,
                        const RecordView* record);

// Counts an entry by the name its findings show, with its sizes.
void check_count_entry(CheckState& sink, const ShownName& entry, std::uint64_t size,
                       std::uint64_t compressed);

// The names shown: the Unicode path's text where there is one.
CheckName check_local_shown(const LocalView& local);
ShownName check_local_entry(const LocalView& local);
ShownName check_record_entry(const RecordView& record);
