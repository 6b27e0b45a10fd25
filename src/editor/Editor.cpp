#include "editor/Editor.h"

#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <stb_truetype.h>
#include <tinyxml2.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/RegularFile.h"
#include "core/SafeFile.h"
#include "editor/DockLayout.h"
#include "editor/EditorXml.h"
#include "resources/TrueTypeCheck.h"
#include "scene/GameObject.h"

namespace fs = std::filesystem;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

namespace {

std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// GUI key to the virtual-key code the window procedure forwards.
struct KeyMapping {
    ImGuiKey key;
    int code;
};
constexpr KeyMapping kKeyMap[] = {
    {ImGuiKey_Tab, 9},        {ImGuiKey_LeftArrow, 37}, {ImGuiKey_RightArrow, 39}, {ImGuiKey_UpArrow, 38},
    {ImGuiKey_DownArrow, 40}, {ImGuiKey_PageUp, 33},    {ImGuiKey_PageDown, 34},   {ImGuiKey_Home, 36},
    {ImGuiKey_End, 35},       {ImGuiKey_Insert, 45},    {ImGuiKey_Delete, 46},     {ImGuiKey_Backspace, 8},
    {ImGuiKey_Space, 32},     {ImGuiKey_Enter, 13},     {ImGuiKey_Escape, 27},     {ImGuiKey_A, 65},
    {ImGuiKey_C, 67},         {ImGuiKey_V, 86},         {ImGuiKey_X, 88},          {ImGuiKey_Y, 89},
    {ImGuiKey_Z, 90},
};

// The GUI library rasterises each font at up to three times its size across (its horizontal
// oversampling) with one texel of padding, into an atlas at least 512 texels wide.
constexpr int kFontOversampling = 3;
constexpr int kFontGlyphPadding = 1;
constexpr int kMaxFontGlyphSide = 512;

// The GUI library stops at an assertion on a font it cannot open or parse, and its TrueType
// reader trusts every offset in the file, so a font is added from memory only after the engine's
// own TrueType checks passed it; otherwise it is not added, with one line.
ImFont* AddFont(ImGuiIO& io, const std::string& path, float size) {
    std::string data;
    const char* problem = nullptr;
    stbtt_fontinfo font{};
    if (!ReadRegularFile(path, data)) {
        problem = "cannot be read";
    } else if (data.empty() ||
               !truetype_check::Check(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), size * kFontOversampling, kFontGlyphPadding,
                                      kMaxFontGlyphSide)
                    .ok ||
               !stbtt_InitFont(&font, reinterpret_cast<const unsigned char*>(data.data()), 0)) {
        problem = "is not a usable TrueType font";
    }
    if (problem != nullptr) {
        std::printf("EDITOR : the font %s %s; it is not added\n", path.c_str(), problem);
        std::fflush(stdout);
        return nullptr;
    }
    // The atlas owns the bytes and frees them through the library's allocator.
    void* owned = ImGui::MemAlloc(data.size());
    std::memcpy(owned, data.data(), data.size());
    return io.Fonts->AddFontFromMemoryTTF(owned, static_cast<int>(data.size()), size);
}

}  // namespace

Editor::Editor(float width, float height) : m_Width(width), m_Height(height) {
    // 1. Fields.
    m_ConsoleLines.assign(50, std::string());
    m_WorkingDirectory = CurrentDirectory();

    // 2. The GUI context; the library makes it current when none is.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    m_Context = ImGui::CreateContext(s_SharedFontAtlas);
    ImGui::SetCurrentContext(m_Context);  // for the set-up below

    // 3. The dock layout reads its file at once.
    DockLayout::SetInstance(new DockLayout());

    // 4. The IO record.
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60.0f;
    // No GUI frame is ever begun, so the library never reads or writes a settings file; with
    // none named it could not start one either.
    io.IniFilename = nullptr;
    m_RenderDrawLists = &ImGui_ImplOpenGL3_RenderDrawData;
    for (const KeyMapping& m : kKeyMap) io.KeyMap[m.key] = m.code;

    // 5. The window switches.
    m_AppConsole = false;
    m_Windows.fill(false);
    LoadWindowStates();

    // 6. The colour table.
    for (int i = 0; i < kColourCount; ++i) {
        TVector4<float>& c = m_Colours[static_cast<std::size_t>(i)];
        ImGui::ColorConvertHSVtoRGB(static_cast<float>(i) / 31.0f, 0.8f, 0.8f, c.x, c.y, c.z);
        c.w = 1.0f;
    }

    // 7, 8. Archetypes and tags.
    LoadArchetypes();
    LoadTags();

    // 9, 10. Fonts (the library adds its default font when none was added), then the atlas as
    // RGBA32 pixels; nothing is uploaded. A shared atlas was built by whoever shares it.
    if (s_SharedFontAtlas != nullptr) {
        const ImVector<ImFont*>& fonts = s_SharedFontAtlas->Fonts;
        m_RegularFont = fonts.Size > 0 ? fonts[0] : nullptr;
        m_BoldFont = fonts.Size > 1 ? fonts[1] : nullptr;
    } else {
        m_RegularFont = AddFont(io, s_FontFolder + "/" + kRegularFontFile, kRegularFontSize);
        m_BoldFont = AddFont(io, s_FontFolder + "/" + kBoldFontFile, kBoldFontSize);
        unsigned char* pixels = nullptr;
        int atlasWidth = 0, atlasHeight = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &atlasWidth, &atlasHeight);
    }

    // The new context stays current only when there was none before it.
    if (previous != nullptr) ImGui::SetCurrentContext(previous);
}

Editor::~Editor() {
    // 1. The files of the archetypes, switches and tags; a failure stops nothing.
    SaveArchetypes();
    SaveWindowStates();
    SaveTags();

    // 2. Owned objects.
    m_OwnedObjects.clear();
    m_OwnedTools.clear();

    // 3. Prototypes, then copies, each in ascending name order.
    for (auto& [name, prototype] : m_Prototypes) prototype.reset();
    m_Prototypes.clear();
    for (auto& [name, copy] : m_Copies) copy.reset();
    m_Copies.clear();

    // 4. The dock layout.
    if (DockLayout* layout = DockLayout::Instance()) {
        layout->Save();
        delete layout;
        DockLayout::SetInstance(nullptr);
    }

    // 5. The GUI context; the library clears the current-context pointer when it was this one.
    ImGui::DestroyContext(m_Context);
    m_Context = nullptr;

    // 6. The working directory.
    m_WorkingDirectory.clear();
}

void Editor::LoadWindowStates() {
    if (m_WorkingDirectory.empty()) return;
    tinyxml2::XMLDocument document;
    const std::string path = FilePath(kWindowStatesFile);
    editor_xml::LoadResult loaded = editor_xml::LoadEditorFile(document, path, 1);
    m_WindowStatesWritable = loaded.writable;
    if (!loaded.parsed) return;

    // The first child element of the first node is the record, whatever either is named.
    const XMLNode* first = document.FirstChild();
    const XMLElement* record = first != nullptr ? first->FirstChildElement() : nullptr;
    editor_xml::Unkept unkept;
    if (record != nullptr) {
        m_AppConsole = editor_xml::ReadSwitch(record->Attribute("AppConsole"));
        int missing = kWindowCount;
        for (int i = 0; i < kWindowCount; ++i) {
            const std::string name = "Window" + std::to_string(i);
            const char* value = record->Attribute(name.c_str());
            // The first missing switch ends the record: it and all later ones stay off.
            if (value == nullptr) {
                missing = i;
                break;
            }
            m_Windows[static_cast<std::size_t>(i)] = editor_xml::ReadSwitch(value);
        }

        // What the rewrite would lose: values without a number, switches on after the missing
        // one, attributes that are no switch, further records.
        for (const tinyxml2::XMLAttribute* a = record->FirstAttribute(); a != nullptr; a = a->Next()) {
            const std::string_view name = a->Name();
            int window = -1;
            if (name.size() == 7 && name.substr(0, 6) == "Window" && name[6] >= '0' && name[6] <= '9') window = name[6] - '0';
            const char* value = a->Value();
            if (name != "AppConsole" && window < 0) {
                unkept.Note("unknown attribute " + editor_xml::Text(*a));
            } else if (!editor_xml::HasLeadingDigits(value)) {
                unkept.Note(editor_xml::Text(*a) + " is not a decimal integer");
            } else if (window >= missing && editor_xml::ReadSwitch(value)) {
                // A skipped switch that is off is written back as it was.
                unkept.Note(editor_xml::Text(*a) + " comes after the missing Window" + std::to_string(missing));
            }
        }
        editor_xml::NoteLaterRecords(*record, unkept);
    }
    editor_xml::NoteLaterTopLevelElements(document, 1, unkept);
    editor_xml::KeepUnkeptAside(path, unkept, loaded);
    m_WindowStatesWritable = loaded.writable;
}

void Editor::SaveWindowStates() {
    if (m_WorkingDirectory.empty() || !m_WindowStatesWritable) return;
    tinyxml2::XMLDocument document;
    XMLElement* root = document.NewElement("Activeness");
    document.InsertEndChild(root);
    XMLElement* windows = document.NewElement("Windows");
    root->InsertEndChild(windows);
    windows->SetAttribute("AppConsole", m_AppConsole ? 1 : 0);
    for (int i = 0; i < kWindowCount; ++i) {
        const std::string name = "Window" + std::to_string(i);
        windows->SetAttribute(name.c_str(), m_Windows[static_cast<std::size_t>(i)] ? 1 : 0);
    }
    SaveXmlSafely(document, FilePath(kWindowStatesFile));
}

void Editor::LoadTags() {
    if (m_WorkingDirectory.empty()) return;
    tinyxml2::XMLDocument document;
    const std::string path = FilePath(kTagsFile);
    editor_xml::LoadResult loaded = editor_xml::LoadEditorFile(document, path, 1);
    m_TagsWritable = loaded.writable;
    if (!loaded.parsed) return;

    const XMLNode* first = document.FirstChild();
    const XMLElement* record = first != nullptr ? first->FirstChildElement() : nullptr;
    editor_xml::Unkept unkept;
    if (record != nullptr) {
        // Every attribute names a tag, whatever its value.
        for (const tinyxml2::XMLAttribute* a = record->FirstAttribute(); a != nullptr; a = a->Next()) {
            m_Tags.insert(a->Name());
        }
        editor_xml::NoteLaterRecords(*record, unkept);
    }
    editor_xml::NoteLaterTopLevelElements(document, 1, unkept);
    editor_xml::KeepUnkeptAside(path, unkept, loaded);
    m_TagsWritable = loaded.writable;
}

void Editor::SaveTags() {
    if (m_WorkingDirectory.empty() || !m_TagsWritable) return;
    tinyxml2::XMLDocument document;
    XMLElement* root = document.NewElement("Tags");
    document.InsertEndChild(root);
    XMLElement* names = document.NewElement("Name");
    root->InsertEndChild(names);
    for (const std::string& tag : m_Tags) names->SetAttribute(tag.c_str(), 1);
    SaveXmlSafely(document, FilePath(kTagsFile));
}

