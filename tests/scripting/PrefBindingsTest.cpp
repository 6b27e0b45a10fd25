// The preference globals as scripts use them: the conversions of the scalar writes, the optional
// table decided by the argument count, the order in which arguments are checked, the array
// writes and reads, and the removal of variables and tables; each checked in the store itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prefs/PlayerPref.h"
#include "scripting/ScriptFixture.h"

using namespace script_tests;

namespace {

// The preferences are static state shared by the whole test program, so this fixture resets them
// on both sides of each test. Scripts write and the tests read the store directly, or the other
// way round, so that a fault in a setter can't be hidden by a matching one in its getter.
class PrefBindingsTest : public ScriptTest {
protected:
    PrefBindingsTest() {
        PlayerPref::ResetForTesting();
        WriteScript("Prefs.lua", "");
        m_Script = AddScript("Prefs.lua");
        Compile(m_Script);
    }
    // Resets again so that tests outside this fixture don't find leftover values.
    ~PrefBindingsTest() override { PlayerPref::ResetForTesting(); }

    // What the code printed, followed by "error: ..." when it raised.
    std::string Do(const std::string& code) { return Run(m_Script, code); }
    // Drops the printed text and the message; use Do where either of them matters.
    bool Raises(const std::string& code) { return Do(code).find("error: ") != std::string::npos; }

    // Goes past the script bindings to the store. The type must be the one the value was written
    // with, and the default table is the one that scripts get when they name none.
    template <typename T>
    static T Stored(const char* name, const char* table = "Variables") {
        return PlayerPref::GetVariable<T>(name, table);
    }

    LuaScript* m_Script = nullptr;
};

TEST_F(PrefBindingsTest, ScalarWritesConvertTheirValueAndAnswerTrue) {
    struct IntegerCase {
        const char* args;
        std::int32_t stored;
    };
    // All cases write the same name, so a 0 that follows a 7 or a 5 shows that a failed conversion
    // stores 0 and doesn't keep the old value. 2.5 has no integer form and gives 0; 2^32 + 5 keeps
    // its low 32 bits, which are 5; 2^31 wraps to the smallest 32-bit integer.
    for (const IntegerCase& c : std::vector<IntegerCase>{
             {"'x', 2.5", 0}, {"'x', '7'", 7}, {"'x', 2^32 + 5", 5}, {"'x'", 0}, {"'x', -1", -1},
             {"'x', 2^31", INT32_MIN}, {"'x', '0x10'", 16}, {"'x', {}", 0}, {"'x', true", 0}}) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(Do(std::string("write(PlayerPref_SetInteger(") + c.args + "))"), "true \n");
        EXPECT_EQ(Stored<std::int32_t>("x"), c.stored);
    }
    struct BoolCase {
        const char* args;
        bool stored;
    };
    // Lua's own truth rule applies: only nil, false and a missing value store false, while 0 and
    // the empty string store true.
    for (const BoolCase& c : std::vector<BoolCase>{
             {"'b', 0", true}, {"'b', ''", true}, {"'b', nil", false}, {"'b'", false}, {"'b', false", false}}) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(Do(std::string("write(PlayerPref_SetBool(") + c.args + "))"), "true \n");
        EXPECT_EQ(Stored<bool>("b"), c.stored);
    }
    struct FloatCase {
        const char* args;
        float stored;
    };
    // Spaces around a numeric string are accepted; a value that is no number, or is missing,
    // stores 0.
    for (const FloatCase& c : std::vector<FloatCase>{{"'f', ' 1.5 '", 1.5f}, {"'f', {}", 0.0f}, {"'f'", 0.0f}}) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(Do(std::string("write(PlayerPref_SetFloat(") + c.args + "))"), "true \n");
        EXPECT_EQ(Stored<float>("f"), c.stored);
    }

    // Strings and names go through the string check: numbers become their text, and the text
    // ends at the first zero byte.
    EXPECT_EQ(Do("write(PlayerPref_SetString('s', 12), PlayerPref_SetString('z', 'a\\0b'), PlayerPref_SetInteger(5, 1))"),
              "true true true \n");
    EXPECT_EQ(Stored<std::string>("s"), "12");
    EXPECT_EQ(Stored<std::string>("z"), "a");
    // The name was passed as the number 5 and is found under its text.
    EXPECT_EQ(Stored<std::int32_t>("5"), 1);
    EXPECT_TRUE(Raises("PlayerPref_SetString('s', {})"));
    EXPECT_TRUE(Raises("PlayerPref_SetString('s')"));
    // Both failed writes above left the earlier value in place.
    EXPECT_EQ(Stored<std::string>("s"), "12");

    EXPECT_EQ(Do("write(PlayerPref_SetVector3('v', Vector3(1, 2, 3)))"), "true \n");
    EXPECT_EQ(Stored<TVector3<float>>("v"), (TVector3<float>{1, 2, 3}));

    // A write changes memory only: the file keeps what the load left in it.
    EXPECT_EQ(m_Dir->ReadFile("Resources/PlayerPref.xml").find("\"x\""), std::string::npos);
}

TEST_F(PrefBindingsTest, TheArgumentCountDecidesTheTableAndArgumentsAreCheckedFromTheLast) {
    // The same name holds a different value in each table, so the number that comes back tells
    // which table was read.
    PlayerPref::SetVariable<std::int32_t>("x", 1, "Variables");
    PlayerPref::SetVariable<std::int32_t>("x", 2, "T");
    // From two arguments on, the second names the table; a third one is ignored.
    EXPECT_EQ(Do("write(PlayerPref_GetInteger('x'), PlayerPref_GetInteger('x', 'T'), PlayerPref_GetInteger('x', 'T', 'extra'))"),
              "1 2 2 \n");
    // An explicit nil is not a missing table; no arguments at all fail on argument 2.
    for (const char* code : {"PlayerPref_GetInteger('x', nil)", "PlayerPref_GetInteger()", "PlayerPref_CheckExist()",
                             "PlayerPref_GetInteger({})", "PlayerPref_SetInteger('x', 3, nil)",
                             "PlayerPref_RemoveVariable('x', {})"}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(Raises(code));
    }
    // The third argument selects the table of a write. "U" and "6" don't exist before and are made
    // by it, the latter from a number turned into text. The value in "Variables" must stay 1.
    EXPECT_EQ(Do("write(PlayerPref_SetInteger('x', 3, 'U'), PlayerPref_SetInteger('x', 4, 'T'), PlayerPref_SetInteger('x', 5, 6))"),
              "true true true \n");
    EXPECT_EQ(Stored<std::int32_t>("x", "U"), 3);
    EXPECT_EQ(Stored<std::int32_t>("x", "T"), 4);
    EXPECT_EQ(Stored<std::int32_t>("x", "6"), 5);
    EXPECT_EQ(Stored<std::int32_t>("x"), 1);

    // The table is taken before the value: a bad table hides the bad vector (Lua's own argument
    // error prints nothing), and a bad vector is reported before the bad name is looked at.
    {
        // Keeps the messages that these failing calls send to stderr out of the test output.
        CaptureStderr quiet;
        // Finding the marker at position 0 means that nothing was printed before it. The vector 5
        // is bad too, so a missing assert line proves that the table was checked first.
        EXPECT_EQ(Do("PlayerPref_SetVector3('n', 5, {})").rfind("error: ", 0), 0u);
        // Here the table is left out and both name and vector are bad. The assert line for
        // argument 2 comes first, so the name wasn't reached.
        EXPECT_EQ(Do("PlayerPref_SetVector3({}, 5)").rfind("LUA ASSERT : Parameter (2 ) is not of type vector3\nerror: ", 0), 0u);
    }
    // Name and table are both bad, and Lua's message points at argument 3, the last one.
    EXPECT_NE(Do("PlayerPref_SetInteger({}, 1, {})").find("#3"), std::string::npos);
    // No failed write may leave a variable behind.
    EXPECT_FALSE(PlayerPref::CheckExist("n", "Variables"));
}

TEST_F(PrefBindingsTest, ReadsReturnTheStoredTypeOrItsDefault) {
    PlayerPref::SetVariable<std::int32_t>("i", -5, "Variables");
    PlayerPref::SetVariable<float>("f", 2.0f, "Variables");
    PlayerPref::SetVariable<bool>("b", true, "Variables");
    PlayerPref::SetVariable<std::string>("s", "text", "Variables");
    PlayerPref::SetVariable<TVector3<float>>("v", {1, 2, 3}, "Variables");
    // Integers come back as Lua integers and floats as Lua floats.
    EXPECT_EQ(Do("write(PlayerPref_GetInteger('i'), PlayerPref_GetFloat('f'), PlayerPref_GetBool('b'), "
                 "PlayerPref_GetString('s'), PlayerPref_GetVector3('v'))"),
              "-5 2.0 true text (x:1 y:2 z:3) \n");
    // Absent names and tables, and values of another type, give the defaults.
    EXPECT_EQ(Do("write(PlayerPref_GetInteger('none'), PlayerPref_GetFloat('i'), PlayerPref_GetBool('s'), "
                 "PlayerPref_GetString('i') == '', PlayerPref_GetVector3('v', 'NoTable'), PlayerPref_GetInteger('f'))"),
              "0 0.0 false true (x:0 y:0 z:0) 0 \n");
    // Falling back to a default must not create the variable, nor the table that was asked for.
    EXPECT_FALSE(PlayerPref::CheckExist("none", "Variables"));
    EXPECT_EQ(PlayerPref::m_Tables.count("NoTable"), 0u);

    // The stored float widened exactly.
    EXPECT_EQ(Do("PlayerPref_SetFloat('tenth', 0.1) tenth = PlayerPref_GetFloat('tenth')"), "");
    // 0.1 is narrowed to the nearest float when stored, and widening that float to a double adds
    // no further rounding. The exact double is compared, so a getter that went through rounded
    // text would fail here.
    EXPECT_EQ(Number(m_Script, "tenth"), 0.10000000149011612);

    // A read vector is a new value.
    EXPECT_EQ(Do("a = PlayerPref_GetVector3('v') a.x = 9 write(a, PlayerPref_GetVector3('v'))"),
              "(x:9 y:2 z:3) (x:1 y:2 z:3) \n");
}

TEST_F(PrefBindingsTest, ArrayWritesTakeOnlyTablesAndConvertEachElement) {
    struct NotAnArray {
        const char* function;
        const char* line;
    };
    // The messages spell the prefix "Playerpref", unlike the function names, so each line is
    // written out and not built from the name.
    for (const NotAnArray& c : std::vector<NotAnArray>{
             {"PlayerPref_SetIntegerArray", "Playerpref_SetIntegerArray : ERROR - PARAMETER MUST BE AN ARRAY\n"},
             {"PlayerPref_SetFloatArray", "Playerpref_SetFloatArray : ERROR - PARAMETER MUST BE AN ARRAY\n"},
             {"PlayerPref_SetBoolArray", "Playerpref_SetBoolArray : ERROR - PARAMETER MUST BE AN ARRAY\n"},
             {"PlayerPref_SetStringArray", "Playerpref_SetStringArray : ERROR - PARAMETER MUST BE AN ARRAY\n"},
             {"PlayerPref_SetVector3Array", "Playerpref_SetVector3Array : ERROR - PARAMETER MUST BE AN ARRAY\n"}}) {
        SCOPED_TRACE(c.function);
        // Each function is called twice, with a number and with no value, so its line is expected
        // twice. Neither call raises, and both compare equal to nil instead of answering true.
        EXPECT_EQ(Do(std::string("write(") + c.function + "('a', 5) == nil, " + c.function + "('a') == nil)"),
                  std::string(c.line) + c.line + "true true \n");
        EXPECT_FALSE(PlayerPref::CheckExist("a", "Variables"));
    }

    // Only the sequence part of a table counts. One with nothing but named keys is stored as an
    // empty array, which still exists as a variable.
    EXPECT_EQ(Do("write(PlayerPref_SetIntegerArray('empty', {}), PlayerPref_SetIntegerArray('keys', {a = 1, b = 2}))"),
              "true true \n");
    EXPECT_TRUE(PlayerPref::CheckExist("empty", "Variables"));
    EXPECT_TRUE(Stored<std::vector<std::int32_t>>("empty").empty());
    EXPECT_TRUE(Stored<std::vector<std::int32_t>>("keys").empty());

    // Checks a longer array at both ends: the elements run from 1 * 2 = 2 to 100 * 2 = 200.
    EXPECT_EQ(Do("t = {} for i = 1, 100 do t[i] = i * 2 end write(PlayerPref_SetIntegerArray('hundred', t, 'T'))"),
              "true \n");
    const auto hundred = Stored<std::vector<std::int32_t>>("hundred", "T");
    ASSERT_EQ(hundred.size(), 100u);
    EXPECT_EQ(hundred.front(), 2);
    EXPECT_EQ(hundred.back(), 200);

    // The elements convert like the scalar writes: 2.5 becomes 0, '7' becomes 7, 2^32 + 5 becomes
    // 5, 'x' becomes 0.0 as a float, 0 and '' are true, and the number 3 becomes the text "3".
    EXPECT_EQ(Do("PlayerPref_SetIntegerArray('i', {1, 2.5, '7', 2^32 + 5}) PlayerPref_SetFloatArray('f', {0.5, 'x'}) "
                 "PlayerPref_SetBoolArray('b', {0, false, ''}) PlayerPref_SetStringArray('s', {'a', 3}) "
                 "PlayerPref_SetVector3Array('v', {Vector3(1, 2, 3), Vector3()})"),
              "");
    EXPECT_EQ(Stored<std::vector<std::int32_t>>("i"), (std::vector<std::int32_t>{1, 0, 7, 5}));
    EXPECT_EQ(Stored<std::vector<float>>("f"), (std::vector<float>{0.5f, 0.0f}));
    EXPECT_EQ(Stored<std::vector<bool>>("b"), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(Stored<std::vector<std::string>>("s"), (std::vector<std::string>{"a", "3"}));
    EXPECT_EQ(Stored<std::vector<TVector3<float>>>("v"), (std::vector<TVector3<float>>{{1, 2, 3}, {0, 0, 0}}));

    // An element that fails its check ends the call with nothing stored.
    {
        CaptureStderr quiet;
        // The first element is valid and only the second fails. The stored array must still be the
        // old one, so the elements have to be collected completely before anything is written.
        EXPECT_TRUE(Raises("PlayerPref_SetStringArray('s', {'b', {}})"));
        const std::string out = Do("PlayerPref_SetVector3Array('v', {Vector3(), 5})");
        // Only the start of the line is compared; the number of the parameter that is reported for
        // an element is left open.
        EXPECT_EQ(out.rfind("LUA ASSERT : Parameter (", 0), 0u) << out;
        EXPECT_NE(out.find("error: "), std::string::npos);
    }
    EXPECT_EQ(Stored<std::vector<std::string>>("s"), (std::vector<std::string>{"a", "3"}));
    EXPECT_EQ(Stored<std::vector<TVector3<float>>>("v").size(), 2u);
}

TEST_F(PrefBindingsTest, ArrayReadsMakeNewTablesOfNewValues) {
    PlayerPref::SetVariable<std::vector<std::int32_t>>("i", {3, -4}, "Variables");
    PlayerPref::SetVariable<std::vector<float>>("f", {0.5f, 1.0f}, "Variables");
    // Put into "T" on purpose: a later read of 'b' without a table must then find nothing.
    PlayerPref::SetVariable<std::vector<bool>>("b", {true, false}, "T");
    // The empty string checks that an element without text keeps its place in the array.
    PlayerPref::SetVariable<std::vector<std::string>>("s", {"x", ""}, "Variables");
    PlayerPref::SetVariable<std::vector<TVector3<float>>>("v", {{1, 2, 3}}, "Variables");
    EXPECT_EQ(Do("i = PlayerPref_GetIntegerArray('i') f = PlayerPref_GetFloatArray('f') b = PlayerPref_GetBoolArray('b', 'T') "
                 "s = PlayerPref_GetStringArray('s') write(#i, i[1], i[2], #f, f[1], f[2], #b, b[1], b[2], #s, s[1], s[2] == '')"),
              "2 3 -4 2 0.5 1.0 2 true false 2 x true \n");
    // An absent name, an array of another element type and a name that exists only in another
    // table all give an empty table, so # works on the result without a nil check.
    EXPECT_EQ(Do("write(#PlayerPref_GetIntegerArray('none'), #PlayerPref_GetVector3Array('i'), #PlayerPref_GetBoolArray('b'))"),
              "0 0 0 \n");

    // Changes both the returned table and a vector inside it. A second read still has one element
    // with x = 1, so neither of them is shared with the store.
    EXPECT_EQ(Do("a = PlayerPref_GetVector3Array('v') a[1].x = 9 a[2] = 1 b = PlayerPref_GetVector3Array('v') write(#b, b[1], a[1])"),
              "1 (x:1 y:2 z:3) (x:9 y:2 z:3) \n");
    EXPECT_EQ(Stored<std::vector<TVector3<float>>>("v"), (std::vector<TVector3<float>>{{1, 2, 3}}));
}

TEST_F(PrefBindingsTest, RemovalOfVariablesTablesAndEverything) {
    PlayerPref::SetVariable<std::int32_t>("x", 1, "Variables");
    PlayerPref::SetVariable<std::int32_t>("x", 2, "T");
    EXPECT_EQ(Do("write(PlayerPref_CheckExist('x'), PlayerPref_CheckExist('x', 'T'), PlayerPref_CheckExist('y', 'T'))"),
              "true true false \n");

    // Removing a variable leaves its table, even when it becomes empty.
    EXPECT_EQ(Do("PlayerPref_RemoveVariable('x', 'T') PlayerPref_RemoveVariable('none')"), "");
    // Checked before the lookup below, because operator[] on the map would create a missing "T"
    // and make the emptiness check pass for the wrong reason.
    ASSERT_EQ(PlayerPref::m_Tables.count("T"), 1u);
    EXPECT_TRUE(PlayerPref::m_Tables["T"].empty());
    EXPECT_TRUE(PlayerPref::CheckExist("x", "Variables"));

    // A named table goes whole, "Variables" included; a write makes it again.
    EXPECT_EQ(Do("PlayerPref_RemoveAll('NoSuchTable') PlayerPref_RemoveAll('Variables')"), "");
    EXPECT_EQ(PlayerPref::m_Tables.count("Variables"), 0u);
    // Only the emptied "T" is left, and removing a table that doesn't exist added none.
    EXPECT_EQ(PlayerPref::m_Tables.size(), 1u);
    EXPECT_EQ(Do("write(PlayerPref_GetInteger('x'), PlayerPref_CheckExist('x'))"), "0 false \n");
    // Reading and checking for a variable don't bring the removed table back; the write that
    // follows does.
    EXPECT_EQ(PlayerPref::m_Tables.count("Variables"), 0u);
    EXPECT_EQ(Do("PlayerPref_SetInteger('y', 7)"), "");
    EXPECT_EQ(Stored<std::int32_t>("y"), 7);
    // An explicit nil isn't the same as no argument. It raises instead of clearing everything.
    EXPECT_TRUE(Raises("PlayerPref_RemoveAll(nil)"));

    // Without arguments: exactly one empty table, "Variables".
    PlayerPref::SetVariable<std::string>("s", "kept?", "Other");
    // Both the default table and "Other" lose their variables, since the call names no table.
    EXPECT_EQ(Do("PlayerPref_RemoveAll() write(PlayerPref_CheckExist('y'), PlayerPref_CheckExist('s', 'Other'))"),
              "false false \n");
    ASSERT_EQ(PlayerPref::m_Tables.size(), 1u);
    ASSERT_EQ(PlayerPref::m_Tables.count("Variables"), 1u);
    EXPECT_TRUE(PlayerPref::m_Tables["Variables"].empty());
}

}  // namespace
