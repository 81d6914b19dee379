// Threads: the workers that decode members' data, started with every signal
// held off but the faults (the main thread handles the signals, as it does
// without them), and how many processors the process may run on. The
// thread's maker owns it and joins it; no state here.
#pragma once

#include "platform/status.h"

struct PlatformThread;

// Starts `run(context)` on a thread of its own; the thread is the caller's
// to join with platform_thread_join, which frees it.
Result<PlatformThread*> platform_thread_start(void (*run)(void* context), void* context);
void platform_thread_join(PlatformThread* thread);

// The processors this process may run on (its affinity), at least 1.
unsigned platform_processors();
