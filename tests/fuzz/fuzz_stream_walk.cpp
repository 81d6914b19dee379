// Fuzzes the walk of a stream: the input (but for its last byte, which picks
// the short or long window and recovery) arrives through a pipe in pieces of
// varying size, and the walk, which may only read forward, lists it into
// the window's sink. It must end on any bytes; every short line it stores
// is a whole one with its entry in the model beside it, every entry the long
// window keeps gives a whole head and a name no longer than a name field can
// decode to, and every cell the windows and the search make of them a glyph
// the names service shows as itself; the messages held must be safe lines.
#include "cli/archive_walk.h"
#include "cli/forms.h"
#include "model/model.h"
#include "names/name_charset.h"
#include "out/entry_line.h"
#include "out/messages.h"
#include "out/testing.h"
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "support/fuzz_checks.h"
#include "support/sinks.h"
#include "zip/reader.h"
#include "zip/walk.h"

#include <cstdint>
#include <thread>
#include <unistd.h>

static Reader reader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    int ends[2];
    fuzz_expect(pipe(ends) == 0, "no pipe");
    // The mode comes last, so that a seed archive is still an archive.
    const std::uint8_t mode = data[size - 1];
    // Pieces of 1 to 4,096 bytes, so that headers and descriptors straddle
    // reads as they do on a network.
    std::thread writer([&] {
        std::size_t at = 0;
        std::size_t piece = 1 + mode;
        while (at < size - 1) {
            std::size_t count = size - 1 - at < piece ? size - 1 - at : piece;
            if (write(ends[1], data + at, count) != static_cast<ssize_t>(count)) {
                break;
            }
            at += count;
            piece = piece * 7 % 4096 + 1;
        }
        close(ends[1]);
    });
    setup_memory(memory_program_units);
    StringList* list = string_list_create();
    messages_reset();
    messages_hold();
    const bool long_form = (mode & 1) != 0;
    OutputSink sink = sink_for_window(list, long_form);
    WalkResult result = walk_handle(reader, sink, WalkOptions{(mode & 2) != 0},
                                    static_cast<FileHandle>(ends[0]), ArchiveSource::stream, "-");
    // Whatever the walk left unread must not block the writer.
    char rest[4096];
    while (read(ends[0], rest, sizeof rest) > 0) {
    }
    writer.join();
    close(ends[0]);
    const std::uint16_t count = string_list_count(list);
    fuzz_expect(model_count() <= result.entries &&
                    (long_form ? count == 0 : model_count() == count),
                "the walk lists more than it read");
    for (std::uint16_t item = 1; item <= count; ++item) {
        fuzz_expect(text_length(string_list_get(list, item)) == 38, "a line of the list is cut");
    }
    for (std::uint32_t entry = 1; long_form && entry <= model_count(); ++entry) {
        const EntryFacts facts = model_facts(entry);
        char head[long_head_capacity];
        fuzz_expect(long_line_head_of(head, facts) >= 31 &&
                        facts.name.size() <= name_charset_longest,
                    "an entry of the long window gives no whole head");
    }
    fuzz_check_window_list(list);
    fuzz_check_messages(messages_held());
    return 0;
}
