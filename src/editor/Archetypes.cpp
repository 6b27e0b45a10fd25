// The archetypes: named object templates read from "Archetypes.xml" in the working directory
// when the editor is made, kept as a prototype and one copy each, written back at shutdown, and
// instantiated into layers as prefabs.
#include <tinyxml2.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "core/SafeFile.h"
#include "editor/Editor.h"
#include "editor/EditorXml.h"
#include "scene/ComponentRegistry.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/PropertyXml.h"

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

namespace {

void PrintLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// One child element of an archetype element: a component made through its class's factory and
// filled from the element's property elements. A name that no class can be made by is skipped.
void AddArchetypeComponent(GameObject& prototype, const XMLElement& element) {
    const ComponentFactory* factory = ComponentRegistry::FindFactory(element.Name());
    if (factory == nullptr) return;
    IComponent* component = factory->Add(&prototype);
    // Member offsets count from the start of the whole component object.
    ReadReflectedProperties(element, dynamic_cast<void*>(component), element.Name());
}

}  // namespace

void Editor::LoadArchetypes() {
    tinyxml2::XMLDocument document;
    editor_xml::LoadResult loaded;
    // A file that exists but loses its archetypes to the reading (one that fails to parse, or
    // whose first node is a declaration or comment) is kept aside before the save replaces it.
    if (!m_WorkingDirectory.empty()) loaded = editor_xml::LoadEditorFile(document, FilePath(kArchetypesFile), 1);
    m_ArchetypesWritable = loaded.writable;
    if (!loaded.parsed) {
        PrintLine("No Archetype File");
        return;
    }

    // The root is the first node, whatever it is.
    const XMLNode* root = document.FirstChild();
    for (const XMLElement* a = root != nullptr ? root->FirstChildElement() : nullptr; a != nullptr;
         a = a->NextSiblingElement()) {
        auto prototype = std::make_unique<GameObject>(nullptr, 0);
        if (const char* tag = a->Attribute("Tag")) prototype->m_Tag = tag;
        prototype->m_Name = a->Name();
        for (const XMLElement* c = a->FirstChildElement(); c != nullptr; c = c->NextSiblingElement())
            AddArchetypeComponent(*prototype, *c);
        prototype->PostLoadInit();

        auto copy = std::make_unique<GameObject>(nullptr, 0);
        copy->m_Name = prototype->m_Name;
        prototype->Clone(copy.get());
        AddArchetype(std::move(prototype), std::move(copy));
    }
    PrintLine(std::string(kArchetypesFile) + " Loaded!");
}

void Editor::AddArchetype(std::unique_ptr<GameObject> prototype, std::unique_ptr<GameObject> copy) {
    const std::string name = prototype->m_Name;
    // The first of a name stays; a later pair goes at once (on return).
    if (m_Prototypes.count(name) != 0) return;
    m_Prototypes.emplace(name, std::move(prototype));
    m_Copies.emplace(name, std::move(copy));
}

void Editor::SaveArchetypes() {
    if (m_WorkingDirectory.empty()) return;
    if (!m_ArchetypesWritable) {
        PrintLine(std::string("ERROR: ") + kArchetypesFile + " was neither read nor put aside; it is not overwritten");
        return;
    }
    tinyxml2::XMLDocument document;
    XMLElement* root = document.NewElement("Archetypes");
    document.InsertEndChild(root);
    for (const auto& [name, prototype] : m_Prototypes) {
        if (prototype->m_Name == "EditorCamera") continue;
        XMLElement* archetype = document.NewElement(prototype->m_Name.c_str());
        root->InsertEndChild(archetype);
        archetype->SetAttribute("Tag", prototype->m_Tag.c_str());
        for (const IComponent* component : prototype->m_Components) {
            XMLElement* element = document.NewElement(component->m_Name.c_str());
            archetype->InsertEndChild(element);
            if (ComponentRegistry::FindReflection(component->m_Name) == nullptr) {
                PrintLine(component->m_Name + " not in Reflection Registration");
                continue;
            }
            // Inherited members first, the bases of a base before it, then the class's own.
            WriteReflectedProperties(*element, dynamic_cast<const void*>(component), component->m_Name);
        }
    }
    if (SaveXmlSafely(document, FilePath(kArchetypesFile))) {
        PrintLine(std::string("Saving ") + kArchetypesFile + " completed!");
    } else {
        PrintLine(std::string("ERROR: ") + kArchetypesFile + " could not be written");
    }
}

GameObject* Editor::CreatePrefab(std::string name, Layer* layer) {
    const auto found = m_Prototypes.find(name);
    if (found == m_Prototypes.end() || layer == nullptr) return nullptr;
    GameObject* object = layer->Create(name);
    if (object == nullptr) return nullptr;
    try {
        found->second->Clone(object);
    } catch (const std::exception&) {
        // The half-made object goes at the end of the frame.
        object->Destroy();
        return nullptr;
    }
    object->m_ArchetypeName = name;
    return object;
}
