// Feeds arbitrary bytes to the editor's four file readers at once (the same bytes as the dock
// layout, the window switches, the tags and the archetypes) in a private directory, lets the editor write its
// files back, and checks that what it wrote reads back without being put aside.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include <imgui.h>

#include "editor/Editor.h"
#include "support/PrivateDirectory.h"
#include "support/TinyFont.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFiles[] = {"ImGuiDockLayout.xml", "ImGUI_Docks.xml", "tags.xml", "Archetypes.xml"};

void RemoveAsideCopies() {
    std::error_code ec;
    for (const char* name : kFiles) fs::remove(std::string(name) + ".bad", ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!fuzz::EnterPrivateDirectory(fuzz::PrivateDirectoryTemplate("zarnith-fuzz-editor"))) abort();
    if (!fuzz::SilenceStdout()) abort();
    // The editors share one atlas of the two fonts (a font of three glyphs), built once: the
    // fonts are no input of this target, and reading them and building an atlas for every editor
    // would be most of a run.
    static ImFontAtlas atlas;
    for (const float size : {Editor::kRegularFontSize, Editor::kBoldFontSize}) {
        void* owned = ImGui::MemAlloc(sizeof fuzz::kTinyFont);
        std::memcpy(owned, fuzz::kTinyFont, sizeof fuzz::kTinyFont);
        if (atlas.AddFontFromMemoryTTF(owned, static_cast<int>(sizeof fuzz::kTinyFont), size) == nullptr) abort();
    }
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    Editor::s_SharedFontAtlas = &atlas;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const char* name : kFiles) {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    RemoveAsideCopies();
    std::make_unique<Editor>(640.0f, 480.0f).reset();

    // Files the editor wrote itself always read back.
    RemoveAsideCopies();
    std::make_unique<Editor>(640.0f, 480.0f).reset();
    for (const char* name : kFiles) {
        if (fs::exists(std::string(name) + ".bad")) {
            std::fprintf(stderr, "the written %s does not read back\n", name);
            abort();
        }
    }
    return 0;
}
