// Byte fixtures for the ".mesh" tests: a writer of raw chunks and a sample record with every
// stream and skeleton list filled.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "resources/MeshData.h"

namespace mesh_tests {

class Bytes {
public:
    template <typename T>
    Bytes& Put(const T& value) {
        m_Text.append(reinterpret_cast<const char*>(&value), sizeof value);
        return *this;
    }
    Bytes& Header(std::int32_t tag, std::uint64_t count) { return Put(tag).Put(count); }
    Bytes& String(const std::string& s) {
        Put(static_cast<std::uint64_t>(s.size()));
        m_Text += s;
        return *this;
    }
    Bytes& Raw(const std::string& s) {
        m_Text += s;
        return *this;
    }
    const std::string& Text() const { return m_Text; }

private:
    std::string m_Text;
};

inline MeshData Decoded(const std::string& bytes) {
    MeshData data;
    mesh_file::Decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), data, "test.mesh");
    return data;
}

inline TMatrix4 Numbered(float start) {
    TMatrix4 m;
    for (int i = 0; i < 16; ++i) m[i] = start + static_cast<float>(i);
    return m;
}

// Two sub-meshes over four vertices, two bones, a three-node tree, with all eight streams.
inline MeshData SampleMesh() {
    MeshData d;
    d.m_Positions = {{-1, 0, 2}, {1, 0, 2}, {0, 1, 2}, {0, -3, 5}};
    d.m_Normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}};
    d.m_Tangents = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    d.m_Bitangents = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 1}};
    d.m_Colors = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    d.m_TexCoords = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    d.m_BoneIds = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 0, 0}};
    d.m_BoneWeights = {{0.5f, 0.5f, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0.25f, 0.75f, 0, 0}};
    d.m_Indices = {0, 1, 2, 0, 1, 2};
    d.m_SubMeshes = {{"Body part", 0, 0, 3, Numbered(1)}, {"Head", 1, 3, 3, TMatrix4::Identity()}};
    d.m_GlobalInverse = Numbered(100);
    d.m_Bones = {{"Spine", Numbered(20)}, {"Neck", Numbered(40)}};
    d.m_BoneMap = {{"Spine", 0}, {"Neck", 1}};
    d.m_Nodes = {{"Root", {1, 2}, {1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0}},
                 {"Spine", {}, {2, 2, 2}, {0.5f, 0, 0, 0.866f}, {0, 1, 0}},
                 {"Neck", {}, {1, 1, 1}, {0, 0, 0, 1}, {0, 2, 0}}};
    d.m_NodeMap = {{"Root", 0}, {"Spine", 1}, {"Neck", 2}};
    return d;
}

// The tags of the leading stream and index chunks (0 to 8) of a file, in file order; the walk ends
// at the first other tag.
inline std::vector<std::int32_t> StreamTags(const std::string& bytes) {
    static const std::size_t sizes[] = {12, 12, 12, 12, 12, 8, 16, 16, 4};
    std::vector<std::int32_t> tags;
    std::size_t pos = 0;
    while (pos + 12 <= bytes.size()) {
        std::int32_t tag = 0;
        std::uint64_t count = 0;
        std::memcpy(&tag, bytes.data() + pos, 4);
        std::memcpy(&count, bytes.data() + pos + 4, 8);
        if (tag < 0 || tag > 8) break;
        tags.push_back(tag);
        pos += 12 + count * sizes[tag];
    }
    return tags;
}

}  // namespace mesh_tests
