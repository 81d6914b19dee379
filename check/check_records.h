// Check records: the central records one by one, in directory order, for
// the comparison: from those the directory holds, or read from the file
// along the walk through a reader of their own. Works on the run's check
// state (check_state.h).
#pragma once

#include "check/check_state.h"

// The next central record, or null when there is none; check_next_record
// passes it.
const RecordView* check_peek_record(CheckState& sink);
void check_next_record(CheckState& sink);
