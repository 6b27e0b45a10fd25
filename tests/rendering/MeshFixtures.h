// Small meshes the rendering tests write as ".mesh" caches into their working directory.
#pragma once

#include <cstdint>
#include <string>

#include "core/Vector.h"
#include "resources/MeshData.h"
#include "support/TempWorkDir.h"

namespace rendering_tests {

// A quad of two triangles over the four corners in order, every vertex with the same normal.
inline void WriteQuad(const testing_support::TempWorkDir& dir, const std::string& path,
                      const TVector3<float> (&corners)[4], const TVector3<float>& normal) {
    MeshData d;
    for (const auto& c : corners) {
        d.m_Positions.push_back(c);
        d.m_Normals.push_back(normal);
    }
    d.m_Indices = {0, 1, 2, 0, 2, 3};
    SubMesh part;
    part.m_Name = "Quad";
    part.m_IndexCount = 6;
    d.m_SubMeshes.push_back(part);
    dir.WriteFile(path, mesh_file::Encode(d));
}

// The closed cube from -1 to +1, four vertices a face with the face's normal.
inline void WriteCube(const testing_support::TempWorkDir& dir, const std::string& path) {
    MeshData d;
    const TVector3<float> n[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (int f = 0; f < 6; ++f) {
        const std::uint32_t base = static_cast<std::uint32_t>(d.m_Positions.size());
        for (int k = 0; k < 4; ++k) {
            const int i = faces[f][k];
            d.m_Positions.push_back({(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f});
            d.m_Normals.push_back(n[f]);
        }
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) d.m_Indices.push_back(base + k);
    }
    SubMesh part;
    part.m_Name = "Cube";
    part.m_IndexCount = static_cast<std::uint32_t>(d.m_Indices.size());
    d.m_SubMeshes.push_back(part);
    dir.WriteFile(path, mesh_file::Encode(d));
}

}  // namespace rendering_tests
