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
    TestResult result;
    bool done;
};

} // namespace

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
    unsigned idle = 0;         // workers waiting for a job
    bool main_waiting = false; // the main thread waits for the oldest result
    bool ending = false;
    std::atomic<std::uint64_t> bytes_read{0};
    std::vector<PlatformThread*> threads;
    DataWorker inline_worker; // the main thread's, without threads
};

static TestResult do_job(DataWorker& worker, TestJob& job)
{
    TestResult result;
    result.outcome = entry_data_read_at(worker, job.source, job.entry, nullptr);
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
        held.unlock();
        const TestResult result = do_job(worker, job);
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
        slot.result = do_job(pool->inline_worker, slot.job);
        slot.done = true;
        ++pool->given;
        return;
    }
    // No worker looks at the slot until its number is handed over.
    Slot& slot = pool->slots[pool->given % test_pool_window];
    slot.job = job;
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
