/*
 * Start-up is a single step: giving the arena its whole budget.
 */
#include "runtime/runtime.h"

#include "runtime/memory.h"

void runtime_start()
{
    setup_memory(memory_program_units);
}
