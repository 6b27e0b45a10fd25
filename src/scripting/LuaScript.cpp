// LuaScript: the least script component (see the header).
#include "scripting/LuaScript.h"

LuaScript::LuaScript(GameObject* owner) : IComponent("LuaScript", owner) {}

LuaScript::~LuaScript() = default;

void LuaScript::CompileScript() {}

void LuaScript::Update(float dt) { (void)dt; }
