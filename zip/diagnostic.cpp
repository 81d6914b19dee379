/*
 * Turns diagnostic records into the message text shown to a user, and queues such records until
 * they are taken. diagnostics_add appends at the back and diagnostics_take reads at the `next`
 * index, so records come out in the order they went in. Taking only advances the index; the
 * storage is emptied by the first add after everything was taken. The text is built from a record
 * on demand, and which of its numbers and strings count depends on its kind.
 */
#include "zip/diagnostic.h"

#include "zip/methods.h"

#include <string_view>

// A limit in the largest unit of 1,024 that divides it: "4 GiB".
static std::string limit_text(std::uint64_t limit)
{
    constexpr std::string_view units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    std::size_t unit = 0;
    // The lower bound also ends the loop for 0, which 1,024 divides forever. 4,294,967,296 is
    // divided three times and gives "4 GiB"; 1,536 is not a multiple and stays "1536 bytes". A
    // 64-bit value allows at most six divisions, so the index never passes "EiB".
    while (limit >= 1024 && limit % 1024 == 0) {
        limit /= 1024;
        ++unit;
    }
    return std::to_string(limit) + " " + std::string(units[unit]);
}

static std::string at_offset(const Diagnostic& diagnostic)
{
    return "invalid signature! at offset " + std::to_string(diagnostic.offset);
}

std::string diagnostic_text(const Diagnostic& diagnostic)
{
    const std::string first = std::to_string(diagnostic.first);
    switch (diagnostic.kind) {
    case DiagnosticKind::invalid_signature:
        return "invalid signature!";
    case DiagnosticKind::recover_hint:
        return "-r searches past it";
    case DiagnosticKind::directory_lists_more:
        return "the central directory lists " + first + " entries, " +
               std::to_string(diagnostic.second) + " were listed; -r or --check shows the rest";
    case DiagnosticKind::listed_more:
        return "the central directory lists " + first + " entries, " +
               std::to_string(diagnostic.second) + " were listed; --check shows which";
    case DiagnosticKind::cut_in_directory:
        return "cut off in its central directory";
    case DiagnosticKind::older_directory:
        return "an older central directory at offset " + std::to_string(diagnostic.offset) +
               " was passed (the archive was updated in place)";
    case DiagnosticKind::superseded:
        return diagnostic.first == 1
                   ? "1 entry listed is an older copy, superseded by a later one of the same "
                     "name: " +
                         diagnostic.subject
                   : first +
                         " entries listed are older copies, superseded by later ones of the "
                         "same names: " +
                         diagnostic.subject;
    case DiagnosticKind::sizes_past_end:
        return diagnostic.subject + ": its sizes run past the end of the file";
    case DiagnosticKind::skipped_prefix:
        return "skipped " + first + " bytes before the first header";
    case DiagnosticKind::cut_off:
        return "cut off before its central directory";
    case DiagnosticKind::not_archive:
        return "not a ZIP archive";
    case DiagnosticKind::another_archive:
        return "another archive at offset " + std::to_string(diagnostic.offset);
    case DiagnosticKind::damage_no_header:
        return at_offset(diagnostic) + "; no local header after it";
    case DiagnosticKind::damage_skipped:
        return at_offset(diagnostic) + "; skipped " + first + " bytes";
    case DiagnosticKind::nested_encrypted:
        return "nested archive not listed: encrypted";
    case DiagnosticKind::nested_method:
        return "nested archive not listed: " +
               method_verbose_name(static_cast<std::uint16_t>(diagnostic.first));
    case DiagnosticKind::nested_unknown_size:
        return "nested archive not listed: its size is unknown in a stream";
    case DiagnosticKind::nested_too_deep:
        return "nested listing stopped at depth " + first;
    case DiagnosticKind::nested_budget_spent:
        return "nested listing stopped after " + limit_text(diagnostic.first) + " inflated";
    case DiagnosticKind::nested_damaged:
        return "damaged compressed data";
    case DiagnosticKind::directory_fault:
        return "central directory: " + diagnostic.subject;
    }
    // Reached only by a kind without a case above, which yields empty text.
    return "";
}

void diagnostics_add(Diagnostics& diagnostics, DiagnosticKind kind, std::uint64_t offset,
                     std::uint64_t first, std::uint64_t second)
{
    // All records were taken, so the list starts over instead of growing for the whole run. An
    // untaken record keeps everything in place, as `next` counts from the front.
    if (diagnostics.next == diagnostics.items.size()) {
        diagnostics.items.clear();
        diagnostics.next = 0;
    }
    // The subject is left empty here; kinds whose text names one need it filled in afterwards.
    diagnostics.items.push_back(Diagnostic{kind, offset, first, second, {}, {}});
}

const Diagnostic& diagnostics_take(Diagnostics& diagnostics)
{
    // The caller must know that an untaken record exists, as the index is not checked. Use the
    // reference before the next diagnostics_add, which may clear or move the items.
    return diagnostics.items[diagnostics.next++];
}
