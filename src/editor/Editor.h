// The editor system as it lives inside the running game: it owns the Dear ImGui context (whose IO
// the window procedure feeds), sets it up completely (display size, time step, key map, render
// callback, two fonts and a built atlas) but never begins a GUI frame, and keeps its files in the
// working directory: the dock layout (DockLayout), the window switches ("ImGUI_Docks.xml"), the
// tag set ("tags.xml") and the archetypes. Each file is read once when the editor is made and
// written back whole once when it is deleted, through a temporary file renamed over the old one.
// A file whose reading leaves something out (a value that cannot be read, a record that is
// skipped, a component or property that is dropped) is first kept aside, with one line.
//
//   ImGUI_Docks.xml: <Activeness><Windows AppConsole="0" Window0="0" ... Window9="0"/></Activeness>
//   tags.xml:        <Tags><Name Alpha="1" Zeta="1"/></Tags>
#pragma once

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/ISystem.h"
#include "core/Vector.h"

class GameObject;
class Layer;
struct ImDrawData;
struct ImFont;
struct ImFontAtlas;
struct ImGuiContext;

// Objects the editor owns and deletes through their virtual destructor.
class EditorOwnedObject {
public:
    virtual ~EditorOwnedObject() = default;
};

class Editor : public ISystem<Editor> {
public:
    static constexpr int kWindowCount = 10;
    static constexpr int kColourCount = 32;

    // Creates the GUI context and the dock layout, sets up the context's IO for a display of the
    // given size and reads the window switches, the archetypes and the tags; then adds the two
    // fonts and builds the atlas.
    Editor(float width, float height);
    // Writes the archetypes, the window switches, the tags and the dock layout, releases the
    // archetype objects and shuts the GUI context down.
    ~Editor() override;

    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    void LoadWindowStates();
    void SaveWindowStates();
    void LoadTags();
    void SaveTags();
    // Archetypes.cpp: the archetype file, read into a prototype and one copy per archetype, and
    // written back from the prototypes in name order; prefabs made from the prototypes.
    void LoadArchetypes();
    void SaveArchetypes();
    // Keeps the pair under the prototype's name; the first of a name stays, a later pair is
    // destroyed at once.
    void AddArchetype(std::unique_ptr<GameObject> prototype, std::unique_ptr<GameObject> copy);
    // A new object of the layer cloned from the archetype's prototype (its scripts compiled and
    // started) with its archetype name set; null, silently, for an unknown name, a full layer or
    // an error while cloning.
    GameObject* CreatePrefab(std::string name, Layer* layer);

    void SetCurrentLayer(Layer* layer) { m_CurrentLayer = layer; }
    Layer* GetCurrentLayer() const { return m_CurrentLayer; }

    // The size the editor was made with; it keeps it when the window changes size.
    float GetWidth() const { return m_Width; }
    float GetHeight() const { return m_Height; }

    bool GetAppConsole() const { return m_AppConsole; }
    const std::array<bool, kWindowCount>& GetWindowSwitches() const { return m_Windows; }
    const std::set<std::string>& GetTags() const { return m_Tags; }
    const std::array<TVector4<float>, kColourCount>& GetColours() const { return m_Colours; }
    const std::string& GetWorkingDirectory() const { return m_WorkingDirectory; }
    ImGuiContext* GetContext() const { return m_Context; }
    // Null when the font file could not be read or failed the TrueType checks.
    ImFont* GetRegularFont() const { return m_RegularFont; }
    ImFont* GetBoldFont() const { return m_BoldFont; }
    // The OpenGL 3 glue's draw function, installed as the render callback and never called.
    void (*GetRenderCallback() const)(ImDrawData*) { return m_RenderDrawLists; }

    // The folder the two TrueType fonts are taken from (tests point it elsewhere).
    static inline std::string s_FontFolder = "/usr/share/fonts/truetype/dejavu";
    // A program that makes many editors (a fuzz target) may hand them one atlas it built once,
    // holding the two fonts in the editor's order: each editor's context then uses it, and the
    // editor neither reads its fonts nor builds an atlas. Null in the game.
    static inline ImFontAtlas* s_SharedFontAtlas = nullptr;
    static constexpr const char* kRegularFontFile = "DejaVuSans.ttf";
    static constexpr const char* kBoldFontFile = "DejaVuSans-Bold.ttf";
    static constexpr float kRegularFontSize = 13.0f;
    static constexpr float kBoldFontSize = 23.0f;
    static constexpr const char* kWindowStatesFile = "ImGUI_Docks.xml";
    static constexpr const char* kTagsFile = "tags.xml";
    static constexpr const char* kArchetypesFile = "Archetypes.xml";

private:
    std::string FilePath(const char* name) const { return m_WorkingDirectory + "/" + name; }

    float m_Width = 0.0f;
    float m_Height = 0.0f;

    std::vector<std::unique_ptr<EditorOwnedObject>> m_OwnedObjects;
    std::vector<std::unique_ptr<EditorOwnedObject>> m_OwnedTools;

    // The console as it starts; nothing in the running game changes it.
    std::int32_t m_ConsoleHistorySize = 20;
    std::deque<std::string> m_ConsoleLines;
    std::int32_t m_ConsoleLineLimit = 50;
    bool m_ConsoleScrollToBottom = false;
    bool m_ConsoleAutoScroll = true;

    bool m_AppConsole = false;
    std::array<bool, kWindowCount> m_Windows{};

    // Archetype name to its prototype, and to one copy of it.
    std::map<std::string, std::unique_ptr<GameObject>> m_Prototypes;
    std::map<std::string, std::unique_ptr<GameObject>> m_Copies;

    Layer* m_CurrentLayer = nullptr;
    std::array<TVector4<float>, kColourCount> m_Colours{};
    std::string m_WorkingDirectory;
    std::set<std::string> m_Tags;
    ImFont* m_RegularFont = nullptr;
    ImFont* m_BoldFont = nullptr;

    ImGuiContext* m_Context = nullptr;
    void (*m_RenderDrawLists)(ImDrawData*) = nullptr;
    // False for a file that could neither be read nor put aside: it is left as it is.
    bool m_WindowStatesWritable = true;
    bool m_TagsWritable = true;
    bool m_ArchetypesWritable = true;
};
