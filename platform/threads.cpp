#include "platform/threads.h"

#include <cerrno>
#include <csignal>
#include <new>
#include <pthread.h>
#include <sched.h>

struct PlatformThread {
    pthread_t thread;
    void (*run)(void* context);
    void* context;
};

// A fault's signal is raised in the thread that faulted; held off, it would
// end the program without its handler.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

static void* thread_main(void* started)
{
    PlatformThread* thread = static_cast<PlatformThread*>(started);
    thread->run(thread->context);
    return nullptr;
}

Result<PlatformThread*> platform_thread_start(void (*run)(void* context), void* context)
{
    PlatformThread* thread = new (std::nothrow) PlatformThread{{}, run, context};
    if (thread == nullptr) {
        return result_failed<PlatformThread*>(Status{ENOMEM});
    }
    // The thread inherits the mask in force while it is made: the signals
    // are held off from its first instruction.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    for (int fault : fault_signals) {
        sigdelset(&all, fault);
    }
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const int made = pthread_create(&thread->thread, nullptr, thread_main, thread);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (made != 0) {
        delete thread;
        return result_failed<PlatformThread*>(Status{made});
    }
    return result_ok(thread);
}

void platform_thread_join(PlatformThread* thread)
{
    if (thread == nullptr) {
        return;
    }
    pthread_join(thread->thread, nullptr);
    delete thread;
}

unsigned platform_processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}
