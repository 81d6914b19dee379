// Check: what -c/--check compares of an archive's two witnesses, and the
// parts of its sink (sinks.h declares the sink's operations; check.cpp,
// check_end.cpp and check_finish.cpp define them). It writes one finding per
// line, then a summary line, to plain output. On a regular file the central
// records are read alongside the walk, each matched to its local header by
// offset as the headers come, so that a sound archive costs no copy of
// either; what does not match is kept and settled when the walk ends. On a
// stream the local headers are kept until the records arrive after them.
// The main flow owns the one CheckState of a run and reads how many
// problems it found.
#pragma once

#include "check/check_state.h"
#include "model/member_filter.h"
#include "names/names.h"
#include "zip/central.h"
#include "zip/entry_facts.h"
#include "zip/reader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The check's findings as a form of the run (cli/forms.h): its
// record of state is the check's own.
struct CheckSink {
    CheckState* state;
};

void sink_archive_begins(CheckSink& sink, std::string_view path);
void sink_entry(CheckSink& sink, const EntryFacts& facts);
void sink_archive_ends(CheckSink& sink, const WalkResult& result);
// Before a read of a stream that may wait: the findings so far go out.
bool sink_before_wait(CheckSink& sink);

// Readies `state` for a run: the directory the walk reads into, and the
// walk's reader. The sink's operations then work on it.
void check_begin(CheckState& state, CentralDirectory* directory, Reader* reader,
                 const MemberFilter* filter, bool json);
