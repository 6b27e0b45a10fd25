// The Mesh resource with GL: cache loads and their vertex arrays, imports through assimp that
// write the cache and switch the path, and the failures on the way.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "resources/Mesh.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"
#include "MeshFileFixtures.h"

namespace fs = std::filesystem;
using testing_support::CaptureStdout;

namespace {

// One triangle of the corners (0,0,0), (2,0,0), (0,3,0) under two nodes.
const char* const kTriangleDae = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><up_axis>Y_UP</up_axis></asset>
  <library_geometries>
    <geometry id="tri" name="Tri">
      <mesh>
        <source id="tri-pos">
          <float_array id="tri-pos-array" count="9">0 0 0 2 0 0 0 3 0</float_array>
          <technique_common>
            <accessor source="#tri-pos-array" count="3" stride="3">
              <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
            </accessor>
          </technique_common>
        </source>
        <vertices id="tri-vtx"><input semantic="POSITION" source="#tri-pos"/></vertices>
        <triangles count="1"><input semantic="VERTEX" source="#tri-vtx" offset="0"/><p>0 1 2</p></triangles>
      </mesh>
    </geometry>
  </library_geometries>
  <library_visual_scenes>
    <visual_scene id="Scene" name="Scene">
      <node id="Holder" name="Holder">
        <node id="Part" name="Part"><instance_geometry url="#tri"/></node>
      </node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#Scene"/></scene>
</COLLADA>
)";

// Reads the enable flags of attributes 0 to 7 by the vertex array's name, without binding it, so
// the check leaves the GL bindings alone. Place k of the result is attribute k, which lets a test
// compare all eight with one vector.
std::vector<bool> EnabledAttributes(GLuint vao) {
    std::vector<bool> enabled;
    for (GLuint k = 0; k < 8; ++k) {
        GLint value = 0;
        glGetVertexArrayIndexediv(vao, k, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
        enabled.push_back(value != 0);
    }
    return enabled;
}

// Gives the name of the index buffer recorded in the vertex array; 0 means that none is attached.
GLint ElementBuffer(GLuint vao) {
    GLint value = 0;
    glGetVertexArrayiv(vao, GL_ELEMENT_ARRAY_BUFFER_BINDING, &value);
    return value;
}

class MeshTest : public ::testing::Test {
protected:
    // glGetError hands back one stored error per call and clears it, so the loop runs until none
    // is left. Otherwise an error from an earlier test would be charged to this one in TearDown.
    void SetUp() override { while (glGetError() != GL_NO_ERROR) {} }
    // Runs after the test body has returned, so errors raised while its local meshes are destroyed
    // count too.
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

    // Puts a cache in place without an import, so a test decides which streams and tables the file
    // holds.
    void WriteCache(const std::string& path, const MeshData& data) const { m_Dir.WriteFile(path, mesh_file::Encode(data)); }

    // Google Test builds a new fixture for each test, so files written by one test are not there
    // for the next.
    testing_support::TempWorkDir m_Dir;
};

// The vertex array exists before Load is called, which is why other tests can query its attributes
// even when a load has found nothing. State 0 is also what a failed load leaves behind.
TEST_F(MeshTest, ConstructedEmpty) {
    Mesh mesh("m", "Resources/Models/m.mesh");
    EXPECT_NE(mesh.GetVAO(), 0u);
    EXPECT_EQ(mesh.GetLoadState(), 0);
    EXPECT_EQ(mesh.GetGlobalInverse(), TMatrix4::Identity());
    EXPECT_EQ(mesh.GetBoundingBox(), EmptyMeshBounds());
}

TEST_F(MeshTest, CacheReadKeepsTheSkeletonAndTheBoxButNoCpuArrays) {
    const MeshData sample = mesh_tests::SampleMesh();
    WriteCache("Resources/Models/full.mesh", sample);
    Mesh mesh("full", "Resources/Models/full.mesh");
    CaptureStdout out;
    mesh.Load();
    EXPECT_EQ(out.Stop(), "");
    EXPECT_EQ(mesh.GetLoadState(), 2);
    // A cache read leaves these arrays empty while an import keeps them; the import test uses this
    // difference to tell which way a mesh was loaded.
    EXPECT_TRUE(mesh.GetIndices().empty());
    EXPECT_TRUE(mesh.GetPositions().empty());
    EXPECT_EQ(mesh.GetBoundingBox(), ComputeMeshBounds(sample.m_Positions)) << "the box covers the file's positions";
    EXPECT_EQ(mesh.GetSubMeshes(), sample.m_SubMeshes);
    EXPECT_EQ(mesh.GetBones(), sample.m_Bones);
    EXPECT_EQ(mesh.GetBoneMap(), sample.m_BoneMap);
    EXPECT_EQ(mesh.GetNodes(), sample.m_Nodes);
    EXPECT_EQ(mesh.GetNodeMap(), sample.m_NodeMap);
    EXPECT_EQ(mesh.GetGlobalInverse(), sample.m_GlobalInverse);
    EXPECT_EQ(EnabledAttributes(mesh.GetVAO()), std::vector<bool>(8, true));
    EXPECT_NE(ElementBuffer(mesh.GetVAO()), 0);

    GLint stride = 0, integer = 0;
    // Without the integer flag GL would convert the values of attribute 6 to floats on their way
    // to the shader.
    glGetVertexArrayIndexediv(mesh.GetVAO(), 6, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &integer);
    // The stride query below reads the vertex array that is bound at the time, so the mesh's array
    // is bound for it and unbound again afterwards.
    glBindVertexArray(mesh.GetVAO());
    glGetIntegeri_v(GL_VERTEX_BINDING_STRIDE, 5, &stride);
    glBindVertexArray(0);
    EXPECT_EQ(integer, 1) << "bone ids stay integers";
    EXPECT_EQ(stride, 8);
}

// A stream the cache lacks turns its attribute off without a message. A stream whose length
// differs from the positions also turns off just its own attribute, here number 1, but the load
// prints something about it.
TEST_F(MeshTest, AttributesFollowTheStreamsTheCacheHolds) {
    struct Case {
        const char* what;
        void (*change)(MeshData&);
        std::vector<bool> enabled;
        bool reported;
    };
    const Case cases[] = {
        {"positions only",
         [](MeshData& d) {
             MeshData positionsOnly;
             positionsOnly.m_Positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
             positionsOnly.m_Indices = {0, 1, 2};
             d = positionsOnly;
         },
         {true, false, false, false, false, false, false, false}, false},
        {"normals of another count",
         [](MeshData& d) { d.m_Normals.pop_back(); },
         {true, false, true, true, true, true, true, true}, true},
    };
    for (const Case& c : cases) {
        MeshData data = mesh_tests::SampleMesh();
        c.change(data);
        // The cases share one path, so the file has to be overwritten before this round's mesh
        // loads it.
        WriteCache("Resources/Models/case.mesh", data);
        Mesh mesh("case", "Resources/Models/case.mesh");
        CaptureStdout out;
        mesh.Load();
        const std::string text = out.Stop();
        EXPECT_EQ(EnabledAttributes(mesh.GetVAO()), c.enabled) << c.what;
        EXPECT_EQ(!text.empty(), c.reported) << c.what << ": " << text;
        // The box follows the positions in both cases, so a rejected stream of normals must not
        // disturb it.
        EXPECT_EQ(mesh.GetBoundingBox(), ComputeMeshBounds(data.m_Positions)) << c.what;
    }
}

// An empty cache and a missing one end differently: the empty file counts as loaded, state 2 with
// the empty box and no attribute enabled, while a file that cannot be opened leaves state 0.
TEST_F(MeshTest, EmptyOrMissingFilesRaiseNoGLError) {
    m_Dir.WriteFile("Resources/Models/empty.mesh", "");
    Mesh empty("empty", "Resources/Models/empty.mesh");
    Mesh missingCache("missing", "Resources/Models/missing.mesh");
    std::filesystem::remove(m_Dir.Path() / "EngineResources/StencilCube.fbx");  // the working directory's copy
    Mesh missingModel("volume", "EngineResources/StencilCube.fbx");
    CaptureStdout out;
    empty.Load();
    missingCache.Load();
    const std::string silent = out.Stop();
    // The importer gets its own capture, started after the first is stopped, so its message cannot
    // hide one printed by the cache loads, which must be silent.
    CaptureStdout importer;
    missingModel.Load();
    const std::string text = importer.Stop();
    EXPECT_EQ(silent, "") << "a cache that cannot be opened is no message";
    EXPECT_EQ(empty.GetLoadState(), 2);
    EXPECT_EQ(missingCache.GetLoadState(), 0);
    EXPECT_EQ(missingModel.GetLoadState(), 0);
    EXPECT_EQ(missingModel.GetFilePath(), "EngineResources/StencilCube.fbx");
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // The reason after the colon is the importer's own wording and is left open.
    EXPECT_EQ(text.rfind("MESH : FAIL - EngineResources/StencilCube.fbx cannot be imported: ", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(empty.GetBoundingBox(), EmptyMeshBounds());
    EXPECT_EQ(EnabledAttributes(empty.GetVAO()), std::vector<bool>(8, false));
}

// The file holds valid cache bytes, yet the extension is compared as written: ".MESH" is not taken
// for a cache, so the importer gets the bytes and rejects them. Nothing of the sample may reach
// the mesh.
TEST_F(MeshTest, ExtensionInCapitalsGoesToTheImporter) {
    WriteCache("Resources/Models/Crate.MESH", mesh_tests::SampleMesh());
    Mesh mesh("crate", "Resources/Models/Crate.MESH");
    CaptureStdout out;
    mesh.Load();
    const std::string text = out.Stop();
    EXPECT_NE(text.find("Crate.MESH cannot be imported"), std::string::npos) << text;
    EXPECT_EQ(mesh.GetLoadState(), 0);
    EXPECT_TRUE(mesh.GetSubMeshes().empty());
    EXPECT_EQ(mesh.GetFilePath(), "Resources/Models/Crate.MESH");
}

TEST_F(MeshTest, ImportWritesTheCacheAndTheNextLoadReadsIt) {
    m_Dir.WriteFile("Resources/Models/tri.dae", kTriangleDae);
    Mesh imported("tri", "Resources/Models/tri.dae");
    CaptureStdout out;
    imported.Load();
    EXPECT_EQ(out.Stop(), "");
    EXPECT_EQ(imported.GetLoadState(), 2);
    // After a successful import the mesh names its cache instead of the source, so a later load by
    // this path skips the importer.
    EXPECT_EQ(imported.GetFilePath(), "Resources/Models/tri.mesh");
    ASSERT_TRUE(m_Dir.Exists("Resources/Models/tri.mesh"));
    EXPECT_FALSE(m_Dir.Exists("Resources/Models/tri.mesh.tmp"));
    EXPECT_EQ(imported.GetIndices().size(), 3u) << "an import keeps the CPU arrays";
    ASSERT_EQ(imported.GetSubMeshes().size(), 1u);
    // The corners (0,0,0), (2,0,0) and (0,3,0) reach 2 in x and 3 in y and stay at 0 in z.
    EXPECT_EQ(imported.GetBoundingBox(), (Aabb{{0, 0, 0}, {2, 3, 0}}));
    ASSERT_EQ(imported.GetNodes().size(), 3u);
    // Children are stored as indices into the node list, with a parent before its child: Scene 0
    // holds Holder 1, which holds Part 2.
    EXPECT_EQ(imported.GetNodes()[0].m_Children, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(imported.GetNodes()[1].m_Children, (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(imported.GetNodeMap(), (std::map<std::string, std::uint32_t>{{"Scene", 0}, {"Holder", 1}, {"Part", 2}}));
    // The source gives positions alone, yet all eight attributes are on, unlike a cache that holds
    // just positions.
    EXPECT_EQ(EnabledAttributes(imported.GetVAO()), std::vector<bool>(8, true)) << "an import has all streams";

    // Opened by the path the import switched to, so what this mesh gets must have survived the
    // trip through the file.
    Mesh cached("tri", imported.GetFilePath());
    cached.Load();
    EXPECT_EQ(cached.GetLoadState(), 2);
    EXPECT_TRUE(cached.GetIndices().empty()) << "read from the cache, not imported";
    EXPECT_EQ(cached.GetSubMeshes(), imported.GetSubMeshes());
    EXPECT_EQ(cached.GetNodes(), imported.GetNodes());
    EXPECT_EQ(cached.GetNodeMap(), imported.GetNodeMap());
    EXPECT_EQ(cached.GetGlobalInverse(), imported.GetGlobalInverse());
    EXPECT_EQ(cached.GetBoundingBox(), imported.GetBoundingBox());
}

TEST_F(MeshTest, CacheThatCannotBeWrittenKeepsTheSourcePath) {
    m_Dir.WriteFile("Resources/Models/tri.dae", kTriangleDae);
    fs::create_directories(m_Dir.Path() / "Resources/Models/tri.mesh");  // nothing can be renamed over it
    Mesh mesh("tri", "Resources/Models/tri.dae");
    CaptureStdout out;
    mesh.Load();
    EXPECT_EQ(out.Stop(),
              "MESH : FAIL - Cannot write Resources/Models/tri.mesh; Resources/Models/tri.dae stays the mesh's file\n");
    EXPECT_EQ(mesh.GetFilePath(), "Resources/Models/tri.dae") << "the next start imports again";
    // The failed write costs only the cache: the mesh is loaded and keeps its imported arrays.
    EXPECT_EQ(mesh.GetLoadState(), 2);
    EXPECT_EQ(mesh.GetIndices().size(), 3u);
    EXPECT_FALSE(m_Dir.Exists("Resources/Models/tri.mesh.tmp"));
}

}  // namespace

namespace {

TEST_F(MeshTest, LightVolumeModelIsTheClosedCubeOfPlusMinusOne) {
    // Overwrites the working directory's copy with the model from the source tree, so the test
    // judges that file.
    fs::copy_file(testing_support::SourceDir() / "game/EngineResources/StencilCube.fbx",
                  m_Dir.Path() / "EngineResources/StencilCube.fbx", fs::copy_options::overwrite_existing);
    Mesh volume("PointLightVolumeMesh", "EngineResources/StencilCube.fbx");
    CaptureStdout out;
    volume.Load();
    EXPECT_EQ(out.Stop(), "");
    EXPECT_TRUE(m_Dir.Exists("EngineResources/StencilCube.mesh"));
    ASSERT_EQ(volume.GetSubMeshes().size(), 1u);
    // Six faces of two triangles with three corners each give 36. The loop below steps by three
    // and depends on this.
    ASSERT_EQ(volume.GetIndices().size(), 36u);
    EXPECT_EQ(volume.GetBoundingBox(), (Aabb{{-1, -1, -1}, {1, 1, 1}}));
    const std::vector<TVector3<float>>& p = volume.GetPositions();
    const std::vector<std::uint32_t>& index = volume.GetIndices();
    for (std::size_t t = 0; t < index.size(); t += 3) {
        const TVector3<float> a = p.at(index[t]), b = p.at(index[t + 1]), c = p.at(index[t + 2]);
        // For a triangle on the +Z face, a=(-1,-1,1), b=(1,-1,1), c=(1,1,1), the cross product is
        // (0,0,4) and the centroid (1/3,-1/3,1), so the dot product is 4: it faces outwards.
        // Swapping b and c would give -4.
        const TVector3<float> normal = (b - a).Cross(c - a);
        EXPECT_GT(normal.Dot((a + b + c) / 3.0f), 0.0f) << "triangle " << t / 3 << " faces the centre";
        for (const TVector3<float>& v : {a, b, c}) {
            // The box alone would still accept vertices inside it, so each one is checked to be a
            // corner of the cube. The comparison is exact, with no tolerance.
            EXPECT_TRUE(std::abs(v.x) == 1 && std::abs(v.y) == 1 && std::abs(v.z) == 1) << "triangle " << t / 3;
        }
    }
}

}  // namespace
