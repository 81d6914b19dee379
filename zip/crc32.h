// CRC-32 as ZIP and gzip have it (the reflected polynomial 0xEDB88320), by
// the fastest routine the processor allows: libdeflate's carry-less multiply
// where there is one, else zlib's. No state: the caller carries the value.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The CRC-32 of bytes that `crc` was the CRC of, followed by `bytes`; start
// from 0.
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes);

// The routine crc32_update uses on this processor: "libdeflate" or "zlib".
std::string_view crc32_routine();
