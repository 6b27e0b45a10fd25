// The CPU side of a mesh: its index list, eight vertex streams, sub-meshes and skeleton records,
// with the ".mesh" cache reader and writer, the range checks run after every load and the bounding
// box. Nothing here touches GL, so the reader can be tested and fuzzed without a context.
//
// A ".mesh" file is a sequence of chunks, read until the end of the file, with no magic and no
// version; numbers are little-endian. A chunk is a signed 32-bit tag, an unsigned 64-bit count and
// the payload. Strings are a 64-bit byte length and the bytes; matrices are 16 column-major floats.
//   0 positions (3 floats)   1 normals (3)   2 tangents (3)   3 bitangents (3)   4 colours (3)
//   5 texture coordinates (2)   6 bone ids (4 x i32)   7 bone weights (4 floats)   8 indices (u32)
//   10 sub-meshes: name, base vertex, base index, index count (u32 each), matrix
//   11 bones: name, offset matrix          12 bone map: name, bone index (u32)
//   13 nodes: name, child count (u64), children (u32 each), scale (3), rotation x y z w (4),
//      position (3)                        14 node map: name, node index (u32)
//   15 the global inverse matrix (count 1; 64 bytes whatever the count says)
// Tag 9 is not used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/Aabb.h"
#include "core/Matrix4.h"
#include "core/Quaternion.h"
#include "core/Vector.h"

struct SubMesh {
    std::string m_Name;
    std::uint32_t m_BaseVertex = 0;
    std::uint32_t m_BaseIndex = 0;
    std::uint32_t m_IndexCount = 0;
    TMatrix4 m_Transform;  // sent as the node transform of the part

    bool operator==(const SubMesh&) const = default;
};

struct MeshBone {
    std::string m_Name;
    TMatrix4 m_OffsetMatrix;

    bool operator==(const MeshBone&) const = default;
};

// A node of the skeleton's tree; scale, rotation and position are relative to its parent.
struct MeshNode {
    std::string m_Name;
    std::vector<std::uint32_t> m_Children;
    TVector3<float> m_Scale;
    TQuaternion m_Rotation;
    TVector3<float> m_Position;

    bool operator==(const MeshNode&) const = default;
};

struct MeshData {
    // Three per triangle, local to their sub-mesh (its base vertex is not added).
    std::vector<std::uint32_t> m_Indices;
    std::vector<TVector3<float>> m_Positions;
    std::vector<TVector3<float>> m_Normals;
    std::vector<TVector3<float>> m_Tangents;
    std::vector<TVector3<float>> m_Bitangents;
    std::vector<TVector3<float>> m_Colors;  // red, green, blue
    std::vector<TVector2<float>> m_TexCoords;
    std::vector<TVector4<std::int32_t>> m_BoneIds;
    std::vector<TVector4<float>> m_BoneWeights;  // slot by slot with the bone ids
    std::vector<SubMesh> m_SubMeshes;
    TMatrix4 m_GlobalInverse;
    std::vector<MeshBone> m_Bones;
    std::map<std::string, std::uint32_t> m_BoneMap;
    std::vector<MeshNode> m_Nodes;
    std::map<std::string, std::uint32_t> m_NodeMap;

    bool operator==(const MeshData&) const = default;
};

namespace mesh_file {

enum Tag : std::int32_t {
    Positions = 0,
    Normals = 1,
    Tangents = 2,
    Bitangents = 3,
    Colors = 4,
    TexCoords = 5,
    BoneIds = 6,
    BoneWeights = 7,
    Indices = 8,
    SubMeshes = 10,
    Bones = 11,
    BoneMap = 12,
    Nodes = 13,
    NodeMap = 14,
    GlobalInverse = 15,
};

// A chunk whose payload passes the end of the file (the file was cut) is still taken, its missing
// elements zero, when it claims at most this many bytes more than the file still holds; a larger
// claim is refused. So a load never holds much more than the file's own size.
inline constexpr std::uint64_t kCutSlackBytes = std::uint64_t{1} << 16;

// The file's bytes: chunks 0 and 8 always, 1 to 7 when not empty, then 10 to 15 always (the maps
// in ascending byte order of their names, chunk 15 with count 1).
std::string Encode(const MeshData& data);

// Reads chunks until the end of the bytes into `data` (which should start empty). A header cut by
// the end ends the reading silently; a payload cut by the end keeps what was read (within the
// slack above). A tag outside the table, a stream or record count past what remains plus the
// slack, or a string length or child count past what remains, stops the reading there with one
// printed line naming `label`; what was read before stays.
void Decode(const std::uint8_t* bytes, std::size_t size, MeshData& data, std::string_view label);

// Reads the file at `path` into `data`. False, without a message, when it cannot be opened.
bool ReadFile(const std::filesystem::path& path, MeshData& data);

}  // namespace mesh_file

// Drops what would make a draw or the animator's walks reach outside their lists, each with one
// printed line naming `label`: a sub-mesh whose index range passes the index list or whose indices
// plus base vertex reach past the vertices; the whole node list and node map when a child index
// is outside the list or the links reach a node twice (a cycle, a node with two parents, or the
// root as a child); bone-map and node-map entries whose index is outside their list.
void CheckMeshRanges(MeshData& data, std::string_view label);

// The box that holds nothing: minimum +3.4028235e38, maximum -3.4028235e38 on every axis.
Aabb EmptyMeshBounds();
// The component-wise minimum and maximum of the positions, starting from the empty box.
Aabb ComputeMeshBounds(const std::vector<TVector3<float>>& positions);
