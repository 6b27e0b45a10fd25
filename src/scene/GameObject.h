// The entity of the object model: a named, tagged list of components with an activation state and
// a place in a parent-child hierarchy. Objects live by value in their layer's pool; an object's id
// is its slot there. Nothing is destroyed in the middle of a frame: removed components and destroy
// requests are carried out by Layer::EndFrame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "scene/IComponent.h"

class Layer;

// Every layer holds exactly this many objects; ids, parent ids and child ids index its pool.
inline constexpr std::uint32_t kLayerPoolSize = 4096;

class GameObject {
public:
    // Empty strings and lists, every flag false, parent id 0. A null layer makes an object that
    // lies outside any layer (the editor's archetype prototypes).
    GameObject(Layer* layer, std::uint32_t id);
    ~GameObject();

    // Pool objects never move: components and scripts keep plain pointers to them.
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    GameObject(GameObject&&) = delete;
    GameObject& operator=(GameObject&&) = delete;

    // --- components -------------------------------------------------------------------------

    // Always makes a new T, also when the object has one. OnActive runs before the component is
    // listed, and only on an active object that lies in a layer.
    template <typename T>
    T* AddComponent();

    // The first component in list order whose class is T or derives from T; null when none.
    template <typename T>
    T* GetComponent() const;

    template <typename T>
    T* GetOrAddComponent();

    // Every component that is a T, in list order.
    template <typename T>
    std::vector<T*> GetComponents() const;

    // Takes the first component found as by GetComponent<T>: OnInactive at once (whatever the
    // active flag), then parked until the layer's next end-of-frame pass deletes it. Pointers to
    // it stay valid until then, but it is no longer updated.
    template <typename T>
    void RemoveComponent();

    // OnInactive and deletion for every listed component, then for every parked one, in list
    // order; both lists end empty.
    void DestroyComponents();

    // Calls f on every component listed when the walk begins, in list order. The list may
    // change while it runs: a component removed before it is reached is skipped, and one added
    // meanwhile is left for the next walk, so a component that adds another of its kind each
    // time cannot make the walk endless.
    template <typename F>
    void ForEachComponent(F&& f);

    // Update on every component, walked as by ForEachComponent.
    void UpdateComponents(float dt);

    // Finishes the components after they were created and filled from a file or a prototype.
    void PostLoadInit();

    // Makes target a component-by-component copy of this object through the factories and
    // descriptions registered under the components' names: tag, parent id and is-child flag,
    // then the components (the target's own are destroyed first), then PostLoadInit. The
    // target's name, archetype name, flags, requests and child ids stay as they are.
    void Clone(GameObject* target);

    // Copies the members that a component of the named class inherits, from the most basic class
    // down; pointers and library containers are not copied.
    static void CopyProperties(IComponent* source, IComponent* target, const std::string& className);

    // --- hierarchy --------------------------------------------------------------------------

    // Sets the destroy request of this object and of every descendant; Layer::EndFrame recycles
    // them. Nothing else happens before then.
    void Destroy();

    // Sets the destroy request of every descendant of node, depth first through the child-id
    // lists of the pool of node's layer. root is the object the walk started from; it does not
    // change what is marked. Each walk visits an object at most once, so a cycle of child ids
    // ends; ids beyond the pool are skipped.
    static void DestroyChildren(GameObject* root, GameObject* node);

    // Removes every occurrence of id from the child ids.
    void RemoveChild(std::uint32_t id);
    void SetChildren(const std::vector<std::uint32_t>& ids);
    // The first child id, in attachment order, whose pool object has exactly that name; 0 when
    // none (ids beyond the pool are skipped).
    std::uint32_t GetChild(const std::string& name) const;

    // The pool object of this object's layer with that id; null outside a layer or beyond the
    // pool.
    GameObject* GetLayerObject(std::uint32_t id) const;

    // --- fields, read and written directly by the other systems -----------------------------

    std::string m_Name;
    std::string m_ArchetypeName;
    std::string m_Tag;
    std::uint32_t m_Id = 0;
    bool m_IsActive = false;
    // Applied by Layer::EndFrame, which inverts the active flag.
    bool m_ToggleActive = false;
    bool m_InUse = false;
    // Applied by Layer::EndFrame, which recycles the object.
    bool m_Destroy = false;
    // Whether the parent id is meaningful.
    bool m_IsChild = false;
    Layer* m_Layer = nullptr;
    // 0 means no parent (id 0 is always the layer's editor camera object).
    std::uint32_t m_ParentId = 0;
    std::vector<std::uint32_t> m_ChildIds;
    // Owned, in the order they were added.
    std::vector<IComponent*> m_Components;
    // Owned; removed this frame, deleted by Layer::EndFrame.
    std::vector<IComponent*> m_PendingDeletion;

private:
    // The position of a walk that is under way over the component list; removals move
    // it, so that the walk neither skips nor repeats a component.
    struct ComponentWalk {
        std::size_t next;  // index of the next component to update
        std::size_t end;   // one past the last component that was listed when the walk began
        ComponentWalk* outer;
    };
    // Called with the index of a component just taken out of the component list.
    void NoteRemoval(std::size_t index);
    // Whether a removal of the component is refused: an object's only Transform stays, since
    // bodies, colliders and every system that places the object read it (one printed line).
    bool KeepsComponent(const IComponent* component) const;

    ComponentWalk* m_Walk = nullptr;
};

template <typename T>
T* GameObject::AddComponent() {
    static_assert(std::is_base_of_v<IComponent, T>, "components derive from IComponent");
    auto component = std::make_unique<T>(this);
    if (m_IsActive && m_Layer != nullptr) component->OnActive();
    m_Components.push_back(component.get());
    return component.release();
}

template <typename T>
T* GameObject::GetComponent() const {
    for (IComponent* c : m_Components) {
        if (T* t = dynamic_cast<T*>(c)) return t;
    }
    return nullptr;
}

template <typename T>
T* GameObject::GetOrAddComponent() {
    if (T* t = GetComponent<T>()) return t;
    return AddComponent<T>();
}

template <typename T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> found;
    for (IComponent* c : m_Components) {
        if (T* t = dynamic_cast<T*>(c)) found.push_back(t);
    }
    return found;
}

template <typename F>
void GameObject::ForEachComponent(F&& f) {
    ComponentWalk walk{0, m_Components.size(), m_Walk};
    m_Walk = &walk;
    struct Restore {
        GameObject* object;
        ComponentWalk* outer;
        ~Restore() { object->m_Walk = outer; }
    } restore{this, walk.outer};

    std::size_t i = 0;
    while (i < walk.end && i < m_Components.size()) {
        walk.next = i + 1;
        f(m_Components[i]);
        i = walk.next;
    }
}

template <typename T>
void GameObject::RemoveComponent() {
    T* component = GetComponent<T>();
    if (component == nullptr) return;
    if (KeepsComponent(component)) return;
    component->OnInactive();
    // OnInactive may itself have changed the list; park the component only if it is still ours
    // to park, so that it is never owned twice.
    auto it = std::find(m_Components.begin(), m_Components.end(), static_cast<IComponent*>(component));
    if (it == m_Components.end()) return;
    const auto index = static_cast<std::size_t>(it - m_Components.begin());
    m_Components.erase(it);
    NoteRemoval(index);
    m_PendingDeletion.push_back(component);
}
