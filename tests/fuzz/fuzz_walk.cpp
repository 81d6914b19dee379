// Fuzzes the archive walk: every input is written to a memory file and
// walked into a fresh list through the window's sinks, short and long, as it
// is and with recovery, each with and without the archives inside it listed
// too (-R, on a small budget). The walk must end on any bytes; every line it
// stores must be a full 38-character entry line, with the model holding an
// entry beside each (short), or the model alone holds the entries (long);
// every cell of the list's lines, of the long window's paths and of what the
// search reads must be a glyph the names service shows as itself, the whole
// paths of nested entries among them; and the messages held must be safe
// lines.
#include "cli/archive_walk.h"
#include "cli/forms.h"
#include "cli/testing.h"
#include "model/model.h"
#include "out/messages.h"
#include "out/testing.h"
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "support/fuzz_checks.h"
#include "support/sinks.h"
#include "zip/reader.h"
#include "zip/walk.h"
#include "zip/walk_nested.h"

#include <cstdint>

static Reader reader;
static NestedListing nested;

// Inflated bytes the nested walk of one input may read: enough for the
// seeds, little enough for a bomb to end soon.
constexpr std::uint64_t nested_budget = 1 << 20;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const FuzzMemoryFile input = fuzz_memory_file("zipshow-fuzz-walk");
    fuzz_memory_file_set(input.fd, data, size);
    nested_prepare(nested, nested_budget);
    // Recovery and -R in every pairing, the long lines in two of them.
    for (const int mode : {0, 1, 2, 3}) {
        const bool long_form = mode == 1 || mode == 2;
        setup_memory(memory_program_units);
        StringList* list = string_list_create();
        messages_reset();
        messages_hold();
        OutputSink sink = sink_for_window(list, long_form);
        const WalkOptions options{(mode & 1) != 0};
        const WalkResult result = walk_archive(reader, sink, options, input.path.c_str(),
                                               (mode & 2) != 0 ? &nested : nullptr);
        const std::uint16_t count = string_list_count(list);
        fuzz_expect(count <= result.entries && result.end_offset <= size &&
                        model_count() <= result.entries &&
                        (long_form ? count == 0 : model_count() == count),
                    "the walk lists more than it read");
        for (std::uint16_t item = 1; item <= count; ++item) {
            fuzz_expect(text_length(string_list_get(list, item)) == 38,
                        "a line of the list is cut");
        }
        fuzz_check_window_list(list);
        fuzz_check_messages(messages_held());
    }
    return 0;
}
