// The script variables: which globals of a chunk are recorded and under which type name, the
// lines for tables that cannot be typed, and what a failed recompile keeps.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "scripting/ScriptFixture.h"

using namespace script_tests;

namespace {

using ScriptVariablesTest = ScriptTest;

// Turns the recorded list into a map from name to type name, so a test can compare the whole set
// whatever its order. A map would hide a name recorded twice, so a failed emplace is reported; the
// first entry is kept and the loop goes on.
std::map<std::string, std::string> Recorded(const LuaScript* script) {
    std::map<std::string, std::string> recorded;
    for (const ScriptVariable& v : script->m_ScriptVariables) {
        EXPECT_TRUE(recorded.emplace(v.name, v.typeName).second) << "recorded twice: " << v.name;
    }
    return recorded;
}

// Names that are absent from the expected map matter as much as those in it. owner, KEY_A and
// write are assigned but not recorded, owner2 is never set so "me" stays nil, and Helper and the
// non-string keys are passed over without a line. Strings that Lua can convert to a number, such
// as '42' and ' 0x10 ', count as "float", and {'a', 1} is a "string" because only element 1
// decides.
TEST_F(ScriptVariablesTest, EachNewGlobalIsRecordedByTheTypeOfItsValueOrOfItsFirstElement) {
    WriteScript("Vars.lua",
                "owner = 5\n"
                "KEY_A = 7\n"
                "write = write\n"
                "count = 3\n"
                "ratio = 2.5\n"
                "answer = '42'\n"
                "hex = ' 0x10 '\n"
                "text = 'hello'\n"
                "flag = false\n"
                "position = Vector3()\n"
                "tint = Color()\n"
                "me = owner2\n"
                "holder = nil\n"
                "mixed = {4, 'x', true}\n"
                "words = {'a', 1}\n"
                "flags = {true}\n"
                "points = {Vector3(), Color()}\n"
                "empty = {}\n"
                "named = {a = 1}\n"
                "nested = {{}}\n"
                "funcs = {function() end}\n"
                "holes = {nil, 2}\n"
                "function Helper() end\n"
                "_ENV[1] = 'one'\n"
                "_ENV[true] = 'yes'\n"
                "_ENV[Helper] = 3\n");
    LuaScript* script = AddScript("Vars.lua");
    const std::string printed = Compile(script);
    ASSERT_NE(script->GetLuaState(), nullptr);

    const std::map<std::string, std::string> expected = {
        {"count", "float"},   {"ratio", "float"},   {"answer", "float"},  {"hex", "float"},
        {"text", "string"},   {"flag", "bool"},     {"position", "vector3"}, {"tint", "color"},
        {"mixed", "float"},   {"words", "string"},  {"flags", "bool"},    {"points", "vector3"},
    };
    EXPECT_EQ(Recorded(script), expected);

    // One line for each table that cannot be typed, in no particular order.
    const char* lines[] = {
        "empty is a table with no values. This table will not be able to be acessed by other scripts. [Vars.lua]\n",
        "named is a table with no values. This table will not be able to be acessed by other scripts. [Vars.lua]\n",
        "holes is a table with no values. This table will not be able to be acessed by other scripts. [Vars.lua]\n",
    };
    // Each expected line is cut out of this copy, so whatever is left at the end is output that
    // nobody accounted for.
    std::string rest = printed;
    for (const char* line : lines) {
        const std::size_t at = rest.find(line);
        if (at == std::string::npos) {
            // A table whose border is 2 has element 1 nil, which has no type name.
            EXPECT_STREQ(line, lines[2]) << printed;
            continue;
        }
        rest.erase(at, std::string(line).size());
    }
    std::size_t weird = 0;
    for (std::size_t at = rest.find("Some weird type detected\n"); at != std::string::npos;
         at = rest.find("Some weird type detected\n")) {
        // 25 is the length of the searched line, its newline included.
        rest.erase(at, 25);
        ++weird;
    }
    EXPECT_GE(weird, 2u);  // nested and funcs, and holes when its border is 2
    EXPECT_LE(weird, 3u);
    EXPECT_EQ(rest, "");
    // Compiling and collecting must leave the Lua stack as they found it, here empty.
    EXPECT_EQ(lua_gettop(script->GetLuaState()), 0);
}

TEST_F(ScriptVariablesTest, ReferenceUsertypesAreRecordedByMetatableAndLayersAreNot) {
    WriteScript("Refs.lua", "me = owner\nobjects = {owner}\n");
    LuaScript* script = AddScript("Refs.lua");
    Compile(script);
    EXPECT_EQ(Recorded(script), (std::map<std::string, std::string>{{"me", "GameObject"}, {"objects", "GameObject"}}));

    // Collected again after the test stored more values: a layer, a component and a plain
    // userdata without a metatable are treated by kind, silently.
    SetGlobalReference(script, "layer", m_Layer);
    // The layer is first stored by itself, then wrapped: the stack goes from layer to layer,
    // table; lua_insert makes it table, layer; lua_rawseti pops the layer into element 1; and
    // lua_setglobal pops the table.
    SetGlobalReference(script, "layers", m_Layer);
    SetGlobalReference(script, "script", script);
    lua_State* L = script->GetLuaState();
    lua_getglobal(L, "layers");
    lua_createtable(L, 1, 0);
    lua_insert(L, -2);
    lua_rawseti(L, -2, 1);
    lua_setglobal(L, "layers");
    lua_newuserdata(L, 8);
    lua_setglobal(L, "bare");
    testing_support::CaptureStdout capture;
    // Collecting directly does not run the chunk again, so the globals set from here survive. The
    // names found the first time must still appear once each, which Recorded checks.
    script->CollectScriptVariables();
    EXPECT_EQ(capture.Stop(), "Some weird type detected\n");  // the table of layers
    EXPECT_EQ(Recorded(script), (std::map<std::string, std::string>{
                                    {"me", "GameObject"}, {"objects", "GameObject"}, {"script", "LuaScript"}}));
}

TEST_F(ScriptVariablesTest, ManyGlobalsAreAllRecordedAndAFailedRecompileKeepsTheList) {
    std::string chunk;
    // Every global is a table whose first element has to be looked at. Lua guarantees a C caller
    // only 20 free stack slots, so a collector that left one value behind per global would overrun
    // them long before 300.
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        chunk.append("g").append(n).append(" = {").append(n).append("}\n");
    }
    WriteScript("Many.lua", chunk);
    LuaScript* script = AddScript("Many.lua");
    Compile(script);
    const auto recorded = Recorded(script);
    ASSERT_EQ(recorded.size(), 300u);
    EXPECT_EQ(recorded.at("g299"), "float");

    // This text parses and fails only when run, since broken is nil, and by then g0 has been
    // assigned. A list rebuilt from the failed run could hold g0 at most, so equality with all 300
    // entries shows that the old list was kept.
    WriteScript("Many.lua", "g0 = 1\nbroken()\n");
    CaptureStderr quiet;
    EXPECT_EQ(Compile(script), "Lua Error : Script has errors and could be not compiled (Many.lua)\n");
    EXPECT_EQ(Recorded(script), recorded);
}

}  // namespace
