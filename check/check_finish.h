// Check finish: the end of an archive's check: the records left, the kept
// local headers no record points at, the byte ranges, the names given
// twice, the summary. Works on the run's check state.
#pragma once

#include "check/check_state.h"
#include "zip/entry_facts.h"

// The end of an archive: the records left, the kept local headers no record
// points at, the byte ranges, the names given twice, the summary.
void check_finish(CheckState& sink, const WalkResult& result);
