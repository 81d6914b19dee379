#include "cli/command_line.h"

#include "cli/forms.h"
#include "cli/remote_walk.h"
#include "names/names.h"
#include "platform/os.h"

#include <optional>
#include <string_view>

namespace
{

enum class OptionId : std::uint8_t {
    form, // one of the forms' (cli/forms.h)
    include,
    exclude,
    recover,
    charset,
    nested,
    nested_limit,
    check,
    test,
    print,
    jobs,
    timeout,
    usage,
    version
};

struct OptionSpec {
    char letter; // 0: only the long form
    std::string_view name;
    bool takes_value;
    OptionId id;
};

// An option found, in the table below or among the forms.
struct Option {
    OptionId id;
    bool takes_value;
    OutputForm form; // of OptionId::form
};

// Every option but the forms, short and long, as --help lists them; the
// forms' come from their table.
// clang-format off
constexpr OptionSpec option_table[] = {
    {'i', "include", true, OptionId::include},
    {'x', "exclude", true, OptionId::exclude},
    {'r', "recover", false, OptionId::recover},
    {'O', "charset", true, OptionId::charset},
    {'R', "nested", false, OptionId::nested},
    {0, "nested-limit", true, OptionId::nested_limit},
    {'c', "check", false, OptionId::check},
    {'t', "test", false, OptionId::test},
    {'p', "print", false, OptionId::print},
    {'j', "jobs", true, OptionId::jobs},
    {0, "timeout", true, OptionId::timeout},
    {'h', "help", false, OptionId::usage},
    {'V', "version", false, OptionId::version},
};
// clang-format on

// What the scan has gathered so far.
struct Scan {
    CommandLine line;
    bool asks_help;
    bool answered; // -h or -V seen: the first one decides
};

} // namespace

static std::optional<Option> option_by_letter(char letter)
{
    for (const OptionSpec& spec : option_table) {
        if (spec.letter != 0 && spec.letter == letter) {
            return Option{spec.id, spec.takes_value, OutputForm::standard};
        }
    }
    for (const FormEntry& row : form_table()) {
        if (row.letter != 0 && row.letter == letter) {
            return Option{OptionId::form, false, row.form};
        }
    }
    return std::nullopt;
}

static std::optional<Option> option_by_name(std::string_view name)
{
    for (const OptionSpec& spec : option_table) {
        if (spec.name == name) {
            return Option{spec.id, spec.takes_value, OutputForm::standard};
        }
    }
    for (const FormEntry& row : form_table()) {
        if (!row.name.empty() && row.name == name) {
            return Option{OptionId::form, false, row.form};
        }
    }
    return std::nullopt;
}

static void refuse(Scan& scan, std::string_view text, std::string_view option)
{
    scan.line.action = CommandAction::refuse;
    scan.line.refusal = std::string(text) + name_display_utf8(option.substr(0, 200));
    scan.line.refusal_hint = true;
}

// A size: decimal digits, then K, M or G for units of 1,024, 1,024^2 or
// 1,024^3 (in either case). False for anything else, or a size past 64 bits.
static bool parse_size(std::string_view text, std::uint64_t* size)
{
    std::uint64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
        case 'K':
        case 'k':
            unit = std::uint64_t{1} << 10;
            break;
        case 'M':
        case 'm':
            unit = std::uint64_t{1} << 20;
            break;
        case 'G':
        case 'g':
            unit = std::uint64_t{1} << 30;
            break;
        default:
            break;
        }
        text.remove_suffix(unit == 1 ? 0 : 1);
    }
    if (text.empty()) {
        return false;
    }
    std::uint64_t value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9' || value > (UINT64_MAX - (digit - '0')) / 10) {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    if (value > UINT64_MAX / unit) {
        return false;
    }
    *size = value * unit;
    return true;
}

// A number of workers: 1 to 64, in decimal digits.
static bool parse_jobs(std::string_view text, unsigned* jobs)
{
    if (text.empty() || text.size() > 2) {
        return false;
    }
    unsigned value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(digit - '0');
    }
    if (value < 1 || value > 64) {
        return false;
    }
    *jobs = value;
    return true;
}

// Whole seconds from 1 to a day's worth, in decimal digits.
static bool parse_seconds(std::string_view text, std::uint32_t* seconds)
{
    constexpr std::uint32_t most = 24 * 60 * 60;
    std::uint32_t value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') {
            return false;
        }
        value = value * 10 + static_cast<std::uint32_t>(digit - '0');
        if (value > most) {
            return false;
        }
    }
    if (text.empty() || value == 0) {
        return false;
    }
    *seconds = value;
    return true;
}

// False when the value is refused and the scan must stop.
static bool apply_option(Scan& scan, const Option& spec, std::string_view value)
{
    FlowOptions& options = scan.line.options;
    switch (spec.id) {
    case OptionId::form:
        // The last one given wins.
        options.form = spec.form;
        break;
    case OptionId::include:
        options.includes.emplace_back(value);
        break;
    case OptionId::exclude:
        options.excludes.emplace_back(value);
        break;
    case OptionId::recover:
        options.recover = true;
        break;
    case OptionId::charset:
        options.charset = std::string(value);
        break;
    case OptionId::nested:
        options.nested = true;
        break;
    case OptionId::nested_limit:
        if (!parse_size(value, &options.nested_limit)) {
            refuse(scan, "invalid size for --nested-limit: ", value);
            return false;
        }
        break;
    case OptionId::check:
        options.check = true;
        break;
    case OptionId::test:
        options.test = true;
        break;
    case OptionId::print:
        options.print = true;
        break;
    case OptionId::jobs:
        if (!parse_jobs(value, &options.jobs)) {
            refuse(scan, "invalid number for --jobs (1 to 64): ", value);
            return false;
        }
        break;
    case OptionId::timeout:
        if (!parse_seconds(value, &options.stall_seconds)) {
            refuse(scan, "invalid seconds for --timeout: ", value);
            return false;
        }
        break;
    case OptionId::usage:
    case OptionId::version:
        if (!scan.answered) {
            scan.answered = true;
            scan.line.action =
                spec.id == OptionId::usage ? CommandAction::usage : CommandAction::version;
        }
        break;
    }
    return true;
}

static bool names_an_entry(const std::string& argument)
{
    bool is_directory = false;
    return platform_entry_exists(argument.c_str(), &is_directory);
}

// A specification as the main flow takes it: blanks and tabs in front are
// dropped, unless the argument as given names an entry.
static std::string specification_of(std::string_view argument)
{
    std::string as_given(argument);
    if (as_given.empty() || (as_given[0] != ' ' && as_given[0] != '\t') ||
        names_an_entry(as_given)) {
        return as_given;
    }
    const std::size_t first = as_given.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : as_given.substr(first);
}

// One long option word ("--name" or "--name=value") at arguments[at]; the
// index of the last argument it used. False when the scan must stop.
static bool take_long_option(Scan& scan, std::span<char* const> arguments, std::size_t& at)
{
    const std::string_view word = arguments[at];
    const std::size_t equals = word.find('=');
    const std::string_view name =
        word.substr(2, equals == std::string_view::npos ? equals : equals - 2);
    const std::optional<Option> spec = option_by_name(name);
    if (!spec) {
        refuse(scan, "unknown option ", word.substr(0, equals));
        return false;
    }
    if (!spec->takes_value) {
        if (equals != std::string_view::npos) {
            refuse(scan, "option takes no value: ", word);
            return false;
        }
        return apply_option(scan, *spec, {});
    }
    if (equals != std::string_view::npos) {
        return apply_option(scan, *spec, word.substr(equals + 1));
    }
    if (at + 1 == arguments.size()) {
        refuse(scan, "option needs a value: ", word);
        return false;
    }
    return apply_option(scan, *spec, arguments[++at]);
}

// One word of short options ("-lr", "-iGLOB", "-i GLOB") at arguments[at].
static bool take_short_options(Scan& scan, std::span<char* const> arguments, std::size_t& at)
{
    const std::string_view word = arguments[at];
    for (std::size_t i = 1; i < word.size(); ++i) {
        // "-?" asks for help as a "?" in any other argument does; the rest
        // of its word is not looked at.
        if (word[i] == '?') {
            scan.asks_help = true;
            return true;
        }
        const std::optional<Option> spec = option_by_letter(word[i]);
        if (!spec) {
            refuse(scan, "unknown option -", word.substr(i, 1));
            return false;
        }
        if (!spec->takes_value) {
            apply_option(scan, *spec, {});
            if (scan.answered) {
                return true;
            }
            continue;
        }
        if (i + 1 < word.size()) {
            return apply_option(scan, *spec, word.substr(i + 1));
        }
        if (at + 1 == arguments.size()) {
            refuse(scan, "option needs a value: -", word.substr(i, 1));
            return false;
        }
        return apply_option(scan, *spec, arguments[++at]);
    }
    return true;
}

// A word that is no option: a specification, or a "?" that asks for help.
static void take_specification(Scan& scan, std::string_view word, bool options_ended)
{
    if (!options_ended && word.find('?') != std::string_view::npos && !remote_url(word) &&
        !names_an_entry(std::string(word))) {
        scan.asks_help = true;
        return;
    }
    scan.line.specifications.push_back(specification_of(word));
}

CommandLine command_line_parse(std::span<char* const> arguments)
{
    Scan scan{};
    scan.line.action = CommandAction::list;
    bool options_ended = false;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view word = arguments[at];
        bool going_on = true;
        if (options_ended || word.size() < 2 || word[0] != '-') {
            take_specification(scan, word, options_ended);
        } else if (word == "--") {
            options_ended = true;
        } else if (word[1] == '-') {
            going_on = take_long_option(scan, arguments, at);
        } else {
            going_on = take_short_options(scan, arguments, at);
        }
        // The first of -h and -V answers at once, as a bad option does; what
        // follows either is not looked at.
        if (!going_on || scan.answered) {
            return scan.line;
        }
    }
    if (scan.line.action != CommandAction::list) {
        return scan.line;
    }
    if (scan.asks_help) {
        scan.line.action = CommandAction::help;
        return scan.line;
    }
    if (scan.line.options.test && scan.line.options.print) {
        scan.line.action = CommandAction::refuse;
        scan.line.refusal = "-t and -p cannot be given together";
        scan.line.refusal_hint = true;
        return scan.line;
    }
    for (const std::string& specification : scan.line.specifications) {
        if (specification.size() > command_line_longest_argument) {
            scan.line.action = CommandAction::refuse;
            scan.line.refusal = "argument too long: " + std::to_string(specification.size()) +
                                " bytes, at most " + std::to_string(command_line_longest_argument);
            scan.line.refusal_hint = false;
            break;
        }
    }
    return scan.line;
}
