// The "Layer" and "GameObject" methods and the layer globals: finding, creating, parenting and
// destroying objects, components by type name, and the clearing of other scripts' variables
// that hold a destroyed object.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/Application.h"
#include "prefs/PlayerPref.h"
#include "rendering/Camera.h"
#include "scene/ComponentRegistry.h"
#include "scene/Transform.h"
#include "scripting/ScriptFixture.h"

using namespace script_tests;
using testing_support::CaptureStdout;

namespace {

// Names of a list of objects, as a script sees them.
const char kNames[] = "function names(l) local s = '' for i = 1, #l do s = s .. l[i]:Name() .. ',' end return s end\n";

// Runs Lua snippets against a layer and its objects, and checks the printed text together with the
// fields of the C++ objects. This fixture uses the base fixture's scene with no Application
// published, so the layer globals give nil. SceneScriptTest publishes an Application and gives its
// scene two layers, which the globals and the clearing of other scripts' variables depend on.
// Destroying, toggling and removing are requests that Layer::EndFrame carries out, so a test looks
// at the request before that call and at the outcome after it.
class GameObjectBindingsTest : public ScriptTest {
protected:
    GameObjectBindingsTest() {
        // The chunk defines the `names` helper in the script's state, where the list snippets call
        // it.
        WriteScript("Player.lua", kNames);
        m_Script = AddScript("Player.lua", "Player");
        Compile(m_Script);
        SetGlobalReference(m_Script, "layer", m_Layer);
        AddProbe(m_Script);
    }

    template <typename T>
    T* Global(const char* name) {
        lua_State* L = m_Script->GetLuaState();
        lua_getglobal(L, name);
        // The result points to the engine's object and not into the Lua stack, so it stays usable
        // after the pop.
        T* value = LuaBinding::Check<T>(L, -1, false);
        lua_pop(L, 1);
        return value;
    }

    // The code is a std::string because some snippets are put together from object ids at run
    // time.
    struct Case {
        std::string code;
        std::string printed;
        bool raises = false;
    };
    // The snippets run in order in one state, so later cases use globals and components made by
    // earlier ones.
    void RunCases(std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.code);
            const std::string out = Run(m_Script, c.code);
            const std::size_t error = out.find("error: ");
            EXPECT_EQ(out.substr(0, error), c.printed);
            EXPECT_EQ(error != std::string::npos, c.raises) << out;
        }
    }

    LuaScript* m_Script = nullptr;
};

TEST_F(GameObjectBindingsTest, LayerMethodsFindAndCreateObjectsInJoinOrder) {
    for (const char* name : {"Enemy", "BigEnemy", "Enemy1", "EnemyBoss"}) m_Layer->Create(name)->m_Tag = "foe";
    // Once destroyed, the object gives its slot back but stays in the pool: it can still be read
    // through this pointer and found by its id as inactive, and the next Create takes the same id
    // again.
    GameObject* recycled = m_Layer->Create("Temp");
    recycled->Destroy();
    m_Layer->EndFrame();
    const std::string recycledId = std::to_string(recycled->m_Id);
    // A sub-name matches only at the start of a name, so 'Enemy' finds Enemy1 and EnemyBoss but
    // not BigEnemy, and an empty one matches every object. Id 4095 is found and 4096 is not, which
    // puts the pool at 4096 slots. An id with a fraction raises an error, while one out of range
    // gives nil.
    RunCases({
        {"write(layer:Name(), CurrentLayer() == nil, GetLayer('Main') == nil)", "Main true true \n"},
        {"write(names(layer:GetObjectsListBySubName('Enemy')))", "Enemy,Enemy1,EnemyBoss, \n"},
        {"write(names(layer:GetObjectsListBySubName('')))", "EditorCamera,Player,Enemy,BigEnemy,Enemy1,EnemyBoss, \n"},
        {"write(names(layer:GetObjectsList()), #layer:GetObjectsListByName('Enemy'), #layer:GetObjectsListByTag('foe'))",
         "EditorCamera,Player,Enemy,BigEnemy,Enemy1,EnemyBoss, 1 4 \n"},
        {"write(layer:GetObject('Enemy1'):Name(), layer:GetObject('nope') == nil)", "Enemy1 true \n"},
        {"write(layer:GetObjectByID(4095):GetID(), layer:GetObjectByID(4096) == nil, layer:GetObjectByID(-1) == nil)",
         "4095 true true \n"},
        {("write(layer:GetObjectByID(" + recycledId + "):GetID(), layer:GetObjectByID(" + recycledId + "):GetActive())"),
         recycledId + " false \n"},
        {"o = layer:Create('New') write(o:Name(), o:GetActive(), o:GetID() == " + recycledId + ", o:GetLayer():Name())",
         "New true true Main \n"},
        {"layer:GetObjectByID(1.5)", "", true},
        {"layer.Name(owner)", "LUA ASSERT : Parameter (1 ) is not of type Layer\n", true},
        {"layer:GetObject()", "", true},
    });
    // A full pool gives nil.
    while (m_Layer->Create("Filler") != nullptr) {
    }
    // The loop above ran until Create returned null; a script gets that as nil, not as a userdata
    // around a null pointer.
    RunCases({{"write(layer:Create('One more') == nil)", "true \n"}});
}

TEST_F(GameObjectBindingsTest, ObjectMethodsReadAndChangeTheObject) {
    GameObject* player = m_Script->GetOwner();
    player->m_Tag = "hero";
    // The id is 1 because the editor camera joined the layer before the player.
    RunCases({
        {"write(owner:Name(), owner:Tag(), owner:GetID(), owner:GetActive(), owner:GetLayer():Name())",
         "Player hero 1 true Main \n"},
        {"owner:SetName('Renamed') write(owner:Name())", "Renamed \n"},
        {"owner.Name(layer)", "LUA ASSERT : Parameter (1 ) is not of type GameObject\n", true},
    });
    // A toggle request only when the wanted state differs; a request made stays.
    EXPECT_EQ(Run(m_Script, "owner:SetActive(true)"), "");
    EXPECT_FALSE(player->m_ToggleActive);
    // The first call asks for a toggle. The second finds the object still active, takes the wanted
    // state as already met and does not withdraw the request, so the frame's end makes the object
    // inactive.
    EXPECT_EQ(Run(m_Script, "owner:SetActive(false) owner:SetActive(true)"), "");
    EXPECT_TRUE(player->m_ToggleActive);
    m_Layer->EndFrame();
    EXPECT_FALSE(player->m_IsActive);
    // nil counts as false, and since the object is already inactive no new request is made.
    EXPECT_EQ(Run(m_Script, "owner:SetActive(nil) write(owner:GetActive())"), "false \n");
    EXPECT_FALSE(player->m_ToggleActive);
}

TEST_F(GameObjectBindingsTest, ComponentsAreFoundAddedAndRemovedByTheirExactTypeName) {
    GameObject* player = m_Script->GetOwner();
    // With one Transform already present, adding by name makes a second. GetComponent keeps
    // returning the first, so t1 and t3 are equal and t2 differs.
    auto* first = player->AddComponent<Transform>();
    // The four components counted are the player's script, two Transforms and the AudioListener.
    // Type names are matched with their case, and GetComponent does not hand out scripts, which
    // are found by file name through GetLuaScript. Other.lua does not exist yet when its script is
    // added, and that raises nothing.
    RunCases({
        {"t1 = owner:GetComponent('Transform') t2 = owner:AddComponent('Transform') t3 = owner:GetComponent('Transform')", ""},
        {"write(owner:GetComponent('transform') == nil, owner:GetComponent('LuaScript') == nil)", "true true \n"},
        {"write(owner:GetComponent('Camera') == nil, owner:AddComponent('Nope') == nil)", "true true \n"},
        {"a = owner:AddComponent('AudioListener') write(a:Owner():Name(), owner:GetComponent('AudioEmitter') == nil)",
         "Player true \n"},
        {"write(#owner:GetComponents())", "4 \n"},
        {"c = owner:AddComponent('Camera') write(c:Owner():Name(), owner:GetComponent('Camera') ~= nil)", "Player true \n"},
        {"s = owner:AddComponent('LuaScript', 'Other.lua') write(owner:GetLuaScript('Other.lua') ~= nil)", "true \n"},
        {"owner:AddComponent('LuaScript')", "", true},  // the file name is a strict string
        {"write(owner:GetLuaScript('Player.lua') ~= nil, owner:GetLuaScript('player.lua') == nil)", "true true \n"},
        {"b = owner:AddComponent('BoxCollider') write(b ~= nil, owner:GetComponent('BoxCollider') ~= nil)", "true true \n"},
        {"b = owner:GetComponent('BoxCollider') write(b.Owner)", "", true},  // no metatable, no methods
        {"m = owner:AddComponent('MeshAnimator') write(m:Owner():Name(), owner:GetComponent('MeshAnimator') ~= nil)",
         "Player true \n"},
    });
    EXPECT_EQ(Global<Transform>("t1"), first);
    EXPECT_EQ(Global<Transform>("t3"), first);
    ASSERT_NE(Global<Transform>("t2"), nullptr);
    EXPECT_NE(Global<Transform>("t2"), first);

    // The added script has its file name and compiles at its first update.
    auto* added = Global<LuaScript>("s");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->filename, "Other.lua");
    // No state and no recorded variables yet: adding the component only stores the file name.
    EXPECT_EQ(added->GetLuaState(), nullptr);
    EXPECT_TRUE(added->m_ScriptVariables.empty());
    WriteScript("Other.lua", "count = 1\n");
    // The first update compiles the file written just above, and its single global becomes the
    // single recorded variable.
    RunUpdate(added, 0.016f);
    ASSERT_EQ(added->m_ScriptVariables.size(), 1u);
    EXPECT_EQ(player->GetComponents<LuaScript>().size(), 2u);  // the strict-string failure added none

    // Removal: the first of the type, at the end of the frame; never a script.
    RunCases({
        {"owner:RemoveComponent('Camera') owner:RemoveComponent('LuaScript') owner:RemoveComponent('Nope')", ""},
        {"write(owner:GetComponent('Camera') == nil)", "true \n"},
    });
    // A script already gets nil for the removed Camera before this call, although the component is
    // only dropped here. Both scripts remain, since the request to remove a LuaScript is ignored.
    m_Layer->EndFrame();
    EXPECT_EQ(player->GetComponents<LuaScript>().size(), 2u);
    EXPECT_EQ(player->GetComponent<Camera>(), nullptr);
}

TEST_F(GameObjectBindingsTest, GetComponentsNamesEachComponentAndEachScriptByItsFile) {
    GameObject* object = m_Layer->Create("Hero");
    object->AddComponent<Transform>();
    // The script is never compiled; the listing needs only its file name.
    object->AddComponent<LuaScript>()->SetFilename("Player.lua");
    SetGlobalReference(m_Script, "hero", object);
    // Entries follow the order in which the components were added.
    RunCases({{"local l = hero:GetComponents() write(#l, l[1], l[2])", "2 Transform Player.lua \n"}});
}

TEST_F(GameObjectBindingsTest, ParentingFollowsTheIdsAndEndsOnCycles) {
    GameObject* parent = m_Layer->Create("Parent");
    GameObject* kid = m_Layer->Create("Kid");
    SetGlobalReference(m_Script, "parent", parent);
    SetGlobalReference(m_Script, "kid", kid);
    const std::string pid = std::to_string(parent->m_Id);
    // A string that is not a number prints the usage line, while ids outside the pool, 4096 and
    // -1, are ignored without one. A numeric string works like the number, so the last two calls
    // set the same parent twice.
    RunCases({
        {"kid:SetParent('a')", "Set Parent takes in Parent ID (unsigned int) only!\n"},
        {"kid:SetParent(4096) kid:SetParent(-1) write(kid:GetParent() == nil)", "true \n"},
        {("kid:SetParent(" + pid + ") kid:SetParent('" + pid + "')"), ""},
        {"write(kid:GetParent():Name(), parent:GetChild('Kid'):Name(), parent:GetChild('None') == nil)",
         "Parent Kid true \n"},
    });
    EXPECT_EQ(kid->m_ParentId, parent->m_Id);
    EXPECT_TRUE(kid->m_IsChild);
    EXPECT_EQ(parent->m_ChildIds, (std::vector<std::uint32_t>{kid->m_Id, kid->m_Id}));  // appended twice

    RunCases({{"kid:UnParent()", ""}});
    EXPECT_EQ(parent->m_ChildIds, (std::vector<std::uint32_t>{kid->m_Id}));  // the first removed
    // 0 stands for \"no parent\", although it is also the id of a real slot, which the next cases
    // make use of.
    EXPECT_EQ(kid->m_ParentId, 0u);
    EXPECT_FALSE(kid->m_IsChild);

    // 3.5 reads as 0: the object is parented to slot 0, then has "no parent".
    RunCases({
        {"kid:SetParent(3.5) write(kid:GetParent() == nil)", "true \n"},
        {"kid:UnParent()", "No parent. Nothing done.\n"},
    });
    // UnParent stops at parent id 0 before it reaches the flag, so the object still counts as a
    // child.
    EXPECT_TRUE(kid->m_IsChild);

    // An id not in the parent's list: nothing changes.
    parent->SetChildren({});
    // Links only the child's side by hand, so UnParent finds the parent but no matching entry in
    // its list.
    kid->m_ParentId = parent->m_Id;
    RunCases({{"kid:UnParent()", ""}});
    EXPECT_EQ(kid->m_ParentId, parent->m_Id);

    // A cycle made by scripts: both destroy paths end, marking the objects.
    GameObject* other = m_Layer->Create("Other");
    // Both objects share the tag, so the destroy by tag starts from each of them and meets the
    // cycle from either side.
    other->m_Tag = "loop";
    parent->m_Tag = "loop";
    SetGlobalReference(m_Script, "other", other);
    // Each object is now the other's parent, so a walk down the children that did not stop at an
    // object it had already handled would never return. Printing 'ended' shows that both calls
    // came back.
    RunCases({
        {("other:SetParent(" + pid + ") parent:SetParent(" + std::to_string(other->m_Id) + ")"), ""},
        {"parent:Destroy() layer:DestroyObjectsWithTag('loop') write('ended')", "ended \n"},
    });
    EXPECT_TRUE(parent->m_Destroy);
    EXPECT_TRUE(other->m_Destroy);
}

TEST_F(GameObjectBindingsTest, AnObjectOutsideAnyLayerChangesOnlyItsOwnFields) {
    // As an archetype prototype, whose scripts run at start-up with `owner` set to it.
    auto prototype = std::make_unique<GameObject>(nullptr, 7);
    prototype->m_Name = "Prototype";
    auto* script = prototype->AddComponent<LuaScript>();
    // Without a layer SetParent cannot look the id up and simply stores it, and the three getters
    // give nil. Reaching 'done' shows that none of the calls raises an error.
    WriteScript("Proto.lua",
                "owner:SetParent(3)\n"
                "a = owner:GetParent() == nil\n"
                "b = owner:GetChild('x') == nil\n"
                "c = owner:GetLayer() == nil\n"
                "owner:UnParent()\n"
                "owner:Destroy()\n"
                "write(a, b, c, 'done')\n");
    script->SetFilename("Proto.lua");
    EXPECT_EQ(Compile(script), "true true true done \n");
    // UnParent has no layer in which to find object 3, so it leaves both the id and the child flag
    // as they were.
    EXPECT_EQ(prototype->m_ParentId, 3u);
    EXPECT_TRUE(prototype->m_IsChild);
    EXPECT_TRUE(prototype->m_Destroy);

    // With id 0 the answer needs no layer, so the \"no parent\" line is printed here as well.
    prototype->m_ParentId = 0;
    EXPECT_EQ(Run(script, "owner:UnParent() owner:SetParent('x')"),
              "No parent. Nothing done.\nSet Parent takes in Parent ID (unsigned int) only!\n");
}

// With a published Application, the globals and the destroy scan reach its scene.
class SceneScriptTest : public ScriptTest {
protected:
    // One Application serves the whole suite. The work directory is made before it and deleted
    // after it, so the Application never outlives the directory it runs in.
    static void SetUpTestSuite() {
        s_Dir = new testing_support::TempWorkDir();
        ResetResourcePaths();
        PlayerPref::ResetForTesting();
        s_App = new Application();
        // Published only after a successful start; otherwise SetUp fails each test before its body
        // runs.
        if (s_App->IsStarted()) Application::SetInstance(s_App);
    }
    static void TearDownTestSuite() {
        delete s_App;
        s_App = nullptr;
        // The shutdown deletes the registry maps; the other suites of this program use them.
        ComponentRegistry::CreateMaps();
        delete s_Dir;
        s_Dir = nullptr;
    }

    // Each test begins with a new scene. The order of creation matters: \"First\" is the layer
    // that CurrentLayer returns and that a destroy scans.
    SceneScriptTest() {
        CaptureStdout quiet;
        m_AppScene = s_App->NewScene("Level");
        m_First = m_AppScene->CreateLayer("First", false);
        m_Second = m_AppScene->CreateLayer("Second", false);
    }

    void SetUp() override { ASSERT_TRUE(s_App->IsStarted()); }

    // A script on a new object of the layer, compiled, holding the object in `held`.
    LuaScript* Holder(Layer* layer, GameObject* held) {
        GameObject* object = layer->Create("Holder");
        auto* script = object->AddComponent<LuaScript>();
        script->SetFilename("Holder.lua");
        Compile(script);
        // Compiling Holder.lua has already set `held` to the script's own object and so recorded
        // it as a variable. This call replaces only the value, and the record is what lets a
        // destroy find the variable.
        SetGlobalReference(script, "held", held);
        return script;
    }

    // Tells only whether `held` is something other than nil, so a number would count too. The
    // script must be compiled, since its state is used unchecked.
    static bool Holds(LuaScript* script) {
        lua_State* L = script->GetLuaState();
        lua_getglobal(L, "held");
        const bool holds = !lua_isnil(L, -1);
        lua_pop(L, 1);
        return holds;
    }

    static inline testing_support::TempWorkDir* s_Dir = nullptr;
    static inline Application* s_App = nullptr;
    Scene* m_AppScene = nullptr;
    Layer* m_First = nullptr;
    Layer* m_Second = nullptr;
};

TEST_F(SceneScriptTest, LayerGlobalsReachTheCurrentScene) {
    WriteScript("Globals.lua", "");
    GameObject* object = m_First->Create("Probe");
    auto* script = object->AddComponent<LuaScript>();
    script->SetFilename("Globals.lua");
    Compile(script);
    EXPECT_EQ(Run(script, "write(CurrentLayer():Name(), GetLayer('Second'):Name(), GetLayer('None') == nil)"),
              "First Second true \n");
    // A name already in use prints the error and gives nil, and no layer is added: the count of 3
    // below is First, Second and Extra.
    EXPECT_EQ(Run(script, "write(CreateLayer('First') == nil)"), "ERROR: Layer with name 'First' already exists!\ntrue \n");
    {
        CaptureStdout quiet;
        // The new layer's editor camera finds no sky texture in this catalogue.
        EXPECT_EQ(Run(script, "extra = CreateLayer('Extra')"),
                  "RESOURCE MANAGER : FAIL - No (class Texture) resource with name Daylight Box\n");
    }
    ASSERT_EQ(m_AppScene->GetLayers().size(), 3u);
    // The new layer comes with its own MainCamera, though the script asked only for the layer.
    EXPECT_EQ(m_AppScene->GetLayers().back()->GetObjectsListByName("MainCamera").size(), 1u);
    // The output must begin with the error: GetLayer without a name raises while the arguments are
    // evaluated, so write never runs.
    EXPECT_EQ(Run(script, "write(extra:Name(), GetLayer())").rfind("error: ", 0), 0u);
}

TEST_F(SceneScriptTest, DestroyClearsTheVariablesOfActiveHoldersInTheFirstLayerOnly) {
    WriteScript("Holder.lua", "held = owner\n");
    GameObject* victim = m_First->Create("Victim");
    LuaScript* active = Holder(m_First, victim);
    LuaScript* inactive = Holder(m_First, victim);
    // Set directly, not through a toggle request, so it holds at once without an EndFrame.
    inactive->GetOwner()->m_IsActive = false;
    LuaScript* changed = Holder(m_First, victim);
    // The variable stays recorded as a GameObject while its value is a number, which is the
    // mismatch the scan reports below.
    EXPECT_EQ(Run(changed, "held = 5"), "");
    LuaScript* elsewhere = Holder(m_Second, victim);
    LuaScript* other = Holder(m_First, m_First->Create("Bystander"));

    WriteScript("Destroyer.lua", "");
    LuaScript* destroyer = Holder(m_First, victim);
    // The scan reads the recorded GameObject variables of active scripts in the first layer, and
    // the one holding 5 causes the printed line. The calling script is scanned too: its own `held`
    // is nil afterwards, yet the snippet runs on to its end.
    EXPECT_EQ(Run(destroyer, "held:Destroy() write('on', held == nil)"),
              "Lua Error : unable to get [held].not a GameObject\non true \n");
    EXPECT_FALSE(Holds(active));
    // An inactive holder and one in another layer keep their variable, and the bystander's holder
    // keeps its own because it holds a different object.
    EXPECT_TRUE(Holds(inactive));
    EXPECT_TRUE(Holds(elsewhere));
    EXPECT_TRUE(Holds(other));
    EXPECT_TRUE(victim->m_Destroy);
    EXPECT_EQ(Run(changed, "write(held)"), "5 \n");
}

TEST_F(SceneScriptTest, DestroyingAnInactiveObjectOrWithoutALayerClearsNothing) {
    WriteScript("Holder.lua", "held = owner\n");
    GameObject* victim = m_First->Create("Victim");
    LuaScript* holder = Holder(m_First, victim);
    // An inactive object is only marked for destruction; no script is scanned, so even the
    // caller's own variable stays.
    victim->m_IsActive = false;
    EXPECT_EQ(Run(holder, "held:Destroy()"), "");
    EXPECT_TRUE(Holds(holder));
    EXPECT_TRUE(victim->m_Destroy);

    // A scene without layers, and no scene at all: the object's own request only.
    GameObject* loose = m_First->Create("Loose");
    SetGlobalReference(holder, "loose", loose);
    // Moving the scene out leaves the Application with none, while `saved` keeps the layers,
    // objects and running script alive for the calls below.
    std::unique_ptr<Scene> saved = std::move(s_App->m_Scene);
    EXPECT_EQ(Run(holder, "loose:Destroy()"), "");
    EXPECT_TRUE(loose->m_Destroy);
    // This scene exists but has no first layer to scan, which is a separate case from having no
    // scene.
    s_App->m_Scene.reset(new Scene("Empty"));
    // Cleared so that the next check sees the second call's mark and not the one left by the
    // first.
    loose->m_Destroy = false;
    EXPECT_EQ(Run(holder, "loose:Destroy()"), "");
    EXPECT_TRUE(loose->m_Destroy);
    // Puts the scene back and frees the empty one, so the Application owns the test's layers
    // again.
    s_App->m_Scene = std::move(saved);
}

}  // namespace
