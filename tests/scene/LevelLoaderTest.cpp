// The level loader: scene, layers, object slots and attributes, components by name, the messages,
// and every kind of bad input (one printed line, or silence where the file format says so).
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "scene/ComponentRegistry.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/LevelLoader.h"
#include "scene/PropertyXml.h"
#include "scene/ReactiveComponent.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "particles/ParticleEmitter.h"
#include "physics/CollisionMesh_3D.h"
#include "resources/ResourcePaths.h"
#include "rendering/Camera.h"
#include "resources/ResourcePaths.h"
#include "scripting/LuaScript.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"

namespace {

using testing_support::CaptureStdout;
using testing_support::TempWorkDir;

// Works one character at a time, so the ampersand of an inserted entity is never escaped again. A
// double quote passes through unchanged, so text given to Prop, which puts it between double
// quotes, must not hold one.
std::string Escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

// Builds one property element. The type needs escaping as well as the value, because names such as
// struct TVector3<float> hold angle brackets and a raw < is not allowed inside an XML attribute.
std::string Prop(const std::string& name, std::string_view type, const std::string& value) {
    return "<" + name + " Type=\"" + Escape(type) + "\" Value=\"" + Escape(value) + "\"/>";
}

// Writes a level to a temporary folder, runs the loader on it and keeps the resulting scene for
// the checks. gtest makes a new fixture for each test, so the folder, the scene and the call
// counter start fresh, while several Load calls inside one test replace the scene in turn.
class LevelLoaderTest : public ::testing::Test {
protected:
    // Scripts are read from the Scripts folder of the temporary working directory.
    void SetUp() override { ResetResourcePaths(); }

    // Loads the text as a level file; returns what was printed.
    std::string Load(const std::string& xml) {
        m_Dir.WriteFile("Level.xml", xml);
        // Capturing starts after the file is written and stops right after the load, so the
        // returned text holds only what was printed during LoadLevel.
        CaptureStdout capture;
        LoadLevel("Level.xml", Replacer());
        return capture.Stop();
    }

    // Makes the callback through which the loader obtains its scene. The loader gets a raw pointer
    // while m_Scene keeps ownership, and the lambda captures this, so it must not be called after
    // the fixture is gone.
    NewSceneFunction Replacer() {
        return [this](const std::string& name) {
            ++m_NewSceneCalls;
            // Without this reset the assignment below would construct the new Scene first and
            // destroy the old one only afterwards, so two scenes would exist at once.
            m_Scene.reset();  // the previous scene goes before the new one is made
            m_Scene = std::make_unique<Scene>(name);
            return m_Scene.get();
        };
    }

    // Takes the position in the scene's list, from 0, not the layer's id, which starts at 1. A
    // wrong position throws through at() instead of reading out of bounds.
    Layer& LayerAt(std::size_t i) { return *m_Scene->GetLayers().at(i); }
    // The id is the slot number inside the layer. The result of GetObject is dereferenced without
    // a check, so ask only for slots that the loaded level has filled.
    GameObject& Object(std::uint32_t id, std::size_t layer = 0) { return *LayerAt(layer).GetObject(id); }

    // Keeps the order of GetLiveObjects, which the tests compare exactly. That order follows
    // creation and not slot numbers: an object in slot 7 is listed before one made later in slot
    // 2.
    std::vector<std::string> LiveNames(std::size_t layer = 0) {
        std::vector<std::string> names;
        for (GameObject* o : LayerAt(layer).GetLiveObjects()) names.push_back(o->m_Name);
        return names;
    }

    // Declared before m_Scene, so it is destroyed after it: the scene is torn down while the
    // temporary directory still exists.
    TempWorkDir m_Dir;
    std::unique_ptr<Scene> m_Scene;
    // Counts how often the loader asked for a new scene. A load that fails must not raise it.
    int m_NewSceneCalls = 0;
};

TEST_F(LevelLoaderTest, BuildsLayersObjectsAndComponentsWithItsMessages) {
    // The level's script exists, so its compiles print nothing.
    m_Dir.WriteFile("Scripts/Player.lua", "");
    ResetResourcePaths();
    // A Value lists the bytes of the member in memory, lowest first. The four bytes 0,0,128,63
    // form 0x3F800000, the float 1.0, so the twelve bytes of the position give (0, 1, 0) and those
    // of the scale (1, 1, 1).
    const std::string printed = Load(
        "<DemoLevel>"
        "<Main>"
        "<Player Id=\"5\" Tag=\"Player\" Archetype=\"Hero\" Childrens=\"1\">"
        "<Transform>" +
        Prop("m_WorldPosition", "struct TVector3<float>", "0,0,0,0,0,0,128,63,0,0,0,0,") +
        Prop("m_WorldScale", "struct TVector3<float>", "0,0,128,63,0,0,128,63,0,0,128,63,") +
        "</Transform>"
        "<LuaScript>" + Prop("filename", type_names::kString, "Player.lua") + "</LuaScript>"
        "</Player>"
        "<Hat IsChildren=\"true\" ParentObj=\"5\"><Transform/></Hat>"
        "</Main>"
        "<!-- text and comments between elements are ignored -->"
        "<Interface/>"
        "</DemoLevel>");
    EXPECT_EQ(printed, "Loading : Level.xml\nLevel.xml Loaded!\n");

    ASSERT_NE(m_Scene, nullptr);
    EXPECT_EQ(m_Scene->m_Name, "DemoLevel");
    ASSERT_EQ(m_Scene->GetLayers().size(), 2u);
    EXPECT_EQ(LayerAt(0).GetName(), "Main");
    // Ids count from 1 in the order the layers are created, so the layer at position 0 has id 1.
    EXPECT_EQ(LayerAt(0).GetId(), 1);
    EXPECT_EQ(LayerAt(1).GetName(), "Interface");
    EXPECT_EQ(LayerAt(1).GetId(), 2);
    // Each layer starts with an EditorCamera object that the XML does not mention, even the empty
    // Interface layer.
    EXPECT_EQ(LiveNames(0), (std::vector<std::string>{"EditorCamera", "Player", "Hat"}));
    EXPECT_EQ(LiveNames(1), (std::vector<std::string>{"EditorCamera"}));

    GameObject& player = Object(5);
    EXPECT_EQ(player.m_Tag, "Player");
    EXPECT_EQ(player.m_ArchetypeName, "Hero");
    // Stored as plain slot numbers. Slot 1 is still empty when Player is read; Hat fills it
    // afterwards, being the first object without an Id.
    EXPECT_EQ(player.m_ChildIds, (std::vector<std::uint32_t>{1}));
    EXPECT_TRUE(player.m_IsActive);
    EXPECT_FALSE(player.m_ToggleActive);
    ASSERT_EQ(player.m_Components.size(), 2u);
    const Transform* t = player.GetComponent<Transform>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_WorldPosition, (TVector3<float>{0, 1, 0}));
    EXPECT_EQ(t->m_WorldScale, (TVector3<float>{1, 1, 1}));
    EXPECT_EQ(t->m_OwnerObject, &player);
    ASSERT_NE(player.GetComponent<LuaScript>(), nullptr);
    EXPECT_EQ(player.GetComponent<LuaScript>()->filename, "Player.lua");

    GameObject& hat = Object(1);  // no Id: the lowest free slot
    EXPECT_EQ(hat.m_Name, "Hat");
    EXPECT_TRUE(hat.m_IsChild);
    EXPECT_EQ(hat.m_ParentId, 5u);
}

// A takes slot 1, B asks for 7, C takes 2, D asks for 3, and E has to pass over 3 and gets 4. Slot
// 0 is never handed out because the editor camera sits there.
TEST_F(LevelLoaderTest, ObjectsWithoutIdTakeTheLowestFreeSlot) {
    Load("<L><Layer><A/><B Id=\"7\"/><C/><D Id=\"3\"/><E/></Layer></L>");
    EXPECT_EQ(LiveNames(), (std::vector<std::string>{"EditorCamera", "A", "B", "C", "D", "E"}));
    EXPECT_EQ(Object(1).m_Name, "A");
    EXPECT_EQ(Object(7).m_Name, "B");
    EXPECT_EQ(Object(2).m_Name, "C");
    EXPECT_EQ(Object(3).m_Name, "D");
    EXPECT_EQ(Object(4).m_Name, "E");
}

TEST_F(LevelLoaderTest, AttributeFormsAreReadStrictly) {
    // One attribute text with the state it must leave on the object. Active and IsChildren count
    // as true for the exact word true or for a decimal integer other than 0, so -3 is true and
    // TRUE is not.
    struct Case {
        const char* attributes;
        bool toggle;      // Active: a toggle request for an inactive object
        bool isChild;
        // Read like scanf reads an unsigned number: leading space, a sign and trailing letters are
        // accepted, so " +12abc" gives 12. Text without leading digits gives 0, and -1 wraps to
        // 4294967295.
        std::uint32_t parent;
    };
    const Case cases[] = {
        {"Active=\"true\"", false, false, 0},
        {"Active=\"1\"", false, false, 0},
        {"Active=\"-3\"", false, false, 0},
        {"Active=\"false\"", true, false, 0},
        {"Active=\"0\"", true, false, 0},
        {"Active=\"True\"", true, false, 0},   // only the exact word
        {"Active=\"0x10\"", true, false, 0},   // not a decimal integer
        {"Active=\"yes\"", true, false, 0},
        {"Active=\"\"", true, false, 0},
        {"IsChildren=\"1\" ParentObj=\"12\"", false, true, 12},
        {"IsChildren=\"TRUE\" ParentObj=\" +12abc\"", false, false, 12},
        {"ParentObj=\"abc\"", false, false, 0},
        {"ParentObj=\"-1\"", false, false, 4294967295u},
        {"ParentObj=\"0x10\"", false, false, 0},
    };
    for (const Case& c : cases) {
        Load(std::string("<L><Layer><O ") + c.attributes + "/></Layer></L>");
        // The reference points into the current scene, which the next Load destroys, so it must
        // not be kept beyond this pass of the loop.
        const GameObject& o = Object(1);
        EXPECT_TRUE(o.m_IsActive) << c.attributes;  // the object stays active while it loads
        EXPECT_EQ(o.m_ToggleActive, c.toggle) << c.attributes;
        EXPECT_EQ(o.m_IsChild, c.isChild) << c.attributes;
        EXPECT_EQ(o.m_ParentId, c.parent) << c.attributes;
    }
}

TEST_F(LevelLoaderTest, InactiveObjectTurnsInactiveAtTheFirstEndOfFrame) {
    Load("<L><Layer><O Active=\"false\"><Transform/></O></Layer></L>");
    EXPECT_TRUE(Object(1).m_IsActive);
    // Loading only records the request; EndFrame applies it and clears the flag, which is why the
    // object is still active before this call.
    LayerAt(0).EndFrame();
    EXPECT_FALSE(Object(1).m_IsActive);
    EXPECT_FALSE(Object(1).m_ToggleActive);
}

TEST_F(LevelLoaderTest, ChildrenLists) {
    // The attribute text, the ids that must remain, and whether a message naming Childrens is
    // expected. Empty pieces and zeros vanish silently, while a piece that is no 32-bit number is
    // reported and dropped and the pieces after it still count: "3,x,4" keeps 3 and 4. 4294967296
    // is one past the largest accepted value.
    struct Case {
        const char* text;
        std::vector<std::uint32_t> ids;
        bool reported;
    };
    const Case cases[] = {
        {"3,,4,", {3, 4}, false},
        {"", {}, false},
        {",", {}, false},
        {" 5, -1", {5, 4294967295u}, false},
        {"3,x,4", {3, 4}, true},
        {"3,4294967296", {3}, true},
        {"0,3,0", {3}, false},  // 0 means no child: slot 0 is the editor camera's object
    };
    for (const Case& c : cases) {
        const std::string printed = Load(std::string("<L><Layer><O Childrens=\"") + c.text + "\"/></Layer></L>");
        EXPECT_EQ(Object(1).m_ChildIds, c.ids) << c.text;
        // Looks only for the attribute's name in the output, so the exact wording of the message
        // is not fixed here.
        EXPECT_EQ(printed.find("Childrens") != std::string::npos, c.reported) << printed;
    }
}

TEST_F(LevelLoaderTest, LayersPastTheScenesLimitAreRefusedWithOneLineEach) {
    std::string level = "<L>";
    // Makes 258 layers, Layer0 to Layer257, two more than the limit of 256. Each name is
    // different, so the check for repeated layer names cannot be what refuses them.
    for (std::size_t i = 0; i < Scene::kMaxLayers + 2; ++i) level += "<Layer" + std::to_string(i) + "><O/></Layer" + std::to_string(i) + ">";
    level += "</L>";
    const std::string printed = Load(level);
    EXPECT_EQ(m_Scene->GetLayers().size(), Scene::kMaxLayers);
    // The counter stops at 256, so refused layers use up no id.
    EXPECT_EQ(m_Scene->GetLayerIdCounter(), 256);
    EXPECT_NE(printed.find("ERROR: A scene holds at most 256 layers; layer 'Layer256' is not created!\n"
                           "ERROR: A scene holds at most 256 layers; layer 'Layer257' is not created!\n"),
              std::string::npos)
        << printed;
    // The objects of a refused layer are dropped without the extra line that a repeated layer name
    // produces.
    EXPECT_EQ(printed.find("repeated"), std::string::npos) << printed;
}

// Components are created in the order of their elements and a class may occur twice. Five elements
// give four components because the unknown name is dropped together with its properties.
TEST_F(LevelLoaderTest, ComponentsByNameInElementOrder) {
    const std::string printed = Load(
        "<L><Layer><O>"
        "<Transform>" + Prop("m_WorldPosition", "struct TVector3<float>", "0,0,128,63,") + "</Transform>"
        "<NoSuchComponent><m_X Type=\"float\" Value=\"1,\"/></NoSuchComponent>"
        "<Transform>" + Prop("m_WorldPosition", "struct TVector3<float>", "0,0,0,64,") + "</Transform>"
        "<ReactiveComponent/>"
        "<Camera>" + Prop("m_Name", type_names::kString, "Renamed") + "</Camera>"
        "</O></Layer></L>");
    EXPECT_EQ(printed, "Loading : Level.xml\nLevel.xml Loaded!\n");  // unknown classes are skipped silently
    const std::vector<IComponent*>& components = Object(1).m_Components;
    ASSERT_EQ(components.size(), 4u);
    // Casting by position tells the two Transforms apart and checks their order at the same time.
    auto* first = dynamic_cast<Transform*>(components[0]);
    auto* second = dynamic_cast<Transform*>(components[1]);
    ASSERT_TRUE(first && second);
    // Only four bytes were given for each vector, so they reach x alone: 0,0,128,63 is 1.0 and
    // 0,0,0,64 is 2.0.
    EXPECT_EQ(first->m_WorldPosition.x, 1.0f);
    EXPECT_EQ(second->m_WorldPosition.x, 2.0f);
    EXPECT_NE(dynamic_cast<ReactiveComponent*>(components[2]), nullptr);
    ASSERT_NE(dynamic_cast<Camera*>(components[3]), nullptr);
    EXPECT_EQ(components[3]->m_Name, "Renamed");  // through the IComponent base
}

TEST_F(LevelLoaderTest, AConvexColliderLoadsUnderEitherNameAndItsCloneKeepsIt) {
    // "CollisionMesh_3D" is the name a new ConvexCollider carries, so files hold it too.
    const std::string offset = Prop("m_offset", "struct TVector3<float>", "0,0,128,63,0,0,0,64,0,0,64,64,");
    const std::string printed = Load("<L><Layer><O><CollisionMesh_3D>" + offset +
                                     "</CollisionMesh_3D><ConvexCollider/></O></Layer></L>");
    EXPECT_EQ(printed, "Loading : Level.xml\nLevel.xml Loaded!\n");
    GameObject& source = Object(1);
    GameObject* copy = LayerAt(0).Create("Copy");
    CaptureStdout capture;
    source.Clone(copy);
    EXPECT_EQ(capture.Stop(), "");
    for (const GameObject* object : {&source, copy}) {
        SCOPED_TRACE(object->m_Name);
        std::vector<const ConvexCollider*> colliders;
        for (const IComponent* c : object->m_Components) {
            if (auto* collider = dynamic_cast<const ConvexCollider*>(c)) colliders.push_back(collider);
        }
        ASSERT_EQ(colliders.size(), 2u);
        for (const ConvexCollider* collider : colliders) {
            EXPECT_EQ(typeid(*collider), typeid(ConvexCollider));
            EXPECT_EQ(collider->m_Name, "CollisionMesh_3D");
        }
        EXPECT_EQ(colliders[0]->GetOffset(), (TVector3<float>{1.0f, 2.0f, 3.0f}));
        EXPECT_EQ(colliders[1]->GetOffset(), (TVector3<float>{0.0f, 0.0f, 0.0f}));
    }
}

// The attractors are an attribute of the component element itself, not a property child with Type
// and Value.
TEST_F(LevelLoaderTest, EmitterAttractorsAreAppendedInOrder) {
    const std::string printed = Load(
        "<L><Layer><O>"
        "<BoxParticleEmitter m_attractors=\"2,9\"/>"
        "<CircleParticleEmitter m_attractors=\",7,,x,-3,99999999999\"/>"
        "</O></Layer></L>");
    const auto* box = Object(1).GetComponent<BoxParticleEmitter>();
    const auto* circle = Object(1).GetComponent<CircleParticleEmitter>();
    ASSERT_TRUE(box && circle);
    EXPECT_EQ(box->m_attractors, (std::vector<std::int32_t>{2, 9}));
    // From ",7,,x,-3,99999999999" the empty pieces are dropped silently. The x and 99999999999,
    // which is above 2147483647, are left out and share a single message, so 7 and -3 remain.
    EXPECT_EQ(circle->m_attractors, (std::vector<std::int32_t>{7, -3}));
    EXPECT_EQ(printed,
              "Loading : Level.xml\n"
              "Component 'CircleParticleEmitter' of object 'O': m_attractors \",7,,x,-3,99999999999\" holds pieces "
              "that are not 32-bit numbers; they are left out.\n"
              "Level.xml Loaded!\n");
}

TEST_F(LevelLoaderTest, EveryScriptIsCompiledAfterItsLayerAndAgainAfterTheGrid) {
    // Each script prints from its Constructor when it is compiled, so the captured output records
    // how often and in which order scripts ran.
    m_Dir.WriteFile("Scripts/A.lua", "function Constructor() write(\"ctor A\") end\n");
    m_Dir.WriteFile("Scripts/B.lua", "function Constructor() write(\"ctor B\") end\n");
    const std::string script = "<LuaScript>" + Prop("filename", type_names::kString, "A.lua") + "</LuaScript>";
    const std::string other = "<LuaScript>" + Prop("filename", type_names::kString, "B.lua") + "</LuaScript>";
    // P holds B before A, so the output shows component order and not file order. P is also loaded
    // with Active false, and its scripts are compiled in both passes all the same. Three scripts
    // compiled twice give six lines.
    const std::string printed = Load("<L><First><O>" + script + "</O></First><Second><P Active=\"false\">" + other +
                                     script + "</P></Second></L>");
    // Layer by layer after each is read, then every script again in layer, object and component order.
    EXPECT_EQ(printed,
              "Loading : Level.xml\n"
              "ctor A \nctor B \nctor A \n"
              "ctor A \nctor B \nctor A \n"
              "Level.xml Loaded!\n");
}

// The loader has to find out that a file is unusable before it calls the callback, because that
// callback destroys the current scene.
TEST_F(LevelLoaderTest, FilesThatCannotBeLoadedLeaveTheSceneUntouched) {
    Load("<Before><Layer><Keep/></Layer></Before>");
    Scene* before = m_Scene.get();
    ASSERT_EQ(m_NewSceneCalls, 1);

    // A wrong closing tag, an empty file, only blanks, an element that is never closed, and text
    // that is no XML. All of them must end in the same exception.
    const char* broken[] = {"<L><Layer></L>", "", "   ", "<L>", "not xml at all"};
    for (const char* text : broken) {
        m_Dir.WriteFile("Broken.xml", text);
        CaptureStdout capture;
        EXPECT_THROW(
            {
                try {
                    // The inner try checks the message and throws again, so that EXPECT_THROW
                    // outside can still check the exception's type.
                    LoadLevel("Broken.xml", Replacer());
                } catch (const LevelLoadError& e) {
                    EXPECT_STREQ(e.what(), "File Cannot Be Loaded");
                    throw;
                }
            },
            LevelLoadError)
            << '"' << text << '"';
        // Not even the Loading line may appear when the file cannot be read.
        EXPECT_EQ(capture.Stop(), "");
    }
    CaptureStdout capture;
    EXPECT_THROW(LoadLevel("Missing.xml", Replacer()), LevelLoadError);
    EXPECT_EQ(capture.Stop(), "");

    EXPECT_EQ(m_NewSceneCalls, 1);
    // The address alone would prove little, since a new scene could be allocated at the same
    // place. Together with the unchanged call count it shows that the scene was not replaced.
    EXPECT_EQ(m_Scene.get(), before);
    EXPECT_EQ(m_Scene->m_Name, "Before");
    EXPECT_EQ(LiveNames(), (std::vector<std::string>{"EditorCamera", "Keep"}));
}

// The scene is named after the document's first node and the layers are looked for below that
// node. A declaration has no children, so the layer inside L is not found; the load still
// finishes, with one line saying that there is no layer.
TEST_F(LevelLoaderTest, ADocumentStartingWithADeclarationNamesTheSceneAfterIt) {
    const std::string printed = Load("<?xml version=\"1.0\"?><L><Layer/></L>");
    EXPECT_EQ(m_Scene->m_Name, "xml version=\"1.0\"");
    EXPECT_TRUE(m_Scene->GetLayers().empty());
    EXPECT_EQ(printed, "Loading : Level.xml\nLevel Level.xml has no layer.\nLevel.xml Loaded!\n");
}

// Valid slots run from 0 to 4095. So 4096 is outside, -1 wraps to 4294967295 and is outside too, 0
// belongs to the editor camera, and the second 3 finds its slot taken. IComponent and
// ParticleEmitter are reported, unlike an unknown class name, which is skipped silently.
TEST_F(LevelLoaderTest, BadObjectsAndComponentsAreSkippedWithOneLineEach) {
    const std::string printed = Load(
        "<L>"
        "<Layer>"
        "<Big Id=\"4096\"><Transform/></Big>"
        "<Negative Id=\"-1\"/>"
        "<Zero Id=\"0\"><ReactiveComponent/></Zero>"
        "<First Id=\"3\"/>"
        "<Again Id=\"3\"><Transform/></Again>"
        "<Odd><IComponent/><ParticleEmitter/><Transform/></Odd>"
        "</Layer>"
        "<Layer><Lost/></Layer>"
        "</L>");
    EXPECT_EQ(printed,
              "Loading : Level.xml\n"
              "Object 'Big' has the Id 4096, outside the layer's 4096 slots; it is skipped.\n"
              "Object 'Negative' has the Id 4294967295, outside the layer's 4096 slots; it is skipped.\n"
              "Object 'Zero' has the Id 0, whose slot is in use; it is skipped.\n"
              "Object 'Again' has the Id 3, whose slot is in use; it is skipped.\n"
              "Component 'IComponent' of object 'Odd' cannot be created by name; it is skipped.\n"
              "Component 'ParticleEmitter' of object 'Odd' cannot be created by name; it is skipped.\n"
              "ERROR: Layer with name 'Layer' already exists!\n"
              "The objects of the repeated layer 'Layer' are skipped.\n"
              "Level.xml Loaded!\n");
    ASSERT_EQ(m_Scene->GetLayers().size(), 1u);
    EXPECT_EQ(LiveNames(), (std::vector<std::string>{"EditorCamera", "First", "Odd"}));
    // Still two, so the ReactiveComponent under the skipped Zero was not added to the object that
    // already holds slot 0.
    EXPECT_EQ(Object(0).m_Components.size(), 2u);  // the editor camera's own two
    // The Transform under Again must not end up on First, which owns slot 3.
    EXPECT_TRUE(Object(3).m_Components.empty());
    // Odd has no Id and gets slot 1, because the skipped objects before it used no slot.
    ASSERT_EQ(Object(1).m_Components.size(), 1u);
    EXPECT_NE(Object(1).GetComponent<Transform>(), nullptr);
}

TEST_F(LevelLoaderTest, AFullLayerSkipsFurtherObjects) {
    std::string xml = "<L><Layer>";
    // Adds 4095 objects, which fill slots 1 to 4095. With the editor camera in slot 0 the layer's
    // 4096 slots are then all taken, so Extra finds none and WithId meets the last O in slot 4095.
    for (int i = 1; i < 4096; ++i) xml += "<O/>";
    xml += "<Extra><Transform/></Extra><WithId Id=\"4095\"/></Layer></L>";
    const std::string printed = Load(xml);
    EXPECT_EQ(LayerAt(0).GetLiveObjects().size(), 4096u);
    EXPECT_EQ(printed,
              "Loading : Level.xml\n"
              "Object 'Extra' finds no free slot in layer 'Layer'; it is skipped.\n"
              "Object 'WithId' has the Id 4095, whose slot is in use; it is skipped.\n"
              "Level.xml Loaded!\n");
}

TEST_F(LevelLoaderTest, PropertiesWithoutTheirValueAreReported) {
    // Written out by hand because Prop always adds a Value attribute.
    const std::string printed = Load("<L><Layer><O><Transform><m_WorldPosition Type=\"struct TVector3&lt;float&gt;\"/>"
                                     "</Transform></O></Layer></L>");
    EXPECT_EQ(printed,
              "Loading : Level.xml\n"
              "Property 'm_WorldPosition' has no Value; it is left unchanged.\n"
              "Level.xml Loaded!\n");
    EXPECT_EQ(Object(1).GetComponent<Transform>()->m_WorldPosition, (TVector3<float>{0, 0, 0}));
}

// A Transform written by the property writer and read back by the loader keeps its values.
TEST_F(LevelLoaderTest, WrittenTransformRoundTripsThroughALevel) {
    // A free-standing object with a null first argument, so a Transform can be filled in without
    // any scene or layer.
    GameObject prototype(nullptr, 0);
    Transform* t = prototype.AddComponent<Transform>();
    // A value like 1e-7 could be lost in a short decimal text. The bytes of the float are written
    // instead, which is why the checks below can ask for exact equality.
    t->m_WorldPosition = {1.5f, -2, 1e-7f};
    t->m_WorldRotation = {0, 90, -45};
    t->m_WorldScale = {3, 3, 0.5f};

    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* root = doc.NewElement("Round");
    doc.InsertEndChild(root);
    // The nesting is the one the loader expects: scene, layer, object, component.
    tinyxml2::XMLElement* object = root->InsertNewChildElement("Layer")->InsertNewChildElement("Thing");
    tinyxml2::XMLElement* component = object->InsertNewChildElement("Transform");
    CaptureStdout capture;
    WriteReflectedProperties(*component, t, "Transform");
    // The lines are notices only: the three vectors are written all the same, as the list of names
    // below shows.
    EXPECT_EQ(capture.Stop(),
              "m_WorldPosition is a struct/class which is not registered in the Reflection.\n"
              "m_WorldRotation is a struct/class which is not registered in the Reflection.\n"
              "m_WorldScale is a struct/class which is not registered in the Reflection.\n");
    std::vector<std::string> names;
    for (const tinyxml2::XMLElement* e = component->FirstChildElement(); e; e = e->NextSiblingElement())
        names.push_back(e->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"m_Name", "m_WorldPosition", "m_WorldRotation", "m_WorldScale"}));

    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // Loading the printed text, not the document in memory, also takes the escaping of the type
    // names through the round trip.
    Load(printer.CStr());
    const Transform* read = Object(1).GetComponent<Transform>();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_WorldPosition, t->m_WorldPosition);
    EXPECT_EQ(read->m_WorldRotation, t->m_WorldRotation);
    EXPECT_EQ(read->m_WorldScale, t->m_WorldScale);
}

// Reading stops at the first character that is no digit, so "0x10" gives 0 and "12abc" gives 12.
// In "- 3" the blank after the sign leaves no digits, which gives 0. Numbers too large for 32 bits
// end at 4294967295 and do not wrap to a small value.
TEST(LevelAttributes, UnsignedNumbersReadLikeScanf) {
    struct Case {
        const char* text;
        unsigned value;
    };
    const Case cases[] = {{"7", 7},         {"  42", 42},          {"+5", 5},   {"12abc", 12},
                          {"abc", 0},       {"", 0},               {"-1", 4294967295u},
                          {"4294967295", 4294967295u},             {"99999999999999", 4294967295u},
                          {"0x10", 0},      {"- 3", 0},
                          {"-99999999999999", 4294967295u}};  // past 32 bits stays out of the pool
    for (const Case& c : cases) EXPECT_EQ(ParseLevelUnsigned(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
