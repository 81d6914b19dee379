// Program entry: takes the options of a Linux command (-l, -r, -h, -V, their
// long forms, combined short options and "--"), turns the remaining
// arguments into Texts, one file specification each, and runs the main flow
// between start-up and exit.
#include "app/main_flow.h"
#include "app/messages.h"
#include "runtime/runtime.h"
#include "runtime/text.h"
#include "screen/text_screen.h"

#include <string>
#include <string_view>
#include <vector>

constexpr std::string_view usage_text =
    "Usage: zipshow [OPTION]... [SPECIFICATION]...\n"
    "List the entries of ZIP archives from their local file headers.\n"
    "A specification names a file; \"*\" in its name part matches any run of\n"
    "characters. \"-\" reads an archive from standard input, as it arrives.\n"
    "\n"
    "Options:\n"
    "  -l, --long     whole names, exact sizes, dates as YYYY-MM-DD\n"
    "  -r, --recover  list on past damage and past bytes before the first header\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "  --             end of options; after it \"?\" is part of a name\n"
    "A \"?\" before \"--\" shows the three-line help text instead.\n"
    "\n"
    "Keys in the window:\n"
    "  Up, k / Down, j        previous / next entry\n"
    "  PgUp, b / PgDn, Space  one page back / forward\n"
    "  Home, g / End, G       first / last entry\n"
    "  Enter, Esc, q          close\n"
    "\n"
    "Exit status:\n"
    "  0  every argument matched and every file was listed whole\n"
    "  1  the help text that \"?\" asks for\n"
    "  2  anything else: nothing matched, a file not opened or not an archive,\n"
    "     an archive cut off or damaged, a full list, a write error, a bad option\n"
    "  3  a run-time error; 128+N after signal N\n";

static void write_line(ConsoleStream stream, std::string_view text)
{
    screen_set_console_stream(stream);
    write_text(-1, text_from(text));
    write_newline();
}

[[noreturn]] static void show_usage()
{
    screen_set_console_stream(ConsoleStream::standard_output);
    std::string_view rest = usage_text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        write_line(ConsoleStream::standard_output, rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    runtime_exit(exit_listed);
}

[[noreturn]] static void show_version()
{
    write_line(ConsoleStream::standard_output, "zipshow " ZIPSHOW_VERSION);
    runtime_exit(exit_listed);
}

[[noreturn]] static void refuse_option(std::string_view option)
{
    message_write("unknown option " + std::string(option.substr(0, 200)));
    write_line(ConsoleStream::standard_error, "Try 'zipshow --help' for more information.");
    runtime_exit(exit_failure);
}

// A specification longer than a Text cannot be cut: the cut one could name
// another file. It is refused before any search.
[[noreturn]] static void refuse_long_argument(std::size_t length)
{
    message_write("argument too long: " + std::to_string(length) + " characters, at most " +
                  std::to_string(text_capacity));
    runtime_exit(exit_no_match);
}

// One short option letter; false for one that is not known.
static bool take_short_option(char letter, FlowOptions& options)
{
    switch (letter) {
    case 'l':
        options.long_form = true;
        return true;
    case 'r':
        options.recover = true;
        return true;
    case 'h':
        show_usage();
    case 'V':
        show_version();
    default:
        return false;
    }
}

// The options and the specifications; the help, the usage and the version end
// the program from here.
static int run(int argc, char** argv)
{
    FlowOptions options{};
    std::vector<std::string_view> specifications;
    bool options_ended = false;
    bool asks_help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (options_ended) {
            specifications.push_back(argument);
            continue;
        }
        // A question mark anywhere before "--" asks for help.
        if (argument.find('?') != std::string_view::npos) {
            asks_help = true;
            continue;
        }
        if (argument == "--") {
            options_ended = true;
        } else if (argument == "--help") {
            show_usage();
        } else if (argument == "--version") {
            show_version();
        } else if (argument == "--long") {
            options.long_form = true;
        } else if (argument == "--recover") {
            options.recover = true;
        } else if (argument.size() > 1 && argument[0] == '-' && !asks_help) {
            if (argument[1] == '-') {
                refuse_option(argument);
            }
            for (const char letter : argument.substr(1)) {
                if (!take_short_option(letter, options)) {
                    refuse_option(std::string("-") + letter);
                }
            }
        } else {
            specifications.push_back(argument);
        }
    }
    if (asks_help) {
        main_flow_help();
    }

    std::vector<Text> texts;
    texts.reserve(specifications.size());
    for (const std::string_view specification : specifications) {
        if (specification.size() > text_capacity) {
            refuse_long_argument(specification.size());
        }
        texts.push_back(text_from(specification));
    }
    return main_flow(texts, options);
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
