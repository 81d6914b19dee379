/*
 * Thin wrappers over dlopen and dlsym that hand the library around as an opaque LoadedLibrary
 * pointer.
 */
#include "platform/loader.h"

#include <dlfcn.h>

LoadedLibrary* loader_open(const char* soname)
{
    return static_cast<LoadedLibrary*>(dlopen(soname, RTLD_NOW | RTLD_LOCAL));
}

void* loader_find(LoadedLibrary* library, const char* name)
{
    return dlsym(library, name);
}
