// Check links: the targets of symbolic links among an archive's entries, and
// whether one leaves the tree that the archive is extracted into. A target
// is its entry's data: read from a regular file where the entry is stored or
// deflated, at most 4 KiB of it; on a stream, held as it passed (while the
// mode that says it is a link comes with the directory after). Works on the
// run's check state.
#pragma once

#include "check/check_state.h"
#include "zip/central_directory.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

constexpr std::size_t check_link_target_most = 4096;
constexpr std::size_t check_link_held_most = 1 << 20;

// Why a link named `name` (a path in the archive) to `target` is unsafe to
// extract: "is absolute", "leaves the archive's tree"; empty when it is safe.
std::string_view check_link_reason(std::span<const std::uint8_t> name,
                                   std::span<const std::uint8_t> target);

// On a stream: keeps the data of a small stored entry the walk just passed,
// while the reader's buffer still holds it, for when the directory says it
// is a link.
void check_link_hold(CheckState& sink, const EntryFacts& facts);

// The target of the link whose central record is `record`, its local header
// at `offset`: from the file, or held on a stream; false when it cannot be
// had.
bool check_link_target(CheckState& sink, const CentralRecord& record, std::uint64_t offset,
                       std::string* target);
