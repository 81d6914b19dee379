// Start-up: the frame of the process around the main flow. The program entry
// hands the exit its put back (runtime_on_exit), calls runtime_start, starts
// the text screen and runs the main flow. Every way out is in runtime/exit.h,
// which this header brings along.
#pragma once

#include "runtime/exit.h"

// Sets up the arena (memory_program_units) with its reserve; too little
// memory for the reserve ends the program with run-time error 273.
void runtime_start();
