// The dock layout file: dock spaces and docks read into their records and slot lists and written
// back in their order and formats.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "editor/DockLayout.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"

using testing_support::CaptureStdout;
using testing_support::TempWorkDir;

namespace {

class DockLayoutTest : public ::testing::Test {
protected:
    // Reads the text; a file with something its reading leaves out (`unkept`, the first such
    // item) is kept aside with one line.
    std::unique_ptr<DockLayout> Load(const std::string& text, const char* unkept = nullptr) {
        // The file has to be in place before the layout is made, because the constructor does the
        // reading.
        dir.WriteFile(DockLayout::kFileName, text);
        CaptureStdout out;
        auto layout = std::make_unique<DockLayout>();
        const std::string path = (dir.Path() / DockLayout::kFileName).string();
        // The whole output is compared, so a null `unkept` also asserts that the reading printed
        // nothing.
        EXPECT_EQ(out.Stop(), unkept ? "EDITOR : " + path + " cannot be read whole (" + unkept + "); kept as " + path +
                                           ".bad\n"
                                     : "");
        // With nothing left out, the .bad file must read as empty text; otherwise it must hold the
        // input byte for byte.
        EXPECT_EQ(dir.ReadFile(std::string(DockLayout::kFileName) + ".bad"), unkept ? text : "");
        // Tests call Load repeatedly in one directory. A copy left from an earlier call would fail
        // the check above for the next text that is read without a complaint.
        std::remove((std::string(DockLayout::kFileName) + ".bad").c_str());
        return layout;
    }
    std::string SaveAndRead(DockLayout& layout) {
        layout.Save();
        return dir.ReadFile(DockLayout::kFileName);
    }

    TempWorkDir dir;
};

// Turns the pointers into names in list order, so that one comparison checks both membership and
// order, and a failure prints readable text.
std::vector<std::string> Labels(const std::vector<Dock*>& docks) {
    std::vector<std::string> labels;
    for (const Dock* d : docks) labels.push_back(d->m_Label);
    return labels;
}

}  // namespace

// Floats come back with eight significant digits: 0.333333333333 is written as 0.33333334 and
// -2.5e-3 as -0.0024999999. Bare has no Slot and is written with the default 4, which lies outside
// the lists. Stray names no existing space, so its parent attribute is dropped.
TEST_F(DockLayoutTest, DocksJoinTheSlotListsOfTheirParentAndEverythingIsWrittenBackInOrder) {
    // "12 px" stands before "wide" yet is not the item reported: text after a leading number is
    // accepted and read as 12.
    std::unique_ptr<DockLayout> layout = Load(R"(<DockSpaces>
    <Main Size.x="1280" Size.y="720" Pos.x="0.5" Pos.y="0.333333333333" topSize.x="1" topSize.y="2" btmSize.x="3"
          btmSize.y="4" leftSize.x="5" leftSize.y="6" RightSize.x="7" RightSize.y="8"/>
    <Twin Pos.x="-2.5e-3"/>
    <Twin Size.x="12 px" Size.y="wide"/>
</DockSpaces>

<Docks>
    <Scene Pos.x="10" Pos.y="20" Size.x="300" Size.y="400" parent="Main" Active="true" Status="3" Slot="2"/>
    <Console parent="Main" Active="1" Status=" -7x" Slot="4"/>
    <Outside parent="Main" Active="True" Status="0x10" Slot="9"/>
    <Bare/>
    <Stray parent="main" Slot="0"/>
    <Both parent="Twin" Active="7" Slot="1"/>
</Docks>
)",
                                              "Size.y=\"wide\" of <Twin> is not a float");
    const auto& spaces = layout->GetDockSpaces();
    const auto& docks = layout->GetDocks();
    // These stop the test on a wrong count, since the lines below index into both lists.
    ASSERT_EQ(spaces.size(), 3u);
    ASSERT_EQ(docks.size(), 6u);
    // This refers to a record the layout holds, so it may be used only until the save below
    // empties the lists.
    const DockSpace& main = *spaces[0];
    EXPECT_EQ(main.m_Name, "Main");
    EXPECT_EQ(main.m_Size, (TVector2<float>{1280.0f, 720.0f}));
    EXPECT_EQ(main.m_RightSize, (TVector2<float>{7.0f, 8.0f}));
    EXPECT_EQ(Labels(main.m_Slots[2]), (std::vector<std::string>{"Scene"}));
    // Console (slot 4) and Outside (slot 9) also name Main as parent, so an index that wrapped or
    // was clamped would show up here.
    for (int slot : {0, 1, 3}) EXPECT_TRUE(main.m_Slots[slot].empty()) << slot;
    // Slots outside 0 to 3 keep the parent but join no list.
    EXPECT_EQ(docks[1]->m_Parent, &main);
    EXPECT_EQ(docks[2]->m_Parent, &main);
    EXPECT_EQ(docks[4]->m_Parent, nullptr) << "names are compared exactly";
    // A dock joins every space of its parent's name; its parent is the last of them.
    EXPECT_EQ(docks[5]->m_Parent, spaces[2].get());
    EXPECT_EQ(Labels(spaces[1]->m_Slots[1]), (std::vector<std::string>{"Both"}));
    EXPECT_EQ(Labels(spaces[2]->m_Slots[1]), (std::vector<std::string>{"Both"}));

    // Missing or unusable values keep the record's defaults; a float without a number reads 0.
    EXPECT_EQ(SaveAndRead(*layout), R"(<DockSpaces>
    <Main Size.x="1280" Size.y="720" Pos.x="0.5" Pos.y="0.33333334" topSize.x="1" topSize.y="2" btmSize.x="3" btmSize.y="4" leftSize.x="5" leftSize.y="6" RightSize.x="7" RightSize.y="8"/>
    <Twin Size.x="0" Size.y="0" Pos.x="-0.0024999999" Pos.y="0" topSize.x="0" topSize.y="0" btmSize.x="0" btmSize.y="0" leftSize.x="0" leftSize.y="0" RightSize.x="0" RightSize.y="0"/>
    <Twin Size.x="12" Size.y="0" Pos.x="0" Pos.y="0" topSize.x="0" topSize.y="0" btmSize.x="0" btmSize.y="0" leftSize.x="0" leftSize.y="0" RightSize.x="0" RightSize.y="0"/>
</DockSpaces>

<Docks>
    <Scene Pos.x="10" Pos.y="20" Size.x="300" Size.y="400" parent="Main" Active="true" Status="3" Slot="2"/>
    <Console Pos.x="0" Pos.y="0" Size.x="0" Size.y="0" parent="Main" Active="true" Status="-7" Slot="4"/>
    <Outside Pos.x="0" Pos.y="0" Size.x="0" Size.y="0" parent="Main" Active="false" Status="0" Slot="9"/>
    <Bare Pos.x="0" Pos.y="0" Size.x="0" Size.y="0" Active="false" Status="0" Slot="4"/>
    <Stray Pos.x="0" Pos.y="0" Size.x="0" Size.y="0" Active="false" Status="0" Slot="0"/>
    <Both Pos.x="0" Pos.y="0" Size.x="0" Size.y="0" parent="Twin" Active="true" Status="0" Slot="1"/>
</Docks>
)");
    // Saving is what emptied the lists; both held records just before.
    EXPECT_TRUE(layout->GetDocks().empty());
    EXPECT_TRUE(layout->GetDockSpaces().empty());
}

// The first top-level element is read as the dock spaces and the second as the docks, so <A/><B>
// works like the usual names. In the last row the Status is beyond the 32-bit range and is written
// as 0, while Slot -1 is out of range for the lists but is kept.
TEST_F(DockLayoutTest, TheTwoTopLevelNodesCountByPlaceAndAMissingFileGivesTwoEmptyElements) {
    const struct {
        const char* file;  // null: no file
        size_t spaces, docks;
        const char* written;
        const char* unkept = nullptr;
    } cases[] = {
        {nullptr, 0, 0, "<DockSpaces/>\n\n<Docks/>\n"},
        {"<DockSpaces><Main/></DockSpaces>", 1, 0,
         "<DockSpaces>\n    <Main Size.x=\"0\" Size.y=\"0\" Pos.x=\"0\" Pos.y=\"0\" topSize.x=\"0\" topSize.y=\"0\" "
         "btmSize.x=\"0\" btmSize.y=\"0\" leftSize.x=\"0\" leftSize.y=\"0\" RightSize.x=\"0\" RightSize.y=\"0\"/>\n"
         "</DockSpaces>\n\n<Docks/>\n"},
        {"<A/><B><Tool Slot=\"-1\" Status=\"99999999999\"/></B>", 0, 1,
         "<DockSpaces/>\n\n<Docks>\n    <Tool Pos.x=\"0\" Pos.y=\"0\" Size.x=\"0\" Size.y=\"0\" Active=\"false\" "
         "Status=\"0\" Slot=\"-1\"/>\n</Docks>\n",
         "Status=\"99999999999\" of <Tool> is not a 32-bit decimal integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        std::unique_ptr<DockLayout> layout;
        if (c.file) {
            layout = Load(c.file, c.unkept);
        } else {
            // Clears what an earlier row's save left behind, so the row without a file holds
            // wherever it stands in the table.
            std::remove(DockLayout::kFileName);
            layout = std::make_unique<DockLayout>();
        }
        // The counts come before SaveAndRead, which would bring them to zero.
        EXPECT_EQ(layout->GetDockSpaces().size(), c.spaces);
        EXPECT_EQ(layout->GetDocks().size(), c.docks);
        EXPECT_EQ(SaveAndRead(*layout), c.written);
    }
}

// The row with Colour has two losses, and only the first is named. 1e39 is a well-formed number
// but exceeds the largest float, about 3.4e38, so it counts as not a float.
TEST_F(DockLayoutTest, AFileWithWhatTheRewriteWouldLoseIsKeptAsideWithALineNamingTheFirstItem) {
    const struct {
        const char* file;
        const char* unkept;
    } cases[] = {
        {R"(<DockSpaces><Main Size.x="abc"/></DockSpaces><Docks/>)", "Size.x=\"abc\" of <Main> is not a float"},
        {R"(<DockSpaces><Main Pos.y="1e39"/></DockSpaces><Docks/>)", "Pos.y=\"1e39\" of <Main> is not a float"},
        {R"(<DockSpaces><Main Colour="red" Size.x="x"/></DockSpaces><Docks/>)", "unknown attribute Colour=\"red\" of <Main>"},
        {R"(<DockSpaces><Main/></DockSpaces><Docks><Console parent="Main" Slot="x"/></Docks>)",
         "Slot=\"x\" of <Console> is not a 32-bit decimal integer"},
        {R"(<DockSpaces><Main/></DockSpaces><Docks><Console Active="on"/></Docks>)",
         "Active=\"on\" of <Console> is not true, false or an integer"},
        {R"(<DockSpaces><Main/></DockSpaces><Docks><Console parent="Mian" Slot="1"/></Docks>)",
         "parent=\"Mian\" of <Console> names no dock space"},
        {R"(<DockSpaces/><Docks/><Docks><Console/></Docks>)", "a further top-level element <Docks>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::unique_ptr<DockLayout> layout = Load(c.file, c.unkept);
        // The reading itself is unchanged, and so is the rewrite at shutdown.
        layout->Save();
        // Being kept aside does not stop the save: the file under its own name is still replaced,
        // which is why the copy matters. The exact text is left to the tests above.
        EXPECT_NE(dir.ReadFile(DockLayout::kFileName), c.file);
    }
    // What the layout writes reads back without a line.
    std::unique_ptr<DockLayout> layout = Load(R"(<DockSpaces><Main Size.x="1.5"/></DockSpaces>
<Docks><Console Pos.x="-2" parent="Main" Active="true" Status="-3" Slot="2"/></Docks>)");
    const std::string written = SaveAndRead(*layout);
    // The new layout is built while the old one still exists; the assignment then destroys the old
    // one.
    layout = Load(written);
    // Written text must be a fixed point: reading it and saving again changes nothing.
    EXPECT_EQ(SaveAndRead(*layout), written);
}
