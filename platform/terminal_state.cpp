/*
 * Gives the terminal record its storage, since the header only declares it extern.
 */
#include "platform/terminal_state.h"

Terminal terminal;
