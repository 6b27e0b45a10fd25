// The editor system (the least class, see the header).
#include "editor/Editor.h"

#include <imgui.h>

Editor::Editor(float width, float height) : m_Width(width), m_Height(height) {
    m_Context = ImGui::CreateContext();
    ImGui::SetCurrentContext(m_Context);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(width, height);
    // The editor writes its own layout files; the GUI library keeps none of its own.
    io.IniFilename = nullptr;
}

Editor::~Editor() {
    ImGui::DestroyContext(m_Context);
}
