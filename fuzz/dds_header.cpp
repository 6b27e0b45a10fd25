// Fuzzes the DDS checks that decide what a file's data holds: every input is a whole DDS file,
// whose header is read and whose levels are planned against the bytes after it. Every planned level
// must lie inside the data, in file order, and is read from a buffer of exactly the data's size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "resources/DdsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!dds::HasMagic(data, size)) return 0;
    dds::Header header;
    if (!dds::ReadHeader(data + 4, size - 4, header)) return 0;
    const std::size_t dataSize = size - dds::kFileHeaderSize;
    const dds::Layout layout = dds::PlanLevels(header, dataSize);

    // The data on its own, so that a read past it is caught.
    std::vector<std::uint8_t> bytes(data + dds::kFileHeaderSize, data + size);
    std::uint64_t expected = 0;
    unsigned sum = 0;
    for (const dds::Level& level : layout.levels) {
        if (level.offset != expected || level.size > dataSize - level.offset) std::abort();
        if (level.width == 0 || level.height == 0 || level.level > 31) std::abort();
        if (level.size != dds::LevelSize(level.width, level.height, layout.format.blockSize)) std::abort();
        if (level.size > 0) sum += bytes[level.offset] + bytes[level.offset + level.size - 1];
        expected += level.size;
    }
    if (expected != layout.bytes || layout.bytes > dataSize) std::abort();
    if (layout.problem == dds::Problem::None && layout.levels.empty()) std::abort();
    return static_cast<int>(sum & 0);
}
