// The scene conversion on scenes built in code: the importer's own post-processing would change
// the data, so the exact rules are checked on hand-made scenes (no GL).
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "resources/MeshImport.h"
#include "support/CaptureStdout.h"
#include "MeshFileFixtures.h"

namespace {

using Face = std::vector<unsigned>;

// Builds a mesh from raw arrays, as Assimp's own types expect. Their destructors release these
// arrays with delete[], so each must come from new[], and the mesh itself passes to the scene it
// is put into.
aiMesh* MakeMesh(const std::string& name, unsigned vertices, const std::vector<Face>& faces) {
    auto* mesh = new aiMesh;
    mesh->mName = aiString(name);
    mesh->mNumVertices = vertices;
    mesh->mVertices = new aiVector3D[vertices];
    // Vertex v lies at (v, 2v, -v), so a converted position tells which source vertex it came
    // from.
    for (unsigned v = 0; v < vertices; ++v) mesh->mVertices[v] = aiVector3D(float(v), float(v) * 2, -float(v));
    mesh->mNumFaces = static_cast<unsigned>(faces.size());
    mesh->mFaces = new aiFace[faces.size()];
    for (std::size_t f = 0; f < faces.size(); ++f) {
        mesh->mFaces[f].mNumIndices = static_cast<unsigned>(faces[f].size());
        mesh->mFaces[f].mIndices = new unsigned[faces[f].size()];
        std::copy(faces[f].begin(), faces[f].end(), mesh->mFaces[f].mIndices);
    }
    return mesh;
}

// The vertex number is local to the mesh that the bone is added to.
struct Weight {
    unsigned vertex;
    float weight;
};

// Appends a bone by replacing the pointer array with one that is longer by one. Bones keep the
// order of the calls, on which the bone numbers expected by the tests depend.
void AddBone(aiMesh* mesh, const std::string& name, const std::vector<Weight>& weights,
             const aiMatrix4x4& offset = aiMatrix4x4()) {
    aiBone** bones = new aiBone*[mesh->mNumBones + 1];
    std::copy(mesh->mBones, mesh->mBones + mesh->mNumBones, bones);
    // Only the old pointer array is freed, since the bones themselves now hang on the new one. For
    // the first bone the old pointer is null, which delete[] accepts.
    delete[] mesh->mBones;
    mesh->mBones = bones;
    auto* bone = new aiBone;
    bone->mName = aiString(name);
    bone->mOffsetMatrix = offset;
    bone->mNumWeights = static_cast<unsigned>(weights.size());
    bone->mWeights = new aiVertexWeight[weights.size()];
    // The vertex numbers are not checked here, so a test can give a weight to a vertex that the
    // mesh does not have.
    for (std::size_t k = 0; k < weights.size(); ++k) bone->mWeights[k] = aiVertexWeight(weights[k].vertex, weights[k].weight);
    mesh->mBones[mesh->mNumBones++] = bone;
}

// The scene takes over the meshes and frees them in its destructor, so a mesh may be put into one
// scene only. The root node stays null until a test sets it.
std::unique_ptr<aiScene> MakeScene(const std::vector<aiMesh*>& meshes) {
    auto scene = std::make_unique<aiScene>();
    scene->mNumMeshes = static_cast<unsigned>(meshes.size());
    scene->mMeshes = new aiMesh*[meshes.size()];
    std::copy(meshes.begin(), meshes.end(), scene->mMeshes);
    return scene;
}

aiNode* AddNode(aiNode* parent, const std::string& name, const aiMatrix4x4& transform = aiMatrix4x4()) {
    auto* node = new aiNode(name);
    node->mTransformation = transform;
    // addChildren copies the pointer into the parent's own array and sets the child's parent, so
    // passing the address of a local is enough. The parent then owns the child; a node without a
    // parent must be given to a scene.
    if (parent) parent->addChildren(1, &node);
    return node;
}

TEST(MeshImport, MeshesShareTheStreamsWithLocalIndices) {
    // The second face has four corners 2, 3, 0, 1 and contributes only 2, 3, 0.
    aiMesh* quad = MakeMesh("Quad part", 4, {{0, 1, 2}, {2, 3, 0, 1}});  // a polygon gives its first three
    aiMesh* line = MakeMesh("Line", 2, {{0, 1}});
    aiMesh* hexagon = MakeMesh("Hexagon", 6, {{0, 1, 2}, {0, 2, 3}, {5, 4, 3}});
    const auto scene = MakeScene({quad, line, hexagon});
    const MeshData d = ConvertScene(*scene);

    // Indices stay local to their mesh: the hexagon's begin again at 0 and rely on the sub-mesh's
    // base vertex for their place in the shared streams.
    EXPECT_EQ(d.m_Indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 3, 0, 0, 1, 2, 0, 2, 3, 5, 4, 3}));
    ASSERT_EQ(d.m_SubMeshes.size(), 2u) << "the line mesh is left out";
    EXPECT_EQ(d.m_SubMeshes[0], (SubMesh{"Quad part", 0, 0, 6, TMatrix4::Identity()}));
    // The hexagon's base vertex is 4 and not 6, so the skipped line mesh adds no vertices either.
    // Its base index 6 follows the quad's two triangles, and three triangles give the count 9.
    EXPECT_EQ(d.m_SubMeshes[1], (SubMesh{"Hexagon", 4, 6, 9, TMatrix4::Identity()}));
    // The meshes have positions only, yet all eight streams must have 4 + 6 = 10 elements, because
    // one vertex number addresses every stream.
    for (std::size_t size : {d.m_Positions.size(), d.m_Normals.size(), d.m_Tangents.size(), d.m_Bitangents.size(),
                             d.m_Colors.size(), d.m_TexCoords.size(), d.m_BoneIds.size(), d.m_BoneWeights.size()}) {
        EXPECT_EQ(size, 10u);
    }
    EXPECT_EQ(d.m_Positions[3], (TVector3<float>{3, 6, -3}));
    EXPECT_EQ(d.m_Positions[4], (TVector3<float>{0, 0, 0})) << "the hexagon starts at element 4";
    EXPECT_EQ(d.m_Positions[9], (TVector3<float>{5, 10, -5}));
}

TEST(MeshImport, StreamsAreCopiedOnlyFromTheDataAMeshHas) {
    // A triangle that uses vertex 0 three times is enough for a mesh to be taken, so each mesh
    // adds exactly one element to every stream.
    aiMesh* full = MakeMesh("Full", 1, {{0, 0, 0}});
    full->mNormals = new aiVector3D[1]{{0, 0, 1}};
    full->mTangents = new aiVector3D[1]{{1, 0, 0}};
    full->mBitangents = new aiVector3D[1]{{0, 1, 0}};
    // The fourth colour component and the third texture coordinate are set to values that must not
    // turn up in the result, as the streams hold three and two components.
    full->mColors[0] = new aiColor4D[1]{{0.25f, 0.5f, 0.75f, 0.1f}};
    full->mTextureCoords[0] = new aiVector3D[1]{{0.5f, 0.125f, 9.0f}};
    full->mNumUVComponents[0] = 3;
    aiMesh* bare = MakeMesh("Bare", 1, {{0, 0, 0}});
    bare->mTangents = new aiVector3D[1]{{1, 0, 0}};  // tangents without bitangents are not taken
    const auto scene = MakeScene({full, bare});
    const MeshData d = ConvertScene(*scene);

    // Element 0 comes from the full mesh and element 1 from the bare one, where zeros stand in for
    // the data it lacks so that later meshes would stay aligned.
    EXPECT_EQ(d.m_Normals, (std::vector<TVector3<float>>{{0, 0, 1}, {0, 0, 0}}));
    EXPECT_EQ(d.m_Tangents, (std::vector<TVector3<float>>{{1, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(d.m_Bitangents, (std::vector<TVector3<float>>{{0, 1, 0}, {0, 0, 0}}));
    EXPECT_EQ(d.m_Colors, (std::vector<TVector3<float>>{{0.25f, 0.5f, 0.75f}, {0, 0, 0}}));
    EXPECT_EQ(d.m_TexCoords, (std::vector<TVector2<float>>{{0.5f, 0.125f}, {0, 0}}));
}

TEST(MeshImport, WeightSlotRule) {
    struct Case {
        std::vector<float> weights;  // one bone each, in order, all on vertex 0
        TVector4<std::int32_t> ids;
        TVector4<float> slots;
    };
    // A weight goes into the first slot that holds 0. With all four taken, it replaces the
    // smallest weight below 1, even when it is smaller itself; slots holding 1 are left alone. In
    // the first case 0.5 from bone 4 finds 0.1 in slot 0 as the smallest and takes its place. In
    // the third case four full weights leave no room, so 0.5 is lost.
    const Case cases[] = {
        {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, {4, 1, 2, 3}, {0.5f, 0.2f, 0.3f, 0.4f}},
        {{0.0f, 0.7f}, {1, 0, 0, 0}, {0.7f, 0, 0, 0}},  // a slot holding 0 is free
        {{1, 1, 1, 1, 0.5f}, {0, 1, 2, 3}, {1, 1, 1, 1}},
        {{0.2f, 0.2f, 0.3f, 0.4f, 0.1f}, {4, 1, 2, 3}, {0.1f, 0.2f, 0.3f, 0.4f}},  // even a smaller weight
        {{0.5f, 0.3f, 1.0f, 0.3f, 0.9f}, {0, 4, 2, 3}, {0.5f, 0.9f, 1.0f, 0.3f}},  // lower slot on ties
        {{0.6f, 0.6f}, {0, 1, 0, 0}, {0.6f, 0.6f, 0, 0}},                        // not normalised
    };
    for (const Case& c : cases) {
        aiMesh* mesh = MakeMesh("M", 2, {{0, 1, 1}});
        // Every bone has a name of its own, so bone b gets number b, and the expected ids can be
        // read as positions in the weight list.
        for (std::size_t b = 0; b < c.weights.size(); ++b) {
            std::string name(1, 'B');
            name += std::to_string(b);  // (GCC 12 warns falsely on "B" + std::string)
            AddBone(mesh, name, {{0, c.weights[b]}});
        }
        const auto scene = MakeScene({mesh});
        const MeshData d = ConvertScene(*scene);
        EXPECT_EQ(d.m_BoneIds[0], c.ids) << c.weights.size() << " weights from " << c.weights[0];
        EXPECT_EQ(d.m_BoneWeights[0], c.slots) << c.weights.size() << " weights from " << c.weights[0];
        EXPECT_EQ(d.m_BoneWeights[1], (TVector4<float>{})) << "vertex 1 has no weight";
    }
}

TEST(MeshImport, BonesAreNamedWithUnderscoresSharedAcrossMeshesAndTransposed) {
    // The constructor takes the elements row by row, which puts the translation 4, 8, 12 into the
    // last column. After transposing, these are elements 12, 13 and 14.
    const aiMatrix4x4 offset(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);  // rows
    aiMesh* first = MakeMesh("First", 3, {{0, 1, 2}});
    AddBone(first, "Root Bone", {{0, 1.0f}});
    // Vertex 7 is past the three vertices of this mesh and also past the six of both meshes
    // together, so the weight has no element it could be written to.
    AddBone(first, "Upper Arm", {{1, 0.5f}, {7, 0.5f}}, offset);  // vertex 7 lies outside the mesh
    aiMesh* second = MakeMesh("Second", 3, {{0, 1, 2}});
    // The same bone appears again with an identity offset. It must reuse number 1 and must not
    // overwrite the matrix stored from the first mesh.
    AddBone(second, "Upper Arm", {{0, 0.25f}}, aiMatrix4x4());
    const auto scene = MakeScene({first, second});
    const MeshData d = ConvertScene(*scene);

    EXPECT_EQ(d.m_BoneMap, (std::map<std::string, std::uint32_t>{{"Root_Bone", 0}, {"Upper_Arm", 1}}));
    ASSERT_EQ(d.m_Bones.size(), 2u);
    EXPECT_EQ(d.m_Bones[1].m_Name, "Upper_Arm");
    const TMatrix4& m = d.m_Bones[1].m_OffsetMatrix;
    EXPECT_EQ(std::vector<float>(m.m, m.m + 16),
              (std::vector<float>{1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}))
        << "the first offset matrix of the name stays, its translation in elements 12 to 14";
    EXPECT_EQ(d.m_BoneIds[1], (TVector4<std::int32_t>{1, 0, 0, 0}));
    // The first mesh fills elements 0 to 2, so vertex 0 of the second mesh is element 3.
    EXPECT_EQ(d.m_BoneIds[3], (TVector4<std::int32_t>{1, 0, 0, 0})) << "the second mesh's vertex 0";
    EXPECT_EQ(d.m_BoneWeights[3], (TVector4<float>{0.25f, 0, 0, 0}));
    EXPECT_EQ(d.m_BoneWeights[2], (TVector4<float>{})) << "the weight past the first mesh is skipped";
}

TEST(MeshImport, NodesInPreOrderWithTheirOwnTransformAndChildren) {
    const auto scene = MakeScene({});
    aiMatrix4x4 rootTransform;
    aiMatrix4x4::Translation(aiVector3D(5, 0, 0), rootTransform);
    aiNode* root = AddNode(nullptr, "Scene Root", rootTransform);
    scene->mRootNode = root;
    // A: scale 2, then 60 degrees about X, then a move by (1, 2, 3).
    aiMatrix4x4 scale, turn, move;
    aiMatrix4x4::Scaling(aiVector3D(2, 2, 2), scale);
    aiMatrix4x4::RotationX(static_cast<float>(M_PI / 3), turn);
    aiMatrix4x4::Translation(aiVector3D(1, 2, 3), move);
    // The rightmost factor acts first on a column vector, so the product scales, then turns, then
    // moves. In this order it can be split back into the separate scale, rotation and position
    // checked below.
    aiNode* a = AddNode(root, "Node A", move * turn * scale);
    // This node is added under A before the root gets its second child, yet only a depth-first
    // walk numbers it 2; a walk level by level would give 2 to the root's second child.
    AddNode(a, "C");
    AddNode(root, "C");  // B, named like C
    const MeshData d = ConvertScene(*scene);

    ASSERT_EQ(d.m_Nodes.size(), 4u);
    const std::vector<std::string> names = {d.m_Nodes[0].m_Name, d.m_Nodes[1].m_Name, d.m_Nodes[2].m_Name,
                                            d.m_Nodes[3].m_Name};
    EXPECT_EQ(names, (std::vector<std::string>{"Scene_Root", "Node_A", "C", "C"}));
    // The root's children are 1 and 3, because the subtree of node 1 takes number 2 before the
    // sibling is reached.
    EXPECT_EQ(d.m_Nodes[0].m_Children, (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(d.m_Nodes[1].m_Children, (std::vector<std::uint32_t>{2}));
    EXPECT_TRUE(d.m_Nodes[2].m_Children.empty());
    EXPECT_TRUE(d.m_Nodes[3].m_Children.empty());
    // Both nodes named "C" stay in the list, but the map can hold the name once and keeps the
    // first, number 2.
    EXPECT_EQ(d.m_NodeMap, (std::map<std::string, std::uint32_t>{{"C", 2}, {"Node_A", 1}, {"Scene_Root", 0}}));

    const MeshNode& node = d.m_Nodes[1];
    EXPECT_NEAR(node.m_Position.x, 1, 1e-5);
    EXPECT_NEAR(node.m_Position.z, 3, 1e-5);
    EXPECT_NEAR(node.m_Scale.y, 2, 1e-5);
    // A turn of 60 degrees about X has the quaternion x = sin 30 = 0.5 and w = cos 30 = 0.866.
    EXPECT_NEAR(node.m_Rotation.x, 0.5, 1e-5) << "stored x, y, z, w";
    EXPECT_NEAR(node.m_Rotation.w, std::sqrt(3.0) / 2, 1e-5);
    EXPECT_EQ(d.m_Nodes[0].m_Position, (TVector3<float>{5, 0, 0})) << "relative to the parent";
    EXPECT_EQ(d.m_GlobalInverse, TMatrix4::Translation({-5, 0, 0})) << "the root's inverse";

    testing_support::CaptureStdout out;
    // The check may edit its argument, so it runs on a copy that is then compared with the
    // untouched record.
    MeshData checked = d;
    CheckMeshRanges(checked, "x");
    EXPECT_EQ(out.Stop(), "");
    EXPECT_EQ(checked, d) << "repeated names still make a tree";
}

TEST(MeshImport, CacheOfABonelessModelAndOfAnEmptyScene) {
    const auto triangle = MakeScene({MakeMesh("T", 3, {{0, 1, 2}})});
    const MeshData d = ConvertScene(*triangle);
    // The triangle has no normals, colours or bones, but the streams are filled with zeros to full
    // length, so none is empty and the writer leaves none out.
    EXPECT_EQ(mesh_tests::StreamTags(mesh_file::Encode(d)), (std::vector<std::int32_t>{0, 8, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(d.m_BoneIds, std::vector<TVector4<std::int32_t>>(3));
    EXPECT_EQ(d.m_BoneWeights, std::vector<TVector4<float>>(3));

    mesh_tests::Bytes expected;
    // A scene without meshes leaves streams 1 to 7 empty, so their chunks are missing, and without
    // a root node the global inverse stays the identity.
    for (int tag : {0, 8, 10, 11, 12, 13, 14}) expected.Header(tag, 0);
    expected.Header(15, 1).Put(TMatrix4::Identity());
    EXPECT_EQ(mesh_file::Encode(ConvertScene(*MakeScene({}))), expected.Text());
}

TEST(MeshImport, FaceIndexOutsideItsMeshDropsTheSubMesh) {
    // The bad mesh starts at base vertex 3, so its local index 3 reaches vertex 6, while the two
    // meshes together have only 0 to 5.
    const auto scene = MakeScene({MakeMesh("Good", 3, {{0, 1, 2}}), MakeMesh("Bad", 3, {{0, 1, 3}})});
    MeshData d = ConvertScene(*scene);
    testing_support::CaptureStdout out;
    // The conversion takes the face as it is; it is this later check that compares it with the
    // vertex count and removes the sub-mesh, leaving the other in place.
    CheckMeshRanges(d, "model.fbx");
    EXPECT_EQ(out.Stop(), "MESH : FAIL - model.fbx: sub-mesh 'Bad' reaches vertex 6 of 6; it is dropped\n");
    ASSERT_EQ(d.m_SubMeshes.size(), 1u);
    EXPECT_EQ(d.m_SubMeshes[0].m_Name, "Good");
}

}  // namespace
