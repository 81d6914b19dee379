// Program entry: reads the command line (cli/command_line.h), answers the
// usage, version and help there, chooses the character set of names (-O),
// and runs the main flow between start-up and exit with the specifications
// the options leave.
#include "cli/command_line.h"
#include "cli/forms.h"
#include "cli/help.h"
#include "cli/main_flow.h"
#include "names/name_charset.h"
#include "names/names.h"
#include "out/messages.h"
#include "platform/os.h"
#include "runtime/runtime.h"
#include "screen/text_screen.h"

#include <span>
#include <string>
#include <string_view>

// The usage, around the forms' lines, which come from their table: within
// 40 lines of at most 79 columns.
constexpr std::string_view usage_head =
    "Usage: zipshow [OPTION]... [SPECIFICATION]...\n"
    "List the entries of ZIP archives from their local file headers.\n"
    "A specification names a file; \"*\" in its name part matches any run of\n"
    "characters. \"-\" reads an archive from standard input, as it arrives.\n"
    "An http:// or https:// URL that names no file is read from its server by\n"
    "range requests: listed from the central directory, or read whole.\n"
    "\n"
    "Forms, the last given wins. On a terminal the list opens in a window, short\n"
    "unless -l or -v, never with --json; in a pipe the lines are long by default:\n";
constexpr std::string_view usage_tail =
    "Members (a GLOB matches whole names: * also across /, ? one character, [...]):\n"
    "  -i, --include GLOB  list only names that match; may be repeated\n"
    "  -x, --exclude GLOB  leave out names that match; may be repeated\n"
    "Other:\n"
    "  -r, --recover       list on past damage and bytes before the first header\n"
    "  -O, --charset SET   names in SET unless UTF-8: zipshow -O CP932 archive.zip\n"
    "  -c, --check         local headers against the central directory; not in -R\n"
    "  -t, --test          decode each entry's data: its CRC-32 and size; no lines\n"
    "  -j, --jobs N        threads that decode for -t, 1 to 64 (all processors)\n"
    "  -p, --print         write the members' data to stdout (the pager on a tty)\n"
    "  -R, --nested        list the archives inside archives too, 16 deep, as A!/B\n"
    "      --nested-limit SIZE  inflated bytes -R may read per archive (4G; K, M, G)\n"
    "      --timeout SECONDS  a URL's read fails after SECONDS with no byte (30)\n"
    "  -h, --help / -V, --version  show this help / the version, and exit\n"
    "  --                  end of options; after it \"?\" is part of a name\n"
    "A \"?\" before \"--\" shows the three-line help text instead.\n"
    "In the window, F1 or ? lists its keys; so does the manual, zipshow(1).\n"
    "\n"
    "Exit status:\n"
    "  0  every argument matched and every file was listed whole\n"
    "  1  the help text that \"?\" asks for\n"
    "  2  anything else: nothing matched, a file not opened or not an archive,\n"
    "     an archive cut off or damaged, a full list, a write error, a bad option\n"
    "  3  a run-time error; 128+N after signal N\n"
    "  4  --check found a problem, -t a failed entry or -p a member that did not\n"
    "     match, and all else was listed whole\n";

constexpr std::string_view refusal_hint = "Try 'zipshow --help' for more information.\n";

// Standard output for the usage and the version: a write that fails is
// reported, and the run fails with it.
[[noreturn]] static void answer(std::string_view text)
{
    const Status written = platform_write_stdout(text.data(), text.size());
    if (!written.ok()) {
        message_write(std::string("write error: ") + platform_status_text(written));
        runtime_exit(exit_failure);
    }
    runtime_exit(exit_listed);
}

static int run(int argc, char** argv)
{
    const CommandLine line =
        command_line_parse(std::span<char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
    switch (line.action) {
    case CommandAction::usage: {
        // Static: answer() exits at once, and the text stays reachable.
        static const std::string usage =
            std::string(usage_head) + form_usage_lines() + std::string(usage_tail);
        answer(usage);
    }
    case CommandAction::version:
        answer("zipshow " ZIPSHOW_VERSION "\n");
    case CommandAction::help:
        help_write_and_exit();
    case CommandAction::refuse:
        message_write(line.refusal);
        if (line.refusal_hint) {
            platform_write_stderr(refusal_hint.data(), refusal_hint.size());
        }
        return exit_failure;
    case CommandAction::list:
        break;
    }
    // An unknown set is refused before any file or directory is opened.
    if (line.options.charset && !name_charset_choose(*line.options.charset).ok()) {
        message_write("unknown character set: " + name_display_utf8(*line.options.charset));
        return exit_failure;
    }
    return main_flow(line.specifications, line.options);
}

int main(int argc, char** argv)
{
    // Start-up: the exit learns how to put the display back, with the cursor
    // shape found now; then the arena and the text screen.
    runtime_on_exit(screen_put_back, screen_cursor_shape());
    runtime_start();
    init_screen();
    // The arguments' memory goes back before the exit, which never returns.
    const int status = run(argc, argv);
    runtime_exit(static_cast<std::uint16_t>(status));
}
