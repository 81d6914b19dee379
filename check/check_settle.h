// Check settling: a central record whose local header the walk did not
// match as it came, matched to a kept one, to one read again from the file,
// or to none (only-central). Works on the run's check state.
#pragma once

#include "check/check_state.h"

// A central record whose local header was not among those the walk read as
// they came: matched to a kept one, to one read again from the file, or none.
void check_settle_record(CheckState& sink, const RecordView& record);
