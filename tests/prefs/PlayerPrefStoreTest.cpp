// The typed store: values by type, tables created only by writes, removal, and which operations
// load the file first.
#include <tuple>

#include "PrefsFixture.h"

using Vec3 = TVector3<float>;

namespace {

// Looks straight into the map with contains, which neither inserts a table nor triggers a load, so
// the question cannot change what a test is measuring.
bool HasTable(const std::string& table) { return PlayerPref::m_Tables.contains(table); }

}  // namespace

TEST_F(PrefsTest, AValueIsReadOnlyAsItsOwnType) {
    PlayerPref::SetVariable<int32_t>("n", 5, "Variables");
    // A read with the wrong type gives that type's default, 0.0f, and not the stored 5 converted.
    // The next two lines show that the stored integer is untouched and that CheckExist looks at
    // the name alone.
    EXPECT_EQ(PlayerPref::GetVariable<float>("n", "Variables"), 0.0f);
    EXPECT_EQ(PlayerPref::GetVariable<int32_t>("n", "Variables"), 5);
    EXPECT_TRUE(PlayerPref::CheckExist("n", "Variables"));

    // A write of another type replaces both value and tag under the same name. The integer read
    // then falls back to 0 rather than truncating 1.5 to 1.
    EXPECT_TRUE(PlayerPref::SetVariable<float>("n", 1.5f, "Variables"));
    EXPECT_EQ(PlayerPref::GetVariable<int32_t>("n", "Variables"), 0);
    EXPECT_EQ(PlayerPref::GetVariable<float>("n", "Variables"), 1.5f);
    EXPECT_TRUE(PlayerPref::CheckExist("n", "Variables"));
    EXPECT_EQ(PlayerPref::m_Tables.at("Variables").at("n")->type, "Float");
}

// Each of the ten types: its default while absent, its tag once stored, the stored value read
// back, and the default when read as another type.
TEST_F(PrefsTest, EveryTypeHasItsTagAndDefault) {
    // No sample equals its type's default, so a value read back cannot be mistaken for a failed
    // lookup. The second half of each pair serves both as the expected tag and as the variable's
    // name, which keeps the ten entries apart in one table.
    const auto samples = std::make_tuple(
        std::pair{int32_t{-7}, "Integer"}, std::pair{2.25f, "Float"}, std::pair{true, "Bool"},
        std::pair{std::string("text"), "String"}, std::pair{Vec3{1, 2, 3}, "Vector3"},
        std::pair{std::vector<int32_t>{1, 2}, "ArrayInteger"}, std::pair{std::vector<float>{0.5f}, "ArrayFloat"},
        std::pair{std::vector<bool>{true, false, true}, "ArrayBool"},
        std::pair{std::vector<std::string>{"a", ""}, "ArrayString"},
        std::pair{std::vector<Vec3>{{1, 0, 0}, {0, 0, -1}}, "ArrayVector3"});
    // The samples have different types, so a plain loop cannot visit them. std::apply unpacks the
    // tuple, and the fold over the comma calls the inner lambda once per sample, in order, with T
    // taken from the pair.
    std::apply(
        [](const auto&... sample) {
            ([&] {
                using T = std::decay_t<decltype(sample.first)>;
                SCOPED_TRACE(sample.second);
                EXPECT_EQ(PlayerPref::GetVariable<T>(sample.second, "Types"), T{});
                PlayerPref::SetVariable<T>(sample.second, sample.first, "Types");
                EXPECT_EQ(PlayerPref::m_Tables.at("Types").at(sample.second)->type, sample.second);
                EXPECT_EQ(PlayerPref::GetVariable<T>(sample.second, "Types"), sample.first);
                // The wrong-type read asks for an int32_t, which is no mismatch for the integer
                // sample itself, so that one is read as an integer array instead.
                if constexpr (std::is_same_v<T, int32_t>) {
                    EXPECT_EQ(PlayerPref::GetVariable<std::vector<int32_t>>(sample.second, "Types"),
                              std::vector<int32_t>{});
                } else {
                    EXPECT_EQ(PlayerPref::GetVariable<int32_t>(sample.second, "Types"), 0);
                }
            }(), ...);
        },
        samples);
}

TEST_F(PrefsTest, ReadsCreateNothingAndWritesCreateTheTable) {
    EXPECT_EQ(PlayerPref::GetVariable<std::string>("x", "Absent"), "");
    EXPECT_FALSE(PlayerPref::CheckExist("x", "Absent"));
    // Removing from a table that does not exist must not create it on the way, nor may the two
    // reads above. The save then checks the same in the written text.
    PlayerPref::RemoveVariable("x", "Absent");
    EXPECT_FALSE(HasTable("Absent"));
    PlayerPref::Save();
    EXPECT_EQ(FileText().find("Absent"), std::string::npos);

    PlayerPref::SetVariable<int32_t>("x", 1, "Created");
    EXPECT_TRUE(PlayerPref::CheckExist("x", "Created"));
    EXPECT_FALSE(PlayerPref::CheckExist("y", "Created"));
}

TEST_F(PrefsTest, RemovingTheLastVariableKeepsAnEmptyTable) {
    PlayerPref::SetVariable<bool>("only", true, "T");
    // An unknown name is ignored and leaves its neighbour in place.
    PlayerPref::RemoveVariable("missing", "T");
    EXPECT_TRUE(PlayerPref::CheckExist("only", "T"));
    PlayerPref::RemoveVariable("only", "T");
    ASSERT_TRUE(HasTable("T"));
    EXPECT_TRUE(PlayerPref::m_Tables.at("T").empty());
    PlayerPref::Save();
    // An empty table is still written, as an element without children.
    EXPECT_NE(FileText().find("<Table TableName=\"T\"/>"), std::string::npos);
}

TEST_F(PrefsTest, RemoveAllLeavesOneEmptyVariablesTable) {
    PlayerPref::SetVariable<int32_t>("a", 1, "Variables");
    PlayerPref::SetVariable<int32_t>("b", 2, "Other");
    // "Other" is dropped as a whole, while "Variables" stays as a table with nothing in it.
    PlayerPref::RemoveAll();
    ASSERT_EQ(PlayerPref::m_Tables.size(), 1u);
    ASSERT_TRUE(HasTable("Variables"));
    EXPECT_TRUE(PlayerPref::m_Tables.at("Variables").empty());
}

TEST_F(PrefsTest, NamesAreComparedByteForByte) {
    PlayerPref::SetVariable<int32_t>("Score", 1, "Variables");
    PlayerPref::SetVariable<int32_t>("score", 2, "Variables");
    // Table names follow the same rule as variable names: "Score" in "variables" is a third value
    // beside the two in "Variables", and they stay apart after a reload too.
    PlayerPref::SetVariable<int32_t>("Score", 3, "variables");
    PlayerPref::SetVariable<std::string>("", "empty", "");
    EXPECT_EQ(PlayerPref::GetVariable<int32_t>("Score", "Variables"), 1);
    EXPECT_EQ(PlayerPref::GetVariable<int32_t>("score", "Variables"), 2);
    EXPECT_EQ(PlayerPref::GetVariable<int32_t>("Score", "variables"), 3);
    EXPECT_EQ(PlayerPref::GetVariable<std::string>("", ""), "empty");

    SaveAndReload();
    EXPECT_EQ(PlayerPref::GetVariable<int32_t>("score", "Variables"), 2);
    EXPECT_EQ(PlayerPref::GetVariable<int32_t>("Score", "variables"), 3);
    EXPECT_EQ(PlayerPref::GetVariable<std::string>("", ""), "empty");
}

TEST_F(PrefsTest, ReadsReturnCopies) {
    PlayerPref::SetVariable<std::vector<int32_t>>("v", {1, 2, 3}, "Variables");
    auto v = PlayerPref::GetVariable<std::vector<int32_t>>("v", "Variables");
    // The caller's vector ends as {9, 2, 3, 4} while the store still answers {1, 2, 3}.
    v.push_back(4);
    v[0] = 9;
    EXPECT_EQ(PlayerPref::GetVariable<std::vector<int32_t>>("v", "Variables"), (std::vector<int32_t>{1, 2, 3}));
}

// CheckExist, RemoveVariable and RemoveAll do not load: called first, they are followed by a load
// that still brings in the stored preferences.
TEST_F(PrefsTest, OperationsThatDoNotLoadLeaveTheStoredPreferences) {
    // The file is written while the store is still unloaded, since SetUp has just reset it. Any
    // load from here on would bring in a = 7.
    WriteRoot(R"(<Table TableName="Variables"><Variable Name="a" Value="7" Type="Integer"/></Table>)");
    PlayerPref::RemoveAll();
    EXPECT_FALSE(PlayerPref::CheckExist("a", "Variables"));
    PlayerPref::RemoveVariable("a", "Variables");
    EXPECT_FALSE(PlayerPref::m_Loaded);

    // GetVariable is the first call here that loads. The 7 comes from the file, so the earlier
    // RemoveAll and RemoveVariable acted on memory only and are not replayed over the loaded
    // values.
    EXPECT_EQ(PlayerPref::GetVariable<int32_t>("a", "Variables"), 7);
    EXPECT_TRUE(PlayerPref::m_Loaded);
    // Only the first call loads: a changed file is not read again.
    WriteRoot(R"(<Table TableName="Variables"><Variable Name="b" Value="1" Type="Integer"/></Table>)");
    PlayerPref::Load();
    EXPECT_FALSE(PlayerPref::CheckExist("b", "Variables"));
}
