// Method names: the words for a ZIP compression method, as listings name it.
// No state; the nested listing names the methods it does not open.
#pragma once

#include <cstdint>
#include <string>

// The method's name ("Stored", "Deflated", "BZip2", "LZMA", ...), or
// "method N" for a number no table entry has.
std::string method_name(std::uint16_t method);
