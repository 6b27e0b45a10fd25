// Fuzzes the ".mesh" cache reader without GL: the bytes are decoded, range-checked and boxed as a
// cache load does, and what survives must write and read back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "resources/MeshData.h"
#include "support/PrivateDirectory.h"

namespace {

MeshData Load(const std::uint8_t* bytes, std::size_t size) {
    MeshData data;
    mesh_file::Decode(bytes, size, data, "fuzz.mesh");
    CheckMeshRanges(data, "fuzz.mesh");
    ComputeMeshBounds(data.m_Positions);
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = fuzz::SilenceStdout();
    if (!ready) return 0;
    const std::string once = mesh_file::Encode(Load(data, size));
    const std::string twice =
        mesh_file::Encode(Load(reinterpret_cast<const std::uint8_t*>(once.data()), once.size()));
    if (once != twice) std::abort();  // the writer and the reader disagree
    return 0;
}
