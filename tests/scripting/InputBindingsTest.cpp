// The input globals as scripts use them, over scripted devices: key and pad edges, key codes out
// of range, named actions and the binding switch, the mouse, the rumble motors, the cursor's
// visibility under the pause flags, and cursor images loaded from the texture folder.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "input/FakeDevices.h"
#include "platform/input/CursorImage.h"
#include "prefs/PlayerPref.h"
#include "scene/ComponentRegistry.h"
#include "scripting/ScriptFixture.h"

using namespace script_tests;
using testing_support::CaptureStdout;

namespace {

// Scripts over an Input system that reads FakeDevices.
class InputBindingsTest : public ScriptTest {
protected:
    // The fake devices go in before Input is built, so the Input system starts out on the fake and
    // not on the devices that were set before. The script is compiled last, once an Input instance
    // is published for its globals to reach.
    InputBindingsTest() {
        m_Previous = platform::SetDevices(&fake);
        input = std::make_unique<Input>();
        Input::SetInstance(input.get());
        WriteScript("Input.lua", "");
        m_Script = AddScript("Input.lua");
        Compile(m_Script);
    }
    // Undoes the constructor in reverse: the instance is unpublished before it is deleted, and the
    // old devices come back only once nothing reads the fake. The controller switch lives in a
    // singleton, so it is set to 0 here or a test that turned it on would change the next one.
    ~InputBindingsTest() override {
        Input::SetInstance(nullptr);
        input.reset();
        platform::SetDevices(m_Previous);
        ActionBindings::Get().m_UseController = 0;
    }

    // Returns whatever the code printed; when the call raises, the text starts with "error: ",
    // which the tests look for.
    std::string Do(const std::string& code) { return Run(m_Script, code); }
    void Frame() { input->Update(); }

    FakeDevices fake;
    std::unique_ptr<Input> input;
    LuaScript* m_Script = nullptr;

private:
    // What SetDevices handed back in the constructor, kept so that the destructor can put it in
    // place again.
    platform::InputDevices* m_Previous = nullptr;
};

// Pressed and down exclude each other for keys: the first frame after the press reports only the
// edge, the second only the held state. The pad differs, since there both are true in the first
// frame.
TEST_F(InputBindingsTest, KeysAreDownFromTheFrameAfterThePress) {
    const std::string query = "write(IsKeyDown(KEY_SPACE), IsKeyPressed(KEY_SPACE), IsKeyUp(KEY_SPACE))";
    fake.Press(0x20);
    Frame();
    EXPECT_EQ(Do(query), "false true false \n");
    Frame();
    EXPECT_EQ(Do(query), "true false false \n");
    fake.Release(0x20);
    Frame();
    EXPECT_EQ(Do(query), "false false true \n");
    Frame();
    EXPECT_EQ(Do(query), "false false false \n");
}

TEST_F(InputBindingsTest, KeyCodesAreLenientNumbersKeptTo16BitsAndOnlyCodesUpTo255AreEverDown) {
    // Every key but code 0, which no key has and which non-numbers read as.
    for (int code = 1; code < platform::kKeyCount; ++code) fake.Press(code);
    // Two frames are needed: after the first the keys count only as pressed, and IsKeyDown answers
    // true from the second on.
    Frame();
    Frame();
    struct Case {
        const char* code;
        bool down;
    };
    // 32.9 loses its fraction and '32' is converted, so both reach key 32. 1000 and 256 fit in 16
    // bits but lie past the last key, so a range check must stop them. -1 lies outside 1 to 255
    // whether the 16 bits are read as signed or not.
    for (const Case& c : std::vector<Case>{{"KEY_A", true}, {"255", true}, {"32.9", true}, {"'32'", true},
                                          {"1000", false}, {"-1", false}, {"256", false},
                                          {"65536 + 32", true},  // 16 bits of 65568
                                          {"2^40", false}, {"0/0", false}, {"{}", false}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Do(std::string("write(IsKeyDown(") + c.code + "))"), c.down ? "true \n" : "false \n");
    }
}

TEST_F(InputBindingsTest, PadQueriesReadThePadEachTimeAndAnswerFalseWithoutOne) {
    // Asks down, pressed and up in that order for one mask. That makes three separate queries per
    // call, which the read count below relies on.
    auto Ask = [&](const char* mask) {
        std::string code = "write(IsPadDown(" + std::string(mask) + "), IsPadPressed(" + mask + "), IsPadUp(" + mask + "))";
        return Do(code);
    };
    Frame();
    for (const char* mask : {"GAMEPAD_A", "GAMEPAD_Y", "GAMEPAD_DPAD_UP", "0"}) {
        SCOPED_TRACE(mask);
        const int reads = fake.padReads;
        EXPECT_EQ(Ask(mask), "false false false \n");
        // No query reuses an earlier read: three queries cost three reads, even when no pad is
        // connected and the mask is 0.
        EXPECT_EQ(fake.padReads, reads + 3);
    }

    // GAMEPAD_Y is the top bit: it must survive the 16-bit signed conversion.
    platform::PadState pressed;
    pressed.buttons = platform::pad::A | platform::pad::Y;
    fake.padConnected = true;
    fake.pad = pressed;
    {
        // Captures whatever is printed in the frame where the pad first appears, since that output
        // is not under test.
        CaptureStdout quiet;
        Frame();
    }
    // In the first frame down and pressed are both true: the button is held now and was not held
    // in the frame before.
    EXPECT_EQ(Ask("GAMEPAD_A"), "true true false \n");
    EXPECT_EQ(Ask("GAMEPAD_Y"), "true true false \n");
    EXPECT_EQ(Ask("GAMEPAD_B"), "false false false \n");
    // A second frame with the same buttons makes them the previous state too, so the pressed edge
    // goes and down stays.
    Frame();
    EXPECT_EQ(Ask("GAMEPAD_Y"), "true false false \n");
    // Released between two frames: the query's own read already sees it.
    fake.pad = platform::PadState{};
    // No Frame() comes before this query. The new read finds the button released while the state
    // kept from the last frame still has it held, and that difference is the up edge.
    EXPECT_EQ(Ask("GAMEPAD_Y"), "false false true \n");
}

TEST_F(InputBindingsTest, ActionsAskTheBindingSetThatTheSwitchChooses) {
    fake.Press(0x20);
    Frame();
    // Space drives 'Jump' in the keyboard set. One frame after the press the action follows the
    // key rule, press without down, while the axis is already at 1.0.
    EXPECT_EQ(Do("write(ControllerPress('Jump'), ControllerDown('Jump'), ControllerUp('Jump'), ControllerAxis('Jump'))"),
              "true false false 1.0 \n");
    // An action name that is not bound gives false or 0.0 and no error. The number 5 is accepted
    // as a name, because Lua turns numbers into strings, and no action has that name.
    EXPECT_EQ(Do("write(ControllerPress('Nothing'), ControllerAxis('Nothing'), ControllerDown(5))"), "false 0.0 false \n");
    // A missing name or a table does raise an error. Comparing rfind(text, 0) with 0 tests only
    // the start of the output, so the rest of the message may vary.
    EXPECT_EQ(Do("ControllerPress()").rfind("error: ", 0), 0u);
    EXPECT_EQ(Do("ControllerAxis({})").rfind("error: ", 0), 0u);

    struct Case {
        const char* value;
        int use;
    };
    // The argument is cut to an integer and then anything but zero becomes 1: -1 gives 1, while
    // 0.5 is cut to 0 and gives 0. A call without an argument counts as 0.
    for (const Case& c : std::vector<Case>{{"5", 1}, {"0", 0}, {"-1", 1}, {"0.5", 0}, {"'1'", 1}, {"", 0}, {"2.0", 1}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Do(std::string("ChangeControllerInput(") + c.value + ") write(GetControllerInput())"),
                  std::to_string(c.use) + " \n");
        // The script's getter and the bindings' own field must agree, so that a getter that merely
        // echoes the argument would not pass.
        EXPECT_EQ(ActionBindings::Get().m_UseController, c.use);
    }
    // The controller set answers now, and it has no pad behind it.
    Do("ChangeControllerInput(1)");
    EXPECT_EQ(Do("write(ControllerPress('Jump'))"), "false \n");
}

TEST_F(InputBindingsTest, MousePositionAndMovementAreNewVectorsWithYUp) {
    // The first position is a baseline: after this frame the delta of the next one is measured
    // from (100, 100), giving 105 - 100 = 5 and 1075 - 100 = 975.
    input->SetMousePosition(100, 100);
    Frame();
    input->SetMousePosition(105, 1075);  // near the top of a 1080-pixel window
    Frame();
    EXPECT_EQ(Do("write(MousePosition(), MouseDeltaPosition())"), "(x:105 y:1075 z:0) (x:5 y:975 z:0) \n");
    // Writing to a returned vector must not reach the Input system. The next call still yields
    // 105, and so does the field checked below.
    EXPECT_EQ(Do("p = MousePosition() p.x = 1 write(MousePosition():x())"), "105.0 \n");
    EXPECT_EQ(input->m_MousePosition, (TVector2<float>{105, 1075}));

    EXPECT_EQ(Do("SetMouseWrap(true)"), "");
    EXPECT_TRUE(input->m_CursorWrap);
    // nil counts as false and turns the wrap off again. The lock is only requested here: no frame
    // runs after it, so the fake must have recorded no cursor move.
    EXPECT_EQ(Do("SetMouseWrap(nil) LockMouseToCenter(true)"), "");
    EXPECT_FALSE(input->m_CursorWrap);
    EXPECT_TRUE(fake.warps.empty());
}

TEST_F(InputBindingsTest, VibrationDrivesTheOppositeMotorWithClampedSpeeds) {
    fake.padConnected = true;
    struct Case {
        const char* code;
        std::uint16_t left;
        std::uint16_t right;
    };
    // Speeds are clamped to 0..1, scaled by 65535 and cut: 0.5 gives 32767.5 and so 32767, 0.25
    // gives 16383.75 and so 16383. Infinity clamps to full speed, while NaN and a table give 0.
    // The one-sided calls set the motor that is not named to 0.
    for (const Case& c : std::vector<Case>{
             {"ControllerVibrateLeft(1)", 0, 65535}, {"ControllerVibrateRight(1)", 65535, 0},
             {"ControllerVibrateBoth(0.5)", 32767, 32767}, {"ControllerVibrateLeft('0.25')", 0, 16383},
             {"ControllerVibrateBoth(2)", 65535, 65535}, {"ControllerVibrateBoth(-1)", 0, 0},
             {"ControllerVibrateBoth(0/0)", 0, 0}, {"ControllerVibrateBoth(1/0)", 65535, 65535},
             {"ControllerVibrateRight({})", 0, 0}}) {
        SCOPED_TRACE(c.code);
        // Cleared for each case so that the size check means exactly one command per call,
        // including the calls whose speeds are both zero.
        fake.vibrations.clear();
        EXPECT_EQ(Do(c.code), "");
        ASSERT_EQ(fake.vibrations.size(), 1u);
        EXPECT_EQ(fake.vibrations[0].leftMotorSpeed, c.left);
        EXPECT_EQ(fake.vibrations[0].rightMotorSpeed, c.right);
    }
}

TEST_F(InputBindingsTest, WithoutAnInputSystemTheQueriesDoNothing) {
    // Only the published pointer is cleared; the object stays alive in the fixture and is
    // published again below. The queries then answer nil, which differs from the false they give
    // for a key that is up.
    Input::SetInstance(nullptr);
    EXPECT_EQ(Do("write(IsKeyDown(KEY_A) == nil, IsPadDown(GAMEPAD_A) == nil, MousePosition() == nil) SetMouseWrap(true)"),
              "true true true \n");
    Input::SetInstance(input.get());
}

// ---------------------------------------------------------------------------------------------
// Cursor images

std::vector<std::uint8_t> Bytes(std::initializer_list<unsigned> values) {
    std::vector<std::uint8_t> out;
    for (unsigned v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}
// Low byte first, as the cursor and bitmap formats store numbers: 0x1234 becomes 34 12. Bits above
// the sixteenth are dropped.
void Put16(std::vector<std::uint8_t>& b, unsigned v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}

// A bitmap header for a cursor image: the height counts colour and mask rows together.
std::vector<std::uint8_t> BitmapHeader(int width, int doubledHeight, unsigned bitCount, std::uint32_t colours = 0) {
    // Forty bytes in all. The refusal cases below change single bytes by their offset in here:
    // width at 4, doubled height at 8, bit count at 14, compression at 16. Moving a field would
    // make those cases test something else.
    std::vector<std::uint8_t> b;
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(width));
    Put32(b, static_cast<std::uint32_t>(doubledHeight));
    Put16(b, 1);
    Put16(b, bitCount);
    for (int i = 0; i < 4; ++i) Put32(b, 0);  // compression, image size, resolution
    Put32(b, colours);
    Put32(b, 0);
    return b;
}

// A cursor file holding one image.
std::vector<std::uint8_t> CursorFile(const std::vector<std::uint8_t>& image, unsigned hotX, unsigned hotY) {
    // A 6-byte file header and one 16-byte entry, so the image begins at 22. Within the file the
    // hotspot is at 10 and 12, the image size at 14 and the image offset at 18.
    std::vector<std::uint8_t> b;
    Put16(b, 0);
    Put16(b, 2);
    Put16(b, 1);
    // The entry's width and height are 2 x 2 for every image made here, also for the 3 x 1 PNG
    // below. That image must still read as 3 x 1, so the size has to come from the image and not
    // from this entry.
    b.insert(b.end(), {2, 2, 0, 0});
    Put16(b, hotX);
    Put16(b, hotY);
    Put32(b, static_cast<std::uint32_t>(image.size()));
    Put32(b, 22);
    b.insert(b.end(), image.begin(), image.end());
    return b;
}

// 2 x 2, 32 bits: bottom row blue and green, top row red and a transparent pixel; then the mask.
std::vector<std::uint8_t> TrueColourImage() {
    // A height of 4 stands for two colour rows and two mask rows. Pixels are stored as blue,
    // green, red, alpha, and the bottom row comes first.
    std::vector<std::uint8_t> b = BitmapHeader(2, 4, 32);
    const auto pixels = Bytes({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0});
    b.insert(b.end(), pixels.begin(), pixels.end());
    // Two mask rows of 2 bits each, padded to 4 bytes per row, make 8 bytes. All zero, they hide
    // no pixel.
    b.insert(b.end(), 8, 0);
    return b;
}
// The same image as the reader must return it: top row first and red before blue, so red and the
// clear pixel come first, then blue and green.
const std::vector<std::uint8_t> kTrueColourPixels = Bytes(
    {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 255, 0, 255, 0, 255});

std::vector<std::uint8_t> Png(int width, int height, const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> out;
    // The writer may hand over its data in several pieces, so each one is appended to the vector
    // passed as context. The last argument is the row stride: four bytes a pixel, without padding.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
            bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

TEST(CursorFile, ReadsTrueColourPalettedAndPngImagesWithTheirHotspot) {
    // One image object receives all three files in turn, so each read has to replace the size,
    // hotspot and pixels of the one before.
    platform::CursorImage image;
    std::vector<std::uint8_t> file = CursorFile(TrueColourImage(), 1, 0);
    ASSERT_TRUE(platform::ReadCursorFile(file.data(), file.size(), image));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.hotX, 1);
    EXPECT_EQ(image.hotY, 0);
    EXPECT_EQ(image.rgba, kTrueColourPixels);

    // One bit a pixel: white top left, black elsewhere; the mask makes the top right clear.
    std::vector<std::uint8_t> mono = BitmapHeader(2, 4, 1, 2);
    // The highest bit is the leftmost pixel: 0x80 picks palette entry 1, white, for the top left,
    // and 0x40 in the mask hides the top right. Rows are padded to 4 bytes even though only 2 bits
    // count.
    const auto rest = Bytes({0, 0, 0, 0, 255, 255, 255, 0,  // palette: black, white
                             0x00, 0, 0, 0, 0x80, 0, 0, 0,   // colour rows, bottom first
                             0x00, 0, 0, 0, 0x40, 0, 0, 0}); // mask rows, bottom first
    mono.insert(mono.end(), rest.begin(), rest.end());
    file = CursorFile(mono, 9, 9);
    ASSERT_TRUE(platform::ReadCursorFile(file.data(), file.size(), image));
    EXPECT_EQ(image.rgba, Bytes({255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255}));
    // The file asks for 9, and the last column of a 2-pixel image is 1.
    EXPECT_EQ(image.hotX, 1);  // held inside the image
    EXPECT_EQ(image.hotY, 1);

    const auto pixels = Bytes({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
    file = CursorFile(Png(3, 1, pixels), 2, 0);
    ASSERT_TRUE(platform::ReadCursorFile(file.data(), file.size(), image));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.hotX, 2);
    // The alpha values 40, 80 and 120 come through as they are; the colours are not multiplied by
    // them.
    EXPECT_EQ(image.rgba, pixels);
}

TEST(CursorFile, RefusesCountsSizesAndOffsetsThatDoNotFit) {
    const std::vector<std::uint8_t> good = CursorFile(TrueColourImage(), 0, 0);
    const std::size_t bitmap = 22;  // where the image starts
    struct Case {
        const char* what;
        std::size_t at;  // byte to change (or the size to cut to, for a cut)
        std::uint8_t value;
        bool cut;
    };
    // Offsets are into a valid file with a 64-byte image (40 header, 16 colour, 8 mask). Byte 21
    // is the top byte of the image offset, byte 16 the third of the image size. Setting the
    // header's second byte to 1 raises 40 to 296, more than the image holds. The last cut leaves
    // 10 of the 16 colour bytes.
    for (const Case& c : std::vector<Case>{
             {"shorter than a header", 5, 0, true},
             {"an icon, not a cursor", 2, 1, false},
             {"no images", 4, 0, false},
             {"no room for the entry", 21, 0, true},
             {"image offset past the end", 21, 0x10, false},
             {"image size past the end", 16, 0xFF, false},
             {"zero-sized image", 14, 0, false},
             {"width 0", bitmap + 4, 0, false},
             {"odd row count", bitmap + 8, 3, false},
             {"16 bits a pixel", bitmap + 14, 16, false},
             {"compressed", bitmap + 16, 1, false},
             {"header size past the image", bitmap + 1, 1, false},
             {"colour rows cut short", bitmap + 40 + 10, 0, true}}) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bad = good;
        if (c.cut) {
            bad.resize(c.at);
            // Keep the entry's size consistent with the cut where the image is cut.
            if (c.at > bitmap) {
                // With the size corrected, the file agrees with itself and only the check on the
                // rows can refuse it. The guard above also keeps the 5-byte file from being
                // written past its end.
                const std::uint32_t size = static_cast<std::uint32_t>(c.at - bitmap);
                std::memcpy(&bad[14], &size, 4);
            }
        } else {
            bad[c.at] = c.value;
            if (c.at == 14) bad[15] = bad[16] = bad[17] = 0;
        }
        platform::CursorImage image;
        // A value that no file here has, so a reader that fills in the image before it refuses the
        // file would be noticed.
        image.width = 77;
        EXPECT_FALSE(platform::ReadCursorFile(bad.data(), bad.size(), image));
        EXPECT_EQ(image.width, 77);  // untouched
    }
    // A width beyond a cursor's 256 pixels.
    std::vector<std::uint8_t> wide = BitmapHeader(257, 4, 32);
    // Room for every row: 257 * 4 colour bytes and, for 257 mask bits padded to 4 bytes, 36 mask
    // bytes, each for two rows. The data is complete, so the width alone is the reason for the
    // refusal.
    wide.resize(wide.size() + 257 * 2 * 4 + 2 * 36, 0);
    const std::vector<std::uint8_t> file = CursorFile(wide, 0, 0);
    platform::CursorImage image;
    EXPECT_FALSE(platform::ReadCursorFile(file.data(), file.size(), image));
}

TEST_F(InputBindingsTest, SetMouseIconLoadsTheTextureFolderPathFollowedByTheName) {
    const std::vector<std::uint8_t> cur = CursorFile(TrueColourImage(), 1, 0);
    m_Dir->WriteFile("Resources/Texture/arrow.cur", std::string(cur.begin(), cur.end()));
    const std::vector<std::uint8_t> png = Png(3, 1, Bytes({1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}));
    m_Dir->WriteFile("Resources/Texture/hand.png", std::string(png.begin(), png.end()));
    // This file lies beside the Texture folder, not in it. 'side.png' reaches it only if the name
    // is joined to the folder path with no separator added.
    m_Dir->WriteFile("Resources/Textureside.png", std::string(png.begin(), png.end()));
    m_Dir->WriteFile("Resources/Texture/junk.cur", "not a cursor");

    struct Case {
        const char* name;
        int width;  // 0: nothing set, one line printed
        int hotX;
    };
    // 'arrow.cur' without its slash becomes Texturearrow.cur and is not found. The doubled
    // backslashes pass through C++ and then Lua and end as one, which works as a separator. '/'
    // names the folder itself.
    for (const Case& c : std::vector<Case>{{"/arrow.cur", 2, 1}, {"\\\\hand.png", 3, 0}, {"side.png", 3, 0},
                                          {"arrow.cur", 0, 0}, {"/missing.cur", 0, 0}, {"/junk.cur", 0, 0}, {"/", 0, 0}}) {
        SCOPED_TRACE(c.name);
        fake.cursors.clear();
        const std::string out = Do(std::string("SetMouseIcon('") + c.name + "')");
        if (c.width == 0) {
            EXPECT_TRUE(fake.cursors.empty());
            // A failure prints exactly one line, which has to name the path it tried, and leaves
            // the cursor as it was.
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
            EXPECT_NE(out.find("Resources/Texture"), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "");
            ASSERT_EQ(fake.cursors.size(), 1u);
            EXPECT_EQ(fake.cursors[0].width, c.width);
            EXPECT_EQ(fake.cursors[0].hotX, c.hotX);
        }
    }
    fake.cursors.clear();
    EXPECT_EQ(Do("SetMouseIcon('/arrow.cur')"), "");
    ASSERT_EQ(fake.cursors.size(), 1u);
    EXPECT_EQ(fake.cursors[0].rgba, kTrueColourPixels);
    EXPECT_EQ(Do("SetMouseIcon()").rfind("error: ", 0), 0u);
}

// ShowMouseCursor reads the pause flags of the published Application's frame timer.
class CursorVisibilityTest : public ScriptTest {
protected:
    // One Application serves the whole suite. The work folder, the paths, the preferences and the
    // fake devices are set before it is built, so that it starts from those, and it is published
    // only if it started.
    static void SetUpTestSuite() {
        s_Dir = new testing_support::TempWorkDir();
        ResetResourcePaths();
        PlayerPref::ResetForTesting();
        s_Previous = platform::SetDevices(&s_Fake);
        CaptureStdout quiet;
        s_App = new Application();
        if (s_App->IsStarted()) Application::SetInstance(s_App);
    }
    // The Application is unpublished before it is deleted, and it is deleted while its devices and
    // work folder are still in place. The component maps are created again after it has gone, for
    // the tests that follow in the same process.
    static void TearDownTestSuite() {
        Application::SetInstance(nullptr);
        {
            CaptureStdout quiet;
            delete s_App;
        }
        s_App = nullptr;
        ComponentRegistry::CreateMaps();
        platform::SetDevices(s_Previous);
        delete s_Dir;
        s_Dir = nullptr;
        PlayerPref::ResetForTesting();
    }
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so no test touches an Application that did
        // not start.
        ASSERT_TRUE(s_App->IsStarted());
        WriteScript("Cursor.lua", "");
        m_Script = AddScript("Cursor.lua");
        Compile(m_Script);
    }

    static inline testing_support::TempWorkDir* s_Dir = nullptr;
    static inline Application* s_App = nullptr;
    // Static like the Application that uses it: a member of the fixture would be gone after the
    // first test.
    static inline FakeDevices s_Fake;
    static inline platform::InputDevices* s_Previous = nullptr;
    LuaScript* m_Script = nullptr;
};

TEST_F(CursorVisibilityTest, ShowAndHideRepeatUntilTheCounterAgreesExceptUnderTheFirstOrThirdPauseFlag) {
    bool* pause = s_App->m_Timer.m_PauseFlags;
    s_Fake.cursorCounter = 0;
    struct Case {
        const char* code;
        int pauseFlag;  // -1: none
        std::vector<bool> calls;
        int counter;
    };
    // The cases share one counter and depend on their order. Each request calls at least once,
    // then repeats while showing leaves the counter below 0 or hiding leaves it above 0: from -2
    // two shows reach 0, and from 2 two hides reach 0. Flags 0 and 2 stop every call, flag 1 does
    // not.
    for (const Case& c : std::vector<Case>{
             {"ShowMouseCursor(false)", -1, {false}, -1},
             {"ShowMouseCursor(false)", -1, {false}, -2},
             {"ShowMouseCursor(true)", -1, {true, true}, 0},
             {"ShowMouseCursor(1)", -1, {true}, 1},
             {"ShowMouseCursor(true)", -1, {true}, 2},
             {"ShowMouseCursor()", -1, {false, false}, 0},
             {"ShowMouseCursor(false)", 0, {}, 0},
             {"ShowMouseCursor(true)", 2, {}, 0},
             {"ShowMouseCursor(true)", 1, {true}, 1}}) {
        SCOPED_TRACE(c.code + std::string(" pause ") + std::to_string(c.pauseFlag));
        if (c.pauseFlag >= 0) pause[c.pauseFlag] = true;
        s_Fake.cursorCalls.clear();
        EXPECT_EQ(Run(m_Script, c.code), "");
        // Cleared after each run, so a flag never carries over into the next case.
        for (bool& flag : s_App->m_Timer.m_PauseFlags) flag = false;
        EXPECT_EQ(s_Fake.cursorCalls, c.calls);
        EXPECT_EQ(s_Fake.cursorCounter, c.counter);
    }
}

}  // namespace
