// Conversion of an assimp scene into a mesh record.
#include "resources/MeshImport.h"

#include <assimp/scene.h>

#include <algorithm>
#include <unordered_map>

namespace {

// Row r, column c of assimp's row-major matrix becomes element 4c + r.
TMatrix4 ToColumnMajor(const aiMatrix4x4& a) {
    // For example, an x translation sits in row 0, column 3 of the source and lands in element 4 *
    // 3 + 0 = 12.
    TMatrix4 m;
    for (unsigned r = 0; r < 4; ++r) {
        for (unsigned c = 0; c < 4; ++c) m[static_cast<int>(4 * c + r)] = a[r][c];
    }
    return m;
}

// Bone and node names both pass through here, so "Left Arm" becomes "Left_Arm" in both maps and
// the two can still be matched by name.
std::string Underscored(const aiString& name) {
    std::string text(name.C_Str(), name.length);
    std::replace(text.begin(), text.end(), ' ', '_');
    return text;
}

bool IsTriangleMesh(const aiMesh& mesh) {
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        // CopyMesh reads three indices from each face without checking, so one face with fewer,
        // such as a line or point, rules out the whole mesh.
        if (mesh.mFaces[f].mNumIndices < 3) return false;
    }
    return true;
}

// Stores one bone influence in a vertex's four slots. The first slot with weight 0 is free, which
// relies on the streams starting out zeroed. When none is free, the smallest weight gives way:
// with 0.5, 0.3, 0.15 and 0.05 taken, a new 0.1 goes into the fourth slot.
void PlaceWeight(TVector4<std::int32_t>& ids, TVector4<float>& weights, std::int32_t bone, float weight) {
    float* w[4] = {&weights.x, &weights.y, &weights.z, &weights.w};
    std::int32_t* id[4] = {&ids.x, &ids.y, &ids.z, &ids.w};
    int slot = -1;
    for (int s = 0; s < 4 && slot < 0; ++s) {
        if (*w[s] == 0.0f) slot = s;
    }
    if (slot < 0) {
        float smallest = 1.0f;
        for (int s = 0; s < 4; ++s) {
            // The strict comparison lets the lowest slot win a tie.
            if (*w[s] < smallest) {
                smallest = *w[s];
                slot = s;
            }
        }
    }
    if (slot < 0) return;  // four weights of at least 1
    *id[slot] = bone;
    *w[slot] = weight;
}

// Appends indices but writes vertex data in place from vb onwards, so the vertex streams must
// already have their final size.
void CopyMesh(const aiMesh& mesh, std::uint32_t vb, MeshData& d) {
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const unsigned* idx = mesh.mFaces[f].mIndices;
        // Indices stay local to the mesh; its sub-mesh record carries the base vertex.
        d.m_Indices.insert(d.m_Indices.end(), {idx[0], idx[1], idx[2]});
    }
    auto vec3 = [](const aiVector3D& v) { return TVector3<float>{v.x, v.y, v.z}; };
    const unsigned n = mesh.mNumVertices;
    for (unsigned v = 0; v < n; ++v) {
        // A stream the source lacks is skipped, leaving its zeros in place.
        if (mesh.mVertices) d.m_Positions[vb + v] = vec3(mesh.mVertices[v]);
        if (mesh.mNormals) d.m_Normals[vb + v] = vec3(mesh.mNormals[v]);
        if (mesh.mTangents && mesh.mBitangents) {
            d.m_Tangents[vb + v] = vec3(mesh.mTangents[v]);
            d.m_Bitangents[vb + v] = vec3(mesh.mBitangents[v]);
        }
        if (const aiColor4D* colors = mesh.mColors[0]) d.m_Colors[vb + v] = {colors[v].r, colors[v].g, colors[v].b};
        if (const aiVector3D* uv = mesh.mTextureCoords[0]) d.m_TexCoords[vb + v] = {uv[v].x, uv[v].y};
    }
    for (unsigned b = 0; b < mesh.mNumBones; ++b) {
        const aiBone& bone = *mesh.mBones[b];
        std::string name = Underscored(bone.mName);
        // The index is the position the bone takes if it is new: with two bones listed, a new
        // "Hip" gets 2 and is pushed there. When a later mesh names "Hip" again, the existing
        // entry supplies 2 and the first offset matrix is kept.
        auto [entry, added] = d.m_BoneMap.emplace(name, static_cast<std::uint32_t>(d.m_Bones.size()));
        if (added) d.m_Bones.push_back({std::move(name), ToColumnMajor(bone.mOffsetMatrix)});
        const auto boneIndex = static_cast<std::int32_t>(entry->second);
        for (unsigned k = 0; k < bone.mNumWeights; ++k) {
            const aiVertexWeight& weight = bone.mWeights[k];
            if (weight.mVertexId >= n) continue;  // would land in another mesh's vertices or past them
            const std::size_t target = vb + weight.mVertexId;
            PlaceWeight(d.m_BoneIds[target], d.m_BoneWeights[target], boneIndex, weight.mWeight);
        }
    }
}

void ListNodes(const aiNode& root, MeshData& d) {
    // First pass: pre-order, with an explicit stack so a deep tree cannot exhaust the call stack.
    std::vector<const aiNode*> order;
    std::vector<const aiNode*> pending{&root};
    while (!pending.empty()) {
        const aiNode* node = pending.back();
        pending.pop_back();
        // The node list grows in step with order, so this index is right for both only if the node
        // list starts empty.
        const auto index = static_cast<std::uint32_t>(order.size());
        order.push_back(node);
        MeshNode record;
        record.m_Name = Underscored(node->mName);
        aiVector3D scale, position;
        aiQuaternion rotation;
        node->mTransformation.Decompose(scale, rotation, position);
        record.m_Scale = {scale.x, scale.y, scale.z};
        record.m_Rotation = {rotation.x, rotation.y, rotation.z, rotation.w};
        record.m_Position = {position.x, position.y, position.z};
        // A repeated name keeps its first node in pre-order.
        d.m_NodeMap.emplace(record.m_Name, index);
        d.m_Nodes.push_back(std::move(record));
        // Children are pushed last to first so that the first is popped next. A root with children
        // A and B, where A has child C, is listed as root, A, C, B, giving the root children 1 and
        // 3.
        for (unsigned c = node->mNumChildren; c-- > 0;) pending.push_back(node->mChildren[c]);
    }
    // Second pass: children by their position in the list, which is the name lookup whenever the
    // names are unique and can never make a node its own ancestor when they are not.
    std::unordered_map<const aiNode*, std::uint32_t> position;
    for (std::uint32_t i = 0; i < order.size(); ++i) position.emplace(order[i], i);
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        for (unsigned c = 0; c < order[i]->mNumChildren; ++c) {
            // The first pass listed every child, so this lookup finds its entry.
            d.m_Nodes[i].m_Children.push_back(position.at(order[i]->mChildren[c]));
        }
    }
}

}  // namespace

// Counts first, sizes the streams once, then copies mesh by mesh and finally lists the nodes.
MeshData ConvertScene(const aiScene& scene) {
    MeshData d;
    std::vector<const aiMesh*> meshes;
    std::size_t vertexCount = 0;
    std::size_t indexCount = 0;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh* mesh = scene.mMeshes[m];
        // Skipped meshes leave no gap, so a sub-mesh's position can differ from its mesh's
        // position in the scene.
        if (!mesh || !IsTriangleMesh(*mesh)) continue;
        meshes.push_back(mesh);
        vertexCount += mesh->mNumVertices;
        indexCount += 3 * std::size_t{mesh->mNumFaces};
    }

    // Every stream gets one zero-filled element per vertex, whatever the source holds.
    d.m_Indices.reserve(indexCount);
    d.m_Positions.resize(vertexCount);
    d.m_Normals.resize(vertexCount);
    d.m_Tangents.resize(vertexCount);
    d.m_Bitangents.resize(vertexCount);
    d.m_Colors.resize(vertexCount);
    d.m_TexCoords.resize(vertexCount);
    d.m_BoneIds.resize(vertexCount);
    d.m_BoneWeights.resize(vertexCount);

    std::uint32_t vb = 0;
    std::uint32_t ib = 0;
    for (const aiMesh* mesh : meshes) {
        CopyMesh(*mesh, vb, d);
        // Must equal the number of indices CopyMesh appended, or later sub-meshes would start at
        // the wrong index. After a mesh with 4 vertices and 2 faces, the next one has base vertex
        // 4 and base index 6.
        const std::uint32_t count = 3 * mesh->mNumFaces;
        d.m_SubMeshes.push_back({std::string(mesh->mName.C_Str(), mesh->mName.length), vb, ib, count, TMatrix4::Identity()});
        vb += mesh->mNumVertices;
        ib += count;
    }

    if (scene.mRootNode) {
        d.m_GlobalInverse = ToColumnMajor(scene.mRootNode->mTransformation);
        d.m_GlobalInverse.Inverse();
        ListNodes(*scene.mRootNode, d);
    }
    return d;
}
