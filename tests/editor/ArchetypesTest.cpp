// Archetypes: read from "Archetypes.xml" when the editor is made, written back in name order at
// shutdown, and instantiated into layers as prefabs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>

#include "core/Vector.h"
#include "editor/Editor.h"
#include "physics/CollisionMesh_3D.h"
#include "resources/ResourcePaths.h"
#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"

namespace {

// Has one member for each kind of value the tests read and save: a float, an integer, a struct
// whose type is not registered, and a string.
struct ArchetypeProbe : IComponent {
    // The base gets the class name as the component's name. The save uses that name for the
    // element, so it must be one the next start can make a component from.
    explicit ArchetypeProbe(GameObject* owner) : IComponent("ArchetypeProbe", owner) {}
    float m_Float = 0.5f;
    // Four different bytes, so a value that covers only some of them shows which were replaced.
    // Lowest byte first, it is saved as "4,3,2,1,".
    std::int32_t m_Int = 0x01020304;
    TVector3<float> m_Vec{1.0f, 0.0f, 0.0f};
    std::string m_Text = "text";
};

}  // namespace

// The saved file lists the members in this order, after the base's m_Name. SavedProbe spells the
// same order out, so the two must change together.
ZARNITH_REFLECT_COMPONENT(ArchetypeProbe, IComponent, ZARNITH_PROPERTY(m_Float), ZARNITH_PROPERTY(m_Int),
                          ZARNITH_PROPERTY(m_Vec), ZARNITH_PROPERTY(m_Text));

namespace {

using testing_support::CaptureStdout;
using testing_support::TempWorkDir;

// The type name of a string as it stands in the file, with its angle brackets escaped for XML. A
// property is read only when its Type matches the member's.
constexpr const char* kString =
    "class std::basic_string&lt;char,struct std::char_traits&lt;char&gt;,class std::allocator&lt;char&gt; &gt;";

// A probe element with the given inner property elements.
std::string Archetype(const std::string& name, const std::string& properties, const std::string& tag = "") {
    return "<" + name + " Tag=\"" + tag + "\"><ArchetypeProbe>" + properties + "</ArchetypeProbe></" + name + ">";
}

// The probe as the save writes it with its default values.
std::string SavedProbe(const std::string& name, const std::string& floatBytes = "0,0,0,63,") {
    // Compared character for character, so indentation, attribute order and the comma after each
    // byte all count. The default "0,0,0,63," is 0.5 (0x3F000000, lowest byte first), and
    // "0,0,128,63," in m_Vec is 1.0.
    return "    <" + name + " Tag=\"\">\n        <ArchetypeProbe>\n"
           "            <m_Name Value=\"ArchetypeProbe\" Type=\"" + std::string(kString) + "\"/>\n"
           "            <m_Float Value=\"" + floatBytes + "\" Type=\"float\"/>\n"
           "            <m_Int Value=\"4,3,2,1,\" Type=\"int\"/>\n"
           "            <m_Vec Value=\"0,0,128,63,0,0,0,0,0,0,0,0,\" Type=\"struct TVector3&lt;float&gt;\"/>\n"
           "            <m_Text Value=\"text\" Type=\"" + std::string(kString) + "\"/>\n"
           "        </ArchetypeProbe>\n    </" + name + ">\n";
}

class ArchetypesTest : public ::testing::Test {
protected:
    // Makes the editor from the given file (none for null) and returns what start-up printed.
    ArchetypesTest() { ResetResourcePaths(); }
    ~ArchetypesTest() override {
        // Destroying the editor writes Archetypes.xml, so it goes while the temporary directory
        // and the paths are still in force.
        m_Editor.reset();
        ResetResourcePaths();
    }

    std::string Start(const char* file) {
        // With null, a file already in the directory stays, which lets a test start again on what
        // the last Stop() saved.
        if (file != nullptr) m_Dir.WriteFile("Archetypes.xml", file);
        CaptureStdout out;
        // Assigning over a running editor would make the new one first and then destroy the old,
        // which saves on its way out. Call Stop() between two starts.
        m_Editor = std::make_unique<Editor>(800.0f, 600.0f);
        return out.Stop();
    }
    std::string Stop() {
        CaptureStdout out;
        // The save runs in the editor's destructor, so its lines are caught here.
        m_Editor.reset();
        return out.Stop();
    }
    ArchetypeProbe* Prefab(const std::string& name) {
        // The result is null both for an unknown archetype and for a prefab without a probe; tests
        // that must tell the two apart call CreatePrefab themselves.
        GameObject* object = m_Editor->CreatePrefab(name, &m_Layer);
        return object != nullptr ? object->GetComponent<ArchetypeProbe>() : nullptr;
    }

    // Declared first and so destroyed last, after the editor and the layer.
    TempWorkDir m_Dir;
    Layer m_Layer{nullptr, 1, "Layer", false};
    std::unique_ptr<Editor> m_Editor;
};

TEST_F(ArchetypesTest, WithoutAFileThereAreNoPrefabsAndAnEmptyRootIsSaved) {
    EXPECT_EQ(Start(nullptr), "No Archetype File\n");
    EXPECT_EQ(m_Editor->CreatePrefab("Crate", &m_Layer), nullptr);
    // A failed call must leave no object behind in the layer either.
    EXPECT_TRUE(m_Layer.GetObjectsListByName("Crate").empty());
    EXPECT_EQ(Stop(), "Saving Archetypes.xml completed!\n");
    EXPECT_EQ(m_Dir.ReadFile("Archetypes.xml"), "<Archetypes/>\n");
    // A missing file loses nothing, so there is nothing to keep aside.
    EXPECT_FALSE(m_Dir.Exists("Archetypes.xml.bad"));
}

TEST_F(ArchetypesTest, TheFirstOfANameWinsAndTheSaveIsInNameOrderWithoutTheEditorCamera) {
    // Given out of name order and with two Crates that differ in one byte, so the result shows
    // both the sorting and which Crate was kept.
    const std::string file = std::string("<Archetypes>") + Archetype("Zed", "") +
                             Archetype("Crate", "<m_Int Type=\"int\" Value=\"9\"/>", "Box") +
                             Archetype("Crate", "<m_Int Type=\"int\" Value=\"8\"/>") + Archetype("EditorCamera", "") +
                             Archetype("Alpha", "") + "</Archetypes>\n";
    // The second Crate is left out, so the file is kept aside.
    const std::string path = (m_Dir.Path() / "Archetypes.xml").string();
    EXPECT_EQ(Start(file.c_str()), "EDITOR : " + path + " cannot be read whole (archetype <Crate> comes a second time); kept as " +
                                       path + ".bad\nArchetypes.xml Loaded!\n");

    ArchetypeProbe* crate = Prefab("Crate");
    ASSERT_NE(crate, nullptr);
    // The value "9" is a single piece and replaces just the lowest byte of 0x01020304. The second
    // Crate would have given 0x01020308.
    EXPECT_EQ(crate->m_Int, 0x01020309);
    EXPECT_EQ(crate->GetOwner()->m_Tag, "Box");
    EXPECT_EQ(crate->GetOwner()->m_Name, "Crate");
    EXPECT_EQ(crate->GetOwner()->m_ArchetypeName, "Crate");
    // The editor camera is left out of the save, but it can still be instantiated while the editor
    // runs.
    EXPECT_NE(Prefab("EditorCamera"), nullptr);
    EXPECT_EQ(Prefab("Nothing"), nullptr);

    // Printed once for each probe saved: Alpha, Crate and Zed. EditorCamera has a probe too but is
    // not saved, so there is no fourth line.
    const std::string line = "m_Vec is a struct/class which is not registered in the Reflection.\n";
    EXPECT_EQ(Stop(), line + line + line + "Saving Archetypes.xml completed!\n");
    std::string crateSaved = SavedProbe("Crate");
    // The counts are the lengths of the texts replaced: 6 for the empty Tag attribute and 8 for
    // "4,3,2,1,".
    crateSaved.replace(crateSaved.find("Tag=\"\""), 6, "Tag=\"Box\"");
    crateSaved.replace(crateSaved.find("4,3,2,1,"), 8, "9,3,2,1,");
    const std::string saved =
        std::string("<Archetypes>\n") + SavedProbe("Alpha") + crateSaved + SavedProbe("Zed") + "</Archetypes>\n";
    EXPECT_EQ(m_Dir.ReadFile("Archetypes.xml"), saved);

    // What the save wrote is read whole: no line, and written back the same.
    std::filesystem::remove(m_Dir.Path() / "Archetypes.xml.bad");
    EXPECT_EQ(Start(nullptr), "Archetypes.xml Loaded!\n");
    Stop();
    EXPECT_EQ(m_Dir.ReadFile("Archetypes.xml"), saved);
    EXPECT_FALSE(m_Dir.Exists("Archetypes.xml.bad"));
}

TEST_F(ArchetypesTest, ValuesAreReadByteForByte) {
    struct Case {
        const char* property;
        float value;
        std::int32_t integer;
    };
    // Bytes that a value does not reach keep their defaults. For "256,-1" the pieces become 0x00
    // and 0xff, which replace 04 and 03, and 0x01020304 turns into 0x0102ff00. The second row
    // shows that an empty piece is skipped and takes up no byte.
    const Case cases[] = {
        {"<m_Float Type=\"float\" Value=\"0,0,128,63\"/>", 1.0f, 0x01020304},
        {"<m_Float Type=\"float\" Value=\"0,,0,128,63,\"/>", 1.0f, 0x01020304},
        {"<m_Int Type=\"int\" Value=\"256,-1\"/>", 0.5f, 0x0102ff00},   // low 8 bits; two pieces, two bytes
        {"<m_Int Type=\"int\" Value=\"7,x,9\"/>", 0.5f, 0x01020307},    // a piece without digits ends it
        {"<m_Int Type=\"int\" Value=\"7,4294967296\"/>", 0.5f, 0x01020307},  // outside 32 bits
        {"<m_Int Type=\"float\" Value=\"9\"/>", 0.5f, 0x01020304},      // another type name
        {"<m_Int Value=\"9\"/>", 0.5f, 0x01020304},                      // no type
        {"<m_Int Type=\"int\" Value=\"1,2,3,4,5,6\"/>", 0.5f, 0x04030201},  // extra pieces ignored
    };
    std::string file = "<Archetypes>";
    // Each case gets a name of its own, A0, A1 and so on, because a repeated name would be left
    // out. One start then reads them all.
    for (std::size_t i = 0; i < std::size(cases); ++i) file += Archetype(std::string("A") + std::to_string(i), cases[i].property);
    file += "</Archetypes>\n";
    Start(file.c_str());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].property);
        ArchetypeProbe* probe = Prefab(std::string("A") + std::to_string(i));
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->m_Float, cases[i].value);
        EXPECT_EQ(probe->m_Int, cases[i].integer);
    }
    // A float of 1.0 goes back out as its four bytes.
    Stop();
    EXPECT_NE(m_Dir.ReadFile("Archetypes.xml").find("<m_Float Value=\"0,0,128,63,\" Type=\"float\"/>"),
              std::string::npos);
}

TEST_F(ArchetypesTest, AFileThatLosesItsArchetypesToTheReadingIsKeptAside) {
    // The first two files are well-formed XML and are kept aside all the same.
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"declaration", "<?xml version=\"1.0\"?>\n<Archetypes><Crate/></Archetypes>\n"},
        {"comment", "<!-- mine -->\n<Archetypes><Crate/></Archetypes>\n"},
        {"broken", "<Archetypes><Crate></Archetypes>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy left by the previous case could be mistaken for this one's. The relative path
        // works because the tests run inside the temporary directory.
        std::filesystem::remove("Archetypes.xml.bad");
        const std::string out = Start(c.file);
        EXPECT_NE(out.find("kept as"), std::string::npos) << out;
        Stop();
        // Read after the shutdown save, which rewrites Archetypes.xml; the copy must still hold
        // the original text unchanged.
        EXPECT_EQ(m_Dir.ReadFile("Archetypes.xml.bad"), c.file);
    }
}

TEST_F(ArchetypesTest, AFileWithWhatTheReadingLeavesOutIsKeptAsideWithALineNamingTheFirstItem) {
    const struct {
        std::string archetypes;  // inside the root
        // The reason shown in brackets in the editor's line. When a file has several such items
        // the first is named: <Transfrom> in the first case, not <NotAClass>.
        std::string unkept;
        // Printed ahead of the editor's line, and empty where the property reader itself says
        // nothing.
        std::string readerLine = "";  // the property reader's own line
    } cases[] = {
        {"<Crate Tag=\"\"><Transfrom/><NotAClass/></Crate>", "component <Transfrom> of <Crate> cannot be made"},
        // A base class has no factory.
        {"<Rock><ParticleEmitter/></Rock>", "component <ParticleEmitter> of <Rock> cannot be made"},
        {Archetype("A", "<m_Int Type=\"float\" Value=\"9\"/>"),
         "property <m_Int> of <A>/<ArchetypeProbe> has Type \"float\", not \"int\""},
        {Archetype("A", "<m_Int Value=\"9\"/>"), "property <m_Int> of <A>/<ArchetypeProbe> has no Type"},
        {Archetype("A", "<m_Int Type=\"int\"/>"), "property <m_Int> of <A>/<ArchetypeProbe> has no Value",
         "Property 'm_Int' has no Value; it is left unchanged.\n"},
        {Archetype("A", "<m_Speed Type=\"int\" Value=\"9\"/>"),
         "property <m_Speed> of <A>/<ArchetypeProbe> is no member of ArchetypeProbe"},
        {Archetype("A", "<m_OwnerObject Type=\"class GameObject * __ptr64\" Value=\"1,\"/>"),
         "property <m_OwnerObject> of <A>/<ArchetypeProbe> is a member that files do not hold"},
        {Archetype("A", "<m_Int Type=\"int\" Value=\"7,x,9\"/>"),
         "property <m_Int> of <A>/<ArchetypeProbe> has the piece \"x\", which is no 32-bit decimal integer"},
        {Archetype("A", "<m_Int Type=\"int\" Value=\"1,2,3,4,5\"/>"),
         "property <m_Int> of <A>/<ArchetypeProbe> has more pieces than its 4 bytes"},
        {Archetype("A", "<m_Vec Type=\"struct TVector3&lt;float&gt;\"><x Type=\"float\" Value=\"0,0,128,63\"/></m_Vec>"),
         "property <m_Vec> of <A>/<ArchetypeProbe> has child nodes but its type is no registered class",
         "Property 'm_Vec' has child elements but 'TVector3<float>' is not a registered class; it is left unchanged.\n"},
        {Archetype("A", "<m_Int Type=\"int\" Value=\"9\" Unit=\"m\"/>"),
         "unknown attribute Unit=\"m\" of property <m_Int> of <A>/<ArchetypeProbe>"},
        {"<Crate Tag=\"\" Colour=\"red\"/>", "unknown attribute Colour=\"red\" of <Crate>"},
        // The save names a component's element after its name: renamed, it could not be made again.
        {Archetype("A", "<m_Name Type=\"" + std::string(kString) + "\" Value=\"Probe\"/>"),
         "property <m_Name> of <A>/<ArchetypeProbe> renames the component"},
        {Archetype("Crate", "") + Archetype("Crate", ""), "archetype <Crate> comes a second time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unkept);
        const std::string file = "<Archetypes>" + c.archetypes + "</Archetypes>\n";
        const std::string path = (m_Dir.Path() / "Archetypes.xml").string();
        // The whole output is compared, so a second reason or any further line would fail the
        // case.
        EXPECT_EQ(Start(file.c_str()), c.readerLine + "EDITOR : " + path + " cannot be read whole (" + c.unkept +
                                           "); kept as " + path + ".bad\nArchetypes.xml Loaded!\n");
        Stop();
        EXPECT_EQ(m_Dir.ReadFile("Archetypes.xml.bad"), file);
        // Removed before the next start, or the final check would find this copy and not one made
        // by reading the saved file.
        std::filesystem::remove(m_Dir.Path() / "Archetypes.xml.bad");
        // What the save made of it reads whole.
        EXPECT_EQ(Start(nullptr), "Archetypes.xml Loaded!\n");
        Stop();
        EXPECT_FALSE(m_Dir.Exists("Archetypes.xml.bad"));
    }
    // A further top-level element.
    const std::string path = (m_Dir.Path() / "Archetypes.xml").string();
    // The first root is empty and the second holds the Crate, which would be lost without the
    // copy.
    EXPECT_EQ(Start("<Archetypes/><Archetypes><Crate/></Archetypes>"),
              "EDITOR : " + path + " cannot be read whole (a further top-level element <Archetypes>); kept as " + path +
                  ".bad\nArchetypes.xml Loaded!\n");
}

TEST_F(ArchetypesTest, PrefabsNeedAFreeSlotAndAComponentWithoutAFactoryIsLeftOut) {
    const std::string file = std::string("<Archetypes>") + Archetype("Crate", "") + "<Rock><ParticleEmitter/><NotAClass/></Rock></Archetypes>\n";
    Start(file.c_str());
    // Neither of Rock's components can be made, yet the prefab itself is created, without them.
    EXPECT_NE(m_Editor->CreatePrefab("Rock", &m_Layer), nullptr);
    // Starts at 1 because Rock already holds one slot. The loop fills the rest of the pool, so the
    // Crate finds none free and must leave nothing behind.
    for (int i = 1; i < static_cast<int>(kLayerPoolSize); ++i) m_Layer.Create("Filler");
    EXPECT_EQ(m_Editor->CreatePrefab("Crate", &m_Layer), nullptr);
    EXPECT_TRUE(m_Layer.GetObjectsListByName("Crate").empty());
    Stop();
}

TEST_F(ArchetypesTest, AConvexColliderSurvivesTheSaveTheNextStartAndItsPrefabs) {
    // A new ConvexCollider is named "CollisionMesh_3D", and under that name it is saved.
    const std::string file = "<Archetypes><Rock Tag=\"\"><RigidbodyComponent/><ConvexCollider>"
                             "<m_offset Type=\"struct TVector3&lt;float&gt;\" Value=\"0,0,128,63,0,0,0,64,0,0,64,64,\"/>"
                             "</ConvexCollider></Rock></Archetypes>\n";
    EXPECT_EQ(Start(file.c_str()), "Archetypes.xml Loaded!\n");  // the copy goes with its collider
    Stop();
    const std::string saved = m_Dir.ReadFile("Archetypes.xml");
    // The save names the element after the component's name, not its class, so the next start has
    // to make a ConvexCollider from <CollisionMesh_3D>.
    EXPECT_NE(saved.find("<CollisionMesh_3D>"), std::string::npos) << saved;

    // The next start reads the collider back, and the save after it writes the same file.
    EXPECT_EQ(Start(nullptr), "Archetypes.xml Loaded!\n");
    GameObject* rock = m_Editor->CreatePrefab("Rock", &m_Layer);
    ASSERT_NE(rock, nullptr);
    const ConvexCollider* collider = rock->GetComponent<ConvexCollider>();
    ASSERT_NE(collider, nullptr);
    // typeid of the dereferenced pointer gives the object's actual class, so a class derived from
    // ConvexCollider would not pass.
    EXPECT_EQ(typeid(*collider), typeid(ConvexCollider));
    EXPECT_EQ(collider->m_Name, "CollisionMesh_3D");
    // From the bytes in the file: 0,0,128,63 is 1, 0,0,0,64 is 2 and 0,0,64,64 is 3.
    EXPECT_EQ(collider->GetOffset(), (TVector3<float>{1.0f, 2.0f, 3.0f}));
    Stop();
    // An unchanged second save shows that repeated starts do not alter the file bit by bit.
    EXPECT_EQ(m_Dir.ReadFile("Archetypes.xml"), saved);
}

TEST_F(ArchetypesTest, ScriptsStartForThePrototypeTheCopyAndEachPrefab) {
    // Written before Start(), since the script already runs while the archetypes are being read.
    m_Dir.WriteFile("Scripts/Counted.lua", "function Constructor() write('constructed', owner:Name()) end\n");
    const std::string file = std::string("<Archetypes><Crate Tag=\"\"><LuaScript><filename Type=\"") + kString +
                             "\" Value=\"Counted.lua\"/></LuaScript></Crate></Archetypes>\n";
    // Two lines for one archetype: the constructor runs for the prototype and again for its copy.
    EXPECT_EQ(Start(file.c_str()), "constructed Crate \nconstructed Crate \nArchetypes.xml Loaded!\n");
    CaptureStdout out;
    EXPECT_NE(m_Editor->CreatePrefab("Crate", &m_Layer), nullptr);
    // Creating a prefab runs the constructor once more, for the new object alone.
    EXPECT_EQ(out.Stop(), "constructed Crate \n");
    Stop();
}

}  // namespace
