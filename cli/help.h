// Help: the three lines the program answers a "?" with. The program entry
// calls it when the arguments ask for them.
#pragma once

// Writes the three help lines to standard output and ends the program with
// exit status 1, or with 2 after "write error: ..." when the write failed.
[[noreturn]] void help_write_and_exit();
