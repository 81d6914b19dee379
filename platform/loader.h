// Shared libraries opened when first needed (dlopen), so that a run that
// never needs one pays nothing for it. Nothing here keeps state: whoever
// opens a library keeps it for the rest of the run.
#pragma once

struct LoadedLibrary;

// Opens the library of `soname`, its symbols bound at once and kept to
// itself; null when it is not installed or does not load.
LoadedLibrary* loader_open(const char* soname);

// The address of `name` in `library`; null when the library has no such symbol.
void* loader_find(LoadedLibrary* library, const char* name);
