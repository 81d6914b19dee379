// Test pool: the worker threads of -t, each with its own decoders and
// buffers (entry_data.h), reading the entries of a regular file by position
// and judging them, and their results handed back in the order the entries
// were given. The main thread makes the pool, gives it jobs and takes the
// results; the workers touch nothing but their jobs, their own buffers and
// the pool's queue, and never the design's services. With no worker thread
// (-j 1) the main thread does each job as it is given.
#pragma once

#include "zip/byte_source.h"
#include "zip/entry_data.h"

#include <cstdint>
#include <span>

// Jobs in flight at most: each is a few hundred bytes, whatever its entry's
// size, so that a large entry at the head does not starve the workers.
constexpr std::uint32_t test_pool_window = 4096;
// The most worker threads.
constexpr unsigned test_pool_most_workers = 64;

struct TestJob {
    DataEntry entry;
    ByteSource source; // the worker reads its own copy
};

struct TestResult {
    DataOutcome outcome;
    DataResult result;
};

struct TestPool;
struct TestStream;

// The most bytes of streamed data in flight between the main thread and the
// workers, in all.
constexpr std::uint64_t test_pool_stream_bytes = std::uint64_t{64} << 20;

// A pool of `workers` threads (1: none, the jobs done as they are given);
// null when no thread could be started or memory ran out.
TestPool* test_pool_create(unsigned workers);
// Ends the threads, after the jobs given have been done, and frees the pool.
void test_pool_release(TestPool* pool);

// Whether test_pool_window jobs are in flight, and how many are.
bool test_pool_full(const TestPool* pool);
std::uint32_t test_pool_in_flight(const TestPool* pool);

// Gives the pool the next job; the pool must not be full.
void test_pool_give(TestPool* pool, const TestJob& job);

// Puts a result found without the workers (an entry read as a stream
// passed) in line after the jobs given so far; the pool must not be full.
void test_pool_give_result(TestPool* pool, const TestResult& result);

// Whether the pool has worker threads (with -j 1 it has none).
bool test_pool_threaded(const TestPool* pool);

// A job whose compressed data (entry.compressed_size bytes) the main thread
// hands over piece by piece as a stream passes, for a threaded pool that is
// not full. The stream belongs to the pool; the caller puts its pieces and
// then ends it, after which it must not touch it.
TestStream* test_pool_give_stream(TestPool* pool, const DataEntry& entry);
// Copies the next piece over, waiting while test_pool_stream_bytes are in
// flight; dropped once the worker has stopped reading (the data failed).
void test_pool_stream_put(TestPool* pool, TestStream* stream, std::span<const std::uint8_t> piece);
// No more pieces come: the data ends here.
void test_pool_stream_end(TestPool* pool, TestStream* stream);

// The result of the oldest job in flight once it is done, waiting up to
// `wait_milliseconds` for it; false when it is not done by then or nothing
// is in flight.
bool test_pool_take(TestPool* pool, TestResult* result, unsigned wait_milliseconds);

// The compressed bytes the workers have read so far, for progress.
std::uint64_t test_pool_bytes_read(const TestPool* pool);
