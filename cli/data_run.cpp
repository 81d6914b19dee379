#include "cli/data_run.h"

#include "out/messages.h"
#include "out/plain_output.h"
#include "out/test_progress.h"
#include "out/test_report.h"
#include "platform/os.h"
#include "platform/threads.h"
#include "zip/central.h"
#include "zip/crc32.h"
#include "zip/source_file.h"

#include <chrono>

// Progress waits this long before its first line, and as long between two.
constexpr double progress_delay = 0.5;
constexpr double progress_every = 0.1;
constexpr unsigned take_wait_milliseconds = 100;
// -p: stored data of this size or more, read by position, has its CRC-32
// made in parts by the workers while the main thread copies it out, as the
// CRC costs about what the copy does; each part at least the smaller size.
constexpr std::uint64_t split_stored_bytes = 16u << 20;
constexpr std::uint64_t split_part_least = 4u << 20;
constexpr std::size_t copy_block_bytes = 1u << 20;

static double seconds_now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool data_run_begin(DataRun& run, const DataRunOptions& options)
{
    run = DataRun{};
    run.options = options;
    run.worker = data_worker_make();
    run.started = seconds_now();
    unsigned jobs = options.jobs != 0 ? options.jobs : platform_processors();
    jobs = jobs < test_pool_most_workers ? jobs : test_pool_most_workers;
    run.pool = test_pool_create(jobs);
    if (run.pool == nullptr) {
        message_write("cannot start the workers that decode");
        return false;
    }
    run.jobs = test_pool_threaded(run.pool) ? jobs : 1;
    run.progress = options.test && test_progress_wanted();
    if (options.print && platform_stdout_is_terminal()) {
        const Result<PlatformPager*> pager = platform_pager_start();
        if (!pager.ok()) {
            message_write("cannot run the pager " + platform_pager_command() + ": " +
                          platform_status_text(pager.status));
            test_pool_release(run.pool);
            run.pool = nullptr;
            return false;
        }
        run.pager = pager.value;
        // The pager has the terminal: messages wait until it is done.
        messages_hold();
    }
    return true;
}

void data_run_end(DataRun& run)
{
    test_pool_release(run.pool);
    run.pool = nullptr;
    data_worker_release(run.worker);
    if (run.pager != nullptr) {
        const int status = platform_pager_finish(run.pager);
        run.pager = nullptr;
        messages_release();
        // The shell's word for a command it could not find or run.
        if (status == 126 || status == 127) {
            message_write("cannot run the pager " + platform_pager_command());
            run.broken = true;
        }
    }
}

// Where the entry handed on last stands: its data read by position in the
// file (from `begin` on), or still ahead of `reader` (pending), or passed.
struct EntryPlace {
    bool in_file;
    std::uint64_t begin;
    bool pending;
    Reader* reader;
};

// One archive's pull: the walker, or the nested walk over it.
struct ArchivePull {
    DataRun& run;
    Walker& walker;
    NestedListing* nested;
    CheckSink* check;
    ByteSource file; // the regular file, for the workers' copies
    bool stream;
    TestReport report;
    std::string_view path;
    CentralDirectory* directory; // where the walk reads it, or null
};

// The entry as its records give it: its local header or descriptor, and
// the central directory's record where the walk read that (a top-level
// entry of a regular file).
static DataEntry entry_of(const ArchivePull& pull, const EntryFacts& facts)
{
    DataEntry entry = entry_data_of(facts, pull.run.options.open_limit);
    CentralDirectory* directory = pull.directory;
    if (directory == nullptr || !directory->records_read || facts.nesting != nullptr ||
        pull.stream) {
        return entry;
    }
    const CentralRecord* record = central_record_at(*directory, facts.header_offset);
    if (record != nullptr) {
        entry.central_known = true;
        entry.central_crc32 = record->crc32;
        entry.central_size = record->uncompressed_size;
    }
    return entry;
}

static void pass_pending(ArchivePull& pull, std::uint64_t passed)
{
    if (pull.nested != nullptr) {
        nested_pass_data(*pull.nested, passed);
    } else {
        walk_pass_data(pull.walker, passed);
    }
}

static EntryPlace place_of(ArchivePull& pull)
{
    EntryPlace place{false, 0, false, pull.walker.reader};
    if (pull.nested != nullptr) {
        place.in_file = nested_entry_in_file(*pull.nested, &place.begin);
        place.pending = pull.nested->data_pending;
        place.reader = pull.nested->data_reader;
    } else if (pull.stream) {
        place.pending = pull.walker.progress.data_pending;
    } else {
        place.in_file = true;
    }
    return place;
}

// The line of progress, naming `current` (the entry being read on the main
// thread), else the oldest entry whose result is awaited.
static void show_progress(DataRun& run, std::string_view current = {})
{
    if (!run.progress) {
        return;
    }
    const double now = seconds_now();
    if (now - run.started < progress_delay || now - run.progress_shown < progress_every) {
        return;
    }
    run.progress_shown = now;
    const std::uint64_t done =
        (run.pool != nullptr ? test_pool_bytes_read(run.pool) : 0) + run.passed_bytes;
    if (current.empty() && !run.pending.empty()) {
        current = run.pending.front().shown;
    }
    test_progress_show(done, run.total_bytes, now - run.started, current);
}

// Writes the result at the head once it is done, waiting for it at most
// `wait_milliseconds`; false when none was written.
static bool write_one(ArchivePull& pull, unsigned wait_milliseconds)
{
    DataRun& run = pull.run;
    TestResult result;
    if (!test_pool_take(run.pool, &result, wait_milliseconds)) {
        return false;
    }
    const DataPending& head = run.pending.front();
    // Judged here again: a stream's entry is held against its descriptor,
    // read after its data went to the worker.
    result.result = entry_data_judge(head.entry, result.outcome);
    test_report_entry(pull.report, head.name, head.entry, result.outcome, result.result);
    if (result.result != DataResult::ok && result.result != DataResult::not_tested) {
        run.failed = true;
    }
    run.pending.pop_front();
    return true;
}

// Writes the results that are done, and waits for room when the pool is
// full; with `all`, until none is in flight.
static void write_done(ArchivePull& pull, bool all)
{
    DataRun& run = pull.run;
    while (write_one(pull, 0)) {
    }
    while ((all && !run.pending.empty()) || test_pool_full(run.pool)) {
        if (!write_one(pull, take_wait_milliseconds)) {
            show_progress(run);
        }
    }
}

// The entry's names, taken while its facts hold.
static DataPending pending_of(ArchivePull& pull, const EntryFacts& facts)
{
    DataPending pending{test_report_name(pull.report, facts), {}, {}};
    if (pull.run.progress) {
        pending.shown = pull.report.json ? test_report_name(TestReport{}, facts) : pending.name;
    }
    return pending;
}

// Data of known length in a stream: its pieces go to a worker as they pass;
// the bytes passed.
static std::uint64_t hand_to_worker(DataRun& run, Reader& reader, const DataEntry& entry)
{
    TestStream* stream = test_pool_give_stream(run.pool, entry);
    std::uint64_t passed = 0;
    while (passed < entry.compressed_size) {
        const std::uint64_t left = entry.compressed_size - passed;
        const std::uint32_t got =
            reader_fill(reader, static_cast<std::uint32_t>(
                                    left < entry_data_block_bytes ? left : entry_data_block_bytes));
        if (got == 0) {
            break;
        }
        test_pool_stream_put(run.pool, stream, {reader_here(reader), got});
        reader_consume(reader, got);
        passed += got;
        run.passed_bytes += got;
    }
    test_pool_stream_end(run.pool, stream);
    return passed;
}

// Whether a stream's entry goes to a worker: its length known, the pool
// threaded, and its data one that is decoded.
static bool worth_a_worker(const DataRun& run, const DataEntry& entry)
{
    std::string why;
    return test_pool_threaded(run.pool) && entry.compressed_size != decode_size_unknown &&
           entry_data_decodable(entry, &why);
}

// -t of one entry: a job for the workers when its data is in the file, or
// when it is of known length in a stream; else read here as it passes.
static void test_entry(ArchivePull& pull, const EntryFacts& facts, const EntryPlace& place)
{
    DataRun& run = pull.run;
    write_done(pull, false);
    DataPending pending = pending_of(pull, facts);
    DataEntry entry = entry_of(pull, facts);
    if (place.in_file) {
        entry.data_offset += place.begin;
        pending.entry = entry;
        run.pending.push_back(std::move(pending));
        test_pool_give(run.pool, TestJob{entry, pull.file});
        show_progress(run);
        return;
    }
    if (place.pending && worth_a_worker(run, entry)) {
        pending.entry = entry;
        run.pending.push_back(std::move(pending));
        const std::uint64_t passed = hand_to_worker(run, *place.reader, entry);
        pass_pending(pull, passed);
        const EntryFacts& whole = pull.nested != nullptr ? *pull.nested->facts : pull.walker.facts;
        run.pending.back().entry = entry_data_of(whole, run.options.open_limit);
        show_progress(run);
        return;
    }
    TestResult result;
    if (place.pending) {
        show_progress(run, pending.shown);
        result.outcome = entry_data_read_passing(run.worker, *place.reader, entry, nullptr);
        run.passed_bytes += result.outcome.taken;
        pass_pending(pull, result.outcome.taken);
        // The descriptor after the data gives what it is held against.
        const EntryFacts& whole = pull.nested != nullptr ? *pull.nested->facts : pull.walker.facts;
        entry = entry_data_of(whole, run.options.open_limit);
    } else {
        result.outcome =
            DataOutcome{DataEnd::untested, 0, 0, 0, "its data passed before it could be tested"};
    }
    result.result = entry_data_judge(entry, result.outcome);
    pending.entry = entry;
    run.pending.push_back(std::move(pending));
    test_pool_give_result(run.pool, result);
}

// -p's bytes: to the pager, or to standard output.
static bool write_data(void* context, std::span<const std::uint8_t> bytes)
{
    DataRun& run = *static_cast<DataRun*>(context);
    if (run.pager != nullptr) {
        return platform_pager_write(run.pager, bytes);
    }
    const Status written = platform_write_stdout(bytes.data(), bytes.size());
    if (!written.ok()) {
        message_write(std::string("write error: ") + platform_status_text(written));
        run.broken = true;
        return false;
    }
    return true;
}

static bool names_directory(const EntryFacts& facts)
{
    return !facts.header_name.empty() && facts.header_name.back() == '/';
}

// -p of stored data by position: copied out by the main thread while the
// workers make the CRC-32 of its parts, joined in order after.
static DataOutcome print_stored_split(DataRun& run, ByteSource& file, const DataEntry& entry,
                                      const DataOutput& output)
{
    const std::uint64_t size = entry.compressed_size;
    std::uint64_t part = (size + run.jobs - 1) / run.jobs;
    part = part > split_part_least ? part : split_part_least;
    std::uint32_t parts = 0;
    for (std::uint64_t at = 0; at < size; at += part, ++parts) {
        DataEntry piece{};
        piece.method = entry.method;
        piece.data_offset = entry.data_offset + at;
        piece.compressed_size = piece.uncompressed_size = size - at < part ? size - at : part;
        piece.open_limit = piece.uncompressed_size;
        test_pool_give(run.pool, TestJob{piece, file});
    }
    run.copy.resize(copy_block_bytes);
    DataOutcome outcome{DataEnd::ended, 0, 0, 0, {}};
    while (outcome.taken < size) {
        const std::uint64_t left = size - outcome.taken;
        const auto want =
            static_cast<std::uint32_t>(left < copy_block_bytes ? left : copy_block_bytes);
        const std::uint32_t got =
            source_read_fully_at(file, entry.data_offset + outcome.taken, run.copy.data(), want);
        outcome.taken += got;
        if (got > 0 && !output.write(output.context, {run.copy.data(), got})) {
            outcome.end = DataEnd::stopped;
            break;
        }
        if (got < want) {
            outcome.end = DataEnd::cut_off;
            break;
        }
    }
    outcome.made = outcome.taken;
    for (std::uint32_t k = 0; k < parts; ++k) {
        TestResult result;
        while (!test_pool_take(run.pool, &result, take_wait_milliseconds)) {
        }
        outcome.crc32 = crc32_join(outcome.crc32, result.outcome.crc32, result.outcome.made);
    }
    return outcome;
}

static bool split_for_crc(const DataRun& run, const DataEntry& entry)
{
    std::string why;
    return run.jobs > 1 && entry.method == 0 && entry.compressed_size != decode_size_unknown &&
           entry.compressed_size >= split_stored_bytes && entry_data_decodable(entry, &why);
}

// -p of one entry: its data written as it is decoded; a fault named after
// it.
static void print_entry(ArchivePull& pull, const EntryFacts& facts, const EntryPlace& place)
{
    DataRun& run = pull.run;
    if (names_directory(facts)) {
        return;
    }
    const std::string name = test_report_name(pull.report, facts);
    const DataOutput output{write_data, &run};
    DataEntry entry = entry_of(pull, facts);
    DataOutcome outcome;
    if (place.in_file && split_for_crc(run, entry)) {
        entry.data_offset += place.begin;
        outcome = print_stored_split(run, pull.file, entry, output);
    } else if (place.in_file) {
        entry.data_offset += place.begin;
        outcome = entry_data_read_at(run.worker, pull.file, entry, &output);
    } else if (place.pending) {
        outcome = entry_data_read_passing(run.worker, *place.reader, entry, &output);
        pass_pending(pull, outcome.taken);
        const EntryFacts& whole = pull.nested != nullptr ? *pull.nested->facts : pull.walker.facts;
        entry = entry_data_of(whole, run.options.open_limit);
    } else {
        outcome =
            DataOutcome{DataEnd::untested, 0, 0, 0, "its data passed before it could be tested"};
    }
    const DataResult result = entry_data_judge(entry, outcome);
    if (result == DataResult::ok) {
        return;
    }
    message_about(pull.path, name + ": " + std::string(test_result_code(result)) + ": " +
                                 test_result_detail(entry, outcome, result));
    const bool decoded = result == DataResult::crc_mismatch || result == DataResult::size_mismatch;
    (decoded ? run.failed : run.broken) = true;
}

// One entry handed on by the walk.
static void take_entry(ArchivePull& pull, const EntryFacts& facts)
{
    DataRun& run = pull.run;
    const EntryPlace place = place_of(pull);
    const MemberFilter* filter = run.options.filter;
    const bool selected = filter == nullptr || member_filter_accepts(*filter, facts);
    if (selected && run.options.test) {
        test_entry(pull, facts, place);
    } else if (selected) {
        print_entry(pull, facts, place);
    }
    if (place.pending) {
        pass_pending(pull, 0);
    }
    if (pull.check != nullptr) {
        sink_entry(*pull.check, pull.nested != nullptr ? *pull.nested->facts : pull.walker.facts);
    }
}

static WalkItem next_item(ArchivePull& pull)
{
    if (pull.nested != nullptr) {
        return nested_next(*pull.nested);
    }
    return pull.stream ? walk_next_fields(pull.walker) : walk_next(pull.walker);
}

// Before a read of a stream that may wait: what was written so far goes out.
static bool flush_before_wait(void*, int)
{
    plain_output_flush();
    return true;
}

static void pull_archive(ArchivePull& pull)
{
    for (;;) {
        const WalkItem item = next_item(pull);
        if (item == WalkItem::entry) {
            take_entry(pull, pull.nested != nullptr ? *pull.nested->facts : pull.walker.facts);
        } else if (item == WalkItem::diagnostic) {
            test_progress_erase();
            message_diagnostic(pull.path, pull.nested != nullptr ? pull.nested->diagnostic
                                                                 : *pull.walker.diagnostic);
        } else {
            break;
        }
    }
}

WalkResult data_run_archive(DataRun& run, Reader& reader, CheckSink* check,
                            const WalkOptions& options, FileHandle handle, ArchiveSource source,
                            std::string_view shown_path, NestedListing* nested)
{
    const ByteSource bytes = source == ArchiveSource::stream
                                 ? source_stream(handle, SourceWait{flush_before_wait, nullptr})
                                 : source_file(handle, file_size(handle), file_position(handle));
    return data_run_source(run, reader, check, options, bytes, shown_path, nested);
}

WalkResult data_run_source(DataRun& run, Reader& reader, CheckSink* check,
                           const WalkOptions& options, const ByteSource& source,
                           std::string_view shown_path, NestedListing* nested)
{
    const bool stream = source.stream;
    reader_begin(reader, source);
    if (!stream) {
        run.total_bytes += reader.source.size;
    }
    Walker walker;
    walk_begin(walker, reader, options);
    ArchivePull pull{run,
                     walker,
                     nested,
                     check,
                     reader.source,
                     stream,
                     test_report_begin(shown_path, run.options.json, run.options.verbose),
                     shown_path,
                     options.directory};
    if (nested != nullptr) {
        nested->caller_reads_data = true;
        nested_begin(*nested, walker);
    }
    if (check != nullptr) {
        sink_archive_begins(*check, shown_path);
    }
    pull_archive(pull);
    const WalkResult result = nested != nullptr ? nested_result(*nested) : walker.progress.result;
    if (run.options.test) {
        write_done(pull, true);
        test_progress_erase();
    }
    if (check != nullptr) {
        sink_archive_ends(*check, result);
    }
    if (run.options.test) {
        test_report_summary(pull.report);
    }
    return result;
}
