// The loaded level: a name and the ordered list of its layers, which it owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Layer;

class Scene {
public:
    // A layer holds its 4096 objects by value (close to 1 MB): a scene holds at most this many.
    static constexpr std::size_t kMaxLayers = 256;

    explicit Scene(std::string name);
    // Destroys the layers in list order.
    ~Scene();

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // A new layer with the next id (1 for the first), appended to the list. withMainCamera gives
    // it a "MainCamera" object besides its "EditorCamera" (the form scripts use; the level
    // loader passes false). A name that a layer of the scene already has prints
    // "ERROR: Layer with name '<name>' already exists!" and gives null without using up an id;
    // past kMaxLayers layers it prints one line and gives null the same way.
    Layer* CreateLayer(const std::string& name, bool withMainCamera);

    // In creation order: the frame loop, the renderer, the scripts and the grid builder walk it
    // in this order.
    const std::vector<Layer*>& GetLayers() const { return m_Layers; }
    std::int32_t GetLayerIdCounter() const { return m_LayerIdCounter; }

    std::string m_Name;

private:
    std::vector<Layer*> m_Layers;
    std::int32_t m_LayerIdCounter = 0;
};
