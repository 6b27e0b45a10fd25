// Builds a scene from a level file, in order: parse, announce, new scene, layers with their
// objects and components, post-load step per layer, navigation grid, scripts again, done.
#include "scene/LevelLoader.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "scene/ComponentRegistry.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/PropertyXml.h"
#include "scene/Scene.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

bool ParseLevelIdList(const char* text, std::vector<std::int32_t>& out) {
    bool clean = true;
    ForEachListPiece(text ? text : "", [&](std::string_view piece) {
        std::int32_t value = 0;
        if (ParseDecimalPiece(piece, value)) {
            out.push_back(value);
        } else {
            clean = false;
        }
        return true;
    });
    return clean;
}

namespace {

// Takes the object's slot: the one its Id names, or the lowest free one. Null (with one line)
// when the element cannot have one.
GameObject* TakeObject(Layer& layer, const tinyxml2::XMLElement& element) {
    const char* name = element.Name();
    if (const char* idText = element.Attribute("Id")) {
        const unsigned id = ParseLevelUnsigned(idText);
        if (id >= kLayerPoolSize) {
            std::printf("Object '%s' has the Id %u, outside the layer's %u slots; it is skipped.\n", name, id,
                        kLayerPoolSize);
            return nullptr;
        }
        GameObject* object = layer.TakeSlot(id, name);
        if (!object) std::printf("Object '%s' has the Id %u, whose slot is in use; it is skipped.\n", name, id);
        return object;
    }
    GameObject* object = layer.Create(name);
    if (!object) std::printf("Object '%s' finds no free slot in layer '%s'; it is skipped.\n", name, layer.GetName().c_str());
    return object;
}

void ApplyObjectAttributes(GameObject& object, const tinyxml2::XMLElement& element) {
    if (const char* archetype = element.Attribute("Archetype")) object.m_ArchetypeName = archetype;
    if (const char* tag = element.Attribute("Tag")) object.m_Tag = tag;
    if (const char* active = element.Attribute("Active")) {
        // Only a request: the object stays active while it loads, so its components join their
        // systems as they are added, and turns inactive at its layer's first end-of-frame pass.
        if (ParseLevelBool(active) != object.m_IsActive) object.m_ToggleActive = true;
    }
    if (const char* isChild = element.Attribute("IsChildren")) object.m_IsChild = ParseLevelBool(isChild);
    if (const char* parent = element.Attribute("ParentObj")) object.m_ParentId = ParseLevelUnsigned(parent);
    if (const char* children = element.Attribute("Childrens")) {
        std::vector<std::int32_t> ids;
        if (!ParseLevelIdList(children, ids))
            std::printf("Object '%s': Childrens \"%s\" holds pieces that are not 32-bit numbers; they are left out.\n",
                        element.Name(), children);
        object.SetChildren(std::vector<std::uint32_t>(ids.begin(), ids.end()));
    }
}

void AddComponent(GameObject& object, const tinyxml2::XMLElement& element) {
    const char* className = element.Name();
    if (!ComponentRegistry::FindReflection(className)) return;  // unknown classes are skipped silently
    const ComponentFactory* factory = ComponentRegistry::FindFactory(className);
    if (!factory) {
        std::printf("Component '%s' of object '%s' cannot be created by name; it is skipped.\n", className,
                    object.m_Name.c_str());
        return;
    }
    IComponent* component = factory->Add(&object);
    component->ReadLevelAttributes(element);
    // Member offsets count from the start of the whole component object.
    ReadReflectedProperties(element, dynamic_cast<void*>(component), className);
}

void LoadLayer(Scene& scene, const tinyxml2::XMLElement& layerElement) {
    const bool full = scene.GetLayers().size() >= Scene::kMaxLayers;
    Layer* layer = scene.CreateLayer(layerElement.Name(), false);
    if (!layer) {
        // CreateLayer has printed why; the objects below the refused element have no layer.
        if (!full) std::printf("The objects of the repeated layer '%s' are skipped.\n", layerElement.Name());
        return;
    }
    for (const tinyxml2::XMLElement* o = layerElement.FirstChildElement(); o; o = o->NextSiblingElement()) {
        GameObject* object = TakeObject(*layer, *o);
        if (!object) continue;
        ApplyObjectAttributes(*object, *o);
        for (const tinyxml2::XMLElement* c = o->FirstChildElement(); c; c = c->NextSiblingElement())
            AddComponent(*object, *c);
    }
    // Over a copy: a post-load step may take or free slots.
    const std::vector<GameObject*> objects = layer->GetLiveObjects();
    for (GameObject* object : objects) object->PostLoadInit();
}

}  // namespace

unsigned ParseLevelUnsigned(const char* text) {
    if (!text) return 0;
    std::size_t i = 0;
    while (IsBlank(text[i])) ++i;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    std::uint64_t value = 0;
    for (; text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        if (value > UINT32_MAX) value = std::uint64_t{UINT32_MAX} + 1;
    }
    // A number past 32 bits saturates, whatever its sign, so that it names no slot.
    if (value > UINT32_MAX) return UINT32_MAX;
    const auto result = static_cast<std::uint32_t>(value);
    return negative ? 0u - result : result;
}

bool ParseLevelBool(const char* text) {
    if (!text) return false;
    const std::string_view s(text);
    if (s == "true") return true;
    if (s == "false") return false;
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= s.size()) return false;
    bool nonZero = false;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;  // not a decimal integer ("0x10", "1.5", "2a")
        nonZero = nonZero || s[i] != '0';
    }
    return nonZero;
}

namespace {

struct AfterLoadStep {
    int order;
    LevelLoadSteps::Step step;
};

std::vector<AfterLoadStep>& AfterLoadSteps() {
    static std::vector<AfterLoadStep> steps;
    return steps;
}

}  // namespace

void LevelLoadSteps::AddAfterLoad(int order, Step step) {
    std::vector<AfterLoadStep>& steps = AfterLoadSteps();
    const auto at = std::upper_bound(steps.begin(), steps.end(), order,
                                     [](int value, const AfterLoadStep& entry) { return value < entry.order; });
    steps.insert(at, {order, step});
}

void LevelLoadSteps::RunAfterLoad(Scene& scene) {
    for (const AfterLoadStep& entry : AfterLoadSteps()) entry.step(scene);
}

void LoadLevel(const std::string& path, const NewSceneFunction& newScene) {
    // 1. Parse the whole file; any error leaves everything as it was.
    tinyxml2::XMLDocument document;
    if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) throw LevelLoadError();
    const tinyxml2::XMLNode* root = document.FirstChild();
    if (!root) throw LevelLoadError();

    // 2. Announce.
    std::printf("Loading : %s\n", path.c_str());

    // 3. The root is the first node, whatever its kind; the previous scene goes here.
    Scene* scene = newScene(root->Value() ? root->Value() : "");

    // 4. Layers, each followed by the post-load step of its objects.
    for (const tinyxml2::XMLElement* l = root->FirstChildElement(); l; l = l->NextSiblingElement())
        LoadLayer(*scene, *l);
    if (scene->GetLayers().empty()) std::printf("Level %s has no layer.\n", path.c_str());

    // 5. The navigation grid, once; 6. every script again, with a fresh state.
    LevelLoadSteps::RunAfterLoad(*scene);

    // 7. Done.
    std::printf("%s Loaded!\n", path.c_str());
}
