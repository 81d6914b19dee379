// libcurl for the http service, loaded on demand: the calls the client
// makes, found in the library the build names (ZIPSHOW_CURL_LIBRARY, its
// soname as CMake found it) and typed by curl's own declarations. Loaded
// once, by http_open on the caller's thread; read-only after that. Only
// platform/http*.cpp see it.
#pragma once

#include <curl/curl.h>
#include <string>

// Each call by its name less "curl_" (curl.h makes curl_easy_setopt a
// macro, which a field of that name would call).
// clang-format off
#define HTTP_CURL_CALLS(X)                                                                         \
    X(global_init) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_perform) X(easy_getinfo)    \
    X(easy_header) X(easy_strerror) X(url) X(url_cleanup) X(url_set) X(url_get) X(url_strerror)   \
    X(free)
// clang-format on

struct HttpCurl {
#define HTTP_CURL_FIELD(name) decltype(&::curl_##name) name;
    HTTP_CURL_CALLS(HTTP_CURL_FIELD)
#undef HTTP_CURL_FIELD
};

// The loaded calls, with curl_global_init done; null (then and on every later
// call) when the library or a call is missing, with the loader's words in
// *why.
const HttpCurl* http_curl_load(std::string* why);
