// Cross-script access: what a script reads and writes of another script's recorded globals,
// the lines printed when it cannot, paths that cannot be followed, access to a script further
// up the call chain, and the conversion of arrays in both directions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "particles/Attractor.h"
#include "rendering/Camera.h"
#include "scene/Transform.h"
#include "scripting/ScriptFixture.h"

using namespace script_tests;
using testing_support::CaptureStdout;

namespace {

// The values are picked for their edges: 16777217 has no exact 32-bit float and arrives as
// 16777216, 3000000000 lies beyond a 32-bit integer, `bad` and `holes` go wrong at their second
// element, and `many` is long. The expected lines below quote these values exactly, so a change
// here has to be carried into them.
const char kTargetChunk[] =
    "seven = 7\n"
    "half = 2.5\n"
    "minus = -2.5\n"
    "tenth = 0.1\n"
    "big = 16777217\n"
    "huge = 3000000000\n"
    "flag = true\n"
    "text = 'hello'\n"
    "pos = Vector3(1, 2, 3)\n"
    "tint = Color(1, 0, 0, 1)\n"
    "me = owner\n"
    "list = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)}\n"
    "objects = {owner, owner}\n"
    "bad = {Vector3(), 5, Vector3()}\n"
    "holes = {Vector3(), nil, Vector3()}\n"
    "numbers = {1, 2, 3}\n"
    "many = {}\n"
    "for i = 1, 150 do many[i] = Vector3(i, 0, 0) end\n"
    "cfg = {inner = {n = 5}}\n";

// Two compiled scripts: the caller reaches the target through its global `t`, and the target's
// globals are the ones read and written.
class CrossScriptTest : public ScriptTest {
protected:
    CrossScriptTest() {
        WriteScript("Target.lua", kTargetChunk);
        WriteScript("Caller.lua", "answer = 42\n");
        m_Target = AddScript("Target.lua", "Target");
        m_Caller = AddScript("Caller.lua", "Caller");
        Compile(m_Target);
        Compile(m_Caller);
        SetGlobalReference(m_Caller, "t", m_Target);
        // The probe is added to the caller alone; a test that calls `probe` from the target's code
        // has to add it there too.
        AddProbe(m_Caller);
    }

    // `printed` is compared with the output up to any error text, so a raising case lists just the
    // lines that come before the error.
    struct Case {
        const char* code;
        std::string printed;
        bool raises = false;  // the call ends with a Lua error after printing
    };
    // The cases run in order in the same Lua states, so a global that one case sets or clears is
    // what the next case finds.
    void RunCases(LuaScript* script, std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.code);
            const std::string out = Run(script, c.code);
            // The search is case-sensitive, so the "Lua Error : " lines do not match. Without a
            // match `error` is npos, and substr(0, npos) compares the whole output.
            const std::size_t error = out.find("error: ");
            EXPECT_EQ(out.substr(0, error), c.printed);
            EXPECT_EQ(error != std::string::npos, c.raises) << out;
            // Whichever script ran, the target's stack has to be back at zero: a value left behind
            // by one access would shift the indexes of later ones. The target needs a live state
            // here, so tests that drop it call Run directly.
            EXPECT_EQ(lua_gettop(m_Target->GetLuaState()), 0);
        }
    }

    // Records a global of the target that its chunk could not have made.
    void Record(const char* name, const char* typeName) { m_Target->m_ScriptVariables.push_back({name, typeName}); }

    LuaScript* m_Target = nullptr;
    LuaScript* m_Caller = nullptr;
};

// The message follows "]." directly, so a caller passes its own leading space where the printed
// line has one. Refused writes print the same "unable to get" prefix as reads.
std::string Line(const std::string& path, const std::string& message) {
    return "Lua Error : unable to get [" + path + "]." + message + "\n";
}

TEST_F(CrossScriptTest, ReadsConvertByTheRecordedTypeAndReportWhatDoesNotFit) {
    // Lua evaluates all arguments before it calls write, so the error lines of the reads come
    // ahead of the line with the values. GetVariable(7) is looked up under the name "7", as Lua
    // turns a number argument into a string.
    RunCases(m_Caller, {
        // Whole 32-bit values cross as integers, others as the 32-bit value widened.
        {"write(t:GetVariable('seven'), t:GetVariable('half'), t:GetVariable('minus'), t:GetVariable('tenth'))",
         "7 2.5 -2.5 0.10000000149012 \n"},
        {"write(t:GetVariable('big'), t:GetVariable('huge'))", "16777216 3000000000.0 \n"},
        {"write(t:GetVariable('flag'), t:GetVariable('text'), t:GetVariable(7) == nil)",
         Line("7", " lua_GetVariable : Variable does not exist Target.lua") + "true hello true \n"},
        {"write(t:GetVariable('nope') == nil)", Line("nope", " lua_GetVariable : Variable does not exist Target.lua") + "true \n"},
        // Values arrive as independent copies.
        {"v = t:GetVariable('pos') v.x = 9 write(v, t:GetVariable('pos'), t:GetVariable('tint'))",
         "(x:9 y:2 z:3) (x:1 y:2 z:3) (r:1 g:0 b:0 a:1) \n"},
        // An array variable read with GetVariable goes through its element's type.
        {"write(t:GetVariable('list'))", Line("list", "not a Vec3") + "(x:0 y:0 z:0) \n"},
        {"write(t:GetVariable('numbers'))", Line("numbers", "not a number") + "0 \n"},
        {"t:GetVariable() write('not reached')", "", true},
        {"t:GetVariable({}) write('not reached')", "", true},
        {"t.GetVariable(owner, 'seven') write('not reached')", "LUA ASSERT : Parameter (1 ) is not of type LuaScript\n", true},
    });
    // Cleared first, so that a pointer left by an earlier probe cannot satisfy the check.
    ProbedObject() = nullptr;
    EXPECT_EQ(Run(m_Caller, "probe(t:GetVariable('me'))"), "");
    EXPECT_EQ(ProbedObject(), m_Target->GetOwner());

    // The values change; the recorded types stay.
    EXPECT_EQ(Run(m_Target, "seven = 'text' text = {} flag = 0 half = '8.5' pos = 3"), "");
    // Reads go by the type recorded at compile time, not by the present value: `seven` holding
    // 'text' fails as a number and gives 0, while '8.5' still converts. In `flag`, 0 reads as
    // true, since Lua counts only nil and false as false. An unfit string reads as "Null", an
    // undefined one as "null".
    RunCases(m_Caller, {
        {"write(t:GetVariable('seven'), t:GetVariable('text'), t:GetVariable('flag'), t:GetVariable('half'))",
         Line("seven", "not a number") + Line("text", "not a string") + "0 Null true 8.5 \n"},
        {"write(t:GetVariable('pos'))", Line("pos", "not a Vec3") + "(x:0 y:0 z:0) \n"},
    });
    // Setting a global to nil removes it from the state but not from the record, so the message
    // becomes "is not defined" instead of "Variable does not exist".
    EXPECT_EQ(Run(m_Target, "text = nil me = 5 flag = nil"), "");
    RunCases(m_Caller, {
        {"write(t:GetVariable('text'), t:GetVariable('flag'))",
         Line("text", "text is not defined") + Line("flag", "flag is not defined") + "null false \n"},
        {"write(t:GetVariable('me') == nil)", Line("me", "not a GameObject") + "true \n"},
    });
}

TEST_F(CrossScriptTest, WritesChooseByTheValueAndChangeOnlyTheTargetsGlobal) {
    GameObject* holder = m_Layer->Create("Holder");
    SetGlobalReference(m_Caller, "attr", holder->AddComponent<Attractor>());
    SetGlobalReference(m_Caller, "layer", m_Layer);
    const std::string cannotSet = Line("seven", " lua_SetVariable : variable exist but cannot set Target.lua");
    // The refused writes leave the 3 of the first case in `seven`. The write of `attr` prints no
    // line, yet `seven` still reads 3.0 afterwards, so it does not replace the value either.
    RunCases(m_Caller, {
        {"t:SetVariable('seven', 3)", ""},
        {"t:SetVariable('half', '42') t:SetVariable('flag', false) t:SetVariable('pos', Vector3(5, 5, 5))", ""},
        {"t:SetVariable('text', 0.1) t:SetVariable('tint', owner)", ""},
        {"t:SetVariable('seven')", cannotSet},
        {"t:SetVariable('seven', {})", cannotSet},
        {"t:SetVariable('seven', write)", cannotSet},
        {"t:SetVariable('seven', layer)", cannotSet},
        {"t:SetVariable('seven', attr)", ""},
        {"t:SetVariable('nope', 1)", Line("nope", " lua_SetVariable : Variable does not exist Target.lua")},
    });
    // Numbers arrive as 32-bit floats; the recorded types are not changed by a write.
    RunCases(m_Target, {
        {"write(seven, half == '42', flag, pos, text)", "3.0 true false (x:5 y:5 z:5) 0.10000000149012 \n"},
        {"write(tint == owner)", "false \n"},
    });
    ProbedObject() = nullptr;
    // `owner` in the caller's code is the caller's object, so `tint` now holds that object and
    // differs from the target's own `owner`. The probe shows which object it is.
    AddProbe(m_Target);
    EXPECT_EQ(Run(m_Target, "probe(tint)"), "");
    EXPECT_EQ(ProbedObject(), m_Caller->GetOwner());
    // The global holds a game object now, but its record still says color, and reads go by the
    // record.
    EXPECT_EQ(m_Target->FindVariable("tint")->typeName, "color");

    // nil clears the target's global and nothing of the caller's.
    EXPECT_EQ(Run(m_Caller, "flag = true t:SetVariable('flag', nil) write(flag)"), "true \n");
    // The caller's own `flag` of the same name stayed true above; only the target's was cleared.
    EXPECT_EQ(Run(m_Caller, "write(t:GetVariable('flag'))"), Line("flag", "flag is not defined") + "false \n");
}

TEST_F(CrossScriptTest, PathsThatCannotBeFollowedAreNotDefinedAndBothScriptsGoOn) {
    lua_State* T = m_Target->GetLuaState();
    // Lua raises an error when a userdata without a metatable is indexed, so the path walk has to
    // stop before it indexes this one. lua_setglobal pops the value, which leaves the stack at
    // zero for the checks below.
    lua_newuserdata(T, 8);  // as a collider's userdata: no metatable
    lua_setglobal(T, "box");
    // The brackets show the whole path and the message names the step that failed: `missing.x`
    // stops at `missing`, `seven.x` at `x`. An empty step, as in `cfg..n`, leaves nothing before "
    // is not defined". `pos.x` does resolve, to a function, so it fails on its type instead.
    const struct {
        const char* path;
        std::string printed;
        float value;
    } cases[] = {
        {"cfg.inner.n", "", 5.0f},
        {"seven.x", Line("seven.x", "x is not defined"), 0.0f},
        {"text.len", Line("text.len", "len is not defined"), 0.0f},
        {"box.x", Line("box.x", "x is not defined"), 0.0f},
        {"pos.x", Line("pos.x", "not a number"), 0.0f},  // the method itself
        {"cfg..n", Line("cfg..n", " is not defined"), 0.0f},
        {"cfg.inner.", Line("cfg.inner.", " is not defined"), 0.0f},
        {"missing.x", Line("missing.x", "missing is not defined"), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CaptureStdout capture;
        EXPECT_EQ(m_Target->GetVariable<float>(c.path), c.value);
        EXPECT_EQ(capture.Stop(), c.printed);
        // A walk that stops halfway has to pop the tables it has already gone through.
        EXPECT_EQ(lua_gettop(T), 0);
    }
    EXPECT_EQ(Run(m_Target, "write(seven)"), "7 \n");

    // The engine's typed reads of the usertypes.
    CaptureStdout capture;
    EXPECT_EQ(m_Target->GetVariable<GameObject*>("me"), m_Target->GetOwner());
    EXPECT_EQ(m_Target->GetVariable<TVector3<float>>("pos"), (TVector3<float>{1, 2, 3}));
    // Here the template argument decides the type: the same global that reads as a GameObject
    // above gives nullptr as a Transform, and prints the one line expected at the end.
    EXPECT_EQ(m_Target->GetVariable<Transform*>("me"), nullptr);
    EXPECT_EQ(m_Target->GetVariable<std::string>("seven"), "7");
    EXPECT_EQ(capture.Stop(), Line("me", "not a Transform"));
}

TEST_F(CrossScriptTest, AScriptReachesItsOwnVariablesAndThoseOfAScriptUpItsCallChain) {
    // Reader and target share one lua_State here, so whatever the read pushes lands on the stack
    // of the running call. The 'on' printed after the value shows that the other arguments are
    // undisturbed.
    SetGlobalReference(m_Target, "self", m_Target);
    EXPECT_EQ(Run(m_Target, "write(self:GetVariable('seven'), 'on') self:SetVariable('seven', 8) write(seven)"),
              "7 on \n8.0 \n");
    EXPECT_EQ(Run(m_Target, "a = self:GetVariableArray('list') write(#a, a[3])"), "3 (x:0 y:0 z:1) \n");

    SetGlobalReference(m_Target, "caller", m_Caller);
    EXPECT_EQ(Run(m_Target, "function Ask() write(caller:GetVariable('answer')) caller:SetVariable('answer', 5) end"), "");
    // The caller is still inside CallFunction when Ask reads and writes its `answer`. Its local
    // `before` lives on that same stack, so printing 1 shows that the nested access left it alone.
    // The 5 comes back as 5.0 because numbers are written as floats.
    EXPECT_EQ(Run(m_Caller, "local before = 1 t:CallFunction('Ask') write(answer, before)"), "42 \n5.0 1 \n");
    EXPECT_EQ(lua_gettop(m_Caller->GetLuaState()), 0);
}

TEST_F(CrossScriptTest, ATargetWithoutAStateOrWithADeletedComponentGivesTheDefault) {
    GameObject* holder = m_Layer->Create("Holder");
    SetGlobalReference(m_Target, "cam", holder->AddComponent<Camera>());
    Record("cam", "Camera");
    // This read has to succeed first; otherwise the nil after the removal would prove nothing.
    EXPECT_EQ(Run(m_Caller, "write(t:GetVariable('cam') ~= nil)"), "true \n");
    holder->RemoveComponent<Camera>();
    // A removed component lasts until the end of the frame. After that the target's userdata still
    // exists, but the camera it refers to is gone, and the read fails on the type.
    m_Layer->EndFrame();
    EXPECT_EQ(Run(m_Caller, "write(t:GetVariable('cam') == nil)"), Line("cam", "not a Camera") + "true \n");

    // A chunk that fails keeps the record but drops the state.
    WriteScript("Target.lua", "seven = 7\nbroken()\n");
    CaptureStderr quiet;
    Compile(m_Target);
    ASSERT_EQ(m_Target->GetLuaState(), nullptr);
    const std::string notLoaded = "Script not loaded";
    // The names are still on record, so the reads get past the existence check and fail on the
    // absent state, each giving the default of its recorded type.
    EXPECT_EQ(Run(m_Caller, "write(t:GetVariable('seven'), t:GetVariable('text'), t:GetVariable('pos'))"),
              Line("seven", notLoaded) + Line("text", notLoaded) + Line("pos", notLoaded) + "0 null (x:0 y:0 z:0) \n");
    // The value is checked before the state: a number and nil get as far as "Script not loaded",
    // whereas a table is refused for its type first.
    EXPECT_EQ(Run(m_Caller, "t:SetVariable('seven', 1) t:SetVariable('seven', nil) t:SetVariable('seven', {})"),
              Line("seven", notLoaded) + Line("seven", notLoaded) +
                  Line("seven", " lua_SetVariable : variable exist but cannot set Target.lua"));
    EXPECT_EQ(Run(m_Caller, "write(#t:GetVariableArray('list'))"), Line("list", notLoaded) + "0 \n");
}

TEST_F(CrossScriptTest, ArraysArriveWholeAsNewUserdataOrEmpty) {
    const std::string assert2 = "LUA ASSERT : Parameter (2 ) is not of type vector3\n";
    Record("lamps", "PointLight");
    Record("pulls", "Attractor");
    EXPECT_EQ(Run(m_Target, "lamps = {1} pulls = {2}"), "");
    // One unfit element empties the whole array; the good ones before it are not kept. The 150
    // elements of `many` exceed the 20 free stack slots that Lua guarantees a C function, so they
    // cannot simply pile up there. An unsupported element type gives nil, not an empty table.
    RunCases(m_Caller, {
        {"a = t:GetVariableArray('list') a[1].x = 9 write(#a, a[1], a[2], a[3])",
         "3 (x:9 y:0 z:0) (x:0 y:1 z:0) (x:0 y:0 z:1) \n"},
        {"write(#t:GetVariableArray('many'), t:GetVariableArray('many')[150])", "150 (x:150 y:0 z:0) \n"},
        // The element's absolute index in the target's stack: the table is at 1, element 2 at 2.
        {"write(#t:GetVariableArray('bad'))", assert2 + Line("bad", "not an array of Vec3") + "0 \n"},
        {"write(#t:GetVariableArray('holes'))", assert2 + Line("holes", "not an array of Vec3") + "0 \n"},
        {"write(t:GetVariableArray('numbers') == nil)",
         Line("numbers", " lua_GetVariable :Type not supported (no to default types) Target.lua") + "true \n"},
        {"write(#t:GetVariableArray('lamps'), #t:GetVariableArray('pulls'))", "0 0 \n"},
        {"write(t:GetVariableArray('nope') == nil)", Line("nope", " lua_GetVariable : Variable does not exist Target.lua") + "true \n"},
    });
    // The caller set x to 9 in its own copy; the target's vector keeps 1.
    EXPECT_EQ(Run(m_Target, "write(list[1])"), "(x:1 y:0 z:0) \n");
    ProbedObject() = nullptr;
    // Both elements name the same object, but each is a userdata of its own, so == gives false and
    // the probe has to tell the identity.
    EXPECT_EQ(Run(m_Caller, "a = t:GetVariableArray('objects') probe(a[2]) write(#a, a[1] == a[2])"), "2 false \n");
    EXPECT_EQ(ProbedObject(), m_Target->GetOwner());

    // No longer a table: empty without a line; no longer defined: the line.
    EXPECT_EQ(Run(m_Target, "list = 5 many = nil"), "");
    RunCases(m_Caller, {
        {"write(#t:GetVariableArray('list'))", "0 \n"},
        {"write(#t:GetVariableArray('many'))", Line("many", "many is not defined") + "0 \n"},
    });

    // The engine side reads the same way.
    CaptureStdout capture;
    EXPECT_EQ(m_Target->GetVariableArray<GameObject*>("objects"),
              (std::vector<GameObject*>{m_Target->GetOwner(), m_Target->GetOwner()}));
    // The first element already fails and is reported at index 2, just like the second element of
    // `bad`: each element is popped before the next is pushed, so they all sit right above the
    // table.
    EXPECT_TRUE(m_Target->GetVariableArray<TVector3<float>>("objects").empty());
    EXPECT_TRUE(m_Target->GetVariableArray<Attractor*>("pulls").empty());
    EXPECT_EQ(capture.Stop(), "LUA ASSERT : Parameter (2 ) is not of type vector3\n" +
                                  Line("objects", "not an array of Vec3"));
}

TEST_F(CrossScriptTest, PushArrayMakesOneNewUserdataPerElementInOrder) {
    lua_State* L = m_Caller->GetLuaState();
    LuaBinding::PushArray(L, LuaBinding::usertype::kVector3,
                          std::vector<TVector3<float>>{{1, 2, 3}, {4, 5, 6}});
    lua_setglobal(L, "vs");
    GameObject* a = m_Layer->Create("A");
    GameObject* b = m_Layer->Create("B");
    // Pushed as b, then a, against the order of creation, so that os[1] being b shows the vector's
    // order is kept.
    LuaBinding::PushArray(L, LuaBinding::usertype::kGameObject, std::vector<GameObject*>{b, a});
    lua_setglobal(L, "os");
    // An empty vector still pushes a table: `#none` gives 0 below, where a nil would raise an
    // error.
    LuaBinding::PushArray(L, LuaBinding::usertype::kGameObject, std::vector<GameObject*>{});
    lua_setglobal(L, "none");
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(Run(m_Caller, "write(#vs, vs[1], vs[2], #os, #none)"), "2 (x:1 y:2 z:3) (x:4 y:5 z:6) 2 0 \n");
    ProbedObject() = nullptr;
    EXPECT_EQ(Run(m_Caller, "probe(os[1])"), "");
    EXPECT_EQ(ProbedObject(), b);
}

}  // namespace
