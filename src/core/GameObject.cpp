// GameObject: component ownership, the update walk over a changing component list, the
// post-load step and the hierarchy operations.
#include "core/GameObject.h"

#include <bitset>

#include "core/Layer.h"
#include "particles/ParticleEmitter.h"
#include "rendering/Camera.h"
#include "scripting/LuaScript.h"

GameObject::GameObject(Layer* layer, std::uint32_t id) : m_Id(id), m_Layer(layer) {}

GameObject::~GameObject() { DestroyComponents(); }

void GameObject::DestroyComponents() {
    ++m_ComponentsCleared;
    // A component leaves the list before its OnInactive and destructor run, so that whatever they
    // do to the object (remove or add components) never reaches a component being deleted. The
    // loops go on until a destructor that added components has had those destroyed too.
    while (!m_Components.empty() || !m_PendingDeletion.empty()) {
        std::vector<IComponent*>& list = !m_Components.empty() ? m_Components : m_PendingDeletion;
        IComponent* component = list.front();
        list.erase(list.begin());
        component->OnInactive();
        delete component;
    }
}

void GameObject::UpdateComponents(float dt) {
    // The walk covers the components listed when it starts. One removed before it is reached is
    // skipped; one added meanwhile waits for the next frame, so a component that adds another
    // of its kind every update cannot make the walk endless. Removed components are parked, not
    // deleted, so their pointers are never reused within the walk; only DestroyComponents
    // deletes, and the walk stops when it ran.
    constexpr std::size_t kInline = 16;
    const std::size_t count = m_Components.size();
    IComponent* inlineList[kInline];
    std::vector<IComponent*> heapList;
    IComponent** listed = inlineList;
    if (count > kInline) {
        heapList = m_Components;
        listed = heapList.data();
    } else {
        std::copy(m_Components.begin(), m_Components.end(), inlineList);
    }

    const std::uint32_t cleared = m_ComponentsCleared;
    std::size_t pos = 0;
    for (std::size_t k = 0; k < count; ++k) {
        IComponent* component = listed[k];
        if (pos >= m_Components.size() || m_Components[pos] != component) {
            auto it = std::find(m_Components.begin(), m_Components.end(), component);
            if (it == m_Components.end()) continue;
            pos = static_cast<std::size_t>(it - m_Components.begin());
        }
        ++pos;
        component->Update(dt);
        if (m_ComponentsCleared != cleared) return;
    }
}

void GameObject::PostLoadInit() {
    // Type tests, in this order, for each component; each matches derived classes too. The steps
    // of the physics, audio, animation, particle and mesh components join here with their
    // classes.
    for (std::size_t i = 0; i < m_Components.size(); ++i) {
        IComponent* component = m_Components[i];
        if (auto* script = dynamic_cast<LuaScript*>(component)) {
            script->CompileScript();
        } else if (dynamic_cast<Camera*>(component) != nullptr) {
            component->PostLoadInit();
        } else if (dynamic_cast<ParticleEmitter*>(component) != nullptr) {
            component->PostLoadInit();
        }
    }
}

void GameObject::Destroy() {
    m_Destroy = true;
    DestroyChildren(this, this);
}

void GameObject::DestroyChildren(GameObject* root, GameObject* node) {
    if (node == nullptr || node->m_Layer == nullptr) return;
    // One visited mark per slot for the whole walk: a child-id cycle (an object listed as its own
    // child or ancestor) ends here. Marked objects are still walked, since children may have
    // been attached to them after they were marked.
    std::bitset<kLayerPoolSize> visited;
    if (root != nullptr && root->m_Layer == node->m_Layer && root->m_Id < kLayerPoolSize) {
        visited.set(root->m_Id);
    }
    if (node->m_Id < kLayerPoolSize) visited.set(node->m_Id);

    std::vector<GameObject*> stack{node};
    while (!stack.empty()) {
        GameObject* current = stack.back();
        stack.pop_back();
        // Pushed in reverse so that children are taken in list order, depth first.
        const std::vector<std::uint32_t> children = current->m_ChildIds;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            GameObject* child = current->GetLayerObject(*it);
            if (child == nullptr) continue;
            child->m_Destroy = true;
            if (visited.test(*it)) continue;
            visited.set(*it);
            stack.push_back(child);
        }
    }
}

void GameObject::RemoveChild(std::uint32_t id) {
    m_ChildIds.erase(std::remove(m_ChildIds.begin(), m_ChildIds.end(), id), m_ChildIds.end());
}

void GameObject::SetChildren(const std::vector<std::uint32_t>& ids) { m_ChildIds = ids; }

std::uint32_t GameObject::GetChild(const std::string& name) const {
    for (std::uint32_t id : m_ChildIds) {
        const GameObject* child = GetLayerObject(id);
        if (child != nullptr && child->m_Name == name) return id;
    }
    return 0;
}

GameObject* GameObject::GetLayerObject(std::uint32_t id) const {
    if (m_Layer == nullptr) return nullptr;
    return m_Layer->GetObject(id);
}
