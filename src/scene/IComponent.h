// Base of every component: its class name, its owner, and the life-cycle hooks through which the
// object model, the frame loop and the systems talk to it.
#pragma once

#include <string>

#include "scene/LiveReferences.h"

class GameObject;
namespace tinyxml2 {
class XMLElement;
}

class IComponent {
public:
    // Scripts may hold the component until it is deleted: it is entered in the liveness record
    // for its whole life.
    IComponent(std::string name, GameObject* owner) : m_Name(std::move(name)), m_OwnerObject(owner) {
        LiveReferences::Register(this);
    }
    virtual ~IComponent() { LiveReferences::Retire(this); }

    // Joins the systems that drive the component (owner active and in a layer).
    virtual void OnActive() {}
    // Leaves them again; must be harmless when the component is not registered.
    virtual void OnInactive() {}
    // Once per frame with the scaled frame time, for every live object, active or not.
    virtual void Update(float dt) { (void)dt; }
    virtual void Initialize() {}
    virtual void PostLoadInit() {}
    // The component's one step when its object's PostLoadInit runs after a load: a script
    // compiles, a sound emitter takes its clip, a body its mass, a camera, animator or particle
    // emitter runs its PostLoadInit. Nothing for the other classes.
    virtual void PostLoadStep() {}
    // Reads what its level file element holds besides the reflected members (an emitter's
    // attractor list); the loader calls it once the component is made, before those members.
    virtual void ReadLevelAttributes(const tinyxml2::XMLElement& element) { (void)element; }
    // Takes from a component of its own class what the reflection does not describe; a clone
    // calls it before the reflected members are copied.
    virtual void CopyUnreflected(const IComponent& source) { (void)source; }

    const std::string& GetName() const { return m_Name; }
    GameObject* GetOwner() const { return m_OwnerObject; }

    std::string m_Name;
    GameObject* m_OwnerObject = nullptr;
};
