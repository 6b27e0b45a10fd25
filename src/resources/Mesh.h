// The Mesh resource: one model's geometry in one vertex array with nine immutable buffers (the
// eight vertex streams and the indices), its sub-meshes drawn from those shared buffers, and the
// skeleton records the mesh animator reads. It loads from its ".mesh" cache, or imports a model
// file through assimp, writes the cache beside it and points its path at the cache.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/Aabb.h"
#include "core/Matrix4.h"
#include "resources/MeshData.h"
#include "resources/ResourceBase.h"

struct aiScene;

class Mesh : public ResourceBase {
public:
    static constexpr const char* TypeName = "class Mesh";
    static constexpr const char* ElementName = "Mesh";

    // Creates the vertex array and the nine buffers, so a GL context must be current (without
    // loaded GL entry points the names stay 0 and nothing is ever uploaded).
    Mesh(std::string name, std::filesystem::path filePath);
    ~Mesh() override;

    void ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) override;
    void FromXML(const tinyxml2::XMLElement* element) override;
    // A path whose extension is exactly ".mesh" reads the cache (a file that does not open leaves
    // the mesh empty, silently); any other path is imported with kMeshImportFlags. A mesh is
    // loaded once: its buffers are immutable.
    void Load() override;

    // Fills, uploads and caches the mesh from a scene; the mesh must hold no data yet. The cache
    // goes beside the source under the same stem with ".mesh", through a temporary file; once it
    // is written the path names it. A cache that cannot be written is reported and the path keeps
    // naming the source. The CPU arrays stay filled.
    void ImportFromScene(const aiScene* scene);

    // Takes the skeleton of the record (global inverse, bones, bone map, nodes, node map) and
    // uploads nothing: for posing a skeleton without geometry, as the animation tests do.
    void SetSkeleton(const MeshData& data);

    // The CPU index list: empty after a cache read, filled after an import.
    const std::vector<std::uint32_t>& GetIndices() const { return m_Indices; }
    const std::vector<TVector3<float>>& GetPositions() const { return m_Positions; }
    std::uint32_t GetVAO() const { return m_VertexArray; }
    const std::vector<SubMesh>& GetSubMeshes() const { return m_SubMeshes; }
    const TMatrix4& GetGlobalInverse() const { return m_GlobalInverse; }
    const std::vector<MeshBone>& GetBones() const { return m_Bones; }
    const std::map<std::string, std::uint32_t>& GetBoneMap() const { return m_BoneMap; }
    // Node 0 is the root; an empty list means the mesh has no skeleton.
    const std::vector<MeshNode>& GetNodes() const { return m_Nodes; }
    const std::map<std::string, std::uint32_t>& GetNodeMap() const { return m_NodeMap; }
    const Aabb& GetBoundingBox() const { return m_BoundingBox; }

private:
    void LoadCache();
    void Import();
    void Upload(const MeshData& data);
    // Takes the skeleton and sub-meshes, and the CPU arrays when `keepArrays`.
    void Adopt(MeshData&& data, bool keepArrays);

    std::vector<std::uint32_t> m_Indices;
    std::vector<TVector3<float>> m_Positions;
    std::vector<TVector3<float>> m_Normals;
    std::vector<TVector3<float>> m_Tangents;
    std::vector<TVector3<float>> m_Bitangents;
    std::vector<TVector3<float>> m_Colors;
    std::vector<TVector2<float>> m_TexCoords;
    std::vector<TVector4<std::int32_t>> m_BoneIds;
    std::vector<TVector4<float>> m_BoneWeights;
    std::vector<SubMesh> m_SubMeshes;
    std::uint32_t m_VertexArray = 0;
    std::array<std::uint32_t, 9> m_Buffers{};  // streams 0 to 7, then the indices
    TMatrix4 m_GlobalInverse;
    std::vector<MeshBone> m_Bones;
    std::map<std::string, std::uint32_t> m_BoneMap;
    std::vector<MeshNode> m_Nodes;
    std::map<std::string, std::uint32_t> m_NodeMap;

public:
    // In the mesh's own space; empty until a load. Open so that culling tests can give a mesh a
    // box without a file.
    Aabb m_BoundingBox = EmptyMeshBounds();
};
