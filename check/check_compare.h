// Check comparison: a local header against the central record that points
// at it, field by field; what an entry says of itself (an unsafe name, an
// impossible ratio, encryption, a comment); which entries the member
// filters leave to the check; the names its findings show. Works on the
// run's check state (check_state.h) and writes through its report.
#pragma once

#include "check/check_state.h"

#include <cstdint>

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
