// The editor system: the Dear ImGui context whose IO the window feeds, the dock layout, the
// archetypes and tags, and the editor windows.
//
// For now this is the least class that the Application and the window need (construction with
// the window size, which creates the GUI context; the current layer; the destructor, which
// destroys the context); the editor subsystem fills in the files, the fonts and the windows in
// place.
#pragma once

#include "core/ISystem.h"

class Layer;
struct ImGuiContext;

class Editor : public ISystem<Editor> {
public:
    // Creates the GUI context, makes it current and gives its IO the display size.
    Editor(float width, float height);
    ~Editor() override;

    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    void SetCurrentLayer(Layer* layer) { m_CurrentLayer = layer; }
    Layer* GetCurrentLayer() const { return m_CurrentLayer; }

    // The size the editor was made with; it keeps it when the window changes size.
    float GetWidth() const { return m_Width; }
    float GetHeight() const { return m_Height; }

private:
    float m_Width = 0.0f;
    float m_Height = 0.0f;
    Layer* m_CurrentLayer = nullptr;
    ImGuiContext* m_Context = nullptr;
};
