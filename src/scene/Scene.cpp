// Scene: layer creation with unique names and increasing ids.
#include "scene/Scene.h"

#include <cstdio>

#include "scene/Layer.h"
#include "scene/LiveReferences.h"

Scene::Scene(std::string name) : m_Name(std::move(name)) {}

Scene::~Scene() {
    // Every layer leaves the liveness record before any is deleted, so that a component's clean-up
    // in one layer cannot reach a layer of this scene, or an object in one, through a script.
    for (const Layer* layer : m_Layers) LiveReferences::Retire(layer);
    for (Layer*& layer : m_Layers) {
        delete layer;
        layer = nullptr;
    }
}

Layer* Scene::CreateLayer(const std::string& name, bool withMainCamera) {
    if (m_Layers.size() >= kMaxLayers) {
        const std::string line = "ERROR: A scene holds at most " + std::to_string(kMaxLayers) + " layers; layer '" +
                                 name + "' is not created!\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        return nullptr;
    }
    for (const Layer* layer : m_Layers) {
        if (layer->GetName() == name) {
            const std::string line = "ERROR: Layer with name '" + name + "' already exists!\n";
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fflush(stdout);
            return nullptr;
        }
    }
    ++m_LayerIdCounter;
    auto* layer = new Layer(this, m_LayerIdCounter, name, withMainCamera);
    m_Layers.push_back(layer);
    return layer;
}
