// DDS without GL: level sizes, the header writer read back, and the plan of what a file holds.
#include <gtest/gtest.h>

#include <limits>

#include "resources/DdsFile.h"

namespace {

// A level takes ceil(width / 4) x ceil(height / 4) blocks. For 5 x 3 that is 2 x 1 blocks, so 16
// bytes with 8-byte blocks and 32 with 16-byte ones.
TEST(DdsFile, LevelSizesRoundBlocksUp) {
    struct Case {
        std::uint32_t width, height;
        std::uint32_t fourCC;
        std::uint64_t size;
    } cases[] = {
        {5, 3, dds::FourCC("DXT1"), 16},
        {5, 3, dds::FourCC("DXT5"), 32},
        {1, 1, dds::FourCC("DXT1"), 8},
        {1, 1, dds::FourCC("DXT3"), 16},
        {8, 8, dds::FourCC("ABCD"), 64},  // an unknown FourCC takes 16-byte blocks
        {1024, 1024, dds::FourCC("DXT1"), 524288},
        {0xFFFFFFFFu, 0xFFFFFFFFu, dds::FourCC("DXT5"), std::numeric_limits<std::uint64_t>::max()},  // saturates
    };
    // The saturating case has 2^30 blocks on each side, so 2^60 blocks of 16 bytes make 2^64, one
    // more than 64 bits can hold. A wrapped result would be 0 and would look like a level that
    // fits in any file.
    for (const Case& c : cases) {
        const dds::Format format = dds::FormatFor(c.fourCC);
        EXPECT_EQ(dds::LevelSize(c.width, c.height, format.blockSize), c.size) << c.width << "x" << c.height;
    }
    EXPECT_EQ(dds::FormatFor(dds::FourCC("DXT1")).internalFormat, 0x83F1u);
    EXPECT_EQ(dds::FormatFor(dds::FourCC("DXT3")).internalFormat, 0x83F2u);
    EXPECT_EQ(dds::FormatFor(dds::FourCC("DXT5")).internalFormat, 0x83F3u);
    // The FourCC match is case-sensitive, and a code that is not recognised gets internal format
    // 0.
    EXPECT_EQ(dds::FormatFor(dds::FourCC("dxt1")).internalFormat, 0u);
}

TEST(DdsFile, WrittenHeadersReadBack) {
    for (bool cube : {false, true}) {
        const auto bytes = dds::WriteHeader(5, 3, 16, dds::FourCC("DXT1"), cube);
        ASSERT_TRUE(dds::HasMagic(bytes.data(), bytes.size()));
        dds::Header header;
        // ReadHeader starts after the 4-byte magic, so both the pointer and the length move by 4.
        // The offsets given to word below count from the start of the file instead.
        ASSERT_TRUE(dds::ReadHeader(bytes.data() + 4, bytes.size() - 4, header));
        EXPECT_EQ(header.width, 5u);
        EXPECT_EQ(header.height, 3u);
        EXPECT_EQ(header.linearSize, 16u);
        EXPECT_EQ(header.mipCount, 1u);
        EXPECT_EQ(header.fourCC, dds::FourCC("DXT1"));
        EXPECT_EQ(header.caps, cube ? 0x8u : 0x1000u);
        EXPECT_EQ(header.IsCubeMap(), cube);
        // The fixed words, at their file offsets.
        auto word = [&](int at) {
            // Bytes are combined with the lowest first. The top one is made unsigned before its
            // shift, since a promoted byte of 0x80 or more would run into the sign bit of an int.
            return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
        };
        EXPECT_EQ(word(4), 124u);
        EXPECT_EQ(word(8), 0x1007u);
        EXPECT_EQ(word(76), 32u);
        EXPECT_EQ(word(80), 4u);
        for (int at : {24, 32, 72, 88, 92, 104, 112, 124}) EXPECT_EQ(word(at), 0u) << at;
    }
    // Three bytes cannot hold the 4-byte magic, so the length alone has to rule this input out.
    EXPECT_FALSE(dds::HasMagic(reinterpret_cast<const std::uint8_t*>("DDS"), 3));
    dds::Header header;
    const auto bytes = dds::WriteHeader(4, 4, 8, dds::FourCC("DXT1"), false);
    EXPECT_FALSE(dds::ReadHeader(bytes.data() + 4, 123, header)) << "a header needs 124 bytes";
}

TEST(DdsFile, PlanTakesOnlyWhatTheDataHoldsInFull) {
    // Headers are filled in directly and not through WriteHeader, so a case can carry any size or
    // mip count. linearSize is not set here, and the expected plans do not rest on it.
    auto header = [](std::uint32_t w, std::uint32_t h, std::uint32_t mips, bool cube) {
        dds::Header hd;
        hd.width = w;
        hd.height = h;
        hd.mipCount = mips;
        hd.fourCC = dds::FourCC("DXT1");
        hd.caps = cube ? 0x8u : 0x1000u;
        return hd;
    };
    // levels counts the planned levels over all faces, and bytes is the data they cover, which can
    // be less than dataSize.
    struct Case {
        const char* what;
        dds::Header header;
        std::uint64_t dataSize;
        dds::Problem problem;
        std::size_t levels;
        std::uint64_t bytes;
    } cases[] = {
        {"2D level 0 only", header(8, 8, 4, false), 32 + 8 + 8 + 8, dds::Problem::None, 1, 32},
        {"2D level 0 short", header(8, 8, 1, false), 31, dds::Problem::Truncated, 0, 0},
        {"huge width", header(0x7FFFFFFF, 4, 1, false), 64, dds::Problem::Truncated, 0, 0},
        {"width past GL", header(0x80000000u, 4, 1, false), 64, dds::Problem::BadSize, 0, 0},
        {"zero height", header(4, 0, 1, false), 64, dds::Problem::BadSize, 0, 0},
        {"cube, one level each", header(4, 4, 1, true), 48, dds::Problem::None, 6, 48},
        {"cube, mip count 0", header(4, 4, 0, true), 48, dds::Problem::None, 6, 48},
        // 8x8: levels of 32, 8, 8 and 8 bytes; the chain of a face is 56 bytes.
        {"cube, full chains", header(8, 8, 4, true), 6 * 56, dds::Problem::None, 24, 6 * 56},
        {"cube, cut inside the third face", header(8, 8, 4, true), 2 * 56 + 41, dds::Problem::Truncated, 10, 2 * 56 + 40},
        {"cube, huge mip count", header(8, 8, 0xFFFFFFFFu, true), 1 << 20, dds::Problem::BadMipCount, 0, 0},
        {"cube, one level too many", header(8, 8, 5, true), 1 << 20, dds::Problem::BadMipCount, 0, 0},
    };
    // A 2D plan stops at level 0: 8 x 8 takes 32 bytes although the data holds four levels. The
    // cut cube keeps two faces of 56 bytes plus 32 + 8 of the third, so 4 + 4 + 2 = 10 levels and
    // 152 bytes, with one byte left over. An 8 x 8 face has four levels at most (8, 4, 2, 1), so a
    // count of 5 is refused even with ample data, while a count of 0 is taken as 1.
    for (const Case& c : cases) {
        const dds::Layout layout = dds::PlanLevels(c.header, c.dataSize);
        EXPECT_EQ(layout.problem, c.problem) << c.what;
        EXPECT_EQ(layout.levels.size(), c.levels) << c.what;
        EXPECT_EQ(layout.bytes, c.bytes) << c.what;
        EXPECT_LE(layout.bytes, c.dataSize) << c.what;
        EXPECT_EQ(layout.cubeMap, c.header.IsCubeMap()) << c.what;
    }
    // Level k of a face is max(1, w >> k) x max(1, h >> k), following the level before.
    const dds::Layout chain = dds::PlanLevels(header(8, 2, 4, true), 1 << 20);
    // The sizes run 8x2, 4x1, 2x1, 1x1, since each side stops at 1 on its own. Six faces of four
    // levels make 24, and the assertion guards the indexing below.
    ASSERT_EQ(chain.levels.size(), 24u);
    const dds::Level& last = chain.levels[3];
    EXPECT_EQ(last.width, 1u);
    EXPECT_EQ(last.height, 1u);
    // Levels are stored face by face, so index 4 is level 0 of the second face. It starts 16 + 8 +
    // 8 + 8 = 40 bytes after the first face does.
    EXPECT_EQ(chain.levels[4].face, 1);
    EXPECT_EQ(chain.levels[4].level, 0);
    EXPECT_EQ(chain.levels[4].offset, chain.levels[3].offset + chain.levels[3].size);
}

}  // namespace
