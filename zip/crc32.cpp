#include "zip/crc32.h"

#include <libdeflate.h>
#include <zlib.h>

// libdeflate's gain is its carry-less multiply; a processor without one gets
// zlib's own routine.
static bool carry_less_multiply()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool present = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") != 0;
    }();
    return present;
#else
    // libdeflate picks the processor's CRC or polynomial instructions itself.
    return true;
#endif
}

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes)
{
    // libdeflate answers a null buffer (an empty span's) with 0, whatever the
    // CRC so far.
    if (bytes.empty()) {
        return crc;
    }
    if (carry_less_multiply()) {
        return libdeflate_crc32(crc, bytes.data(), bytes.size());
    }
    return static_cast<std::uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
}

std::string_view crc32_routine()
{
    return carry_less_multiply() ? "libdeflate" : "zlib";
}
