#include "pool/test_pool.h"

#include "platform/threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace
{

// Jobs handed to the workers at once: a batch costs one wake-up of the
// workers that wait, where most entries take a few microseconds to decode.
constexpr std::size_t batch_jobs = 64;

// One job's place in the ring of jobs in flight.
struct Slot {
    TestJob job;
    TestStream* stream; // its data as a stream passes, or null: read by position
    TestResult result;
    bool done;
};

} // namespace

// The pieces of one entry's data on their way from the main thread to a
// worker, under the pool's lock. Whichever side is done with it last frees
// it.
struct TestStream {
    TestPool* pool;
    std::deque<std::vector<std::uint8_t>> pieces;
    std::vector<std::uint8_t> current; // the piece the worker decodes now
    std::condition_variable piece_ready;
    bool ended;     // the main thread has put its last piece
    bool abandoned; // the worker reads no more
};

struct TestPool {
    std::mutex lock;
    std::condition_variable work_waiting; // a job was given, or the pool ends
    std::condition_variable result_ready; // the oldest job may be done
    std::unique_ptr<Slot[]> slots;        // test_pool_window of them
    // Jobs and results are numbered as given; [taken, given) are in flight,
    // the slot of number n is n % test_pool_window. The numbers of the jobs
    // no worker has started wait in `waiting`, in order.
    std::uint64_t taken = 0;
    std::uint64_t given = 0;
    std::deque<std::uint64_t> waiting;
    // Jobs given but not yet in `waiting`: handed over in batches, so that
    // the workers are woken once a batch and not once a job. The main
    // thread's alone.
    std::vector<std::uint64_t> staged;
    unsigned idle = 0;              // workers waiting for a job
    bool main_waiting = false;      // the main thread waits for the oldest result
    std::uint64_t stream_bytes = 0; // streamed pieces in flight
    std::condition_variable room;   // pieces were let go
    bool ending = false;
    std::atomic<std::uint64_t> bytes_read{0};
    std::vector<PlatformThread*> threads;
    DataWorker inline_worker; // the main thread's, without threads
};

// Gives the piece the worker had back to the budget; under the lock.
static void let_go(TestStream& stream)
{
    TestPool& pool = *stream.pool;
    pool.stream_bytes -= stream.current.size();
    stream.current.clear();
    stream.current.shrink_to_fit();
    pool.room.notify_one();
}

// The worker's feed: the next piece, waiting for it.
static std::span<const std::uint8_t> next_piece(void* context)
{
    TestStream& stream = *static_cast<TestStream*>(context);
    std::unique_lock<std::mutex> held(stream.pool->lock);
    let_go(stream);
    stream.piece_ready.wait(held, [&] { return stream.ended || !stream.pieces.empty(); });
    if (stream.pieces.empty()) {
        return {};
    }
    stream.current = std::move(stream.pieces.front());
    stream.pieces.pop_front();
    return stream.current;
}

// The worker is done with the stream: what it did not read goes back to the
// budget, and the stream is freed when the main thread has ended it too.
static void abandon(TestStream* stream)
{
    std::unique_lock<std::mutex> held(stream->pool->lock);
    let_go(*stream);
    for (const std::vector<std::uint8_t>& piece : stream->pieces) {
        stream->pool->stream_bytes -= piece.size();
    }
    stream->pieces.clear();
    stream->abandoned = true;
    const bool ended = stream->ended;
    held.unlock();
    if (ended) {
        delete stream;
    }
}

static TestResult do_job(DataWorker& worker, TestJob& job, TestStream* stream)
{
    TestResult result;
    if (stream != nullptr) {
        DataFeed feed{next_piece, stream};
        result.outcome = entry_data_read_fed(worker, feed, job.entry, nullptr);
        abandon(stream);
    } else {
        result.outcome = entry_data_read_at(worker, job.source, job.entry, nullptr);
    }
    result.result = entry_data_judge(job.entry, result.outcome);
    return result;
}

static void work(void* context)
{
    TestPool& pool = *static_cast<TestPool*>(context);
    DataWorker worker = data_worker_make();
    worker.bytes_read = &pool.bytes_read;
    std::unique_lock<std::mutex> held(pool.lock);
    for (;;) {
        if (pool.waiting.empty() && !pool.ending) {
            ++pool.idle;
            pool.work_waiting.wait(held, [&] { return pool.ending || !pool.waiting.empty(); });
            --pool.idle;
        }
        if (pool.waiting.empty()) {
            break;
        }
        const std::uint64_t number = pool.waiting.front();
        pool.waiting.pop_front();
        Slot& slot = pool.slots[number % test_pool_window];
        TestJob job = slot.job;
        TestStream* stream = slot.stream;
        held.unlock();
        const TestResult result = do_job(worker, job, stream);
        held.lock();
        slot.result = result;
        slot.done = true;
        if (number == pool.taken && pool.main_waiting) {
            pool.result_ready.notify_one();
        }
    }
    held.unlock();
    data_worker_release(worker);
}

TestPool* test_pool_create(unsigned workers)
{
    std::unique_ptr<TestPool> pool(new (std::nothrow) TestPool());
    if (pool == nullptr) {
        return nullptr;
    }
    pool->slots.reset(new (std::nothrow) Slot[test_pool_window]);
    if (pool->slots == nullptr) {
        return nullptr;
    }
    pool->inline_worker = data_worker_make();
    pool->inline_worker.bytes_read = &pool->bytes_read;
    if (workers > test_pool_most_workers) {
        workers = test_pool_most_workers;
    }
    for (unsigned n = 0; workers > 1 && n < workers; ++n) {
        const Result<PlatformThread*> thread = platform_thread_start(work, pool.get());
        if (!thread.ok()) {
            break;
        }
        pool->threads.push_back(thread.value);
    }
    if (workers > 1 && pool->threads.empty()) {
        return nullptr;
    }
    return pool.release();
}

void test_pool_release(TestPool* pool)
{
    if (pool == nullptr) {
        return;
    }
    {
        const std::lock_guard<std::mutex> held(pool->lock);
        pool->ending = true;
    }
    pool->work_waiting.notify_all();
    for (PlatformThread* thread : pool->threads) {
        platform_thread_join(thread);
    }
    data_worker_release(pool->inline_worker);
    delete pool;
}

bool test_pool_full(const TestPool* pool)
{
    return test_pool_in_flight(pool) >= test_pool_window;
}

std::uint32_t test_pool_in_flight(const TestPool* pool)
{
    // Only the main thread changes `given` and `taken`.
    return static_cast<std::uint32_t>(pool->given - pool->taken);
}

// The staged jobs to the workers, which are woken when some wait.
static void hand_over(TestPool* pool)
{
    if (pool->staged.empty()) {
        return;
    }
    bool wake = false;
    {
        const std::lock_guard<std::mutex> held(pool->lock);
        pool->waiting.insert(pool->waiting.end(), pool->staged.begin(), pool->staged.end());
        wake = pool->idle > 0;
    }
    pool->staged.clear();
    if (wake) {
        pool->work_waiting.notify_all();
    }
}

void test_pool_give(TestPool* pool, const TestJob& job)
{
    if (pool->threads.empty()) {
        Slot& slot = pool->slots[pool->given % test_pool_window];
        slot.job = job;
        slot.stream = nullptr;
        slot.result = do_job(pool->inline_worker, slot.job, nullptr);
        slot.done = true;
        ++pool->given;
        return;
    }
    // No worker looks at the slot until its number is handed over.
    Slot& slot = pool->slots[pool->given % test_pool_window];
    slot.job = job;
    slot.stream = nullptr;
    slot.done = false;
    pool->staged.push_back(pool->given++);
    if (pool->staged.size() >= batch_jobs) {
        hand_over(pool);
    }
}

void test_pool_give_result(TestPool* pool, const TestResult& result)
{
    const std::lock_guard<std::mutex> held(pool->lock);
    Slot& slot = pool->slots[pool->given % test_pool_window];
    slot.result = result;
    slot.done = true;
    ++pool->given;
}

bool test_pool_threaded(const TestPool* pool)
{
    return !pool->threads.empty();
}

TestStream* test_pool_give_stream(TestPool* pool, const DataEntry& entry)
{
    TestStream* stream = new TestStream{pool, {}, {}, {}, false, false};
    Slot& slot = pool->slots[pool->given % test_pool_window];
    slot.job = TestJob{entry, ByteSource{}};
    slot.stream = stream;
    slot.done = false;
    pool->staged.push_back(pool->given++);
    // A worker starts on it at once: its pieces wait for none.
    hand_over(pool);
    return stream;
}

void test_pool_stream_put(TestPool* pool, TestStream* stream, std::span<const std::uint8_t> piece)
{
    std::vector<std::uint8_t> copy(piece.begin(), piece.end());
    std::unique_lock<std::mutex> held(pool->lock);
    pool->room.wait(held, [&] {
        return stream->abandoned || pool->stream_bytes + copy.size() <= test_pool_stream_bytes;
    });
    if (stream->abandoned) {
        return;
    }
    pool->stream_bytes += copy.size();
    stream->pieces.push_back(std::move(copy));
    stream->piece_ready.notify_one();
}

void test_pool_stream_end(TestPool* pool, TestStream* stream)
{
    std::unique_lock<std::mutex> held(pool->lock);
    stream->ended = true;
    const bool abandoned = stream->abandoned;
    stream->piece_ready.notify_one();
    held.unlock();
    if (abandoned) {
        delete stream;
    }
}

bool test_pool_take(TestPool* pool, TestResult* result, unsigned wait_milliseconds)
{
    if (wait_milliseconds > 0) {
        hand_over(pool);
    }
    std::unique_lock<std::mutex> held(pool->lock);
    if (pool->taken == pool->given) {
        return false;
    }
    Slot& slot = pool->slots[pool->taken % test_pool_window];
    if (!slot.done && wait_milliseconds == 0) {
        return false;
    }
    pool->main_waiting = true;
    const bool done = pool->result_ready.wait_for(
        held, std::chrono::milliseconds(wait_milliseconds), [&] { return slot.done; });
    pool->main_waiting = false;
    if (!done) {
        return false;
    }
    *result = std::move(slot.result);
    slot.done = false;
    ++pool->taken;
    return true;
}

std::uint64_t test_pool_bytes_read(const TestPool* pool)
{
    return pool->bytes_read.load(std::memory_order_relaxed);
}
