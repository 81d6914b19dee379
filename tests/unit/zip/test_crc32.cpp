// CRC-32: the check value of the ZIP and gzip CRC, and the same values as
// zlib's routine at every length up to a few hundred bytes, at every
// alignment of the start, a MB at once, and carried over any split.
#include "zip/crc32.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include <zlib.h>

namespace
{

std::vector<std::uint8_t> random_bytes(std::size_t size)
{
    std::mt19937 random(31);
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

std::uint32_t zlib_crc(const std::uint8_t* bytes, std::size_t size)
{
    return static_cast<std::uint32_t>(crc32_z(0, bytes, size));
}

} // namespace

TEST(Crc32, GivesTheCheckValue)
{
    const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc32_update(0, digits), 0xCBF43926u);
    EXPECT_EQ(crc32_update(0, {}), 0u);
    EXPECT_EQ(crc32_update(0xCBF43926u, {}), 0xCBF43926u);
}

TEST(Crc32, AgreesWithZlibAtEveryLengthAndAlignment)
{
    const std::vector<std::uint8_t> bytes = random_bytes(1 << 20);
    for (std::size_t start = 0; start < 64; ++start) {
        for (std::size_t length = 0; length <= 300; ++length) {
            ASSERT_EQ(crc32_update(0, {bytes.data() + start, length}),
                      zlib_crc(bytes.data() + start, length))
                << "start " << start << " length " << length;
        }
    }
    EXPECT_EQ(crc32_update(0, bytes), zlib_crc(bytes.data(), bytes.size()));
}

TEST(Crc32, CarriesOverAnySplit)
{
    const std::vector<std::uint8_t> bytes = random_bytes(5000);
    const std::uint32_t whole = zlib_crc(bytes.data(), bytes.size());
    for (const std::size_t split : {1, 7, 15, 16, 17, 63, 64, 65, 255, 256, 4095, 4999}) {
        const std::span<const std::uint8_t> all(bytes);
        const std::uint32_t front = crc32_update(0, all.first(split));
        EXPECT_EQ(crc32_update(front, all.subspan(split)), whole) << "split at " << split;
    }
}
