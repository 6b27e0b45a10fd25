// "Resources/PlayerPref.xml": the minimal document, value text written and read, nodes kept
// outside the root, and the file never lost to a bad file or a failed save.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "PrefsFixture.h"
#include "support/CaptureStdout.h"

using Vec3 = TVector3<float>;
namespace fs = std::filesystem;

namespace {

constexpr const char* kMinimal = "<PlayerPref>\n    <Table TableName=\"Variables\"/>\n</PlayerPref>\n";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The name of the i-th case of a table.
std::string Key(char prefix, size_t i) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%c%zu", prefix, i);
    return buffer;
}

size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

TEST_F(PrefsTest, AMissingFileIsCreatedWithTheMinimalDocument) {
    testing_support::CaptureStdout out;
    PlayerPref::Load();
    EXPECT_EQ(out.Stop(), "");
    EXPECT_EQ(FileText(), kMinimal);
    EXPECT_FALSE(dir.Exists("Resources/PlayerPref.xml.bad"));
    ASSERT_EQ(PlayerPref::m_Tables.size(), 1u);

    PlayerPref::SetVariable<int32_t>("MaxNumberOfAudioPlayingPerFrame", 3, "ENGINE_STATS");
    SaveAndReload();
    EXPECT_EQ(PlayerPref::GetVariable<int32_t>("MaxNumberOfAudioPlayingPerFrame", "ENGINE_STATS"), 3);
    EXPECT_TRUE(PlayerPref::m_Tables.contains("Variables"));
}

// On a first run the Resources folder may not exist yet: the load's write fails silently, and a
// shutdown save that cannot write says so.
TEST_F(PrefsTest, AMissingFolderIsSilentAtTheLoadAndReportedAtTheSave) {
    fs::remove_all(dir.Path() / "Resources");
    testing_support::CaptureStdout out;
    PlayerPref::Load();
    PlayerPref::SetVariable<int32_t>("a", 1, "Variables");
    EXPECT_EQ(out.Stop(), "");
    EXPECT_FALSE(dir.Exists(kFile));

    testing_support::CaptureStdout saveOut;
    PlayerPref::Save();
    const std::string line = saveOut.Stop();
    EXPECT_EQ(LineCount(line), 1u);
    EXPECT_TRUE(Contains(line, kFile)) << line;

    fs::create_directory(dir.Path() / "Resources");
    SaveAndReload();
    EXPECT_EQ(PlayerPref::GetVariable<int32_t>("a", "Variables"), 1);
}

TEST_F(PrefsTest, EveryTypeRoundTripsThroughTheFile) {
    const std::string text = "a & b < c > d \" e ' \t tab\nline  ";
    const float f = 100.0f + std::ldexp(1.0f, -16);
    const float inf = std::numeric_limits<float>::infinity();
    PlayerPref::SetVariable<int32_t>("int", std::numeric_limits<int32_t>::min(), "T");
    PlayerPref::SetVariable<int32_t>("max", std::numeric_limits<int32_t>::max(), "T");
    PlayerPref::SetVariable<float>("float", f, "T");
    PlayerPref::SetVariable<float>("small", -1.25e-7f, "T");
    PlayerPref::SetVariable<float>("inf", -inf, "T");
    PlayerPref::SetVariable<bool>("bool", true, "T");
    PlayerPref::SetVariable<std::string>("string", text, "T");
    PlayerPref::SetVariable<Vec3>("vec", {f, -0.5f, 3e9f}, "T");
    PlayerPref::SetVariable<std::vector<int32_t>>("ai", {3, -1, 0}, "Arrays");
    PlayerPref::SetVariable<std::vector<float>>("af", {0.1f, 1e-30f}, "Arrays");
    PlayerPref::SetVariable<std::vector<bool>>("ab", {false, true, true}, "Arrays");
    PlayerPref::SetVariable<std::vector<std::string>>("as", {text, "", "<x/>"}, "Arrays");
    PlayerPref::SetVariable<std::vector<Vec3>>("av", {{1, 2, 3}, {-4, 0, 6.5f}}, "Arrays");
    PlayerPref::SetVariable<std::vector<float>>("empty", {}, "Arrays");
    SaveAndReload();

    const std::string file = FileText();
    EXPECT_TRUE(Contains(file, R"(<Variable Name="float" Value="100.00002" Type="Float"/>)")) << file;
    EXPECT_TRUE(Contains(file, R"(<Variable Name="small" Value="-1.25e-07" Type="Float"/>)")) << file;
    EXPECT_TRUE(Contains(file, R"(<Variable Name="bool" Value="true" Type="Bool"/>)")) << file;
    EXPECT_TRUE(Contains(file, R"(<Variable Name="vec" x="100.00002" y="-0.5" z="3e+09" Type="Vector3"/>)")) << file;
    EXPECT_TRUE(Contains(file, R"(<Variable Name="empty" Type="ArrayFloat"/>)")) << file;
    EXPECT_TRUE(Contains(file, "<Index0 Value=\"3\"/>\n            <Index1 Value=\"-1\"/>\n            <Index2 Value=\"0\"/>"))
        << file;

    // 100 + 2^-16 needs nine digits: the eight written read back as the nearest float to them.
    const float written = 100.0f + 3 * std::ldexp(1.0f, -17);
    EXPECT_EQ(PlayerPref::GetVariable<int32_t>("int", "T"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(PlayerPref::GetVariable<int32_t>("max", "T"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(PlayerPref::GetVariable<float>("float", "T"), written);
    EXPECT_EQ(PlayerPref::GetVariable<float>("small", "T"), -1.25e-7f);
    EXPECT_EQ(PlayerPref::GetVariable<float>("inf", "T"), -inf);
    EXPECT_TRUE(PlayerPref::GetVariable<bool>("bool", "T"));
    EXPECT_EQ(PlayerPref::GetVariable<std::string>("string", "T"), text);
    EXPECT_EQ(PlayerPref::GetVariable<Vec3>("vec", "T"), (Vec3{written, -0.5f, 3e9f}));
    EXPECT_EQ(PlayerPref::GetVariable<std::vector<int32_t>>("ai", "Arrays"), (std::vector<int32_t>{3, -1, 0}));
    EXPECT_EQ(PlayerPref::GetVariable<std::vector<float>>("af", "Arrays"), (std::vector<float>{0.1f, 1e-30f}));
    EXPECT_EQ(PlayerPref::GetVariable<std::vector<bool>>("ab", "Arrays"), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(PlayerPref::GetVariable<std::vector<std::string>>("as", "Arrays"),
              (std::vector<std::string>{text, "", "<x/>"}));
    EXPECT_EQ(PlayerPref::GetVariable<std::vector<Vec3>>("av", "Arrays"),
              (std::vector<Vec3>{{1, 2, 3}, {-4, 0, 6.5f}}));
    EXPECT_TRUE(PlayerPref::CheckExist("empty", "Arrays"));
    EXPECT_TRUE(PlayerPref::GetVariable<std::vector<float>>("empty", "Arrays").empty());
}

// Value text is read by the file's own rules, stricter than tinyxml2's; a value that is missing
// or does not parse reads as the type's default. nullptr stands for a missing attribute.
TEST_F(PrefsTest, ValueTextIsReadByTheFormatsRules) {
    const struct { const char* text; int32_t value; } ints[] = {
        {"12abc", 12}, {"0x10", 0}, {" \t-7", -7}, {"+3", 3}, {"abc", 0}, {"", 0}, {"- 5", 0},
        {"99999999999", 2147483647}, {"-2147483648", -2147483647 - 1}, {nullptr, 0},
    };
    const struct { const char* text; bool value; } bools[] = {
        {"1", true}, {"2", true}, {"-1", true}, {"0", false}, {"true", true}, {"false", false},
        {"7up", true}, {"True", false}, {" true", false}, {"yes", false}, {nullptr, false},
    };
    const float inf = std::numeric_limits<float>::infinity();
    const struct { const char* text; float value; } floats[] = {
        {"1.5", 1.5f}, {"-2.5e3", -2500.0f}, {" +.25x", 0.25f}, {"7.", 7.0f}, {"0x10", 0.0f},
        {"abc", 0.0f}, {"+-1", 0.0f}, {"1e50", inf}, {"-1e-50", -0.0f}, {"1e99999", inf}, {nullptr, 0.0f},
    };
    std::string xml = "<Table TableName=\"Variables\">";
    auto add = [&xml](char prefix, size_t i, const char* text, const char* type) {
        xml.append("<Variable Name=\"").append(Key(prefix, i)).append("\"");
        if (text) xml.append(" Value=\"").append(text).append("\"");
        xml.append(" Type=\"").append(type).append("\"/>");
    };
    for (size_t i = 0; i < std::size(ints); ++i) add('i', i, ints[i].text, "Integer");
    for (size_t i = 0; i < std::size(bools); ++i) add('b', i, bools[i].text, "Bool");
    for (size_t i = 0; i < std::size(floats); ++i) add('f', i, floats[i].text, "Float");
    xml += R"(<Variable Name="v" x="1.5" z="bad" Type="Vector3"/>)";
    xml += R"(<Variable Name="s" Type="String"/>)";
    xml += "</Table>";
    WriteRoot(xml);
    PlayerPref::Load();

    for (size_t i = 0; i < std::size(ints); ++i) {
        SCOPED_TRACE(ints[i].text ? ints[i].text : "(missing)");
        ASSERT_TRUE(PlayerPref::CheckExist(Key('i', i), "Variables"));
        EXPECT_EQ(PlayerPref::GetVariable<int32_t>(Key('i', i), "Variables"), ints[i].value);
    }
    for (size_t i = 0; i < std::size(bools); ++i) {
        SCOPED_TRACE(bools[i].text ? bools[i].text : "(missing)");
        ASSERT_TRUE(PlayerPref::CheckExist(Key('b', i), "Variables"));
        EXPECT_EQ(PlayerPref::GetVariable<bool>(Key('b', i), "Variables"), bools[i].value);
    }
    for (size_t i = 0; i < std::size(floats); ++i) {
        SCOPED_TRACE(floats[i].text ? floats[i].text : "(missing)");
        const float read = PlayerPref::GetVariable<float>(Key('f', i), "Variables");
        EXPECT_EQ(read, floats[i].value);
        EXPECT_EQ(std::signbit(read), std::signbit(floats[i].value));
    }
    EXPECT_EQ(PlayerPref::GetVariable<Vec3>("v", "Variables"), (Vec3{1.5f, 0, 0}));
    EXPECT_TRUE(PlayerPref::CheckExist("s", "Variables"));
    EXPECT_EQ(PlayerPref::GetVariable<std::string>("s", "Variables"), "");
}

// Below the root every child is a table and every grandchild a variable, whatever their names;
// incomplete ones are skipped without touching the others.
TEST_F(PrefsTest, TheRootIsWalkedByPositionAndIncompleteElementsAreSkipped) {
    WriteRoot(R"(
      <!-- a comment inside the root -->
      <Settings TableName="T">
        <Entry Name="a" Value="1" Type="Integer"/>
        <Entry Name="low" Value="1" Type="integer"/>
        <Entry Value="1" Type="Integer"/>
        <Entry Name="untyped" Value="1"/>
        <Entry Name="ints" Type="ArrayInteger"><A Value="1"/><B/><!-- x --><C Value="x"/><D Value="4"/></Entry>
        <Entry Name="strs" Type="ArrayString"><A/><B Value="b"/></Entry>
        <Entry Name="dup" Value="1" Type="Integer"/>
        <Entry Name="dup" Value="two" Type="String"/>
      </Settings>
      <Table><Variable Name="lost" Value="1" Type="Integer"/></Table>
      <Table TableName="T"><Variable Name="b" Value="2" Type="Integer"/></Table>)");
    PlayerPref::Load();

    EXPECT_EQ(PlayerPref::m_Tables.size(), 2u);  // "Variables" and "T"
    EXPECT_EQ(PlayerPref::m_Tables.at("T").size(), 5u);
    EXPECT_EQ(PlayerPref::GetVariable<int32_t>("a", "T"), 1);
    EXPECT_EQ(PlayerPref::GetVariable<int32_t>("b", "T"), 2);
    EXPECT_FALSE(PlayerPref::CheckExist("low", "T"));
    EXPECT_FALSE(PlayerPref::CheckExist("untyped", "T"));
    EXPECT_EQ(PlayerPref::GetVariable<std::vector<int32_t>>("ints", "T"), (std::vector<int32_t>{1, 0, 0, 4}));
    EXPECT_EQ(PlayerPref::GetVariable<std::vector<std::string>>("strs", "T"), (std::vector<std::string>{"", "b"}));
    EXPECT_EQ(PlayerPref::GetVariable<std::string>("dup", "T"), "two");

    PlayerPref::Save();
    const std::string file = FileText();
    EXPECT_FALSE(Contains(file, "comment")) << file;
    EXPECT_FALSE(Contains(file, "Settings")) << file;
    EXPECT_FALSE(Contains(file, "Entry")) << file;
    EXPECT_FALSE(Contains(file, "\"low\"")) << file;
    EXPECT_TRUE(Contains(file, R"(<Variable Name="a" Value="1" Type="Integer"/>)")) << file;
}

// The root is the first top-level "PlayerPref" element; every other top-level node and the
// root's own attributes survive a save.
TEST_F(PrefsTest, NodesOutsideTheRootSurviveASave) {
    WriteFile("<?xml version=\"1.0\"?>\n<!-- kept -->\n<Other a=\"1\"/>\n"
              "<PlayerPref Version=\"2\"><Table TableName=\"Variables\">"
              "<Variable Name=\"n\" Value=\"4\" Type=\"Integer\"/></Table></PlayerPref>\n"
              "<PlayerPref><Table TableName=\"Variables\"><Variable Name=\"second\" Value=\"1\" Type=\"Integer\"/>"
              "</Table></PlayerPref>\n");
    PlayerPref::Load();
    EXPECT_EQ(PlayerPref::GetVariable<int32_t>("n", "Variables"), 4);
    EXPECT_FALSE(PlayerPref::CheckExist("second", "Variables"));

    PlayerPref::SetVariable<int32_t>("n", 5, "Variables");
    // tinyxml2's printer puts an empty line before every top-level element but the first.
    const std::string expected =
        "<?xml version=\"1.0\"?>\n<!-- kept -->\n<Other a=\"1\"/>\n\n"
        "<PlayerPref Version=\"2\">\n    <Table TableName=\"Variables\">\n"
        "        <Variable Name=\"n\" Value=\"5\" Type=\"Integer\"/>\n    </Table>\n</PlayerPref>\n\n"
        "<PlayerPref>\n    <Table TableName=\"Variables\">\n"
        "        <Variable Name=\"second\" Value=\"1\" Type=\"Integer\"/>\n    </Table>\n</PlayerPref>\n";
    PlayerPref::Save();
    EXPECT_EQ(FileText(), expected);
    // The next run reads and writes the same text.
    SaveAndReload();
    PlayerPref::Save();
    EXPECT_EQ(FileText(), expected);
}

// A well-formed file without a root, or one with nothing in it, holds nothing to lose: the minimal
// root is added, every other node kept, and no copy is made.
TEST_F(PrefsTest, AFileWithoutARootGetsTheMinimalRootAdded) {
    const struct { const char* contents; const char* after; } cases[] = {
        {"<!-- note -->\n<Settings/>\n", "<!-- note -->\n<Settings/>\n\n<PlayerPref>\n    <Table TableName=\"Variables\"/>\n</PlayerPref>\n"},
        {"<playerpref/>", "<playerpref/>\n\n<PlayerPref>\n    <Table TableName=\"Variables\"/>\n</PlayerPref>\n"},
        {"", kMinimal},
        {" \n\t", kMinimal},
        // tinyxml2 reads this without error, dropping the stray end tag; the text before it goes.
        {"<!-- a -->text</Table>", "<!-- a -->\n<PlayerPref>\n    <Table TableName=\"Variables\"/>\n</PlayerPref>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents);
        PlayerPref::ResetForTesting();
        WriteFile(c.contents);
        testing_support::CaptureStdout out;
        PlayerPref::Load();
        EXPECT_EQ(out.Stop(), "");
        EXPECT_EQ(FileText(), c.after);
        EXPECT_FALSE(dir.Exists("Resources/PlayerPref.xml.bad"));
    }
}

// A file that exists but does not parse is copied aside, byte for byte, with one printed line
// before anything is written over it. A root that was complete before the fault is still read.
TEST_F(PrefsTest, AMalformedFileIsCopiedAsideBeforeItIsRewritten) {
    const struct { const char* contents; bool rootSurvives; } cases[] = {
        {"<PlayerPref><Table TableName=\"Variables\"><Variable Name=\"a\" Value=\"1\" Type=\"Integer\">"
         "</Table></PlayerPref>\n", false},
        {"<PlayerPref><Table TableName=\"Variables\"><Variable Name=\"a\" Value=\"1\" Type=\"Integer\"/>"
         "</Table></PlayerPref>\n<Trailing a=>", true},
        {"<PlayerPref><Table TableName=\"Variables\"><Variable Name=\"a\" Value=\"1\" Type=\"Integer\"/>"
         "</Table></PlayerPref>/Table></PlayerPre", true},
        {"<PlayerPref><Table TableName=\"Variables\"><Variable Name=\"a\" Value=\"1\" Type=\"Integer\"/>", false},
        {"\xEF\xBB\xBF<<<\x01\x02", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents);
        PlayerPref::ResetForTesting();
        fs::remove(dir.Path() / "Resources/PlayerPref.xml.bad");
        WriteFile(c.contents);
        testing_support::CaptureStdout out;
        PlayerPref::Load();
        const std::string line = out.Stop();
        EXPECT_EQ(LineCount(line), 1u) << line;
        EXPECT_TRUE(Contains(line, "Resources/PlayerPref.xml.bad")) << line;
        EXPECT_EQ(dir.ReadFile("Resources/PlayerPref.xml.bad"), c.contents);
        EXPECT_EQ(PlayerPref::CheckExist("a", "Variables"), c.rootSurvives);

        SaveAndReload();
        EXPECT_EQ(PlayerPref::CheckExist("a", "Variables"), c.rootSurvives);
        EXPECT_EQ(dir.ReadFile("Resources/PlayerPref.xml.bad"), c.contents);
    }
}

// A copy put aside earlier may never have been looked at: the next takes the next free name.
TEST_F(PrefsTest, APutAsideCopyIsNeverOverwritten) {
    const std::string names[] = {"Resources/PlayerPref.xml.bad", "Resources/PlayerPref.xml.bad.1",
                                 "Resources/PlayerPref.xml.bad.2"};
    for (int run = 0; run < 3; ++run) {
        PlayerPref::ResetForTesting();
        const std::string contents = "<PlayerPref><Table TableName=\"Variables\">" + std::to_string(run);
        WriteFile(contents);
        testing_support::CaptureStdout out;
        PlayerPref::Load();
        EXPECT_TRUE(Contains(out.Stop(), names[run]));
        for (int earlier = 0; earlier <= run; ++earlier) {
            EXPECT_EQ(dir.ReadFile(names[earlier]), "<PlayerPref><Table TableName=\"Variables\">" + std::to_string(earlier));
        }
    }
}

// tinyxml2 stops reading at a NUL byte, so a file with one may hold more than the parse saw: it is
// copied aside like any malformed file, and whatever was read before the NUL is used.
TEST_F(PrefsTest, AFileWithANulByteIsCopiedAside) {
    const std::string variable = R"(<Table TableName="Variables"><Variable Name="a" Value="1" Type="Integer"/></Table>)";
    const struct { std::string contents; bool read; } cases[] = {
        {std::string(1, '\0') + "<PlayerPref>" + variable + "</PlayerPref>\n", false},
        {"<PlayerPref>" + variable + "</PlayerPref>\n" + std::string(1, '\0') + "<Other/>", true},
        {std::string(64, '\0'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        PlayerPref::ResetForTesting();
        fs::remove(dir.Path() / "Resources/PlayerPref.xml.bad");
        WriteFile(c.contents);
        testing_support::CaptureStdout out;
        PlayerPref::Load();
        const std::string line = out.Stop();
        EXPECT_EQ(LineCount(line), 1u) << line;
        EXPECT_EQ(dir.ReadFile("Resources/PlayerPref.xml.bad"), c.contents);
        EXPECT_EQ(PlayerPref::CheckExist("a", "Variables"), c.read);
    }
}

// When the copy cannot be made the unreadable file is never written over during the run.
TEST_F(PrefsTest, AnUnreadableFileThatCannotBeCopiedIsLeftAlone) {
    const std::string contents = "<PlayerPref><Table TableName=\"Variables\">";
    WriteFile(contents);
    // A link to itself: the first put-aside name can be neither read nor replaced.
    fs::create_symlink("PlayerPref.xml.bad", dir.Path() / "Resources/PlayerPref.xml.bad");
    testing_support::CaptureStdout out;
    PlayerPref::Load();
    PlayerPref::SetVariable<int32_t>("a", 1, "Variables");
    PlayerPref::Save();
    const std::string lines = out.Stop();
    EXPECT_EQ(LineCount(lines), 2u) << lines;  // the unreadable file, then the save not made
    EXPECT_EQ(FileText(), contents);
}

// The save goes through a temporary file: when it cannot be written the old file stays whole.
TEST_F(PrefsTest, AFailedSaveLeavesTheOldFileWhole) {
    WriteRoot(R"(<Table TableName="Variables"><Variable Name="a" Value="1" Type="Integer"/></Table>)");
    const std::string before = FileText();
    PlayerPref::SetVariable<int32_t>("a", 2, "Variables");
    fs::create_directories(dir.Path() / "Resources/PlayerPref.xml.tmp/occupied");
    testing_support::CaptureStdout out;
    PlayerPref::Save();
    const std::string line = out.Stop();
    EXPECT_EQ(LineCount(line), 1u) << line;
    EXPECT_EQ(FileText(), before);

    fs::remove_all(dir.Path() / "Resources/PlayerPref.xml.tmp");
    SaveAndReload();
    EXPECT_EQ(PlayerPref::GetVariable<int32_t>("a", "Variables"), 2);
    EXPECT_FALSE(dir.Exists("Resources/PlayerPref.xml.tmp"));
}

// A save before any load has no document to write into; the file it would replace was never read.
TEST_F(PrefsTest, ASaveBeforeTheLoadWritesNothing) {
    WriteRoot(R"(<Table TableName="Variables"><Variable Name="a" Value="1" Type="Integer"/></Table>)");
    const std::string before = FileText();
    PlayerPref::RemoveAll();
    PlayerPref::Save();
    EXPECT_EQ(FileText(), before);
}
