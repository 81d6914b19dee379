// Check plain pairs: the fast way through a sound archive, where a local
// header and the central record next in the file's directory agree in every
// field the check compares. Works on the run's check state.
#pragma once

#include "check/check_state.h"
#include "zip/entry_facts.h"

// The local header the walk has just read and the record the directory's
// reader has next, taken together when they are a pair of the kind a sound
// archive is made of: the record whole in the reader's buffer, pointing at
// the header, with the same name (ASCII, safe as it stands) and fields, no
// extra field or comment in the record, no encryption and a possible ratio,
// no filter. Such a pair is only counted. False, nothing done, otherwise.
bool check_take_plain(CheckState& sink, const EntryFacts& facts);
