// Results below the services: a Status says whether an operation of the
// platform (or of a service's internals) went well and, when it did not,
// why; a Result<T> carries a value or the Status of why there is none.
// Plain values, no state. The services above turn them into the 1/0 results
// and counts their headers give.
#pragma once

struct Status {
    int code; // 0 done; an errno value; or one of the program's own reasons (negative)

    constexpr bool ok() const
    {
        return code == 0;
    }
    friend constexpr bool operator==(Status, Status) = default;
};

constexpr Status status_ok{0};
// The entry is there but is none that may be opened: no regular file (nor,
// where one is allowed, a stream).
constexpr Status status_not_regular{-1};
// The terminal cannot show the window: its type is unknown or cannot place
// the cursor, it is too small, or curses would not start on it.
constexpr Status status_no_window{-2};

template <typename T> struct Result {
    T value; // meaningful only when the status is ok
    Status status;

    constexpr bool ok() const
    {
        return status.ok();
    }
};

template <typename T> constexpr Result<T> result_ok(T value)
{
    return Result<T>{value, status_ok};
}

template <typename T> constexpr Result<T> result_failed(Status why)
{
    return Result<T>{T{}, why};
}
