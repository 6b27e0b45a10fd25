// DDS header writer and reader and the plan of a file's levels.
#include "resources/DdsFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace dds {
namespace {

// Converts between DDS header bytes and fields, and works out where each level of the data lies. A
// file's start goes through HasMagic, the bytes after the magic through ReadHeader, and the
// resulting Header through PlanLevels, which takes the block size from FormatFor and each level's
// bytes from LevelSize. Words are taken apart and joined by shifts, so the host's byte order does
// not matter.
void PutWord(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetWord(const std::uint8_t* at) {
    // Each byte is widened before its shift: as an int, a byte of 0x80 or more shifted by 24 would
    // reach the sign bit.
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// floor(log2(n)) + 1 for n >= 1.
int LevelsFor(std::uint32_t n) {
    int levels = 0;
    while (n) {
        ++levels;
        n >>= 1;
    }
    return levels;
}

constexpr std::uint32_t kLargestSide = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());

}  // namespace

Format FormatFor(std::uint32_t fourCC) {
    if (fourCC == FourCC("DXT1")) return {kFormatDXT1, 8};
    if (fourCC == FourCC("DXT3")) return {kFormatDXT3, 16};
    if (fourCC == FourCC("DXT5")) return {kFormatDXT5, 16};
    // PlanLevels still measures such a file with 16-byte blocks and reports no problem for it, so
    // an unknown format shows only as internal format 0.
    return {0, 16};
}

std::uint64_t LevelSize(std::uint32_t width, std::uint32_t height, std::uint32_t blockSize) {
    // Rounds up to whole blocks, in 64 bits so that the + 3 cannot wrap: 5 x 5 gives 2 x 2 blocks,
    // 32 bytes in DXT1.
    const std::uint64_t blocksWide = (static_cast<std::uint64_t>(width) + 3) / 4;
    const std::uint64_t blocksHigh = (static_cast<std::uint64_t>(height) + 3) / 4;
    const std::uint64_t blocks = blocksWide * blocksHigh;  // at most 2^60
    // Dividing the limit tests the product without overflowing: 2^60 blocks of 16 bytes would be
    // 2^64, one past the largest value.
    if (blockSize != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / blockSize)
        return std::numeric_limits<std::uint64_t>::max();
    return blocks * blockSize;
}

std::array<std::uint8_t, kFileHeaderSize> WriteHeader(std::uint32_t width, std::uint32_t height,
                                                      std::uint32_t linearSize, std::uint32_t fourCC,
                                                      bool cubeMap) {
    std::array<std::uint8_t, kFileHeaderSize> bytes{};
    std::memcpy(bytes.data(), "DDS ", 4);
    std::uint8_t* header = bytes.data() + 4;  // offsets below are the file's, less 4
    PutWord(header + 0, 124);
    PutWord(header + 4, 0x1007);
    PutWord(header + 8, height);
    PutWord(header + 12, width);
    PutWord(header + 16, linearSize);
    PutWord(header + 24, 1);
    PutWord(header + 72, 32);
    PutWord(header + 76, 4);
    PutWord(header + 80, fourCC);
    PutWord(header + 104, cubeMap ? kCapsCubeMap : kCapsTexture);
    return bytes;
}

bool HasMagic(const std::uint8_t* bytes, std::size_t size) {
    return size >= 4 && std::memcmp(bytes, "DDS ", 4) == 0;
}

bool ReadHeader(const std::uint8_t* header, std::size_t size, Header& out) {
    if (size < kFileHeaderSize - 4) return false;
    out.height = GetWord(header + 8);
    out.width = GetWord(header + 12);
    out.linearSize = GetWord(header + 16);
    out.mipCount = GetWord(header + 24);
    out.fourCC = GetWord(header + 80);
    out.caps = GetWord(header + 104);
    return true;
}

Layout PlanLevels(const Header& header, std::uint64_t dataSize) {
    Layout layout;
    layout.cubeMap = header.IsCubeMap();
    layout.format = FormatFor(header.fourCC);
    if (header.width == 0 || header.height == 0 || header.width > kLargestSide || header.height > kLargestSide) {
        layout.problem = Problem::BadSize;
        return layout;
    }
    const int faces = layout.cubeMap ? kFaceCount : 1;
    int levels = 1;
    if (layout.cubeMap) {
        // No shift may reach 32 bits: the chain ends where the larger side reaches 1.
        const int allowed = LevelsFor(std::max(header.width, header.height));
        // Compared unsigned, before the cast to int, so a huge count cannot turn negative. A 256 x
        // 64 cube map may have up to 9 levels.
        if (header.mipCount > static_cast<std::uint32_t>(allowed)) {
            layout.problem = Problem::BadMipCount;
            return layout;
        }
        levels = header.mipCount == 0 ? 1 : static_cast<int>(header.mipCount);
    }
    std::uint64_t offset = 0;
    for (int face = 0; face < faces; ++face) {
        for (int level = 0; level < levels; ++level) {
            const std::uint32_t w = std::max<std::uint32_t>(1, header.width >> level);
            const std::uint32_t h = std::max<std::uint32_t>(1, header.height >> level);
            const std::uint64_t size = LevelSize(w, h, layout.format.blockSize);
            // offset never passes dataSize, so this subtraction cannot wrap, while offset + size
            // could. An 8 x 8 DXT1 cube map of 4 levels takes 32 + 8 + 8 + 8 = 56 bytes a face;
            // given 100 bytes, six levels fit, bytes ends at 96 and the seventh is Truncated.
            if (size > dataSize - offset) {
                layout.problem = Problem::Truncated;
                return layout;
            }
            layout.levels.push_back({face, level, w, h, offset, size});
            offset += size;
            layout.bytes = offset;
        }
    }
    return layout;
}

}  // namespace dds
