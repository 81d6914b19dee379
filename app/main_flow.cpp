#include "app/main_flow.h"

#include "app/plain_output.h"
#include "app/text_ops.h"
#include "app/walk.h"
#include "platform/os.h"
#include "platform/terminal.h"
#include "runtime/runtime.h"
#include "runtime/search.h"
#include "screen/colours.h"
#include "screen/list_viewer.h"
#include "screen/regions.h"
#include "screen/text_screen.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

struct MainFlow {
    StringList* entry_list;    // created at the first match, never released
    std::int32_t list_choice;  // the viewer's choice; never read back
    std::uint64_t lines_built; // by all walks, stored in the list or not
};

static MainFlow flow;

// Every kind of entry: read-only, hidden, system, volume label, directory and
// archive.
constexpr std::uint8_t search_mask = 0x3F;

void main_flow_help()
{
    screen_set_console_stream(ConsoleStream::standard_output);
    write_text(-1, text_from("This utility shows contents of PKzip files"));
    write_newline();
    write_text(-1, text_from("Created by Tamsin Q. Orrelund"));
    write_newline();
    write_text(-1, text_from("Pass fullname of zipfile to examine with extention"));
    write_newline();
    runtime_exit(exit_help);
}

// Length of the directory part of a specification: everything up to and
// including its last "/".
static std::size_t directory_part_length(const Text& search_spec)
{
    const std::string_view spec = text_view(search_spec);
    const std::size_t slash = spec.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// Steps 3 to 6 for one specification. The walk opens each entry by the
// directory part followed by the entry's real name, so that a specification
// with a directory works from anywhere and a directory is never opened by its
// name with the backslash. Returns whether anything matched.
static bool list_specification(const Text& argument, Text* archive_title, std::vector<char>& path)
{
    const Text search_spec = trim_leading(argument);
    if (find_first(search_spec, search_mask) != 1) {
        return false;
    }
    if (flow.entry_list == nullptr) {
        flow.entry_list = string_list_create();
    }
    const std::size_t directory_length = directory_part_length(search_spec);
    std::memcpy(path.data(), search_spec.chars, directory_length);
    do {
        Text name;
        found_name(&name);
        *archive_title = left_part(name, 15);
        const std::string_view real_name = found_real_name();
        if (directory_length + real_name.size() < path.size()) {
            std::memcpy(path.data() + directory_length, real_name.data(), real_name.size());
            path[directory_length + real_name.size()] = '\0';
            flow.lines_built += walk_archive(flow.entry_list, path.data());
        }
    } while (find_next() == 1);
    return true;
}

void main_flow_draw_window(const Text& title)
{
    save_region(0, 0, 24, 41);
    set_colours(text_from("bg+/b,n/bg"));
    draw_box(1, 0, 39, 22, 0, 0);
    set_cursor(1, 1);
    write_field(text_from(std::string(38, ' ')));
    set_colours(text_from("n/bg,n/bg"));
    set_cursor(3, 0);
    write_field(concat(concat(text_from("["), title), text_from("]")));
    set_colours(text_from("bg+/b,n/bg"));
}

void main_flow_show_window(StringList* list, const Text& title)
{
    main_flow_draw_window(title);
    pick_from_list(list, 2, 1, 21, 38, &flow.list_choice, 0, 0);
    set_colours(text_from(""));
    restore_region();
}

static void write_plain_listing()
{
    const std::uint16_t count = string_list_count(flow.entry_list);
    for (std::uint32_t item = 1; item <= count; ++item) {
        plain_output_write_line(string_list_get(flow.entry_list, static_cast<std::uint16_t>(item)));
    }
    plain_output_flush();
}

// The list drops lines once it is full; say how many instead of losing them
// without a word.
static void report_lines_not_stored()
{
    const std::uint64_t stored = string_list_count(flow.entry_list);
    if (flow.lines_built > stored) {
        const std::string missing = std::to_string(flow.lines_built - stored);
        write_text(-1, text_from("list full: " + missing + " entries not shown"));
        write_newline();
    }
}

int main_flow(std::span<const Text> arguments)
{
    const Text no_argument = text_from("");
    if (arguments.empty()) {
        arguments = std::span<const Text>(&no_argument, 1);
    }
    for (const Text& argument : arguments) {
        if (contains(argument, text_from("?"))) {
            main_flow_help();
        }
    }

    hide_cursor();
    screen_set_console_stream(ConsoleStream::standard_error);
    Text archive_title = text_from("");
    std::vector<char> path(platform_path_size());
    bool found_any = false;
    for (const Text& argument : arguments) {
        if (list_specification(argument, &archive_title, path)) {
            found_any = true;
        }
    }

    if (!found_any) {
        write_text(-1, text_from("ERROR reading input file"));
        write_newline();
        show_cursor();
        return exit_no_match;
    }

    if (platform_stdout_is_terminal() && terminal_open() == 1) {
        screen_use_terminal(1);
        main_flow_show_window(flow.entry_list, archive_title);
    } else {
        write_plain_listing();
    }
    report_lines_not_stored();
    show_cursor();
    return exit_listed;
}
