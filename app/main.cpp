// Program entry: turns the arguments into Texts, one file specification each,
// takes the conventions of a Linux command (-h, --help, --version, "--") and
// runs the main flow between start-up and exit.
#include "app/main_flow.h"
#include "runtime/runtime.h"
#include "runtime/text.h"
#include "screen/text_screen.h"

#include <string>
#include <string_view>
#include <vector>

[[noreturn]] static void show_version()
{
    screen_set_console_stream(ConsoleStream::standard_output);
    write_text(-1, text_from("zipshow " ZIPSHOW_VERSION));
    write_newline();
    runtime_exit(exit_listed);
}

// A specification longer than a Text cannot be cut: the cut one could name
// another file. It is refused before any search.
[[noreturn]] static void refuse_long_argument(std::size_t length)
{
    screen_set_console_stream(ConsoleStream::standard_error);
    write_text(-1, text_from("zipshow: argument too long: " + std::to_string(length) +
                             " characters, at most " + std::to_string(text_capacity)));
    write_newline();
    runtime_exit(exit_no_match);
}

int main(int argc, char** argv)
{
    runtime_start();

    std::vector<std::string_view> specifications;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!options_ended) {
            if (argument == "--") {
                options_ended = true;
                continue;
            }
            if (argument == "--version") {
                show_version();
            }
            if (argument == "-h" || argument == "--help") {
                main_flow_help();
            }
        }
        specifications.push_back(argument);
    }

    // A question mark anywhere asks for help, also next to a long argument;
    // the main flow looks for it itself when every argument fits a Text.
    std::size_t long_length = 0;
    bool asks_help = false;
    for (const std::string_view specification : specifications) {
        if (specification.size() > text_capacity && long_length == 0) {
            long_length = specification.size();
        }
        if (specification.find('?') != std::string_view::npos) {
            asks_help = true;
        }
    }
    if (long_length > 0) {
        if (asks_help) {
            main_flow_help();
        }
        refuse_long_argument(long_length);
    }

    std::vector<Text> texts;
    texts.reserve(specifications.size());
    for (const std::string_view specification : specifications) {
        texts.push_back(text_from(specification));
    }
    runtime_exit(static_cast<std::uint16_t>(main_flow(texts)));
}
