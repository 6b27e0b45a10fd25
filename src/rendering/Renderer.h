// The renderer: draws every layer of the scene through the render passes, into a target the size
// of the window.
//
// For now this is the least class that the Application needs (construction with the window size,
// Resize, Render, the current layer); the rendering subsystem fills it in place.
#pragma once

#include "core/ISystem.h"

class Layer;

class Renderer : public ISystem<Renderer> {
public:
    Renderer(int width, int height);
    ~Renderer() override = default;

    // The window's new client size.
    void Resize(int width, int height);
    // Draws the frame into the default framebuffer (for now: clears it).
    void Render();
    // The layer the editor views; null when the scene has none.
    void SetCurrentLayer(Layer* layer) { m_CurrentLayer = layer; }
    Layer* GetCurrentLayer() const { return m_CurrentLayer; }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }

private:
    int m_Width = 0;
    int m_Height = 0;
    Layer* m_CurrentLayer = nullptr;
};
