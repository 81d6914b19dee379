// Signatures: the four bytes each ZIP record starts with, and the fixed
// sizes of the headers. Constants only.
#pragma once

#include <cstdint>

constexpr std::uint32_t signature_local_header = 0x04034B50;
constexpr std::uint32_t signature_central_header = 0x02014B50;
// Also the marker that split writers put in front of the first header.
constexpr std::uint32_t signature_descriptor = 0x08074B50;
constexpr std::uint32_t signature_split_once = 0x30304B50;
// The records after the last entry: the end record and the Zip64 end record
// with its locator, the archive extra data and the digital signature.
constexpr std::uint32_t signature_end_record = 0x06054B50;
constexpr std::uint32_t signature_zip64_end_record = 0x06064B50;
constexpr std::uint32_t signature_zip64_locator = 0x07064B50;
constexpr std::uint32_t signature_archive_extra_data = 0x08064B50;
constexpr std::uint32_t signature_digital_signature = 0x05054B50;

constexpr std::uint16_t local_header_bytes = 30;
constexpr std::uint16_t central_header_bytes = 46;
