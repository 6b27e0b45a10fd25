// The archetypes: named object templates read from "Archetypes.xml" in the working directory
// when the editor is made, kept as a prototype and one copy each, written back at shutdown, and
// instantiated into layers as prefabs.
#include <tinyxml2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <string_view>
#include <memory>
#include <string>

#include "core/SafeFile.h"
#include "editor/Editor.h"
#include "editor/EditorXml.h"
#include "scene/ComponentRegistry.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/PropertyXml.h"
#include "scene/Reflection.h"

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

namespace {

void PrintLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

const PropertyInfo* FindMember(const ReflectionInfo& info, std::string_view name) {
    for (const PropertyInfo& p : info.m_Properties)
        if (p.m_MemberName == name) return &p;
    for (const ReflectionInfo& base : info.m_Bases)
        if (const PropertyInfo* p = FindMember(base, name)) return p;
    return nullptr;
}

void NoteUnknownAttributes(const XMLElement& element, std::initializer_list<std::string_view> known,
                           const std::string& where, editor_xml::Unkept& unkept) {
    for (const tinyxml2::XMLAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next()) {
        if (std::find(known.begin(), known.end(), std::string_view(a->Name())) == known.end())
            unkept.Note("unknown attribute " + editor_xml::Text(*a) + " of " + where);
    }
}

// Follows the property reader's rules for one property element of a class and notes the first
// part of it that the reading does not take in, and that the save therefore loses.
void NoteUnkeptProperty(const XMLElement& property, const ReflectionInfo& info, const std::string& owner,
                        editor_xml::Unkept& unkept) {
    const std::string what = "property " + editor_xml::Tag(property) + " of " + owner;
    NoteUnknownAttributes(property, {"Type", "Value"}, what, unkept);
    const PropertyInfo* member = FindMember(info, property.Name());
    if (member == nullptr) return unkept.Note(what + " is no member of " + info.m_ClassName);
    if (IsExcludedTypeName(member->m_TypeName)) return unkept.Note(what + " is a member that files do not hold");
    const char* type = property.Attribute("Type");
    if (type == nullptr) return unkept.Note(what + " has no Type");
    if (member->m_TypeName != type) {
        return unkept.Note(what + " has Type \"" + type + "\", not \"" + member->m_TypeName + "\"");
    }
    const char* value = property.Attribute("Value");
    if (member->m_TypeName == type_names::kString) {
        if (value == nullptr) unkept.Note(what + " has no Value");
        return;
    }
    if (!property.NoChildren()) {
        // A structure member held as child elements, read when its class is registered.
        const std::string_view typeName = type;
        const std::size_t blank = typeName.find(' ');
        const std::string_view className = blank == std::string_view::npos ? typeName : typeName.substr(blank + 1);
        const ComponentReflection* nested = ComponentRegistry::FindReflection(className);
        if (nested == nullptr) return unkept.Note(what + " has child nodes but its type is no registered class");
        for (const XMLElement* e = property.FirstChildElement(); e != nullptr; e = e->NextSiblingElement())
            NoteUnkeptProperty(*e, nested->Info(), owner + "/" + editor_xml::Tag(property), unkept);
        return;
    }
    if (value == nullptr) return unkept.Note(what + " has no Value");
    // The pieces fill the member's bytes in order; one without a number ends the reading, and
    // pieces past the last byte are not read.
    std::uint32_t pieces = 0;
    ForEachListPiece(value, [&](std::string_view piece) {
        std::int32_t byte = 0;
        if (!ParseDecimalPiece(piece, byte)) {
            unkept.Note(what + " has the piece \"" + std::string(piece) + "\", which is no 32-bit decimal integer");
            return false;
        }
        if (++pieces > member->m_Size) {
            unkept.Note(what + " has more pieces than its " + std::to_string(member->m_Size) + " bytes");
            return false;
        }
        return true;
    });
}

// One child element of an archetype element: a component made through its class's factory and
// filled from the element's property elements. A name that no class can be made by is skipped.
void AddArchetypeComponent(GameObject& prototype, const XMLElement& element, const XMLElement& archetype,
                           editor_xml::Unkept& unkept) {
    const std::string owner = editor_xml::Tag(archetype) + "/" + editor_xml::Tag(element);
    const ComponentFactory* factory = ComponentRegistry::FindFactory(element.Name());
    if (factory == nullptr) {
        unkept.Note("component " + editor_xml::Tag(element) + " of " + editor_xml::Tag(archetype) + " cannot be made");
        return;
    }
    NoteUnknownAttributes(element, {}, owner, unkept);
    if (const ComponentReflection* reflection = ComponentRegistry::FindReflection(element.Name())) {
        for (const XMLElement* e = element.FirstChildElement(); e != nullptr; e = e->NextSiblingElement())
            NoteUnkeptProperty(*e, reflection->Info(), owner, unkept);
    } else if (const XMLElement* e = element.FirstChildElement()) {
        unkept.Note("property " + editor_xml::Tag(*e) + " of " + owner + ", a class without reflected members");
    }
    IComponent* component = factory->Add(&prototype);
    const std::string className = component->m_Name;
    // Member offsets count from the start of the whole component object.
    ReadReflectedProperties(element, dynamic_cast<void*>(component), element.Name());
    // Every component is named after its class, and the save names the component's element so:
    // under another name it would be written as a component that cannot be made.
    if (component->m_Name != className) {
        unkept.Note("property <m_Name> of " + owner + " renames the component");
        component->m_Name = className;
    }
}

}  // namespace

void Editor::LoadArchetypes() {
    tinyxml2::XMLDocument document;
    editor_xml::LoadResult loaded;
    // A file that exists but loses its archetypes to the reading (one that fails to parse, or
    // whose first node is a declaration or comment) is kept aside before the save replaces it.
    const std::string path = FilePath(kArchetypesFile);
    if (!m_WorkingDirectory.empty()) loaded = editor_xml::LoadEditorFile(document, path, 1);
    m_ArchetypesWritable = loaded.writable;
    if (!loaded.parsed) {
        PrintLine("No Archetype File");
        return;
    }

    // The root is the first node, whatever it is. So is a file that holds what the reading
    // leaves out (a component that cannot be made, a property that is not read, an archetype
    // whose name came before).
    editor_xml::Unkept unkept;
    const XMLNode* root = document.FirstChild();
    if (const XMLElement* element = root != nullptr ? root->ToElement() : nullptr)
        NoteUnknownAttributes(*element, {}, editor_xml::Tag(*element), unkept);
    for (const XMLElement* a = root != nullptr ? root->FirstChildElement() : nullptr; a != nullptr;
         a = a->NextSiblingElement()) {
        if (m_Prototypes.count(a->Name()) != 0) unkept.Note("archetype " + editor_xml::Tag(*a) + " comes a second time");
        NoteUnknownAttributes(*a, {"Tag"}, editor_xml::Tag(*a), unkept);
        auto prototype = std::make_unique<GameObject>(nullptr, 0);
        if (const char* tag = a->Attribute("Tag")) prototype->m_Tag = tag;
        prototype->m_Name = a->Name();
        for (const XMLElement* c = a->FirstChildElement(); c != nullptr; c = c->NextSiblingElement())
            AddArchetypeComponent(*prototype, *c, *a, unkept);
        prototype->PostLoadInit();

        auto copy = std::make_unique<GameObject>(nullptr, 0);
        copy->m_Name = prototype->m_Name;
        prototype->Clone(copy.get());
        AddArchetype(std::move(prototype), std::move(copy));
    }
    editor_xml::NoteLaterTopLevelElements(document, 1, unkept);
    editor_xml::KeepUnkeptAside(path, unkept, loaded);
    m_ArchetypesWritable = loaded.writable;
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
