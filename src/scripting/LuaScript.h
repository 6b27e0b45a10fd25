// The script component: attaches one Lua script file to a game object.
//
// For now this is the least class that the object model calls (construction, CompileScript,
// Update); the scripting subsystem fills in the script state, the script API and the entry calls
// in place.
#pragma once

#include <cstdint>
#include <string>

#include "core/IComponent.h"

struct lua_State;

class LuaScript : public IComponent {
public:
    // No script state yet, empty file name, enabled.
    explicit LuaScript(GameObject* owner);
    ~LuaScript() override;

    // Gives the component a fresh script state and runs its file from the Scripts folder. Not
    // built yet: does nothing.
    void CompileScript();

    // Not built yet: does nothing.
    void Update(float dt) override;

    // The script file name relative to the Scripts folder; the one reflected member.
    std::string filename;
    bool m_Enabled = true;

private:
    lua_State* m_LuaState = nullptr;
};
