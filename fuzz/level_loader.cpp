// Fuzzes the level loader and the reflected-property reader and writer: every input becomes a
// level file in a private working directory, is loaded into a fresh scene, runs one end-of-frame
// pass, and every component is written back with the property writer.
#include <tinyxml2.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <typeinfo>

#include "scene/ComponentRegistry.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/LevelLoader.h"
#include "scene/PropertyXml.h"
#include "scene/Scene.h"
#include "support/PrivateDirectory.h"

namespace {

bool EnterPrivateDirectory() {
    return fuzz::EnterPrivateDirectory("/tmp/zarnith-fuzz-level-XXXXXX") && fuzz::SilenceStdout();
}

// Every layer holds a pool of 4096 objects; many layers only measure the allocator.
bool FewLayers(const std::uint8_t* data, std::size_t size) {
    tinyxml2::XMLDocument document;
    if (document.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS) return true;
    const tinyxml2::XMLNode* root = document.FirstChild();
    int layers = 0;
    for (const tinyxml2::XMLElement* l = root ? root->FirstChildElement() : nullptr; l; l = l->NextSiblingElement())
        if (++layers > 4) return false;
    return true;
}

// A level may rename a component (its m_Name is a reflected member). The writer takes the class
// name on trust, so only a component that its name's factory would make is written under it.
bool NamedAfterItsClass(IComponent* component) {
    const ComponentFactory* factory = ComponentRegistry::FindFactory(component->m_Name);
    if (!factory) return false;
    GameObject scratch(nullptr, 0);
    const IComponent* made = factory->Add(&scratch);
    return typeid(*made) == typeid(*component);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = EnterPrivateDirectory();
    if (!ready || !FewLayers(data, size)) return 0;
    {
        std::ofstream file("Level.xml", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::unique_ptr<Scene> scene;
    try {
        LoadLevel("Level.xml", [&scene](const std::string& name) {
            scene.reset();
            scene = std::make_unique<Scene>(name);
            return scene.get();
        });
    } catch (const LevelLoadError&) {
        return 0;
    }
    tinyxml2::XMLDocument out;
    for (Layer* layer : scene->GetLayers()) {
        for (GameObject* object : layer->GetLiveObjects()) {
            for (IComponent* component : object->m_Components) {
                if (!NamedAfterItsClass(component)) continue;
                tinyxml2::XMLElement* element = out.NewElement("Component");
                out.InsertEndChild(element);
                WriteReflectedProperties(*element, dynamic_cast<void*>(component), component->m_Name);
            }
        }
        layer->EndFrame();
    }
    return 0;
}
