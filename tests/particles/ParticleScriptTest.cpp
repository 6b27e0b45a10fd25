// The particle script API: the methods both emitter usertypes share, the box's, the circle's and
// the attractor's own, their argument forms and what a call on the wrong object does.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "particles/Attractor.h"
#include "particles/ParticleEmitter.h"
#include "particles/ParticleFixture.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "resources/Texture.h"
#include "scripting/LuaBinding.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"

using namespace particle_test;
using testing_support::CaptureStdout;

namespace {

// Gives each test a fresh Lua state with a box emitter, a circle emitter and an attractor as
// globals. A test runs a chunk through Run, then compares the C++ fields, the Lua globals and the
// printed text with what it expects.
class ParticleScriptTest : public ParticleTest {
protected:
    void SetUp() override {
        // The system has to be in place before the components below are created, because they
        // register with it.
        ParticleTest::SetUp();
        m_L = luaL_newstate();
        luaL_openlibs(m_L);
        LuaBinding::RegisterMetatables(m_L);
        LuaBinding::RegisterGlobals(m_L, nullptr);
        // The scene owns these components. The raw pointers are valid only until the component is
        // deleted or the scene is reset.
        m_Box = SceneLayer(0)->Create("Box")->AddComponent<BoxParticleEmitter>();
        m_Circle = SceneLayer(0)->Create("Circle")->AddComponent<CircleParticleEmitter>();
        m_Attractor = SceneLayer(0)->Create("Pull")->AddComponent<Attractor>();
        Set("box", m_Box);
        Set("circle", m_Circle);
        Set("attractor", m_Attractor);
    }
    void TearDown() override {
        // Closing the state runs the finalizers of whatever Lua still holds, so it comes before
        // the base class destroys the scene and the system.
        lua_close(m_L);
        ParticleTest::TearDown();
    }

    template <typename T>
    void Set(const char* name, T* object) {
        // Push is chosen by the static type T, so the caller must pass a pointer of the concrete
        // class. lua_setglobal pops the value and leaves the stack as it was.
        LuaBinding::Push(m_L, object);
        lua_setglobal(m_L, name);
    }

    // Runs the chunk as a protected call; "" when it ran to its end, else the error. What it
    // printed is kept in m_Printed.
    std::string Run(const std::string& chunk) {
        CaptureStdout capture;
        std::string error;
        // A chunk that does not compile is never called. Either failure leaves one error value on
        // the stack, which is copied before the pop because Lua owns the text.
        if (luaL_loadstring(m_L, chunk.c_str()) != LUA_OK || lua_pcall(m_L, 0, 0, 0) != LUA_OK) {
            // lua_tostring gives null for an error value that is neither string nor number; "?"
            // keeps such a failure from looking like success.
            error = lua_tostring(m_L, -1) ? lua_tostring(m_L, -1) : "?";
            lua_pop(m_L, 1);
        }
        // Each Run replaces the text, so a test must check it before running the next chunk.
        m_Printed = capture.Stop();
        return error;
    }

    // The emitter as the usertype of its kind.
    void SetEmitter(const char* name, ParticleEmitter* emitter) {
        // Passing the base pointer on would select Push for ParticleEmitter, hence the cast back
        // to the concrete class.
        if (auto* box = dynamic_cast<BoxParticleEmitter*>(emitter)) {
            Set(name, box);
        } else {
            Set(name, dynamic_cast<CircleParticleEmitter*>(emitter));
        }
    }

    double Number(const char* name) {
        lua_getglobal(m_L, name);
        // An unset or non-numeric global also reads as 0, so an expected 0 means something only
        // after the chunk has run to its end.
        const double value = lua_tonumber(m_L, -1);
        lua_pop(m_L, 1);
        return value;
    }

    lua_State* m_L = nullptr;
    BoxParticleEmitter* m_Box = nullptr;
    CircleParticleEmitter* m_Circle = nullptr;
    Attractor* m_Attractor = nullptr;
    std::string m_Printed;
};

const char kBoxAssert[] = "LUA ASSERT : Parameter (1 ) is not of type ParticleEmitter_Box\n";

}  // namespace

TEST_F(ParticleScriptTest, SharedMethodsReadAndWriteBothEmitterKinds) {
    ASSERT_EQ(Run("c = box:GetStartMinColor()\n"
                  "r, g, b, a = c:r(), c:g(), c:b(), c:a()\n"
                  "size = circle:GetMinSize()\n"),
              "");
    // These are the values of an untouched emitter: a black start colour with alpha 1, and a
    // minimum size of 1.
    EXPECT_EQ(Number("r") + Number("g") + Number("b"), 0.0);
    EXPECT_EQ(Number("a"), 1.0);
    EXPECT_EQ(Number("size"), 1.0);

    for (ParticleEmitter* emitter : std::initializer_list<ParticleEmitter*>{m_Box, m_Circle}) {
        SetEmitter("e", emitter);
        // SetMaxSize gets the string '3', which Lua converts to 3. The fractions 0.5 and 0.25 are
        // exact in binary, so the fields can be compared for equality.
        ASSERT_EQ(Run("e:SetStartMinColor(Color(0.5, 0, 0, 1)); e:SetStartMaxColor(Color(1, 0, 0, 1))\n"
                      "e:SetEndMinColor(Color(0, 0.5, 0, 1)); e:SetEndMaxColor(Color(0, 1, 0, 0))\n"
                      "e:SetMinSize(2); e:SetMaxSize('3'); e:SetTextureFade(0.25); e:SetFloorHeight(-4)\n"
                      "fade, max = e:GetTextureFade(), e:GetEndMaxColor():a()\n"),
                  "");
        EXPECT_EQ(emitter->m_startMinColor, (TVector4<float>{0.5f, 0, 0, 1}));
        EXPECT_EQ(emitter->m_startMaxColor, (TVector4<float>{1, 0, 0, 1}));
        EXPECT_EQ(emitter->m_endMinColor, (TVector4<float>{0, 0.5f, 0, 1}));
        EXPECT_EQ(emitter->m_endMaxColor, (TVector4<float>{0, 1, 0, 0}));
        EXPECT_EQ(emitter->m_minSize, 2.0f);
        EXPECT_EQ(emitter->m_maxSize, 3.0f);
        EXPECT_EQ(emitter->m_TextureFade, 0.25f);
        EXPECT_EQ(emitter->m_floorHeight, -4.0f);
        EXPECT_EQ(Number("fade"), 0.25);
        EXPECT_EQ(Number("max"), 0.0);
    }
}

TEST_F(ParticleScriptTest, ArgumentFormsAndWrongObjects) {
    struct Case {
        std::string chunk;
        bool ends;            // the call ends with an error
        std::string printed;  // what it printed
    };
    // The calls with a dot pass the object by hand, which lets a method of one type receive
    // another. Parameter numbers count that object as 1, so the colour given to
    // box:SetStartMinColor is parameter 2.
    const Case cases[] = {
        {"box:SetMinSize('abc')", true, ""},                  // strict: Lua's argument error
        {"box:SetStartMinColor(Vector3(1, 1, 1))", true,      // required colour check
         "LUA ASSERT : Parameter (2 ) is not of type color\n"},
        {"box:SetMinTime('abc')", false, ""},                 // lenient: 0
        {"box.GetEmitRate(circle)", true, kBoxAssert},        // box-only methods check strictly
        {"circle.GetEmitRate(box)", true, "LUA ASSERT : Parameter (1 ) is not of type ParticleEmitter_Circle\n"},
        {"attractor.GetForce(box)", true, "LUA ASSERT : Parameter (1 ) is not of type Attractor\n"},
        {"n = select('#', box.GetMinSize(attractor)); box.SetMinSize(attractor, 9)", false, ""},  // silently
    };
    // A non-zero start makes the 0 stored for 'abc' visible.
    m_Box->m_minTime = 5.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        const std::string error = Run(c.chunk);
        EXPECT_EQ(!error.empty(), c.ends) << error;
        EXPECT_EQ(m_Printed, c.printed);
    }
    // Still the default: neither the rejected 'abc' nor the 9 sent to the attractor reached the
    // box.
    EXPECT_EQ(m_Box->m_minSize, 1.0f);
    EXPECT_EQ(m_Box->m_minTime, 0.0f);
    // select('#') counts a returned nil as 1, so 0 means that the call returned no value at all.
    EXPECT_EQ(Number("n"), 0.0);
}

TEST_F(ParticleScriptTest, BoxVectorsTimesAndRatesAreCopies) {
    m_Box->m_pos = {1, 2, 3};
    ASSERT_EQ(Run("v = box:GetPos(); v.x = 5\n"
                  "before = box:GetPos():x()\n"
                  "box:SetOffset(Vector3(1, 0, 1)); box:SetMinVel(Vector3(-1, -1, -1)); box:SetMaxVel(Vector3(2, 2, 2))\n"
                  "box:SetMaxTime(4); box:SetEmitRate('12'); circle:SetEmitRate(7)\n"
                  "rates = box:GetEmitRate() + circle:GetEmitRate() + box:GetMaxTime()\n"),
              "");
    // Writing 5 to v.x changed only the script's vector. The box follows once SetPos hands v back,
    // which then gives {5, 2, 3}.
    EXPECT_EQ(Number("before"), 1.0);
    EXPECT_EQ(m_Box->m_pos, (TVector3<float>{1, 2, 3}));
    ASSERT_EQ(Run("box:SetPos(v)"), "");
    EXPECT_EQ(m_Box->m_pos, (TVector3<float>{5, 2, 3}));
    EXPECT_EQ(m_Box->m_startPosOffset, (TVector3<float>{1, 0, 1}));
    EXPECT_EQ(m_Box->m_minVel, (TVector3<float>{-1, -1, -1}));
    EXPECT_EQ(m_Box->m_maxVel, (TVector3<float>{2, 2, 2}));
    EXPECT_EQ(Number("rates"), 12.0 + 7.0 + 4.0);
    // Owner and SetActive for both emitter kinds, not for the attractor; no positions for circles.
    EXPECT_EQ(Run("assert(circle.GetPos == nil and attractor.Owner == nil and attractor.SetActive == nil)\n"
                  "box:SetActive(false); owner = circle:Owner()"),
              "");
    lua_getglobal(m_L, "owner");
    EXPECT_EQ(LuaBinding::Check<GameObject>(m_L, -1, false), m_Circle->GetOwner());
    lua_pop(m_L, 1);
}

TEST_F(ParticleScriptTest, AttractorIdsAreTruncatedAppendedAndRemovedOnce) {
    struct Case {
        std::string chunk;
        std::vector<std::int32_t> ids;
    };
    // Fractions are cut toward zero, so -2.5 becomes -2 and not -3. Duplicates are kept and a
    // removal takes out one entry: 5, 5 less 5 leaves {5}. A string that is no number is still
    // appended, as 0.
    const Case cases[] = {
        {"e:AddAttractor(3.9); e:AddAttractor(-2.5)", {3, -2}},
        {"e:AddAttractor(5); e:AddAttractor(5); e:RemoveAttractor(5)", {5}},
        {"e:AddAttractor(1); e:RemoveAttractor(4)", {1}},  // an id not listed changes nothing
        {"e:AddAttractor('x')", {0}},
    };
    for (const Case& c : cases) {
        for (ParticleEmitter* emitter : std::initializer_list<ParticleEmitter*>{m_Box, m_Circle}) {
            SCOPED_TRACE(c.chunk + " on " + emitter->GetName());
            // The emitters live through all the cases, so ids from the previous one have to go
            // first.
            emitter->m_attractors.clear();
            SetEmitter("e", emitter);
            ASSERT_EQ(Run(c.chunk), "");
            EXPECT_EQ(emitter->m_attractors, c.ids);
        }
    }
}

TEST_F(ParticleScriptTest, AttractorForceIsALenientNumber) {
    // The string 'abc' overwrites the 2.5 with 0 instead of leaving the old force in place.
    ASSERT_EQ(Run("attractor:SetForce(2.5); a = attractor:GetForce(); attractor:SetForce('abc'); b = attractor:GetForce()"),
              "");
    EXPECT_EQ(Number("a"), 2.5);
    EXPECT_EQ(Number("b"), 0.0);
    EXPECT_EQ(m_Attractor->m_force, 0.0f);
}

TEST_F(ParticleScriptTest, TheEndTextureChangesOnlyToACataloguedTexture) {
    testing_support::TempWorkDir dir;
    ResetResourcePaths();
    // Keeps the manager's start-up output out of the test log; it is stopped before the first Run,
    // which captures on its own.
    CaptureStdout quiet;
    auto manager = std::make_unique<ResourceManager>();
    ResourceManager::SetInstance(manager.get());
    const std::uint64_t spark = manager->Create<Texture>("Spark", "Resources/Texture/spark.png").GetGUID();
    quiet.Stop();

    // A handle that names nothing gives nothing.
    ASSERT_EQ(Run("n = select('#', box:GetEndTexture())"), "");
    EXPECT_EQ(Number("n"), 0.0);
    ASSERT_EQ(Run("box:SetEndTexture('Nothing')"), "");
    EXPECT_EQ(m_Printed, "RESOURCE MANAGER : FAIL - No (class Texture) resource with name Nothing\n");
    EXPECT_EQ(m_Box->m_endTexture.GetGUID(), 0u);
    // The script passes and receives the resource's name, while the emitter stores its GUID.
    ASSERT_EQ(Run("box:SetEndTexture('Spark'); name = box:GetEndTexture()"), "");
    EXPECT_EQ(m_Box->m_endTexture.GetGUID(), spark);
    lua_getglobal(m_L, "name");
    EXPECT_STREQ(lua_tostring(m_L, -1), "Spark");
    lua_pop(m_L, 1);

    // The box still refers to Spark through its end texture, so the scene goes before the manager.
    // TearDown then finds the scene pointer already empty.
    m_Scene.reset();
    CaptureStdout closing;
    ResourceManager::SetInstance(nullptr);
    manager.reset();
    ResetResourcePaths();
}

TEST_F(ParticleScriptTest, AReferenceKeptPastItsEmittersDeletionFailsSafely) {
    // Removal only schedules the deletion, which EndFrame carries out. From then on m_Box dangles,
    // and the test goes on through the Lua global alone.
    m_Box->GetOwner()->RemoveComponent<BoxParticleEmitter>();
    ASSERT_EQ(Run("n = select('#', box:GetMinSize())"), "");  // still there until the end of the frame
    EXPECT_EQ(Number("n"), 1.0);
    SceneLayer(0)->EndFrame();
    // The shared methods ignore a deleted emitter: the getter's count falls from 1 to 0 and the
    // setter does nothing, without an error or a message.
    ASSERT_EQ(Run("n = select('#', box:GetMinSize()); box:SetMinSize(3)"), "");
    EXPECT_EQ(Number("n"), 0.0);
    EXPECT_EQ(m_Printed, "");
    // GetPos belongs to the box alone and checks its object strictly, so the same stale reference
    // raises an error and prints the assert line.
    EXPECT_NE(Run("box:GetPos()"), "");
    EXPECT_EQ(m_Printed, kBoxAssert);
}
