// The Application: start-up, the window procedure, the fullscreen key, level requests, quitting,
// and the order of one frame's work.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <lua.hpp>
#include <imgui.h>
#include <stb_image_write.h>

#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "ai/AISystem.h"
#include "animation/AnimationSystem.h"
#include "audio/AudioSystem.h"
#include "app/Application.h"
#include "scene/ComponentRegistry.h"
#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "editor/Editor.h"
#include "input/Input.h"
#include "particles/ParticleSystem.h"
#include "platform/MessageBox.h"
#include "physics/PhysicsSystem.h"
#include "platform/input/InputDevices.h"
#include "prefs/PlayerPref.h"
#include "rendering/Renderer.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "resources/Texture.h"
#include "scripting/LuaScript.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"

// Made by the level loader by name: asks for another level while the load runs.
class LevelRequestDuringLoad : public IComponent {
public:
    // The request is made in the constructor so that it lands while the loader is still building
    // the level. Application::Instance() is used unchecked, so the component may be created only
    // after SetInstance has published an Application.
    explicit LevelRequestDuringLoad(GameObject* owner) : IComponent("LevelRequestDuringLoad", owner) {
        Application* app = Application::Instance();
        app->m_LoadRequested = true;
        app->m_LevelPath = "Resources/Level_Second.xml";
    }
};
// Registration lets a level file name this class as an element, as Level_Asks.xml does with
// <LevelRequestDuringLoad/>. Without it the request test would have nothing that runs during its
// load.
ZARNITH_REFLECT_COMPONENT(LevelRequestDuringLoad, IComponent);

namespace {

using platform::WindowMessage;
using platform::WindowMessageType;
using testing_support::CaptureStdout;
using testing_support::TempWorkDir;

// The root element gives the scene its name, its children become layers and their children become
// objects. SetUpTestSuite writes this as the first level, and the quit test expects a scene named
// "MorvaneLogo" from it.
const char* const kSmallLevel =
    "<MorvaneLogo>\n"
    "  <Main>\n"
    "    <Logo Tag=\"Logo\">\n"
    "      <Transform/>\n"
    "    </Logo>\n"
    "  </Main>\n"
    "</MorvaneLogo>\n";

// The order of the elements matters: Front comes first in the file, so it must be the layer handed
// to the renderer and the editor. SecondApplication also looks in that first layer for object A
// and its Transform.
const char* const kTwoLayerLevel =
    "<Two>\n"
    "  <Front><A><Transform/></A></Front>\n"
    "  <Back><B><Transform/></B></Back>\n"
    "</Two>\n";

// Input devices whose key table the test sets.
class KeyDevices : public platform::InputDevices {
public:
    // The size is that of the member array, which has the same kKeyCount bytes as the table passed
    // in, so the whole table is overwritten and a key cleared by the test reads as up on the next
    // call.
    void GetKeyboardState(std::uint8_t (&states)[platform::kKeyCount]) override {
        std::memcpy(states, keys, sizeof keys);
    }
    // A fixed point inside the 1024 by 768 screen reported below, so the real cursor has no
    // influence on a test that uses these devices.
    bool GetCursorPos(int& x, int& y) override {
        x = y = 100;
        return true;
    }
    void SetCursorPos(int, int) override {}
    bool GetScreenSize(int& width, int& height) override {
        width = 1024;
        height = 768;
        return true;
    }
    // The result imitates a display counter on either side of visible: 0 after showing, -1 after
    // hiding. A caller that repeats the call until the sign changes would be done after one.
    int ShowCursor(bool show) override { return show ? 0 : -1; }
    bool SetCursorImage(const platform::CursorImage&) override { return true; }
    bool GetPadState(int, platform::PadState&) override { return false; }
    bool SetPadVibration(int, const platform::PadVibration&) override { return false; }

    std::uint8_t keys[platform::kKeyCount] = {};
};

// Fields other than the type and position keep their defaults. Tests of the wheel, keys and
// characters set wheelDelta, key or character on the result before sending it.
WindowMessage Message(WindowMessageType type, int x = 0, int y = 0) {
    WindowMessage m;
    m.type = type;
    m.x = x;
    m.y = y;
    return m;
}

// What the Application looked like when its constructor returned.
struct StartState {
    // The defaults are wrong on purpose for the start-up test: zero sizes and true flags are the
    // opposite of what it expects, so a snapshot that was not filled in cannot pass.
    int width = 0, height = 0, rendererWidth = 0, rendererHeight = 0;
    bool quit = true, focusLost = true, fullscreen = true;
};

// One Application for the whole suite.
class ApplicationTest : public testing::Test {
protected:
    // The order matters. The work directory and first level must exist before the Application is
    // made, and the resource paths and preferences are reset first so that values left by earlier
    // tests do not reach its start-up.
    static void SetUpTestSuite() {
        s_Dir = new TempWorkDir();
        s_Dir->WriteFile("Resources/Level_MorvaneLogo.xml", kSmallLevel);
        ResetResourcePaths();
        PlayerPref::ResetForTesting();
        s_App = new Application();
        // After a failed start the systems read below may not exist. Returning here leaves the
        // failure to SetUp, whose assertion on IsStarted then stops the tests of this suite before
        // they touch anything.
        if (!s_App->IsStarted()) return;
        s_Start.width = s_App->m_Width;
        s_Start.height = s_App->m_Height;
        s_Start.rendererWidth = Renderer::Instance()->GetWidth();
        s_Start.rendererHeight = Renderer::Instance()->GetHeight();
        s_Start.quit = s_App->m_Quit;
        s_Start.focusLost = s_App->m_FocusLost;
        s_Start.fullscreen = s_App->m_Fullscreen;
        // Publishing comes after the snapshot. From here on size, focus and quit messages take
        // effect, so a size read later could already differ from the one the constructor chose.
        Application::SetInstance(s_App);
    }
    static void TearDownTestSuite() {
        // The Application goes before its work directory, so files it uses still exist while it
        // shuts down. The check that follows requires deletion to withdraw the published instance
        // too, leaving no dangling pointer behind.
        delete s_App;
        s_App = nullptr;
        EXPECT_EQ(Application::Instance(), nullptr);
        delete s_Dir;
        s_Dir = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(s_App, nullptr);
        ASSERT_TRUE(s_App->IsStarted());
        // The tests share one Application, so a quit flag or a time scale of zero left by one of
        // them would change the next. The scene and the fullscreen mode are not reset here; a test
        // that depends on them sets them itself.
        s_App->m_Quit = false;
        s_App->m_Timer.m_TimeScale = 1.0f;
        // Back to the real client size after a test that sent made-up sizes.
        int width = 0, height = 0;
        s_App->GetWindow()->GetSize(width, height);
        // Sending the real size as a message, instead of writing m_Width and m_Height, brings the
        // renderer back as well, because the Size handler updates both.
        s_App->WindowProc(Message(WindowMessageType::Size, width, height));
    }

    Application& App() { return *s_App; }
    const TempWorkDir& Dir() { return *s_Dir; }

    // Runs one frame and returns what it printed.
    std::string Frame() {
        // Capture starts before the frame and is stopped explicitly, so the returned text holds
        // what this frame printed, including the messages of a level load served in it.
        CaptureStdout capture;
        App().RunFrame();
        return capture.Stop();
    }

    // The path and the flag together form a request. The frame run here serves it, so when this
    // returns the load has succeeded or failed and its output is in the result.
    std::string Load(const std::string& path) {
        App().m_LevelPath = path;
        App().m_LoadRequested = true;
        return Frame();
    }

    // Both pointers are owned by the suite: SetUpTestSuite creates the objects and
    // TearDownTestSuite deletes them and sets the pointers to null. Tests borrow them through
    // App() and Dir().
    static inline TempWorkDir* s_Dir = nullptr;
    static inline Application* s_App = nullptr;
    static inline StartState s_Start;
};

TEST_F(ApplicationTest, StartUpCreatesEverySystemWithTheOuterWindowSize) {
    platform::ScreenSize screen;
    ASSERT_TRUE(platform::GetScreenSize(screen));
    EXPECT_EQ(App().m_ScreenWidth, screen.width);
    EXPECT_EQ(App().m_ScreenHeight, screen.height);
    // The screen grown by the frame the window system reports (none without a window manager).
    EXPECT_GE(s_Start.width, screen.width);
    EXPECT_GE(s_Start.height, screen.height);
    EXPECT_EQ(s_Start.rendererWidth, s_Start.width);
    EXPECT_EQ(s_Start.rendererHeight, s_Start.height);
    // The editor keeps the size it was made with, whatever the window does later.
    ASSERT_NE(Editor::Instance(), nullptr);
    EXPECT_EQ(Editor::Instance()->GetWidth(), static_cast<float>(s_Start.width));
    EXPECT_EQ(Editor::Instance()->GetHeight(), static_cast<float>(s_Start.height));
    EXPECT_NE(ImGui::GetCurrentContext(), nullptr);
    EXPECT_FALSE(s_Start.quit);
    EXPECT_FALSE(s_Start.focusLost);
    EXPECT_FALSE(s_Start.fullscreen);

    EXPECT_NE(AudioSystem::Instance(), nullptr);
    ASSERT_NE(PhysicsSystem::Instance(), nullptr);
    EXPECT_TRUE(PhysicsSystem::Instance()->IsStarted());
    EXPECT_NE(AnimationSystem::Instance(), nullptr);
    EXPECT_NE(ResourceManager::Instance(), nullptr);
    EXPECT_NE(AISystem::Instance(), nullptr);
    EXPECT_NE(Input::Instance(), nullptr);
    EXPECT_NE(ParticleSystem::Instance(), nullptr);
    EXPECT_TRUE(Dir().Exists("Resources/Resource.xml"));
    EXPECT_EQ(App().m_ThreadPool.WorkerCount(), DefaultWorkerCount());

    ASSERT_NE(App().GetWindow(), nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(App().GetWindow()->Handle()), "Zarnith");
    EXPECT_NE(App().m_GLContext, nullptr);
    // SDL keeps the current context per thread, so this checks more than that a context was made:
    // it must be current on the thread that runs the tests and the frames.
    EXPECT_TRUE(SDL_GL_GetCurrentContext() != nullptr);
}

TEST_F(ApplicationTest, SizeFocusAndQuitActOnlyOnceTheInstanceIsPublished) {
    const int width = App().m_Width, height = App().m_Height;
    const WindowMessage messages[] = {Message(WindowMessageType::Size, 100, 50),
                                      Message(WindowMessageType::KillFocus), Message(WindowMessageType::Destroy),
                                      Message(WindowMessageType::Quit)};

    // With no published instance the four messages must have no effect. The size of 100 by 50 is
    // sent so that a handler that did act would show in m_Width and m_Height. Publishing again
    // must not replay them either.
    Application::SetInstance(nullptr);
    for (const WindowMessage& m : messages) App().WindowProc(m);
    Application::SetInstance(&App());
    EXPECT_EQ(App().m_Width, width);
    EXPECT_EQ(App().m_Height, height);
    EXPECT_FALSE(App().m_FocusLost);
    EXPECT_FALSE(App().m_Quit);

    // The same Size message that was ignored before now changes the window size and the
    // renderer's, which shows that the published instance made the difference and not the
    // message's contents.
    App().WindowProc(messages[0]);
    EXPECT_EQ(App().m_Width, 100);
    EXPECT_EQ(App().m_Height, 50);
    EXPECT_EQ(Renderer::Instance()->GetWidth(), 100);
    EXPECT_EQ(Renderer::Instance()->GetHeight(), 50);

    App().WindowProc(Message(WindowMessageType::KillFocus));
    EXPECT_TRUE(App().IsFocusLost());
    EXPECT_FALSE(App().HasFocus());
    App().WindowProc(Message(WindowMessageType::SetFocus));
    EXPECT_FALSE(App().IsFocusLost());
    EXPECT_TRUE(App().HasFocus());

    // The flag is cleared before each message; otherwise Quit would pass on the value that Destroy
    // had left set.
    for (WindowMessageType quit : {WindowMessageType::Destroy, WindowMessageType::Quit}) {
        App().m_Quit = false;
        App().WindowProc(Message(quit));
        EXPECT_TRUE(App().m_Quit);
    }
    App().m_Quit = false;
}

TEST_F(ApplicationTest, MouseWheelKeysAndCharactersReachInputAndTheGui) {
    // A fixed size makes the expected mouse coordinates below computable, whatever size the real
    // window has. SetUp sends the real size again before the next test.
    App().WindowProc(Message(WindowMessageType::Size, 800, 600));
    Input& input = *Input::Instance();
    ImGuiIO& io = ImGui::GetIO();

    // The vertical coordinate grows upwards: the top row gives the height, the bottom row 1.
    struct Mouse {
        int x, y;
        float inputX, inputY;
    };
    // The expected height is the client height minus the message's y. With 600 rows, y = 0 gives
    // 600, y = 599 gives 1 and y = 300 gives 300, while x passes through unchanged.
    for (const Mouse& m : {Mouse{5, 0, 5, 600}, Mouse{5, 599, 5, 1}, Mouse{799, 300, 799, 300}}) {
        App().WindowProc(Message(WindowMessageType::MouseMove, m.x, m.y));
        EXPECT_EQ(input.m_MousePosition.x, m.inputX);
        EXPECT_EQ(input.m_MousePosition.y, m.inputY);
    }

    // Whole notches, truncated, and set rather than added.
    struct Wheel {
        int delta;
        float value;
    };
    // One notch is 120 units and the division drops the fraction towards zero: 119 and -119 both
    // give 0, and -360 gives -3. The repeated 120 must read 1 again; adding to the previous value
    // would give 2.
    for (const Wheel& w : {Wheel{120, 1}, Wheel{120, 1}, Wheel{119, 0}, Wheel{-120, -1}, Wheel{240, 2},
                           Wheel{-119, 0}, Wheel{-360, -3}}) {
        WindowMessage m = Message(WindowMessageType::MouseWheel);
        m.wheelDelta = w.delta;
        App().WindowProc(m);
        EXPECT_EQ(io.MouseWheel, w.value) << w.delta;
    }

    WindowMessage key = Message(WindowMessageType::KeyDown);
    key.key = 'A';
    App().WindowProc(key);
    EXPECT_TRUE(io.KeysDown['A']);
    // The system key-up is sent while the key is still down in the GUI. If it were passed on, it
    // would clear KeysDown, so the order of the three messages is what makes this check mean
    // something.
    key.type = WindowMessageType::SysKeyUp;
    App().WindowProc(key);
    EXPECT_TRUE(io.KeysDown['A']);  // system keys do not reach the GUI
    key.type = WindowMessageType::KeyUp;
    App().WindowProc(key);
    EXPECT_FALSE(io.KeysDown['A']);

    // Each byte sign-extended to 16 bits.
    io.InputQueueCharacters.resize(0);
    // 'h' is 0x68, below 0x80, and stays as it is. 0xE9 has its top bit set, so as a signed byte
    // it is -23, which in 16 bits is 0xFFE9. The queue is emptied first so that both land at
    // indexes 0 and 1.
    for (unsigned char c : {static_cast<unsigned char>('h'), static_cast<unsigned char>(0xE9)}) {
        WindowMessage m = Message(WindowMessageType::Char);
        m.character = c;
        App().WindowProc(m);
    }
    ASSERT_EQ(io.InputQueueCharacters.Size, 2);
    EXPECT_EQ(io.InputQueueCharacters[0], 'h');
    EXPECT_EQ(io.InputQueueCharacters[1], 0xFFE9);
}

TEST_F(ApplicationTest, FullscreenSwitchesStylesAndOnlyTheFramedWindowTakesDrops) {
    App().SetFullscreen(true);
    EXPECT_TRUE(App().m_Fullscreen);
    EXPECT_FALSE(App().AcceptsDrops());
    // SDL holds this event state for the process, not for a window, so it has to be switched in
    // both directions along with the style; the framed half of the test checks that it comes back.
    EXPECT_EQ(SDL_GetEventState(SDL_DROPFILE), SDL_DISABLE);
    EXPECT_EQ(SDL_GetWindowFlags(App().GetWindow()->Handle()) & SDL_WINDOW_BORDERLESS, SDL_WINDOW_BORDERLESS);

    App().SetFullscreen(false);
    EXPECT_FALSE(App().m_Fullscreen);
    EXPECT_TRUE(App().AcceptsDrops());
    EXPECT_EQ(SDL_GetEventState(SDL_DROPFILE), SDL_ENABLE);
    EXPECT_EQ(SDL_GetWindowFlags(App().GetWindow()->Handle()) & SDL_WINDOW_BORDERLESS, 0u);
    // The desktop fullscreen mask contains the plain fullscreen bit as well, so a result of zero
    // rules out both kinds of SDL fullscreen.
    EXPECT_EQ(SDL_GetWindowFlags(App().GetWindow()->Handle()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);

    // After a switch and its size messages the window size and the renderer agree with the client
    // area.
    for (bool full : {true, false}) {
        App().SetFullscreen(full);
        // The resize reaches the Application as window messages, which a frame processes.
        // Comparing straight after SetFullscreen could still see the old size.
        Frame();
        int clientWidth = 0, clientHeight = 0;
        App().GetWindow()->GetSize(clientWidth, clientHeight);
        EXPECT_EQ(App().m_Width, clientWidth);
        EXPECT_EQ(App().m_Height, clientHeight);
        EXPECT_EQ(Renderer::Instance()->GetWidth(), clientWidth);
        EXPECT_EQ(Renderer::Instance()->GetHeight(), clientHeight);
    }
}

TEST_F(ApplicationTest, FilesDroppedOnTheFramedWindowAreImportedWithBoxesOwnedByIt) {
    const bool wasFullscreen = App().m_Fullscreen;
    const std::string image = (Dir().Path() / "drop" / "crate.png").string();
    std::filesystem::create_directories(Dir().Path() / "drop");
    const unsigned char pixels[4 * 4 * 4] = {255, 0, 0, 255};
    // The image is 4 by 4 pixels with 4 bytes each, hence a row stride of 16. Only the first pixel
    // is given a value, opaque red; the remaining bytes are zero.
    ASSERT_NE(stbi_write_png(image.c_str(), 4, 4, 4, pixels, 16), 0);

    std::vector<platform::MessageBoxRequest> boxes;
    // The handler answers in place of a real dialog, which would wait for a user, and records what
    // was asked. It refers to the local vector, so the previous handler must be back before this
    // test returns.
    auto previous = platform::SetMessageBoxHandler([&boxes](const platform::MessageBoxRequest& request) {
        boxes.push_back(request);
        return platform::MessageBoxResult::Ok;
    });
    auto drop = [this, &image] {
        // A drop arrives as begin, file and complete, with the window's id telling whom it is for.
        // The file name is copied with SDL_strdup because an SDL2 receiver releases it with
        // SDL_free, which must not be given the string's own buffer.
        for (Uint32 type : {Uint32(SDL_DROPBEGIN), Uint32(SDL_DROPFILE), Uint32(SDL_DROPCOMPLETE)}) {
            SDL_Event event{};
            event.type = type;
            event.drop.windowID = App().GetWindow()->Id();
            if (type == SDL_DROPFILE) event.drop.file = SDL_strdup(image.c_str());
            SDL_PushEvent(&event);
        }
    };

    // Borderless: the drop is not taken.
    App().SetFullscreen(true);
    drop();
    Frame();
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(std::filesystem::exists("Resources/Texture/crate.png"));

    App().SetFullscreen(false);
    drop();
    Frame();
    ASSERT_EQ(boxes.size(), 1u);
    // The box lists the file by its stem, without the extension, followed by a space and a line
    // break. One drop of one file must give one box, not one for each of the three events.
    EXPECT_EQ(boxes[0].text, "The following files have been added : \ncrate \n");
    EXPECT_EQ(boxes[0].caption, "Success");
    EXPECT_EQ(boxes[0].owner, App().GetWindow());
    EXPECT_TRUE(std::filesystem::exists("Resources/Texture/crate.png"));
    // The stem is also the resource's name. The copied image keeps its .png extension, while the
    // texture's path ends in .dds, so the two paths checked here differ on purpose.
    const auto handle = ResourceManager::Instance()->GetResource<Texture>("crate");
    ASSERT_NE(handle.GetResource(), nullptr);
    EXPECT_EQ(handle.GetResource()->GetFilePath(), std::filesystem::path("Resources/Texture/crate.dds"));

    platform::SetMessageBoxHandler(std::move(previous));
    App().SetFullscreen(wasFullscreen);
    Frame();
}

TEST_F(ApplicationTest, F11HeldDownTogglesOnceAndAgainAfterARelease) {
    KeyDevices devices;
    // The devices are a local object and the platform layer is given its address. The previous
    // devices are put back at the end, before the object goes out of scope; a later frame would
    // otherwise read a dead object.
    platform::InputDevices* previous = platform::SetDevices(&devices);
    App().SetFullscreen(false);
    Frame();  // the input tables now hold F11 up
    Frame();

    devices.keys[platform::key::F11] = platform::kKeyDownBit;
    // Frame 1 tests the key before its input update sees the press, so the mode stays false. Frame
    // 2 finds the press and toggles to true. In frames 3 and 4 the key is merely held, which must
    // not toggle again.
    std::vector<bool> modes;
    for (int i = 0; i < 4; ++i) {
        Frame();
        modes.push_back(App().m_Fullscreen);
    }
    // The frame whose input update sees the press toggles at the next frame.
    EXPECT_EQ(modes, (std::vector<bool>{false, true, true, true}));

    // Two frames with the key up fill both the present and the previous key state, so the next
    // press counts as new. Releasing alone must leave the mode as it was.
    devices.keys[platform::key::F11] = 0;
    Frame();
    Frame();
    EXPECT_TRUE(App().m_Fullscreen);
    devices.keys[platform::key::F11] = platform::kKeyDownBit;
    Frame();
    Frame();
    EXPECT_FALSE(App().m_Fullscreen);

    platform::SetDevices(previous);
}

TEST_F(ApplicationTest, ALoadHandsTheFirstLayerToRendererAndEditorAndClearsTheRequest) {
    Dir().WriteFile("Resources/Level_Two.xml", kTwoLayerLevel);
    const std::string out = Load("Resources/Level_Two.xml");
    EXPECT_NE(out.find("Resources/Level_Two.xml Loaded!"), std::string::npos) << out;
    ASSERT_NE(App().GetScene(), nullptr);
    EXPECT_EQ(App().GetScene()->m_Name, "Two");
    ASSERT_EQ(App().GetScene()->GetLayers().size(), 2u);
    Layer* first = App().GetScene()->GetLayers().front();
    EXPECT_EQ(first->GetName(), "Front");
    // Renderer and editor must hold the very pointer the scene holds, not merely a layer of the
    // same name.
    EXPECT_EQ(Renderer::Instance()->GetCurrentLayer(), first);
    EXPECT_EQ(Editor::Instance()->GetCurrentLayer(), first);
    EXPECT_FALSE(App().m_LoadRequested);
    // Served once.
    EXPECT_EQ(Frame().find("Loading"), std::string::npos);
}

TEST_F(ApplicationTest, AMisspelledLevelIsReportedAndTheCurrentSceneRunsOn) {
    Dir().WriteFile("Resources/Level_Two.xml", kTwoLayerLevel);
    Load("Resources/Level_Two.xml");
    Scene* scene = App().GetScene();
    ASSERT_NE(scene, nullptr);
    Layer* first = scene->GetLayers().front();

    const std::string out = Load("Resources/Level_Tow.xml");
    // The comparison is exact, so the failed load may print this line and nothing else in the
    // frame.
    EXPECT_EQ(out, "File Cannot Be Loaded\n");
    EXPECT_FALSE(App().m_LoadRequested);
    // Comparing addresses shows that the old scene object was kept, not deleted and built again.
    // The layer pointers checked next therefore still point into a living scene.
    EXPECT_EQ(App().GetScene(), scene);
    EXPECT_EQ(Renderer::Instance()->GetCurrentLayer(), first);
    EXPECT_EQ(Editor::Instance()->GetCurrentLayer(), first);
    EXPECT_EQ(Frame(), "");

    // With no scene at all the loop runs on too.
    App().m_Scene.reset();
    // The scene was reset directly, past the load path that hands layers over. Renderer and editor
    // still hold the address of its deleted front layer, so both must be cleared before the next
    // frame uses it.
    Renderer::Instance()->SetCurrentLayer(nullptr);
    Editor::Instance()->SetCurrentLayer(nullptr);
    EXPECT_EQ(Load("Resources/Level_Tow.xml"), "File Cannot Be Loaded\n");
    EXPECT_EQ(App().GetScene(), nullptr);
    EXPECT_EQ(Renderer::Instance()->GetCurrentLayer(), nullptr);
    Frame();
}

TEST_F(ApplicationTest, ASceneWithoutLayersLeavesNoCurrentLayer) {
    Dir().WriteFile("Resources/Level_Two.xml", kTwoLayerLevel);
    // Loading a level with layers first gives renderer and editor a non-null layer. The null
    // expected after the empty level then shows that the load cleared it, and not that nothing had
    // been set.
    Load("Resources/Level_Two.xml");
    Dir().WriteFile("Resources/Level_Empty.xml", "<Empty/>\n");
    Load("Resources/Level_Empty.xml");
    ASSERT_NE(App().GetScene(), nullptr);
    EXPECT_EQ(App().GetScene()->m_Name, "Empty");
    EXPECT_EQ(Renderer::Instance()->GetCurrentLayer(), nullptr);
    EXPECT_EQ(Editor::Instance()->GetCurrentLayer(), nullptr);
    Frame();
}

TEST_F(ApplicationTest, ARequestMadeDuringALoadIsDroppedButKeepsItsPath) {
    // The second level exists and is valid, so a request that wrongly survived would really
    // replace the scene and change its name, instead of failing unnoticed.
    Dir().WriteFile("Resources/Level_Second.xml", kTwoLayerLevel);
    Dir().WriteFile("Resources/Level_Asks.xml", "<Asks><Main><O><LevelRequestDuringLoad/></O></Main></Asks>\n");
    const std::string out = Load("Resources/Level_Asks.xml");
    EXPECT_NE(out.find("Resources/Level_Asks.xml Loaded!"), std::string::npos) << out;
    // The component sets the flag again while the load runs, but the flag is cleared after the
    // load, so the request is lost. The path is not touched then and keeps the value the component
    // wrote.
    EXPECT_FALSE(App().m_LoadRequested);
    EXPECT_EQ(App().m_LevelPath, "Resources/Level_Second.xml");
    EXPECT_EQ(Frame().find("Loading"), std::string::npos);
    EXPECT_EQ(App().GetScene()->m_Name, "Asks");
}

TEST_F(ApplicationTest, QuitEndsTheLoopAfterTheFrameAndTheFirstLevelIsLoaded) {
    // Window close and SDL's quit event both end the loop.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = App().GetWindow()->Id();
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    Frame();
    EXPECT_TRUE(App().m_Quit);
    App().m_Quit = false;

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    CaptureStdout capture;
    // The quit event is already queued, so the loop ends by itself after one frame. The flag had
    // to be cleared first, since the close event had set it. The frame is still completed, which
    // is why the first level gets loaded.
    App().Run();
    const std::string out = capture.Stop();
    EXPECT_TRUE(App().m_Quit);
    // Before its one frame the loop went borderless and asked for the first level.
    EXPECT_TRUE(App().m_Fullscreen);
    EXPECT_NE(out.find("Resources/Level_MorvaneLogo.xml Loaded!"), std::string::npos) << out;
    ASSERT_NE(App().GetScene(), nullptr);
    EXPECT_EQ(App().GetScene()->m_Name, "MorvaneLogo");
    EXPECT_EQ(App().m_LevelPath, kFirstLevelPath);
}

TEST_F(ApplicationTest, TheCursorWrapsFromTheSecondFrameAndNotAtTimeScaleZero) {
    App().m_Timer.Start();  // as after start-up: no previous frame time
    Frame();
    EXPECT_FALSE(Input::Instance()->m_CursorWrap);
    Frame();
    EXPECT_TRUE(Input::Instance()->m_CursorWrap);
    App().m_Timer.m_TimeScale = 0.0f;
    Frame();
    EXPECT_FALSE(Input::Instance()->m_CursorWrap);
    // The frame time stays positive at scale zero. The wrap is therefore off because of the time
    // scale, not because the frame had no length, as in the first frame after the timer's start.
    EXPECT_GT(App().m_Timer.m_DeltaTime, 0.0f);
    Input::Instance()->m_CursorWrap = false;
}

// --- the order of one frame's work --------------------------------------------------------------

std::vector<std::string>& Log() {
    // A function-local static is created on first use and outlives the scenes of the tests, so a
    // recorder destroyed at the end of a test can still add its line.
    static std::vector<std::string> log;
    return log;
}

class Recorder : public IComponent {
public:
    explicit Recorder(GameObject* owner) : IComponent("Recorder", owner) {}
    ~Recorder() override { Log().push_back(m_Label + ":delete"); }
    void Update(float dt) override {
        Log().push_back(m_Label + ":update " + std::to_string(dt));
        // The component removes itself inside its own Update. Deleting it on the spot would
        // destroy the object whose method is running, so removal has to wait for the layer's
        // end-of-frame pass, and the log shows when that comes.
        if (m_RemoveSelf) m_OwnerObject->RemoveComponent<Recorder>();
    }
    std::string m_Label;
    bool m_RemoveSelf = false;
};

// These overrides log the call and the time it was given, and do no work, so the log shows the
// order and the step lengths alone. StepPhysics receives a reference but leaves the step
// unchanged.
class RecordingSystems : public FrameSystems {
public:
    void UpdateInput() override { Log().push_back("input"); }
    void StepPhysics(float& step) override { Log().push_back("physics " + std::to_string(step)); }
    void UpdateAnimation(float dt) override { Log().push_back("animation " + std::to_string(dt)); }
    void UpdateParticles(float dt) override { Log().push_back("particles " + std::to_string(dt)); }
    void UpdateAudio(float dt) override { Log().push_back("audio " + std::to_string(dt)); }
    void Render() override { Log().push_back("render"); }
};

Recorder* AddRecorder(GameObject* object, const std::string& label, bool removeSelf = false) {
    Recorder* r = object->AddComponent<Recorder>();
    r->m_Label = label;
    r->m_RemoveSelf = removeSelf;
    return r;
}

TEST(FrameOrder, SystemsLayersAndCatchUpStepsRunInTheFrameOrder) {
    Scene scene("Order");
    // The order of creation is the order in which the layers are updated: Front with a and b, then
    // Back with c.
    Layer* front = scene.CreateLayer("Front", false);
    Layer* back = scene.CreateLayer("Back", false);
    GameObject* a = front->Create("a");
    GameObject* b = front->Create("b");
    GameObject* c = back->Create("c");
    AddRecorder(a, "a1", /*removeSelf=*/true);
    AddRecorder(b, "b1");
    AddRecorder(b, "b2");
    AddRecorder(c, "c1");
    c->m_IsActive = false;  // inactive objects are updated too

    Log().clear();
    RecordingSystems systems;
    // A frame of 0.04 gives two physics steps of the full cap length, one after input and one
    // after rendering. Particles receive their own cap instead of 0.04, while objects, animation
    // and audio get the whole frame time.
    RunFrameUpdates(&scene, ComputeFrameSteps(0.04f), systems);
    // Expected values go through std::to_string like the logged ones, so both sides are rounded to
    // six decimals in the same way.
    const std::string step = std::to_string(kPhysicsStepCap);
    const std::vector<std::string> expected = {
        "input",
        "physics " + step,
        "a1:update " + std::to_string(0.04f),
        "b1:update " + std::to_string(0.04f),
        "b2:update " + std::to_string(0.04f),
        // The front layer's end-of-frame pass runs before the back layer's updates.
        "a1:delete",
        "c1:update " + std::to_string(0.04f),
        "animation " + std::to_string(0.04f),
        "particles " + std::to_string(kParticleStepCap),
        "audio " + std::to_string(0.04f),
        "render",
        "physics " + step,
    };
    EXPECT_EQ(Log(), expected);

    // No scene: the systems still run, with the catch-up steps of a long frame.
    Log().clear();
    RunFrameUpdates(nullptr, ComputeFrameSteps(0.1f), systems);
    std::vector<std::string> withoutScene = {"input", "physics " + step, "animation " + std::to_string(0.1f),
                                             "particles " + std::to_string(kParticleStepCap),
                                             "audio " + std::to_string(0.1f), "render"};
    // A frame of 0.1 gives six physics steps in total: the one before animation and these five
    // after rendering.
    for (int i = 0; i < 5; ++i) withoutScene.push_back("physics " + step);
    EXPECT_EQ(Log(), withoutScene);
    // The scene is still alive here. Its remaining recorders log their deletion when it is
    // destroyed at the end of the test, after this clear.
    Log().clear();
}

TEST_F(ApplicationTest, ScriptsReachTheSceneThroughTheApplicationButNotWhileItIsReplaced) {
    // The script tries to create a layer from its destructor and prints whether that gave nil,
    // then whether the window has focus. It runs when the level is replaced further down, which is
    // the moment under test.
    Dir().WriteFile("Scripts/SceneProbe.lua",
                    "function Destructor() write('destructor', CreateLayer('Late') == nil, GotFocus()) end\n");
    Dir().WriteFile("Resources/Level_Scripted.xml",
                    "<Scripted><Main><Probe><LuaScript><filename Type=\"class std::basic_string&lt;char,struct "
                    "std::char_traits&lt;char&gt;,class std::allocator&lt;char&gt; &gt;\" Value=\"SceneProbe.lua\"/>"
                    "</LuaScript></Probe></Main></Scripted>\n");
    Dir().WriteFile("Resources/Level_Two.xml", kTwoLayerLevel);
    const std::string loaded = Load("Resources/Level_Scripted.xml");
    ASSERT_EQ(loaded.find("Lua Error"), std::string::npos) << loaded;
    Scene* scene = App().GetScene();
    ASSERT_NE(scene, nullptr);
    GameObject* probe = scene->GetLayers().front()->GetObjectsListByName("Probe").at(0);
    LuaScript* script = probe->GetComponent<LuaScript>();
    ASSERT_NE(script, nullptr);
    ASSERT_NE(script->GetLuaState(), nullptr);
    // The code runs in the script's own Lua state, so it sees the functions registered there. What
    // it printed is returned, and a Lua error fails the test with the code that caused it.
    auto run = [&](const char* code) {
        CaptureStdout capture;
        EXPECT_EQ(luaL_dostring(script->GetLuaState(), code), LUA_OK) << code;
        return capture.Stop();
    };

    App().m_FocusLost = false;
    EXPECT_EQ(run("write(GotFocus())"), "true \n");
    App().m_FocusLost = true;
    EXPECT_EQ(run("write(GotFocus())"), "false \n");

    // CreateLayer makes a layer with a main camera in the current scene, once per name. Each new
    // layer's editor camera finds no sky texture in this catalogue.
    const std::string noSky = "RESOURCE MANAGER : FAIL - No (class Texture) resource with name Daylight Box\n";
    EXPECT_EQ(run("write(CreateLayer('Extra') ~= nil)"), noSky + "true \n");
    ASSERT_EQ(scene->GetLayers().size(), 2u);
    EXPECT_EQ(scene->GetLayers().back()->GetName(), "Extra");
    EXPECT_EQ(scene->GetLayers().back()->GetObjectsListByName("MainCamera").size(), 1u);
    // The error line comes first because CreateLayer runs while the arguments of write are
    // evaluated; "true" is printed afterwards.
    EXPECT_EQ(run("write(CreateLayer('Extra') == nil)"), "ERROR: Layer with name 'Extra' already exists!\ntrue \n");
    // A runaway loop stops at the scene's limit: one line, and nil for the script.
    std::string skyMisses;
    // The scene already has Main and Extra, so the numbers 3 to 256 add 254 layers and bring it to
    // 256. Each prints the missing sky line once. 'Over' would be the 257th and is refused before
    // it prints one.
    for (int i = 3; i <= 256; ++i) skyMisses += noSky;
    EXPECT_EQ(run("for i = 3, 256 do CreateLayer('L' .. i) end write(CreateLayer('Over') == nil)"),
              skyMisses + "ERROR: A scene holds at most 256 layers; layer 'Over' is not created!\ntrue \n");
    EXPECT_EQ(scene->GetLayers().size(), Scene::kMaxLayers);

    // While the scene is replaced its scripts' destructors find no scene to change.
    const std::string replaced = Load("Resources/Level_Two.xml");
    // The first value is true because CreateLayer returned nil. The second is false because
    // m_FocusLost was left set above, which also shows that focus can still be asked for while no
    // scene is available.
    EXPECT_NE(replaced.find("destructor true false \n"), std::string::npos) << replaced;
    ASSERT_NE(App().GetScene(), nullptr);
    EXPECT_EQ(App().GetScene()->GetLayers().size(), 2u);  // Front and Back, no "Late"
    App().m_FocusLost = false;
}

// An Application made after another was deleted finds every component class again: the level's
// Transform is made, not skipped.
TEST(SecondApplication, FindsTheRegisteredComponentClasses) {
    TempWorkDir dir;
    dir.WriteFile("Resources/Level_Two.xml", kTwoLayerLevel);
    // The first round shows that start-up registers the classes. The second matters more: it
    // begins after an Application was deleted together with its maps, so they must be filled anew.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ResetResourcePaths();
        PlayerPref::ResetForTesting();
        auto* app = new Application();
        ASSERT_TRUE(app->IsStarted());
        Application::SetInstance(app);
        ASSERT_NE(ComponentRegistry::FindFactory("Transform"), nullptr);
        ASSERT_NE(ComponentRegistry::FindReflection("Transform"), nullptr);
        ASSERT_NE(ComponentRegistry::FindEnum("enum Bodytype"), nullptr);
        app->m_LevelPath = "Resources/Level_Two.xml";
        app->m_LoadRequested = true;
        {
            // The capture lives in its own block, so standard output is restored before the
            // assertions below can print a failure.
            CaptureStdout capture;
            app->RunFrame();
        }
        ASSERT_NE(app->GetScene(), nullptr);
        const std::vector<GameObject*> objects = app->GetScene()->GetLayers().front()->GetObjectsListByName("A");
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_NE(objects[0]->GetComponent<Transform>(), nullptr);
        delete app;
        // The maps go with the Application.
        EXPECT_EQ(ComponentRegistry::Factories(), nullptr);
    }
}

}  // namespace

namespace {

struct LifecycleEvent {
    // Keeping a pointer is enough, because type_info objects last until the program ends.
    const std::type_info* system;
    bool created;
};
std::vector<LifecycleEvent> g_Lifecycle;

// A plain function has no state of its own to collect into, so the events go to a global list,
// which a test must clear before it starts recording.
void RecordLifecycle(const std::type_info& system, bool created) { g_Lifecycle.push_back({&system, created}); }

// The names of the recorded systems, in order, for the given direction (the Application itself
// is left out; a system published twice counts once).
std::vector<std::string> LifecycleOrder(bool created) {
    // The two arrays belong together by index, and the loop below runs over their 9 entries. A
    // system added to one must be added to the other and to that count.
    const std::type_info* known[] = {&typeid(AudioSystem), &typeid(PhysicsSystem), &typeid(AnimationSystem),
                                     &typeid(ResourceManager), &typeid(AISystem), &typeid(Renderer),
                                     &typeid(Input), &typeid(Editor), &typeid(ParticleSystem)};
    const char* names[] = {"Audio", "Physics", "Animation", "Resources", "AI", "Renderer", "Input", "Editor",
                           "Particles"};
    std::vector<std::string> order;
    for (const LifecycleEvent& e : g_Lifecycle) {
        if (e.created != created) continue;
        for (int i = 0; i < 9; ++i) {
            // The type_info objects are compared by value, since the standard does not promise one
            // address per type.
            if (*e.system != *known[i]) continue;
            // Only neighbouring repeats are merged: Audio, Audio, Physics becomes Audio, Physics,
            // but a repeat with another system in between would appear twice.
            if (order.empty() || order.back() != names[i]) order.push_back(names[i]);
        }
    }
    return order;
}

TEST(ApplicationLifecycle, SystemsArePublishedAndDeletedInTheirFixedOrder) {
    TempWorkDir dir;
    ResetResourcePaths();
    PlayerPref::ResetForTesting();
    g_Lifecycle.clear();
    // The observer must be in place before construction, or the first systems would be missed. It
    // is taken off after deletion, so that Applications made by later tests are not recorded.
    SystemObserver() = RecordLifecycle;
    auto* app = new Application();
    ASSERT_TRUE(app->IsStarted());
    const std::vector<std::string> created = LifecycleOrder(true);
    delete app;
    SystemObserver() = nullptr;
    // The particle system is created last and also deleted last. The other eight are deleted in
    // the exact reverse of their creation.
    EXPECT_EQ(created, (std::vector<std::string>{"Audio", "Physics", "Animation", "Resources", "AI", "Renderer",
                                                 "Input", "Editor", "Particles"}));
    // The registries go between the audio system and the particle system; they are not systems.
    EXPECT_EQ(LifecycleOrder(false), (std::vector<std::string>{"Editor", "Input", "Renderer", "AI", "Resources",
                                                               "Animation", "Physics", "Audio", "Particles"}));
}

// Records, as its object is deleted with the scene, what the renderer and the editor point at.
Layer* g_RendererLayerAtShutdown = nullptr;
Layer* g_EditorLayerAtShutdown = nullptr;

class LayerWitness : public IComponent {
public:
    explicit LayerWitness(GameObject* owner) : IComponent("LayerWitness", owner) {}
    // Both instances are used without a null check, so the scene has to be deleted while the
    // renderer and the editor still exist.
    ~LayerWitness() override {
        g_RendererLayerAtShutdown = Renderer::Instance()->GetCurrentLayer();
        g_EditorLayerAtShutdown = Editor::Instance()->GetCurrentLayer();
    }
};

TEST(ApplicationLifecycle, ShutdownLeavesRendererAndEditorNoLayerOfTheDeletedScene) {
    TempWorkDir dir;
    ResetResourcePaths();
    PlayerPref::ResetForTesting();
    auto* app = new Application();
    ASSERT_TRUE(app->IsStarted());
    Layer* layer = app->NewScene("Level")->CreateLayer("Main", false);
    layer->Create("Witness")->AddComponent<LayerWitness>();
    Renderer::Instance()->SetCurrentLayer(layer);
    Editor::Instance()->SetCurrentLayer(layer);
    // Presetting both to the layer keeps the test honest. If the witness were not destroyed, or
    // its destructor saw the old pointers, the values would stay non-null and the checks would
    // fail.
    g_RendererLayerAtShutdown = g_EditorLayerAtShutdown = layer;
    delete app;
    EXPECT_EQ(g_RendererLayerAtShutdown, nullptr);
    EXPECT_EQ(g_EditorLayerAtShutdown, nullptr);
}

}  // namespace
