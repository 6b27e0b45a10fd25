// Base of every component: its class name, its owner, and the life-cycle hooks through which the
// object model, the frame loop and the systems talk to it.
#pragma once

#include <string>

#include "scripting/LiveReferences.h"

class GameObject;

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

    const std::string& GetName() const { return m_Name; }
    GameObject* GetOwner() const { return m_OwnerObject; }

    std::string m_Name;
    GameObject* m_OwnerObject = nullptr;
};
