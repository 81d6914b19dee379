// The one load of libcurl, and what it found.
#include "platform/http_curl.h"

#include <dlfcn.h>

#ifndef ZIPSHOW_CURL_LIBRARY
#define ZIPSHOW_CURL_LIBRARY "libcurl.so.4"
#endif

struct HttpCurlLibrary {
    bool tried;
    bool loaded;
    std::string why; // when not loaded
    HttpCurl calls;
};

static HttpCurlLibrary library;

template <typename T> static bool find(void* handle, const char* name, T* into)
{
    *into = reinterpret_cast<T>(dlsym(handle, name));
    return *into != nullptr;
}

static bool load_library()
{
    // RTLD_NOW resolves the library's symbols here, so one that cannot be bound fails at this
    // point and not in the middle of a transfer.
    void* handle = dlopen(ZIPSHOW_CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* words = dlerror();
        library.why = words != nullptr ? words : ZIPSHOW_CURL_LIBRARY " could not be loaded";
        return false;
    }
    bool found = true;
// For global_init this looks up "curl_global_init" and fills calls.global_init. A miss is kept to
// the end, because each result is and-ed with those before it.
#define HTTP_CURL_FIND(name) found = find(handle, "curl_" #name, &library.calls.name) && found;
    HTTP_CURL_CALLS(HTTP_CURL_FIND)
#undef HTTP_CURL_FIND
    if (!found) {
        library.why = ZIPSHOW_CURL_LIBRARY " lacks a call the client needs (libcurl 7.85 or later)";
    } else if (library.calls.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        library.why = ZIPSHOW_CURL_LIBRARY " would not start";
        found = false;
    }
    if (!found) {
        // The pointers lead into the library's code, so they are cleared before dlclose may unmap
        // it.
        library.calls = HttpCurl{};
        dlclose(handle);
    }
    return found;
}

const HttpCurl* http_curl_load(std::string* why)
{
    // A failed load is remembered like a good one: later calls give the same words and do not try
    // dlopen again.
    if (!library.tried) {
        library.tried = true;
        library.loaded = load_library();
    }
    if (!library.loaded) {
        *why = library.why;
        return nullptr;
    }
    return &library.calls;
}
