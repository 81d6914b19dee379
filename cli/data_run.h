// Data run: -t and -p over each archive. The walk is pulled as for a
// listing; each selected entry's data is read and decoded: by the pool's
// workers, by position, for -t on a regular file; on the main thread as a
// stream passes it, and always for -p. -t's findings go out in archive
// order through the test report, with its progress on a terminal; -p's
// data goes to standard output, or to the pager when that is a terminal.
// The main flow owns the one DataRun of a run and is the only one to change
// it.
#pragma once

#include "cli/forms.h"
#include "model/member_filter.h"
#include "platform/pager.h"
#include "pool/test_pool.h"
#include "runtime/files.h"
#include "zip/entry_data.h"
#include "zip/reader.h"
#include "zip/walk.h"
#include "zip/walk_nested.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

struct DataRunOptions {
    bool test;  // -t
    bool print; // -p (not with -t)
    bool json;
    bool verbose;
    unsigned jobs;              // -j; 0: the processors this process may run on
    std::uint64_t open_limit;   // bytes made of data whose size is not known
    const MemberFilter* filter; // of -i and -x
};

// An entry whose result is still to be written, in archive order.
struct DataPending {
    std::string name;  // as the report writes it
    std::string shown; // for the progress line
    DataEntry entry;
};

struct DataRun {
    DataRunOptions options;
    TestPool* pool;
    DataWorker worker; // the main thread's: streams and -p
    PlatformPager* pager;
    std::deque<DataPending> pending;
    unsigned jobs;                  // the pool's threads, or 1
    std::vector<std::uint8_t> copy; // -p: stored data on its way out
    bool progress;
    double started; // seconds, steady clock
    double progress_shown;
    std::uint64_t passed_bytes; // read on the main thread
    std::uint64_t total_bytes;  // of the regular files so far
    // -t: an entry failed (status 4); -p: a member did not match (4), or
    // could not be decoded or written (2).
    bool failed;
    bool broken;
};

// Readies `run`: the pool for -t, the pager for -p on a terminal. False
// (with a message written) when either cannot start.
bool data_run_begin(DataRun& run, const DataRunOptions& options);
// Gives back the pool and waits for the pager.
void data_run_end(DataRun& run);

// Tests or prints the archive open on `handle` (left open); `check` (may be
// null) gets the entries too, for --check --test. Messages name it
// `shown_path`. With `nested`, the archives inside are read too.
WalkResult data_run_archive(DataRun& run, Reader& reader, CheckSink* check,
                            const WalkOptions& options, FileHandle handle, ArchiveSource source,
                            std::string_view shown_path, NestedListing* nested);

// The same over a byte source of the caller's (a remote archive): read by
// position, by the workers too, unless it is a stream.
WalkResult data_run_source(DataRun& run, Reader& reader, CheckSink* check,
                           const WalkOptions& options, const ByteSource& source,
                           std::string_view shown_path, NestedListing* nested);
