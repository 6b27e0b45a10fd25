// The DDS cache format without GL: the header writer and reader, the FourCC table, the size of a
// compressed level, and the plan of what a file's data holds (which faces and levels lie where),
// checked against the bytes the file really holds before anything is allocated or read.
//
// A file is the magic "DDS ", a 124-byte header of little-endian 32-bit words, then the data: a 2D
// texture's level 0 (further levels are not read), or six faces in the order +X, -X, +Y, -Y, +Z,
// -Z, each with its chain of mip levels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dds {

inline constexpr std::size_t kFileHeaderSize = 128;  // magic and header

inline constexpr std::uint32_t FourCC(const char (&code)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])) << 24;
}

inline constexpr std::uint32_t kFormatDXT1 = 0x83F1;  // GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
inline constexpr std::uint32_t kFormatDXT3 = 0x83F2;  // GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
inline constexpr std::uint32_t kFormatDXT5 = 0x83F3;  // GL_COMPRESSED_RGBA_S3TC_DXT5_EXT
inline constexpr std::uint32_t kCapsTexture = 0x1000;
inline constexpr std::uint32_t kCapsCubeMap = 0x8;  // the reader's cube-map mark
inline constexpr int kFaceCount = 6;

struct Format {
    std::uint32_t internalFormat;  // 0 for a FourCC the engine does not know
    std::uint32_t blockSize;       // bytes per 4 x 4 block
};
// DXT1: 0x83F1 with 8-byte blocks; DXT3: 0x83F2 and DXT5: 0x83F3 with 16; anything else: 0 with 16.
Format FormatFor(std::uint32_t fourCC);

// ((w + 3) / 4) x ((h + 3) / 4) x block, in 64 bits; saturates at the largest value.
std::uint64_t LevelSize(std::uint32_t width, std::uint32_t height, std::uint32_t blockSize);

struct Header {
    std::uint32_t height = 0;      // @12
    std::uint32_t width = 0;       // @16
    std::uint32_t linearSize = 0;  // @20, read and not used
    std::uint32_t mipCount = 0;    // @28
    std::uint32_t fourCC = 0;      // @84
    std::uint32_t caps = 0;        // @108
    bool IsCubeMap() const { return (caps & kCapsCubeMap) != 0; }
};

// The magic and header as the engine writes them: header size 124, flags 0x1007, mip count 1,
// pixel format size 32 and flags 4 (FourCC), caps 0x1000 for 2D or 0x8 for a cube map, the rest 0.
std::array<std::uint8_t, kFileHeaderSize> WriteHeader(std::uint32_t width, std::uint32_t height,
                                                      std::uint32_t linearSize, std::uint32_t fourCC,
                                                      bool cubeMap);

// True when the 4 bytes are "DDS ".
bool HasMagic(const std::uint8_t* bytes, std::size_t size);
// Reads the fields the engine uses from the 124 header bytes that follow the magic; false when
// fewer than 124 bytes are given.
bool ReadHeader(const std::uint8_t* header, std::size_t size, Header& out);

enum class Problem {
    None,
    BadSize,      // width or height 0, or past what GL takes (2^31 - 1)
    BadMipCount,  // a cube map with more levels than floor(log2(larger side)) + 1
    Truncated,    // the data ends inside a level: the levels before it are complete
};

struct Level {
    int face;      // 0 for a 2D texture
    int level;
    std::uint32_t width;
    std::uint32_t height;
    std::uint64_t offset;  // from the start of the data, after the 128 header bytes
    std::uint64_t size;
};

struct Layout {
    bool cubeMap = false;
    Format format{0, 16};
    std::vector<Level> levels;  // the complete levels, in file order
    std::uint64_t bytes = 0;    // the data those levels take
    Problem problem = Problem::None;
};

// What a file with this header and dataSize bytes after the header holds: level 0 of a 2D texture,
// or for a cube map each face's chain of mip-count levels (a mip count of 0 reads one level), of
// max(1, w >> k) x max(1, h >> k). Stops at the first level the data does not hold in full.
Layout PlanLevels(const Header& header, std::uint64_t dataSize);

}  // namespace dds
