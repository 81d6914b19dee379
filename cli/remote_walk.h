// Remote walks: an archive named by an http or https URL, read through the
// HTTP client (platform/http.h). Its last 64 KiB come first; where the
// server serves ranges, the archive is listed from its central directory
// (zip/central_listing.h), fetched in as few requests as its size needs,
// or with --check and -R walked by its local headers over a remote source
// (zip/source_remote.h) told ahead of each header the directory lists.
// Where the server serves no ranges, where the tail holds no usable
// directory, and with -r, it is read whole as a stream through the stream
// walk. Messages name the URL without its user and password; a note after
// each says how many requests and bytes it took; the progress shows while
// it runs (out/progress_line.h). The main flow calls it once a URL; it keeps
// no state between them.
#pragma once

#include "cli/data_run.h"
#include "cli/forms.h"
#include "zip/central_directory.h"
#include "zip/reader.h"
#include "zip/walk.h"
#include "zip/walk_nested.h"

#include <cstdint>
#include <string>
#include <string_view>

// Whether `argument` is written as an http or https URL (the scheme in
// either case). Whether it is read as one is the main flow's to say: a file
// of that name wins.
bool remote_url(std::string_view argument);

// The URL's last path part, for the short window's title: what follows the
// last "/" before its query or fragment (the host when there is no path).
std::string remote_title(std::string_view url);

// What the main flow hands a remote walk: its reader, sink and options (the
// directory among them), the nested listing of -R (or null), the stall time
// of --timeout (0: the client's own), and with -t or -p the data run, with
// the check's sink (or null) of --check --test.
struct RemoteRun {
    Reader* reader;
    OutputSink* sink;
    const WalkOptions* options;
    NestedListing* nested;
    std::uint32_t stall_seconds;
    DataRun* data = nullptr;
    CheckSink* check = nullptr;
};

struct RemoteOutcome {
    bool reached; // a listing or check began: anything it said went to the sink
    bool whole;   // ...and the archive was read and listed whole
    bool stopped; // a key closed the window meanwhile
    WalkResult result;
};

// Lists or checks the archive at `url` into the run's sink; failures are
// written as messages naming the URL as shown.
RemoteOutcome remote_walk(const std::string& url, const RemoteRun& run);
