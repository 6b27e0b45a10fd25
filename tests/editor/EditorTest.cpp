// The editor system: the GUI context it sets up and shuts down, the window switch and tag files
// read and written back byte for byte, and editor files that are never lost to an unreadable
// file or an interrupted save.
#include <gtest/gtest.h>

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editor/DockLayout.h"
#include "editor/Editor.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"

namespace fs = std::filesystem;
using testing_support::CaptureStdout;
using testing_support::TempWorkDir;

namespace {

constexpr const char* kDefaultSwitches =
    "<Activeness>\n    <Windows AppConsole=\"0\" Window0=\"0\" Window1=\"0\" Window2=\"0\" Window3=\"0\" "
    "Window4=\"0\" Window5=\"0\" Window6=\"0\" Window7=\"0\" Window8=\"0\" Window9=\"0\"/>\n</Activeness>\n";
constexpr const char* kNoTags = "<Tags>\n    <Name/>\n</Tags>\n";
constexpr const char* kEmptyLayout = "<DockSpaces/>\n\n<Docks/>\n";

// The switch file as the editor writes it, from "AppConsole" and the ten window switches.
std::string Switches(const std::string& bits) {
    std::string text = "<Activeness>\n    <Windows AppConsole=\"" + bits.substr(0, 1) + "\"";
    for (int i = 0; i < 10; ++i) text += " Window" + std::to_string(i) + "=\"" + bits.substr(1 + i, 1) + "\"";
    return text + "/>\n</Activeness>\n";
}

std::string SwitchBits(const Editor& editor) {
    std::string bits = editor.GetAppConsole() ? "1" : "0";
    for (bool on : editor.GetWindowSwitches()) bits += on ? "1" : "0";
    return bits;
}

class EditorTest : public ::testing::Test {
protected:
    // Makes the editor and checks that start-up printed exactly `expectedOutput`.
    std::unique_ptr<Editor> Start(const std::string& expectedOutput = "") {
        CaptureStdout out;
        auto editor = std::make_unique<Editor>(800.0f, 600.0f);
        // The archetype file's own line (ArchetypesTest) is not what these tests look at.
        std::string printed = out.Stop();
        for (const char* line : {"No Archetype File\n", "Archetypes.xml Loaded!\n"}) {
            if (const std::size_t at = printed.find(line); at != std::string::npos) printed.erase(at, std::strlen(line));
        }
        EXPECT_EQ(printed, expectedOutput);
        return editor;
    }

    // The line of a file that parsed but is kept aside for what its reading leaves out.
    std::string AsideLine(const std::string& file, const std::string& item) const {
        const std::string path = (dir.Path() / file).string();
        return "EDITOR : " + path + " cannot be read whole (" + item + "); kept as " + path + ".bad\n";
    }

    TempWorkDir dir;
};

}  // namespace

TEST_F(EditorTest, AFirstRunSetsTheContextUpAndWritesTheThreeFilesWithDefaults) {
    ASSERT_EQ(ImGui::GetCurrentContext(), nullptr);
    std::unique_ptr<Editor> editor = Start();
    ASSERT_NE(editor->GetContext(), nullptr);
    EXPECT_EQ(ImGui::GetCurrentContext(), editor->GetContext());
    ASSERT_NE(DockLayout::Instance(), nullptr);
    EXPECT_EQ(editor->GetWorkingDirectory(), fs::current_path().string());
    EXPECT_EQ(SwitchBits(*editor), "00000000000");
    EXPECT_TRUE(editor->GetTags().empty());

    const ImGuiIO& io = ImGui::GetIO();
    EXPECT_EQ(io.DisplaySize.x, 800.0f);
    EXPECT_EQ(io.DisplaySize.y, 600.0f);
    EXPECT_EQ(io.DeltaTime, 1.0f / 60.0f);
    EXPECT_EQ(editor->GetRenderCallback(), &ImGui_ImplOpenGL3_RenderDrawData);
    const struct {
        ImGuiKey key;
        int code;
    } keys[] = {{ImGuiKey_Tab, 9},       {ImGuiKey_LeftArrow, 37}, {ImGuiKey_RightArrow, 39}, {ImGuiKey_UpArrow, 38},
                {ImGuiKey_DownArrow, 40}, {ImGuiKey_PageUp, 33},   {ImGuiKey_PageDown, 34},   {ImGuiKey_Home, 36},
                {ImGuiKey_End, 35},       {ImGuiKey_Insert, 45},   {ImGuiKey_Delete, 46},     {ImGuiKey_Backspace, 8},
                {ImGuiKey_Space, 32},     {ImGuiKey_Enter, 13},    {ImGuiKey_Escape, 27},     {ImGuiKey_A, 65},
                {ImGuiKey_C, 67},         {ImGuiKey_V, 86},        {ImGuiKey_X, 88},          {ImGuiKey_Y, 89},
                {ImGuiKey_Z, 90},         {ImGuiKey_KeyPadEnter, -1}};
    for (const auto& k : keys) EXPECT_EQ(io.KeyMap[k.key], k.code) << k.key;

    // Both fonts at their sizes, in an atlas built as RGBA32 pixels.
    ASSERT_NE(editor->GetRegularFont(), nullptr);
    ASSERT_NE(editor->GetBoldFont(), nullptr);
    EXPECT_EQ(editor->GetRegularFont()->FontSize, 13.0f);
    EXPECT_EQ(editor->GetBoldFont()->FontSize, 23.0f);
    EXPECT_EQ(io.Fonts->Fonts.Size, 2);
    EXPECT_TRUE(io.Fonts->IsBuilt());
    EXPECT_NE(io.Fonts->TexPixelsRGBA32, nullptr);

    // Hue 0 and hue 1 are the same red.
    const auto& colours = editor->GetColours();
    for (const TVector4<float>& c : {colours.front(), colours.back()}) {
        EXPECT_NEAR(c.x, 0.8f, 1e-6f);
        EXPECT_NEAR(c.y, 0.16f, 1e-6f);
        EXPECT_NEAR(c.z, 0.16f, 1e-6f);
        EXPECT_EQ(c.w, 1.0f);
    }
    EXPECT_GT(colours[10].y, colours[10].x) << "a third of the way round is green";

    EXPECT_FALSE(dir.Exists(Editor::kWindowStatesFile)) << "files are written only at shutdown";
    {
        CaptureStdout out;
        editor.reset();
        EXPECT_EQ(out.Stop(), "Saving Archetypes.xml completed!\n");
    }
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    EXPECT_EQ(DockLayout::Instance(), nullptr);
    EXPECT_EQ(dir.ReadFile("ImGUI_Docks.xml"), kDefaultSwitches);
    EXPECT_EQ(dir.ReadFile("tags.xml"), kNoTags);
    EXPECT_EQ(dir.ReadFile("ImGuiDockLayout.xml"), kEmptyLayout);
    // The GUI library's own settings and log files are never made; no temporary file is left.
    std::vector<std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir.Path())) {
        if (e.is_regular_file()) files.push_back(e.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Archetypes.xml", "ImGUI_Docks.xml", "ImGuiDockLayout.xml", "tags.xml"}));
}

TEST_F(EditorTest, TheEditorContextStaysOutOfTheWayOfOneAlreadyCurrent) {
    ImGuiContext* other = ImGui::CreateContext();
    {
        std::unique_ptr<Editor> editor = Start();
        EXPECT_EQ(ImGui::GetCurrentContext(), other);
        EXPECT_EQ(ImGui::GetIO().DisplaySize.x, -1.0f) << "the editor sets up its own context only";
    }
    EXPECT_EQ(ImGui::GetCurrentContext(), other);
    ImGui::DestroyContext(other);
}

TEST_F(EditorTest, WindowSwitchesAreReadAsTheFileHoldsThemAndWrittenBackWhole) {
    const struct {
        const char* file;
        const char* bits;    // AppConsole, then Window0 to Window9
        const char* unkept;  // the first item the rewrite would lose, for which the file is kept aside
    } cases[] = {
        // Switches 5 to 9 absent.
        {R"(<Activeness><Windows AppConsole="1" Window0="1" Window1="0" Window2="1" Window3="0" Window4="1"/></Activeness>)",
         "11010100000", nullptr},
        // The first missing window switch ends the record; a later one that is off loses nothing.
        {R"(<Activeness><Windows AppConsole="0" Window0="1" Window1="1" Window2="1" Window4="0" Window5="1"/></Activeness>)",
         "01110000000", "Window5=\"1\" comes after the missing Window3"},
        // Values read as a leading decimal integer; a value without digits, and a missing AppConsole, are off.
        {R"(<Activeness><Windows Window0="7" Window1="-1" Window2="1x" Window3=" +2" Window4="x1" Window5=""
             Window6="0x10" Window7="99999999999" Window8="00" Window9="true"/></Activeness>)",
         "01111000100", "Window4=\"x1\" is not a decimal integer"},
        // The names of the two elements do not matter, only their places.
        {R"(<A><B AppConsole="1" Window0="1" Window1="1" Window2="1" Window3="1" Window4="1" Window5="1" Window6="1"
             Window7="1" Window8="1" Window9="1"/><Windows AppConsole="0"/></A>)",
         "11111111111", "a second record <Windows>"},
        {R"(<Activeness><Windows AppConsole="1" Window10="1"/></Activeness><Activeness/>)", "10000000000",
         "unknown attribute Window10=\"1\""},
        // A first node without a child element holds no record.
        {R"(<Activeness/>)", "00000000000", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        dir.WriteFile("ImGUI_Docks.xml", c.file);
        {
            std::unique_ptr<Editor> editor = Start(c.unkept ? AsideLine("ImGUI_Docks.xml", c.unkept) : "");
            EXPECT_EQ(SwitchBits(*editor), c.bits);
        }
        EXPECT_EQ(dir.ReadFile("ImGUI_Docks.xml"), Switches(c.bits));
        EXPECT_EQ(dir.Exists("ImGUI_Docks.xml.bad"), c.unkept != nullptr);
        if (c.unkept) {
            EXPECT_EQ(dir.ReadFile("ImGUI_Docks.xml.bad"), c.file);
        }
        fs::remove(dir.Path() / "ImGUI_Docks.xml.bad");
    }
}

TEST_F(EditorTest, TagsAreTheRecordsAttributeNamesWrittenBackInOrderWithTheValueOne) {
    const struct {
        const char* file;
        std::set<std::string> tags;
        const char* written;
        const char* unkept;
    } cases[] = {
        {R"(<Tags><Name Zeta="0" Alpha="1"/></Tags>)", {"Alpha", "Zeta"},
         "<Tags>\n    <Name Alpha=\"1\" Zeta=\"1\"/>\n</Tags>\n", nullptr},
        // Only the first child element of the first node counts, whatever the names.
        {R"(<T><Other enemy="" Player="x" _b="1"/><Name Ignored="1"/></T>)", {"Player", "_b", "enemy"},
         "<Tags>\n    <Name Player=\"1\" _b=\"1\" enemy=\"1\"/>\n</Tags>\n", "a second record <Name>"},
        {R"(<Tags><Name Enemy="1"/></Tags><Tags><Name Player="1"/></Tags>)", {"Enemy"},
         "<Tags>\n    <Name Enemy=\"1\"/>\n</Tags>\n", "a further top-level element <Tags>"},
        {R"(<Tags/>)", {}, kNoTags, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        dir.WriteFile("tags.xml", c.file);
        {
            std::unique_ptr<Editor> editor = Start(c.unkept ? AsideLine("tags.xml", c.unkept) : "");
            EXPECT_EQ(editor->GetTags(), c.tags);
        }
        EXPECT_EQ(dir.ReadFile("tags.xml"), c.written);
        EXPECT_EQ(dir.Exists("tags.xml.bad"), c.unkept != nullptr);
        if (c.unkept) {
            EXPECT_EQ(dir.ReadFile("tags.xml.bad"), c.file);
        }
        fs::remove(dir.Path() / "tags.xml.bad");
    }
}

TEST_F(EditorTest, AFileThatExistsButCannotBeUsedIsKeptAsideBeforeTheShutdownRewritesIt) {
    const struct {
        const char* file;
        std::string text;
        const char* reason;
        const char* rewritten;
    } cases[] = {
        {"ImGUI_Docks.xml", "<?xml version=\"1.0\"?>\n<Activeness><Windows AppConsole=\"1\"/></Activeness>\n",
         "its first top-level node is not an element", kDefaultSwitches},
        {"ImGUI_Docks.xml", "<Activeness><Windows AppConsole=\"1\"", "XML_ERROR_PARSING_ELEMENT", kDefaultSwitches},
        {"tags.xml", "<!-- saved by hand -->\n<Tags><Name Player=\"1\"/></Tags>\n",
         "its first top-level node is not an element", kNoTags},
        {"tags.xml", std::string("<Tags><Name Player=\"1\"/></Tags>\0<x/>", 36), "NUL byte",
         "<Tags>\n    <Name Player=\"1\"/>\n</Tags>\n"},
        {"ImGuiDockLayout.xml", "<?xml version=\"1.0\"?>\n<DockSpaces><Main/></DockSpaces>\n<Docks/>\n",
         // The reading stays as it is: the declaration gives no dock spaces and the dock
         // spaces are read as docks.
         "its first top-level node is not an element",
         "<DockSpaces/>\n\n<Docks>\n    <Main Pos.x=\"0\" Pos.y=\"0\" Size.x=\"0\" Size.y=\"0\" Active=\"false\" "
         "Status=\"0\" Slot=\"4\"/>\n</Docks>\n"},
        {"ImGuiDockLayout.xml", "<DockSpaces/>\n<!-- docks -->\n<Docks><Console/></Docks>\n",
         "its second top-level node is not an element", kEmptyLayout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dir.WriteFile(c.file, c.text);
        const std::string kept = dir.ReadFile(c.file);
        const std::string path = (dir.Path() / c.file).string();
        {
            std::unique_ptr<Editor> editor = Start("EDITOR : " + path + " cannot be read (" + c.reason + "); kept as " +
                                                   path + ".bad\n");
        }
        EXPECT_EQ(dir.ReadFile(std::string(c.file) + ".bad"), kept);
        EXPECT_EQ(dir.ReadFile(c.file), c.rewritten);
        fs::remove(dir.Path() / (std::string(c.file) + ".bad"));
    }
}

TEST_F(EditorTest, ASaveInterruptedBeforeItsRenameLeavesTheOldFileWhole) {
    const std::string switches = Switches("10000000001");
    const std::string tags = "<Tags>\n    <Name Player=\"1\"/>\n</Tags>\n";
    const std::string layout = "<DockSpaces>\n    <Main Size.x=\"1\"/>\n</DockSpaces>\n<Docks/>\n";
    dir.WriteFile("ImGUI_Docks.xml", switches);
    dir.WriteFile("tags.xml", tags);
    dir.WriteFile("ImGuiDockLayout.xml", layout);
    // The temporary files cannot be made, so no save gets as far as its rename.
    for (const char* name : {"ImGUI_Docks.xml", "tags.xml", "ImGuiDockLayout.xml"}) {
        fs::create_directory(dir.Path() / (std::string(name) + ".tmp"));
    }
    {
        std::unique_ptr<Editor> editor = Start();
        EXPECT_EQ(SwitchBits(*editor), "10000000001");
    }
    EXPECT_EQ(dir.ReadFile("ImGUI_Docks.xml"), switches);
    EXPECT_EQ(dir.ReadFile("tags.xml"), tags);
    EXPECT_EQ(dir.ReadFile("ImGuiDockLayout.xml"), layout);
    for (const char* name : {"ImGUI_Docks.xml", "tags.xml", "ImGuiDockLayout.xml"}) {
        EXPECT_FALSE(dir.Exists(std::string(name) + ".bad")) << name;
    }
}

TEST_F(EditorTest, AFontThatCannotBeReadOrFailsTheTrueTypeChecksIsNotAddedAndStartUpGoesOn) {
    const std::string systemFolder = Editor::s_FontFolder;
    const fs::path fonts = dir.Path() / "fonts";
    const fs::path regular = fonts / Editor::kRegularFontFile;
    fs::create_directory(fonts);
    fs::copy_file(fs::path(systemFolder) / Editor::kBoldFontFile, fonts / Editor::kBoldFontFile);
    Editor::s_FontFolder = fonts.string();
    std::string truncated = dir.ReadFile((fs::path(systemFolder) / Editor::kRegularFontFile).string());
    truncated.resize(4096);

    const struct {
        const char* what;
        std::function<void()> make;  // puts something in the regular font's place
        const char* problem;
    } cases[] = {
        {"missing", [] {}, "cannot be read"},
        {"empty", [&] { dir.WriteFile(regular.string(), ""); }, "is not a usable TrueType font"},
        {"garbage", [&] { dir.WriteFile(regular.string(), std::string(2000, 'x')); }, "is not a usable TrueType font"},
        {"cut short", [&] { dir.WriteFile(regular.string(), truncated); }, "is not a usable TrueType font"},
        {"folder", [&] { fs::create_directory(regular); }, "cannot be read"},
        // Opening a pipe for reading would wait for a writer for good.
        {"named pipe", [&] { ASSERT_EQ(::mkfifo(regular.c_str(), 0600), 0); }, "cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        {
            std::unique_ptr<Editor> editor =
                Start("EDITOR : the font " + regular.string() + " " + c.problem + "; it is not added\n");
            EXPECT_EQ(editor->GetRegularFont(), nullptr);
            ASSERT_NE(editor->GetBoldFont(), nullptr);
            EXPECT_EQ(editor->GetBoldFont()->FontSize, 23.0f);
            EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 1);
            EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
        }
        fs::remove_all(regular);
    }

    // Without either font the library's own default font stands in.
    fs::remove(fonts / Editor::kBoldFontFile);
    {
        const std::string line = " cannot be read; it is not added\n";
        std::unique_ptr<Editor> editor = Start("EDITOR : the font " + regular.string() + line + "EDITOR : the font " +
                                               (fonts / Editor::kBoldFontFile).string() + line);
        EXPECT_EQ(editor->GetRegularFont(), nullptr);
        EXPECT_EQ(editor->GetBoldFont(), nullptr);
        EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 1);
        EXPECT_NE(ImGui::GetIO().Fonts->TexPixelsRGBA32, nullptr);
    }
    Editor::s_FontFolder = systemFolder;
}

// A program that makes many editors may build the atlas once: each editor then takes its two
// fonts from it, reads no font file, and leaves the atlas whole when it goes.
TEST_F(EditorTest, EditorsGivenASharedAtlasTakeTheirFontsFromItAndLeaveItWhole) {
    ImFontAtlas atlas;
    for (const auto& [file, size] : {std::pair{Editor::kRegularFontFile, Editor::kRegularFontSize},
                                     std::pair{Editor::kBoldFontFile, Editor::kBoldFontSize}}) {
        ASSERT_NE(atlas.AddFontFromFileTTF((Editor::s_FontFolder + "/" + file).c_str(), size), nullptr);
    }
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    const std::string systemFolder = Editor::s_FontFolder;
    Editor::s_FontFolder = (dir.Path() / "no-fonts-here").string();  // reading one would print a line
    Editor::s_SharedFontAtlas = &atlas;
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<Editor> editor = Start();
        EXPECT_EQ(ImGui::GetIO().Fonts, &atlas);
        EXPECT_EQ(editor->GetRegularFont(), atlas.Fonts[0]);
        EXPECT_EQ(editor->GetBoldFont(), atlas.Fonts[1]);
    }
    Editor::s_SharedFontAtlas = nullptr;
    Editor::s_FontFolder = systemFolder;
    EXPECT_EQ(atlas.Fonts.Size, 2);
    EXPECT_TRUE(atlas.IsBuilt());
    EXPECT_EQ(static_cast<void*>(atlas.TexPixelsRGBA32), static_cast<void*>(pixels));
}

TEST_F(EditorTest, TheFilesMadeWithTheirDefaultsAreWrittenBackUnchangedByTheNextRun) {
    // A checkout has none of the editor's files: the first run makes them, the next must leave them
    // as they are, so that a run of the game changes nothing in the game folder.
    const char* const names[] = {"ImGuiDockLayout.xml", "ImGUI_Docks.xml", "tags.xml", "Archetypes.xml"};
    { std::unique_ptr<Editor> editor = Start(); }
    std::vector<std::string> first;
    for (const char* name : names) first.push_back(dir.ReadFile(name));
    { std::unique_ptr<Editor> editor = Start(); }
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_FALSE(first[i].empty()) << names[i];
        EXPECT_EQ(dir.ReadFile(names[i]), first[i]) << names[i];
    }
}
