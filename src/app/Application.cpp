// The application shell: start-up, the frame loop, the window procedure, fullscreen and shutdown.
#include "app/Application.h"

#include <imgui.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "ai/AISystem.h"
#include "animation/AnimationSystem.h"
#include "audio/AudioSystem.h"
#include "scene/ComponentRegistry.h"
#include "scene/Layer.h"
#include "scene/LevelLoader.h"
#include "editor/Editor.h"
#include "input/Input.h"
#include "particles/ParticleSystem.h"
#include "physics/PhysicsSystem.h"
#include "rendering/Renderer.h"
#include "resources/ResourceManager.h"

namespace {

void PrintLine(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Creates a system, publishes it, and returns it.
template <typename T, typename... Args>
T* CreateSystem(Args&&... args) {
    T* system = new T(std::forward<Args>(args)...);
    T::SetInstance(system);
    return system;
}

template <typename T>
void DeleteSystem() {
    if (T* system = T::Instance()) {
        delete system;
        T::SetInstance(nullptr);
    }
}

// The engine's systems, in the frame's order.
class EngineFrameSystems final : public FrameSystems {
public:
    void UpdateInput() override {
        if (Input* input = Input::Instance()) input->Update();
    }
    void StepPhysics(float& step) override {
        if (PhysicsSystem* physics = PhysicsSystem::Instance()) physics->Step(step);
    }
    void UpdateAnimation(float dt) override {
        if (AnimationSystem* animation = AnimationSystem::Instance()) animation->Update(dt);
    }
    void UpdateParticles(float dt) override {
        if (ParticleSystem* particles = ParticleSystem::Instance()) particles->Update(dt);
    }
    void UpdateAudio(float dt) override {
        if (AudioSystem* audio = AudioSystem::Instance()) audio->Update(dt);
    }
    void Render() override {
        if (Renderer* renderer = Renderer::Instance()) renderer->Render();
    }
};

}  // namespace

void RunFrameUpdates(Scene* scene, const FrameSteps& steps, FrameSystems& systems) {
    // Input: controller, keyboard tables, cursor wrap, mouse delta, pad.
    systems.UpdateInput();

    // One physics step of at most 1/60 s.
    float step = steps.physicsStep;
    systems.StepPhysics(step);

    // Components, layer by layer, each layer closed by its end-of-frame pass. By index: a script
    // may add a layer during the pass.
    if (scene) {
        const std::vector<Layer*>& layers = scene->GetLayers();
        for (std::size_t i = 0; i < layers.size(); ++i) {
            layers[i]->UpdateComponents(steps.scaled);
            layers[i]->EndFrame();
        }
    }

    // Animation, particles, audio, rendering.
    systems.UpdateAnimation(steps.scaled);
    systems.UpdateParticles(steps.particleStep);
    systems.UpdateAudio(steps.scaled);
    systems.Render();

    // Catch-up physics: the rest of the frame's scaled time in whole steps.
    for (int i = 0; i < steps.catchUpSteps; ++i) {
        step = steps.physicsStep;
        systems.StepPhysics(step);
    }
}

Application::Application() {
    // The systems below reach the published shell, whichever it is, through this accessor.
    ApplicationServices::SetAccessor([]() -> ApplicationServices* { return Application::Instance(); });
    try {
        m_Started = StartUp();
    } catch (...) {
        // A constructor that throws never runs the destructor: the systems made so far are shut
        // down here, so the catalogue and the preference file are still written.
        Shutdown();
        throw;
    }
}

bool Application::StartUp() {
    // The timer, the level path and the thread pool are members and exist by now. A window class
    // has no counterpart here.

    // The temporary window with a legacy context, on which the GL entry points are loaded.
    platform::WindowDesc temporaryDesc;
    temporaryDesc.title = "Zarnith";
    temporaryDesc.width = 1;
    temporaryDesc.height = 1;
    temporaryDesc.legacyContext = true;
    std::unique_ptr<platform::Window> temporary = platform::Window::Create(temporaryDesc);
    if (!temporary) {
        PrintLine("ERROR - Failed to get PixelFormat");
        return false;
    }
    std::unique_ptr<platform::GLContext> legacy = platform::GLContext::Create(*temporary);
    if (!legacy) {
        PrintLine("ERROR - Failed to create GL context");
        return false;
    }
    if (!legacy->MakeCurrent(*temporary)) {
        PrintLine("ERROR - Failed to make GL context current");
        return false;
    }
    if (!platform::LoadGlEntryPoints()) PrintLine("ERROR: GLEW failed to initialize!");

    // The screen, and the outer size of a framed window whose client area covers it.
    platform::ScreenSize screen;
    if (!platform::GetScreenSize(screen)) {
        PrintLine("ERROR - Failed to read the screen size");
        return false;
    }
    m_ScreenWidth = screen.width;
    m_ScreenHeight = screen.height;
    m_Frame = temporary->GetFrameExtents();
    m_Width = m_ScreenWidth + m_Frame.left + m_Frame.right;
    m_Height = m_ScreenHeight + m_Frame.top + m_Frame.bottom;

    // The real window: framed, taking drops, its frame's top-left corner at the adjusted
    // rectangle's (so its client area starts at the screen's origin), shown maximized. Its pixel
    // format (RGBA8 with alpha, 24 depth, 8 stencil, double-buffered, accelerated) is chosen here.
    platform::WindowDesc desc;
    desc.title = "Zarnith";
    desc.x = 0;
    desc.y = 0;
    desc.width = m_ScreenWidth;
    desc.height = m_ScreenHeight;
    desc.maximized = true;
    m_Window = platform::Window::Create(desc);
    if (!m_Window) {
        PrintLine("ERROR - Failed to get PixelFormat");
        return false;
    }
    m_Translator = std::make_unique<platform::WindowEventTranslator>(m_Window->Id());
    platform::SetDropsAccepted(true);
    m_Translator->SetAcceptDrops(true);

    // The display settings must be readable; this failure prints nothing of its own.
    platform::ScreenSize mode;
    if (!platform::GetCurrentDisplaySize(mode)) return false;

    // The 4.5 core forward-compatible context; the temporary window and its context go.
    m_GLContext = platform::GLContext::Create(*m_Window);
    if (!m_GLContext) {
        PrintLine("ERROR - Failed to create GL context");
        return false;
    }
    platform::GLContext::ReleaseCurrent();
    legacy.reset();
    temporary.reset();
    if (!m_GLContext->MakeCurrent(*m_Window)) {
        PrintLine("ERROR - Failed to make GL context current");
        return false;
    }
    if (!platform::LoadGlEntryPoints()) PrintLine("ERROR: GLEW failed to initialize!");

    // Vertical sync.
    m_GLContext->SetSwapInterval(1);

    // Timer, registries, systems.
    m_Timer.Start();
    ComponentRegistry::CreateMaps();
    CreateSystems();

    // The window's own messages raised so far reach the procedure now, before the instance is
    // published, and so change nothing; input stays queued for the first frame.
    platform::DispatchWindowEvents(*m_Translator, [this](const platform::WindowMessage& m) { WindowProc(m); });
    return true;
}

void Application::CreateSystems() {
    CreateSystem<AudioSystem>();
    CreateSystem<PhysicsSystem>()->Initialize();
    CreateSystem<AnimationSystem>();
    CreateSystem<ResourceManager>()->ReloadAll();
    CreateSystem<AISystem>();
    Renderer* renderer = CreateSystem<Renderer>(TVector2<int>{m_Width, m_Height});
    renderer->SetThreadPool(&m_ThreadPool);
    renderer->SetSceneSource([this] { return m_Scene.get(); });
    CreateSystem<Input>();
    CreateSystem<Editor>(static_cast<float>(m_Width), static_cast<float>(m_Height));
    CreateSystem<ParticleSystem>();
}

Application::~Application() { Shutdown(); }

void Application::Shutdown() {
    // The scene first, while every system still exists; detached before it is deleted, so that
    // a script's "Destructor" finds no scene (the scene retires its own layers and objects).
    // Nothing may keep a layer of it, as in NewScene.
    if (Renderer* renderer = Renderer::Instance()) renderer->SetCurrentLayer(nullptr);
    if (Editor* editor = Editor::Instance()) editor->SetCurrentLayer(nullptr);
    std::unique_ptr<Scene> scene = std::move(m_Scene);
    scene.reset();

    DeleteSystem<Editor>();
    DeleteSystem<Input>();
    DeleteSystem<Renderer>();
    DeleteSystem<AISystem>();
    DeleteSystem<ResourceManager>();  // writes the catalogue and the preference file
    DeleteSystem<AnimationSystem>();
    DeleteSystem<PhysicsSystem>();
    DeleteSystem<AudioSystem>();

    ComponentRegistry::DeleteMaps();

    DeleteSystem<ParticleSystem>();

    m_Translator.reset();
    m_GLContext.reset();
    m_Window.reset();

    if (Instance() == this) SetInstance(nullptr);
    // The thread pool is joined as the members go, then the level path is freed.
}

void Application::StartLoop() {
    SetFullscreen(true);
    m_LoadRequested = true;
    m_LevelPath = kFirstLevelPath;
}

void Application::Run() {
    StartLoop();
    while (!m_Quit) RunFrame();
}

void Application::RunFrame() {
    // 1. Messages.
    PumpMessages();

    // 2. Level load.
    if (m_LoadRequested) LoadRequestedLevel();

    Input* input = Input::Instance();

    // 3. Fullscreen key: F11 went down at the last input update.
    if (input && input->IsKeyPressed(platform::key::F11)) SetFullscreen(!m_Fullscreen);

    // 4. Cursor wrap, from the previous frame's time.
    if (input) input->SetCursorWrap(m_Timer.CursorWrapAllowed());

    // 5-7. Frame time, scaled time and steps; the interval restarts.
    const FrameSteps steps = m_Timer.Measure();

    // 8-15. Input, physics, components, animation, particles, audio, rendering, catch-up.
    EngineFrameSystems systems;
    RunFrameUpdates(m_Scene.get(), steps, systems);

    // 16. Present.
    if (m_GLContext && m_Window) m_GLContext->Swap(*m_Window);
}

void Application::PumpMessages() {
    if (!m_Translator) return;
    platform::PumpWindowMessages(*m_Translator, [this](const platform::WindowMessage& m) { WindowProc(m); });
}

void Application::LoadRequestedLevel() {
    const std::string path = m_LevelPath;
    try {
        LoadLevel(path, [this](const std::string& name) { return NewScene(name); });
    } catch (const LevelLoadError& error) {
        // A level that cannot be read leaves the current scene running.
        PrintLine(error.what());
    }
    Layer* first = nullptr;
    if (m_Scene && !m_Scene->GetLayers().empty()) first = m_Scene->GetLayers().front();
    if (Renderer* renderer = Renderer::Instance()) renderer->SetCurrentLayer(first);
    if (Editor* editor = Editor::Instance()) editor->SetCurrentLayer(first);
    // Cleared only now: a request made during the load is dropped.
    m_LoadRequested = false;
}

Scene* Application::NewScene(const std::string& name) {
    // Nothing may keep a layer of the scene that goes.
    if (Renderer* renderer = Renderer::Instance()) renderer->SetCurrentLayer(nullptr);
    if (Editor* editor = Editor::Instance()) editor->SetCurrentLayer(nullptr);
    // Detached before it is deleted, so that scripts running in its destruction find no scene;
    // the scene retires its own layers and objects before any of them goes.
    std::unique_ptr<Scene> old = std::move(m_Scene);
    old.reset();
    m_Scene = std::make_unique<Scene>(name);
    return m_Scene.get();
}

void Application::WindowProc(const platform::WindowMessage& message) {
    using platform::WindowMessageType;
    const bool published = Instance() == this;
    // The GUI context is the editor's; there is none before the editor is made.
    ImGuiIO* gui = ImGui::GetCurrentContext() ? &ImGui::GetIO() : nullptr;

    switch (message.type) {
        case WindowMessageType::Destroy:
        case WindowMessageType::Quit:
            if (published) m_Quit = true;
            break;

        case WindowMessageType::Size:
            if (published) {
                m_Width = message.x;
                m_Height = message.y;
                if (Renderer* renderer = Renderer::Instance()) renderer->Resize(TVector2<int>{m_Width, m_Height});
            }
            break;

        case WindowMessageType::SetFocus:
            if (published) m_FocusLost = false;
            break;

        case WindowMessageType::KillFocus:
            if (published) m_FocusLost = true;
            break;

        case WindowMessageType::KeyDown:
        case WindowMessageType::KeyUp:
            if (gui && message.key >= 0 && message.key < static_cast<int>(IM_ARRAYSIZE(gui->KeysDown)))
                gui->KeysDown[message.key] = message.type == WindowMessageType::KeyDown;
            break;

        case WindowMessageType::Char:
            // The byte taken as a signed 8-bit value and widened to 16 bits.
            if (gui)
                gui->AddInputCharacterUTF16(static_cast<ImWchar16>(
                    static_cast<std::int16_t>(static_cast<std::int8_t>(message.character))));
            break;

        case WindowMessageType::MouseMove:
            // Both coordinates as unsigned 16-bit values; y counted upwards from the bottom row.
            if (Input* input = Input::Instance()) {
                const int x = static_cast<std::uint16_t>(message.x);
                const int y = static_cast<std::uint16_t>(message.y);
                input->SetMousePosition(static_cast<float>(x), static_cast<float>(m_Height - y));
            }
            break;

        case WindowMessageType::MouseWheel:
            // Set, not added: whole notches, truncated towards zero.
            if (gui) gui->MouseWheel = static_cast<float>(message.wheelDelta / 120);
            break;

        case WindowMessageType::DropFiles:
            if (ResourceManager* resources = ResourceManager::Instance()) {
                const std::vector<std::filesystem::path> paths(message.files.begin(), message.files.end());
                resources->ImportDroppedFiles(paths, m_Window.get());
            }
            break;

        case WindowMessageType::Paint:
        case WindowMessageType::SysKeyDown:
        case WindowMessageType::SysKeyUp:
        case WindowMessageType::ButtonDown:
        case WindowMessageType::ButtonUp:
            break;
    }
}

void Application::SetFullscreen(bool full) {
    m_Fullscreen = full;
    if (!m_Window) return;

    // The window's outer size over the screen: the screen itself when borderless, grown by the
    // frame and caption when framed.
    m_Width = m_ScreenWidth;
    m_Height = m_ScreenHeight;
    if (!full) {
        m_Width += m_Frame.left + m_Frame.right;
        m_Height += m_Frame.top + m_Frame.bottom;
    }

    // Only the framed window takes dropped files.
    platform::SetDropsAccepted(!full);
    if (m_Translator) m_Translator->SetAcceptDrops(!full);

    if (full) {
        m_Window->SetBorderless(true);
        m_Window->SetDesktopFullscreen(true);
    } else {
        m_Window->SetDesktopFullscreen(false);
        m_Window->SetBorderless(false);
        // The frame's top-left corner at the screen's; positions and sizes here are the client
        // area's.
        m_Window->SetPosition(m_Frame.left, m_Frame.top);
        m_Window->SetSize(m_ScreenWidth, m_ScreenHeight);
    }
    m_Window->Show();
    m_Window->Maximize();
    // The size messages this causes bring m_Width, m_Height and the renderer to the client size.
}
