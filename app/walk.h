// Archive walk: lists one ZIP archive from its local file headers, appending
// one entry line per entry to the list it is given. It reads the file from the
// first byte forward only, never decompresses and never reads the central
// directory. The main flow calls it once for every archive found.
#pragma once

#include "runtime/string_list.h"

#include <cstdint>

// Walks the archive at `path` into `list`. Returns the number of entry lines
// it built (appended or not: the list drops lines once it is full). A file
// that cannot be opened gives 0 and no message; a record that is not a ZIP
// record gives a line break and "invalid signature!" through console output.
std::uint32_t walk_archive(StringList* list, const char* path);
