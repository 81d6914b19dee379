// Fuzzes the archive walk: every input is written to a file and walked into a
// fresh list through the window's short sink, as it is and with recovery,
// each with and without the archives inside it listed too (-R, on a small
// budget). The walk must end on any bytes, every line it stores is a full
// 38-character entry line, and the model holds an entry beside each.
#include "cli/archive_walk.h"
#include "cli/output_choice.h"
#include "model/model.h"
#include "out/messages.h"
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "support/sinks.h"
#include "zip/reader.h"
#include "zip/walk.h"
#include "zip/walk_nested.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

static char path[] = "/tmp/zipshow-fuzz-XXXXXX";
static Reader reader;
static NestedListing nested;

// Inflated bytes the nested walk of one input may read: enough for the
// seeds, little enough for a bomb to end soon.
constexpr std::uint64_t nested_budget = 1 << 20;

static void remove_input_file()
{
    unlink(path);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int fd = -1;
    if (fd < 0) {
        fd = mkstemp(path);
        if (fd < 0) {
            std::abort();
        }
        std::atexit(remove_input_file);
    }
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    nested_prepare(nested, nested_budget);
    for (const int mode : {0, 1, 2, 3}) {
        setup_memory(memory_program_units);
        StringList* list = string_list_create();
        messages_reset();
        messages_hold();
        OutputSink sink = sink_for_window(list, false);
        const WalkOptions options{(mode & 1) != 0};
        const WalkResult result =
            walk_archive(reader, sink, options, path, (mode & 2) != 0 ? &nested : nullptr);
        const std::uint16_t count = string_list_count(list);
        if (count > result.entries || result.end_offset > size || model_count() != count) {
            std::abort();
        }
        for (std::uint16_t item = 1; item <= count; ++item) {
            if (text_length(string_list_get(list, item)) != 38) {
                std::abort();
            }
        }
    }
    return 0;
}
