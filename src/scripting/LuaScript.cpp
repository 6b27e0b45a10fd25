// LuaScript: the least script component (see the header).
#include "scripting/LuaScript.h"

#include "core/ComponentRegistration.h"
#include "core/GameObject.h"

ZARNITH_REFLECT_COMPONENT(LuaScript, NoReflectedBase, ZARNITH_PROPERTY(filename));

LuaScript::LuaScript(GameObject* owner) : IComponent("LuaScript", owner) {}

LuaScript::~LuaScript() = default;

void LuaScript::CompileScript() {}

void LuaScript::Update(float dt) { (void)dt; }
