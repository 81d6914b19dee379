// Fuzzes the central directory's reader and what uses it. Each input is
// written to a memory file; its directory is read from the end and must stay
// within the file and within its own records; then the file is walked as
// its last byte picks: the check's comparison, its findings as text or as
// JSON, or a listing that may start behind a prefix, with or without -r
// (which trusts the directory), read as a regular file or forward as a
// stream. The walk must end on any bytes. The findings must be safe lines,
// each naming a code of the check and the last one the summary, or JSON
// objects read strictly, the last one the archive's; the listing's cells
// and the messages held must be safe to show.
#include "check/check.h"
#include "cli/archive_walk.h"
#include "cli/forms.h"
#include "cli/testing.h"
#include "out/messages.h"
#include "out/plain_output.h"
#include "out/testing.h"
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "support/fuzz_checks.h"
#include "support/sinks.h"
#include "zip/central.h"
#include "zip/reader.h"
#include "zip/source_file.h"
#include "zip/walk.h"

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

static Reader reader;
static CentralDirectory directory;
static CheckState check;

// What the reader of the directory leaves must lie within the file and
// within its own names.
static void check_directory_read(const FuzzMemoryFile& input, std::size_t size)
{
    central_reset(directory);
    const int fd = open(input.path.c_str(), O_RDONLY);
    fuzz_expect(fd >= 0, "the input cannot be opened");
    if (central_read_file(source_file(fd, size, 0), directory)) {
        fuzz_expect(directory.start <= directory.end_offset && directory.end_offset + 22 <= size,
                    "the end record lies outside the file");
        fuzz_expect(directory.records_end <= size, "the records run past the file");
        for (const CentralRecord& record : directory.records) {
            fuzz_expect(record.name_at + record.name_length + record.unicode_length <=
                            directory.names.size(),
                        "a record's name lies outside the names read");
        }
    }
    close(fd);
}

// Whether `line` holds a code's place: ": ", a word of small letters,
// digits and hyphens as the check's codes are written, then ": ". Any word
// of that shape passes, so that a code added to the check needs nothing here.
FUZZ_CHECK static bool names_a_code(std::string_view line)
{
    for (std::size_t at = line.find(": "); at != std::string_view::npos;
         at = line.find(": ", at + 1)) {
        std::size_t end = at + 2;
        while (end < line.size() && ((line[end] >= 'a' && line[end] <= 'z') ||
                                     (line[end] >= '0' && line[end] <= '9') || line[end] == '-')) {
            ++end;
        }
        if (end > at + 2 && line.substr(end).starts_with(": ")) {
            return true;
        }
    }
    return false;
}

// The findings, then the summary of the archive.
FUZZ_CHECK static void check_findings(const std::string& output, bool json)
{
    fuzz_expect(!output.empty() && output.back() == '\n', "the check wrote no whole summary");
    const std::size_t last = output.rfind('\n', output.size() - 2) + 1;
    const std::string_view summary = std::string_view(output).substr(last);
    const std::string_view findings = std::string_view(output).substr(0, last);
    if (json) {
        fuzz_expect(fuzz_each_line(output, fuzz_json_object_line), "a JSON line is no object");
        fuzz_expect(fuzz_each_line(findings,
                                   [](std::string_view line) {
                                       return line.starts_with("{\"type\":\"finding\",") &&
                                              line.find(",\"code\":\"") != line.npos;
                                   }) &&
                        summary.starts_with("{\"type\":\"archive\","),
                    "the check's JSON lines are out of order");
        return;
    }
    fuzz_expect(fuzz_shown_safely(output), "a finding shows a hidden character");
    fuzz_expect(fuzz_each_line(findings, names_a_code), "a finding names no code");
    fuzz_expect(summary.ends_with(" entries checked\n") &&
                    summary.find(" problems, ") != std::string_view::npos,
                "the summary is not the check's");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const FuzzMemoryFile input = fuzz_memory_file("zipshow-fuzz-central");
    static const int output = [] {
        const FuzzMemoryFile out = fuzz_memory_file("zipshow-fuzz-findings");
        fuzz_expect(dup2(out.fd, STDOUT_FILENO) >= 0, "standard output could not be replaced");
        return STDOUT_FILENO;
    }();
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[size - 1];
    fuzz_memory_file_set(input.fd, data, size - 1);
    fuzz_memory_file_set(output, nullptr, 0);
    check_directory_read(input, size - 1);

    setup_memory(memory_program_units);
    messages_reset();
    messages_hold();
    const bool checking = (mode & 1) != 0;
    const bool json = (mode & 8) != 0;
    const WalkOptions options{(mode & 2) != 0, &directory, checking};
    StringList* list = string_list_create();
    OutputSink sink = sink_for_window(list, false);
    if (checking) {
        check_begin(check, &directory, &reader, nullptr, json);
        sink = sink_for_check(&check);
    }
    if ((mode & 4) != 0) {
        const int stream = open(input.path.c_str(), O_RDONLY);
        fuzz_expect(stream >= 0, "the input cannot be opened");
        walk_handle(reader, sink, options, static_cast<FileHandle>(stream), ArchiveSource::stream,
                    "-");
        close(stream);
    } else {
        walk_archive(reader, sink, options, input.path.c_str());
    }
    plain_output_flush();
    if (checking) {
        check_findings(fuzz_memory_file_read(output), json);
    } else {
        fuzz_check_window_list(list);
    }
    fuzz_check_messages(messages_held());
    return 0;
}
