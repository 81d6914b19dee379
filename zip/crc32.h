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

// The CRC-32 of two runs of bytes one after the other, from the CRC of each
// and the length of the second (zlib's crc32_combine): parts CRCed apart.
std::uint32_t crc32_join(std::uint32_t first, std::uint32_t second, std::uint64_t second_length);

// The routine crc32_update uses on this processor: "libdeflate" or "zlib".
std::string_view crc32_routine();
