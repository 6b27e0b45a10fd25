// Mesh: cache load, import, GL upload and the catalogue form.
#include "resources/Mesh.h"

#include <GL/glew.h>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <iostream>

#include "core/SafeFile.h"
#include "resources/MeshImport.h"
#include "resources/RegularFileIO.h"
#include "resources/ResourceKinds.h"

namespace {

// Fills a mesh from its .mesh cache or from a model file read by Assimp, and puts the geometry
// into GL buffers behind one vertex array. Both routes produce a MeshData, check its ranges,
// upload it, compute the bounds and then move the data into the members. An import also writes the
// cache and, once that succeeds, makes it the mesh's file. Buffers 0 to 7 hold the vertex streams,
// numbered like their attribute locations, and buffer 8 holds the indices.
constexpr std::size_t kIndexBuffer = 8;

// GLEW's function pointers stay null until it has loaded them, so this can be asked without a
// context.
bool GLLoaded() { return glCreateVertexArrays != nullptr && glCreateBuffers != nullptr; }

// How one attribute is read: components per vertex, their type, and the bytes from one vertex to
// the next. The integer flag selects the attribute call that leaves values unconverted.
struct StreamLayout {
    GLint components;
    GLenum type;
    GLsizei stride;
    bool integer;
};

// Locations 0 to 7: position, normal, tangent, bitangent, colour, texture coordinate, bone ids,
// bone weights.
constexpr StreamLayout kLayouts[8] = {
    {3, GL_FLOAT, 12, false}, {3, GL_FLOAT, 12, false}, {3, GL_FLOAT, 12, false}, {3, GL_FLOAT, 12, false},
    {3, GL_FLOAT, 12, false}, {2, GL_FLOAT, 8, false},  {4, GL_INT, 16, true},    {4, GL_FLOAT, 16, false},
};

// Borrows a vector's storage, so it is valid only while that vector lives unchanged. The count is
// in elements, one per vertex, not in components.
struct StreamView {
    const void* data;
    std::size_t count;
    std::size_t bytes;
};

template <typename T>
StreamView View(const std::vector<T>& v) {
    return {v.data(), v.size(), v.size() * sizeof(T)};
}

}  // namespace

Mesh::Mesh(std::string name, std::filesystem::path filePath)
    : ResourceBase(std::move(name), std::move(filePath)) {
    // Without GL no names are made, and Upload and the destructor then skip their GL work.
    if (GLLoaded()) {
        glCreateVertexArrays(1, &m_VertexArray);
        glCreateBuffers(static_cast<GLsizei>(m_Buffers.size()), m_Buffers.data());
    }
}

Mesh::~Mesh() {
    // The buffers are created together with the vertex array, so its name stands for both.
    if (m_VertexArray != 0) {
        glDeleteBuffers(static_cast<GLsizei>(m_Buffers.size()), m_Buffers.data());
        glDeleteVertexArrays(1, &m_VertexArray);
    }
}

void Mesh::ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    ToCatalogueXML(document, parent, ElementName);
}

void Mesh::FromXML(const tinyxml2::XMLElement* element) { FromCatalogueXML(element); }

void Mesh::Load() {
    // The comparison is case-sensitive: "rock.mesh" is read as a cache, while "rock.MESH" goes to
    // the importer.
    if (m_FilePath.extension() == ".mesh") {
        LoadCache();
    } else {
        Import();
    }
}

void Mesh::LoadCache() {
    MeshData data;
    // A failed read returns before any member is touched, so earlier contents and the load state
    // remain.
    if (!mesh_file::ReadFile(m_FilePath, data)) return;
    CheckMeshRanges(data, m_FilePath.generic_string());
    Upload(data);
    m_BoundingBox = ComputeMeshBounds(data.m_Positions);
    Adopt(std::move(data), false);  // the GPU holds the geometry now
    m_LoadState = 2;
}

void Mesh::Import() {
    Assimp::Importer importer;
    // Has to precede ReadFile, which opens the model through the importer.
    ReadRegularFilesOnly(importer);
    const aiScene* scene = importer.ReadFile(m_FilePath.string(), kMeshImportFlags);
    if (!scene) {
        std::cout << "MESH : FAIL - " << m_FilePath.generic_string() << " cannot be imported: "
                  << importer.GetErrorString() << std::endl;
        return;
    }
    // The importer owns the scene and frees it on return, so the conversion must finish inside
    // this call.
    ImportFromScene(scene);
}

// Only reads the scene, whose ownership stays with the caller; a null scene changes nothing.
void Mesh::ImportFromScene(const aiScene* scene) {
    if (!scene) return;
    MeshData data = ConvertScene(*scene);
    CheckMeshRanges(data, m_FilePath.generic_string());
    Upload(data);
    m_LoadState = 2;

    std::filesystem::path cache = m_FilePath;
    cache.replace_extension(".mesh");
    // Encode needs the full arrays, so it runs before Adopt moves them out. On success "rock.fbx"
    // becomes "rock.mesh", and a later Load takes the cache route.
    if (ReplaceFileSafely(cache, mesh_file::Encode(data))) {
        m_FilePath = cache;
    } else {
        // Keeping the source path makes the next start import again rather than find no cache.
        std::cout << "MESH : FAIL - Cannot write " << cache.generic_string() << "; "
                  << m_FilePath.generic_string() << " stays the mesh's file" << std::endl;
    }
    // Must come before Adopt, which would leave data.m_Positions moved from and the bounds without
    // points.
    m_BoundingBox = ComputeMeshBounds(data.m_Positions);
    Adopt(std::move(data), true);
    m_LoadState = 2;
}

void Mesh::Upload(const MeshData& data) {
    // Without a vertex array the mesh keeps its CPU-side data and nothing is uploaded.
    if (m_VertexArray == 0) return;
    // Storage of size 0 is a GL error: an empty list gets no buffer storage and no binding.
    if (!data.m_Indices.empty()) {
        glNamedBufferStorage(m_Buffers[kIndexBuffer], static_cast<GLsizeiptr>(data.m_Indices.size() * sizeof(std::uint32_t)),
                             data.m_Indices.data(), 0);
        // The index buffer binding is part of the vertex array's state, so binding the array for
        // drawing brings it along.
        glVertexArrayElementBuffer(m_VertexArray, m_Buffers[kIndexBuffer]);
    }
    const StreamView streams[8] = {View(data.m_Positions), View(data.m_Normals),  View(data.m_Tangents),
                                   View(data.m_Bitangents), View(data.m_Colors), View(data.m_TexCoords),
                                   View(data.m_BoneIds),    View(data.m_BoneWeights)};
    for (GLuint k = 0; k < 8; ++k) {
        const StreamView& s = streams[k];
        // The attribute stays disabled, and a shader reading it gets GL's constant current value
        // for every vertex.
        if (s.count == 0) continue;
        // Positions set the vertex count: with 100 positions, 90 normals are skipped. With no
        // positions, every other filled stream is skipped too.
        if (k > 0 && s.count != streams[0].count) {
            // Drawing reads one element per vertex from every enabled stream.
            std::cout << "MESH : FAIL - " << m_FilePath.generic_string() << ": stream " << k << " holds " << s.count
                      << " elements for " << streams[0].count << " vertices; it is not used" << std::endl;
            continue;
        }
        const StreamLayout& layout = kLayouts[k];
        glNamedBufferStorage(m_Buffers[k], static_cast<GLsizeiptr>(s.bytes), s.data, 0);
        // Attribute k reads from binding point k, which is given buffer k below, so one index
        // serves all three.
        glVertexArrayAttribBinding(m_VertexArray, k, k);
        if (layout.integer) {
            // Bone ids must reach the shader as integers; the other call would convert them to
            // floats.
            glVertexArrayAttribIFormat(m_VertexArray, k, layout.components, layout.type, 0);
        } else {
            glVertexArrayAttribFormat(m_VertexArray, k, layout.components, layout.type, GL_FALSE, 0);
        }
        glEnableVertexArrayAttrib(m_VertexArray, k);
        glVertexArrayVertexBuffer(m_VertexArray, k, m_Buffers[k], 0, layout.stride);
    }
}

// Takes over the data's contents, so the caller must be done reading them. With keepArrays false
// the vertex and index members stay as they were, and the arrays in data are freed with it.
void Mesh::Adopt(MeshData&& data, bool keepArrays) {
    if (keepArrays) {
        m_Indices = std::move(data.m_Indices);
        m_Positions = std::move(data.m_Positions);
        m_Normals = std::move(data.m_Normals);
        m_Tangents = std::move(data.m_Tangents);
        m_Bitangents = std::move(data.m_Bitangents);
        m_Colors = std::move(data.m_Colors);
        m_TexCoords = std::move(data.m_TexCoords);
        m_BoneIds = std::move(data.m_BoneIds);
        m_BoneWeights = std::move(data.m_BoneWeights);
    }
    m_SubMeshes = std::move(data.m_SubMeshes);
    m_GlobalInverse = data.m_GlobalInverse;
    m_Bones = std::move(data.m_Bones);
    m_BoneMap = std::move(data.m_BoneMap);
    m_Nodes = std::move(data.m_Nodes);
    m_NodeMap = std::move(data.m_NodeMap);
}

// Copies only the bones, nodes, their maps and the global inverse, leaving the source usable.
// Geometry, submeshes, bounds, load state and GL buffers are untouched.
void Mesh::SetSkeleton(const MeshData& data) {
    m_GlobalInverse = data.m_GlobalInverse;
    m_Bones = data.m_Bones;
    m_BoneMap = data.m_BoneMap;
    m_Nodes = data.m_Nodes;
    m_NodeMap = data.m_NodeMap;
}

namespace {

// The catalogue makes one of these for each element of its name.
const ResourceKindRegistration<Mesh> kMeshKind;

}  // namespace
