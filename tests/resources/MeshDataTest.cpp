// The ".mesh" reader and writer and the range checks, on byte fixtures made here (no GL).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "resources/MeshData.h"
#include "support/CaptureStdout.h"
#include "MeshFileFixtures.h"

using mesh_tests::Bytes;
using mesh_tests::Decoded;
using mesh_tests::SampleMesh;
using testing_support::CaptureStdout;

namespace {

// The chunks an empty record always gets: 0 and 8, 10 to 14 with count 0, 15 with the matrix.
std::string EmptyTail() {
    Bytes b;
    // Chunks 0 and 8 are left to the caller, because the optional streams are written between 8
    // and 10.
    for (int tag : {10, 11, 12, 13, 14}) b.Header(tag, 0);
    b.Header(15, 1).Put(TMatrix4::Identity());
    return b.Text();
}

TEST(MeshFile, WriteThenReadGivesTheSameRecord) {
    const MeshData sample = SampleMesh();
    const std::string bytes = mesh_file::Encode(sample);
    CaptureStdout out;
    EXPECT_EQ(Decoded(bytes), sample);
    EXPECT_EQ(out.Stop(), "");
    // The indices (tag 8) come straight after the positions, ahead of the streams 1 to 7, so the
    // order in the file is not the order of the tags.
    EXPECT_EQ(mesh_tests::StreamTags(bytes), (std::vector<std::int32_t>{0, 8, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(MeshFile, WriterLeavesOutEmptyStreamsAndSortsTheMapsByBytes) {
    MeshData d;
    d.m_Positions = {{1, 2, 3}};
    d.m_TexCoords = {{0.5f, 0.25f}};
    // The bone list is deliberately out of byte order: chunk 11 must keep it as it stands, because
    // the bone map refers to bones by their position in it, while the map in chunk 12 is sorted.
    d.m_Bones = {{"b", TMatrix4::Identity()}, {"B", TMatrix4::Identity()}, {"\xE9", TMatrix4::Identity()}};
    d.m_BoneMap = {{"b", 0}, {"B", 1}, {"\xE9", 2}};
    Bytes expected;
    expected.Header(0, 1).Put(TVector3<float>{1, 2, 3}).Header(8, 0);
    expected.Header(5, 1).Put(TVector2<float>{0.5f, 0.25f});
    expected.Header(10, 0).Header(11, 3);
    for (const char* name : {"b", "B", "\xE9"}) expected.String(name).Put(TMatrix4::Identity());
    // 'B' (0x42) < 'b' (0x62) < 0xE9: unsigned byte order, whatever char's signedness.
    expected.Header(12, 3).String("B").Put(std::uint32_t{1}).String("b").Put(std::uint32_t{0});
    expected.String("\xE9").Put(std::uint32_t{2});
    expected.Header(13, 0).Header(14, 0).Header(15, 1).Put(TMatrix4::Identity());
    EXPECT_EQ(mesh_file::Encode(d), expected.Text());

    EXPECT_EQ(mesh_file::Encode(MeshData{}), Bytes().Header(0, 0).Header(8, 0).Text() + EmptyTail());
}

TEST(MeshFile, MapChunkNamingAKeyTwiceKeepsTheFirst) {
    Bytes b;
    // The count of 3 includes the repeated key, so the reader must still consume the second "Arm"
    // with its 9 although the 4 stays.
    b.Header(12, 3).String("Arm").Put(std::uint32_t{4}).String("Leg").Put(std::uint32_t{1});
    b.String("Arm").Put(std::uint32_t{9});
    b.Header(14, 2).String("Hip").Put(std::uint32_t{0}).String("Hip").Put(std::uint32_t{2});
    const MeshData d = Decoded(b.Text());
    EXPECT_EQ(d.m_BoneMap, (std::map<std::string, std::uint32_t>{{"Arm", 4}, {"Leg", 1}}));
    EXPECT_EQ(d.m_NodeMap, (std::map<std::string, std::uint32_t>{{"Hip", 0}}));
}

TEST(MeshFile, GlobalInverseChunkReads64BytesWhateverItsCount) {
    // A count of 1 << 40 would be refused in a list chunk; here the count has no say in how much
    // is read.
    for (std::uint64_t count : {0ull, 1ull, 5ull, 1ull << 40}) {
        Bytes b;
        // The index chunk behind the matrix shows where the reader stands afterwards: skipping the
        // matrix for count 0, or taking five for count 5, would miss its header.
        b.Header(15, count).Put(mesh_tests::Numbered(3)).Header(8, 2).Put(std::uint32_t{7}).Put(std::uint32_t{8});
        const MeshData d = Decoded(b.Text());
        EXPECT_EQ(d.m_GlobalInverse, mesh_tests::Numbered(3)) << count;
        EXPECT_EQ(d.m_Indices, (std::vector<std::uint32_t>{7, 8})) << "the next chunk follows the 64 bytes";
    }
}

TEST(MeshFile, UnknownTagStopsTheReadingWithOneLine) {
    // 9 lies in the gap between the known tags 8 and 10, and 16 is the first one past 15.
    for (std::int32_t tag : {9, 16, -1, 1000}) {
        Bytes b;
        b.Header(0, 1).Put(TVector3<float>{1, 2, 3}).Header(tag, 0).Header(8, 1).Put(std::uint32_t{0});
        CaptureStdout out;
        const MeshData d = Decoded(b.Text());
        const std::string text = out.Stop();
        EXPECT_EQ(d.m_Positions.size(), 1u) << tag;
        EXPECT_TRUE(d.m_Indices.empty()) << "nothing after the unknown chunk is read, tag " << tag;
        EXPECT_EQ(text, "MESH : FAIL - test.mesh: unknown chunk tag " + std::to_string(tag) + "; reading stops there\n");
    }
}

TEST(MeshFile, FileCutInsideAChunkKeepsWhatWasRead) {
    const std::string whole = mesh_file::Encode(SampleMesh());
    // Cut in the middle of the third position: the stream keeps its count, the rest is zero.
    {
        Bytes b;
        // A whole chunk placed ahead of the cut one, to show that it survives.
        b.Header(8, 3).Put(std::uint32_t{2}).Put(std::uint32_t{1}).Put(std::uint32_t{0});
        // Four positions are claimed, 48 bytes, but 32 follow: two whole positions and the x and y
        // of the third. Its z and the whole fourth are therefore zero.
        b.Header(0, 4).Put(TVector3<float>{1, 2, 3}).Put(TVector3<float>{4, 5, 6}).Put(7.0f).Put(8.0f);
        CaptureStdout out;
        const MeshData d = Decoded(b.Text());
        EXPECT_EQ(out.Stop(), "");
        EXPECT_EQ(d.m_Indices, (std::vector<std::uint32_t>{2, 1, 0}));
        EXPECT_EQ(d.m_Positions, (std::vector<TVector3<float>>{{1, 2, 3}, {4, 5, 6}, {7, 8, 0}, {0, 0, 0}}));
    }
    // A claim of the slack past the end is still a cut file.
    {
        CaptureStdout out;
        // Four bytes per index make this claim as large as the slack with no data behind it, so it
        // is accepted and every index is zero.
        const MeshData d = Decoded(Bytes().Header(8, mesh_file::kCutSlackBytes / 4).Text());
        EXPECT_EQ(out.Stop(), "");
        EXPECT_EQ(d.m_Indices, std::vector<std::uint32_t>(mesh_file::kCutSlackBytes / 4, 0));
    }
    // A header cut by the end adds nothing and says nothing.
    {
        CaptureStdout out;
        // Six bytes of a twelve-byte header (a 4-byte tag and an 8-byte count) follow a complete
        // file.
        EXPECT_EQ(Decoded(whole + Bytes().Put(std::int32_t{0}).Put(std::uint16_t{5}).Text()), SampleMesh());
        EXPECT_EQ(out.Stop(), "");
    }
    // Cut anywhere: nothing crashes and everything before the cut is kept.
    const MeshData sample = SampleMesh();
    CaptureStdout quiet;  // a cut inside a name is reported
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        const MeshData d = Decoded(whole.substr(0, cut));
        // The positions are the first chunk: a 12-byte header and four positions of 12 bytes. From
        // a cut at 60 on they must be complete.
        if (cut >= 12 + 4 * 12) {
            ASSERT_EQ(d.m_Positions, sample.m_Positions) << cut;
        }
        // The matrix chunk comes last and takes 12 + 64 bytes. A cut at or before its start leaves
        // the identity a record begins with; a cut inside it is not compared, as the matrix may
        // then be partly read.
        if (cut + 64 + 12 <= whole.size()) {
            ASSERT_EQ(d.m_GlobalInverse, TMatrix4::Identity()) << cut;
        }
    }
}

TEST(MeshFile, SizesThatTheFileCannotHoldAreRefusedWithoutAllocating) {
    constexpr std::uint64_t huge = 1ull << 40;
    // An encoded name, its length and one letter, so that the node case gets past the name and
    // reaches the child count.
    const std::string name = Bytes().String("n").Text();
    struct Case {
        const char* what;
        std::string chunk;
    };
    // The claims are tried at each level: the count of a chunk, the length of a name and the count
    // of a node's children. In the index case the claim is about 256 bytes over the slack, while
    // only 4 + 89 = 93 bytes follow the header.
    const Case cases[] = {
        {"positions", Bytes().Header(0, huge).Put(1.0f).Text()},
        // A cut chunk may claim no more than the bytes left plus the slack (89 bytes follow here).
        {"positions of a 12-byte file", Bytes().Header(0, (1ull << 26) - 1).Text()},
        {"indices past the slack", Bytes().Header(8, mesh_file::kCutSlackBytes / 4 + 64).Put(std::uint32_t{1}).Text()},
        {"sub-meshes past the slack", Bytes().Header(10, mesh_file::kCutSlackBytes / 84 + 2).Raw(name).Text()},
        {"sub-meshes", Bytes().Header(10, huge).Raw(name).Text()},
        {"nodes", Bytes().Header(13, huge).Text()},
        {"a sub-mesh name", Bytes().Header(10, 1).Put(huge).Text()},
        {"a bone-map name", Bytes().Header(12, 1).Put(huge).Text()},
        {"a node's children", Bytes().Header(13, 1).Raw(name).Put(huge).Text()},
    };
    for (const Case& c : cases) {
        Bytes b;
        // The bad chunk sits between two good ones: the position before it must be kept, and the
        // bone after it must not be reached.
        b.Header(0, 1).Put(TVector3<float>{1, 2, 3}).Raw(c.chunk).Header(11, 1).String("after").Put(TMatrix4{});
        CaptureStdout out;
        const MeshData d = Decoded(b.Text());
        const std::string text = out.Stop();
        EXPECT_EQ(d.m_Positions.size(), 1u) << c.what;
        EXPECT_TRUE(d.m_Indices.empty()) << c.what;
        EXPECT_TRUE(d.m_Bones.empty()) << c.what << ": the reading stops";
        EXPECT_NE(text.find("does not fit in the"), std::string::npos) << c.what << ": " << text;
        // One refusal gives one line; going on with the remaining bytes as if they were chunks
        // could add more.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.what << ": " << text;
    }
}

TEST(MeshRanges, DropsWhatWouldReachOutsideItsLists) {
    auto subMeshNames = [](const MeshData& d) {
        std::vector<std::string> names;
        for (const SubMesh& s : d.m_SubMeshes) names.push_back(s.m_Name);
        return names;
    };
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change)(MeshData&);
        std::vector<std::string> subMeshes;
        // The nodes are kept or dropped as a whole: one bad link empties the list, and the node
        // map with it, since its indices would then point at nothing.
        bool nodesKept;
        std::size_t boneMapSize;
        std::size_t nodeMapSize;
    };
    // A base of 0xFFFFFFFF with a count of 3 would wrap to 2 in 32 bits and look in range. The
    // sample has four vertices, 0 to 3, so index 4 is the first one outside, and three nodes, so
    // child 3 is too. The cycle case also clears the root's children: nodes 1 and 2 then have one
    // parent each, and the rule against two parents alone would not catch them. Bad map entries go
    // one by one and leave the others.
    const Case cases[] = {
        {"sound data", [](MeshData&) {}, {"Body part", "Head"}, true, 2, 3},
        {"index range past the list", [](MeshData& d) { d.m_SubMeshes[1].m_IndexCount = 4; },
         {"Body part"}, true, 2, 3},
        {"base index wrapping 32 bits", [](MeshData& d) { d.m_SubMeshes[1].m_BaseIndex = 0xFFFFFFFFu; },
         {"Body part"}, true, 2, 3},
        {"index past the vertices", [](MeshData& d) { d.m_Indices[4] = 4; }, {"Body part"}, true, 2, 3},
        {"base vertex past the vertices", [](MeshData& d) { d.m_SubMeshes[0].m_BaseVertex = 2; }, {"Head"}, true,
         2, 3},
        {"no vertices at all", [](MeshData& d) { d.m_Positions.clear(); }, {}, true, 2, 3},
        {"child outside the nodes", [](MeshData& d) { d.m_Nodes[1].m_Children = {3}; }, {"Body part", "Head"},
         false, 2, 0},
        {"cycle", [](MeshData& d) { d.m_Nodes[1].m_Children = {2}; d.m_Nodes[2].m_Children = {1}; d.m_Nodes[0].m_Children = {}; },
         {"Body part", "Head"}, false, 2, 0},
        {"self link", [](MeshData& d) { d.m_Nodes[2].m_Children = {2}; }, {"Body part", "Head"}, false, 2, 0},
        {"two parents", [](MeshData& d) { d.m_Nodes[1].m_Children = {2}; }, {"Body part", "Head"}, false, 2, 0},
        {"root as a child", [](MeshData& d) { d.m_Nodes[2].m_Children = {0}; }, {"Body part", "Head"}, false, 2, 0},
        {"map indices outside", [](MeshData& d) { d.m_BoneMap["Tail"] = 2; d.m_NodeMap["Ghost"] = 7; },
         {"Body part", "Head"}, true, 2, 3},
    };
    for (const Case& c : cases) {
        // A fresh sample for each case, because both the change and the check alter the record in
        // place.
        MeshData d = SampleMesh();
        c.change(d);
        CaptureStdout out;
        CheckMeshRanges(d, "x.mesh");
        const std::string text = out.Stop();
        EXPECT_EQ(subMeshNames(d), c.subMeshes) << c.what;
        EXPECT_EQ(!d.m_Nodes.empty(), c.nodesKept) << c.what;
        EXPECT_EQ(d.m_BoneMap.size(), c.boneMapSize) << c.what;
        EXPECT_EQ(d.m_NodeMap.size(), c.nodeMapSize) << c.what;
        // Matched by its label, so renaming that case means changing it here too. Every other case
        // must print something, as data is not dropped silently.
        const bool sound = std::string(c.what) == "sound data";
        EXPECT_EQ(text.empty(), sound) << c.what << ": " << text;
    }
}

TEST(MeshBounds, EmptyBoxAndBoxOfPositions) {
    const Aabb empty = EmptyMeshBounds();
    // The empty box is inside out, with the largest float as its minimum and the lowest as its
    // maximum, so growing it by any finite point gives that point on both sides.
    EXPECT_EQ(empty.m_Min.x, 3.4028235e38f);
    EXPECT_EQ(empty.m_Max.z, -3.4028235e38f);
    EXPECT_EQ(ComputeMeshBounds({}), empty);
    EXPECT_EQ(ComputeMeshBounds(SampleMesh().m_Positions), (Aabb{{-1, -3, 2}, {1, 1, 5}}));
}

}  // namespace
