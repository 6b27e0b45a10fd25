// The "Transform" methods: the world position, rotation and scale read as new "vector3" copies
// and written in place through the three setter forms, the direction vectors, and the methods
// that do nothing. Argument 1 is checked strictly, except by LookAt and LookAtV.
#include <cstring>

#include "scene/Transform.h"
#include "scripting/LuaBinding.h"

namespace LuaBinding {

void SetVectorByForms(lua_State* L, TVector3<float>& member) {
    if (const TVector3<float>* vector = Check<TVector3<float>>(L, 2, false)) {
        member = *vector;
        return;
    }
    if (lua_isnumber(L, 2) && lua_isnumber(L, 3) && lua_isnumber(L, 4)) {
        member = {static_cast<float>(lua_tonumberx(L, 2, nullptr)), static_cast<float>(lua_tonumberx(L, 3, nullptr)),
                  static_cast<float>(lua_tonumberx(L, 4, nullptr))};
        return;
    }
    if (lua_isstring(L, 2) && lua_isnumber(L, 3)) {
        // Neither read can fail after the tests above.
        std::size_t length = 0;
        const char* axis = luaL_checklstring(L, 2, &length);
        const float value = static_cast<float>(luaL_checknumber(L, 3));
        if (length != 1) return;
        switch (axis[0]) {
            case 'x': member.x = value; break;
            case 'y': member.y = value; break;
            case 'z': member.z = value; break;
            default: break;
        }
    }
}

namespace transform {

namespace {

Transform& CheckTransform(lua_State* L) { return *Check<Transform>(L, 1, true); }

template <TVector3<float> Transform::*Member>
int Get(lua_State* L) {
    Push(L, CheckTransform(L).*Member);
    return 1;
}

template <TVector3<float> Transform::*Member>
int Set(lua_State* L) {
    SetVectorByForms(L, CheckTransform(L).*Member);
    return 0;
}

template <TVector3<float> (Transform::*Direction)() const>
int DirectionOf(lua_State* L) {
    Push(L, (CheckTransform(L).*Direction)());
    return 1;
}

}  // namespace

int GetWorldPosition(lua_State* L) { return Get<&Transform::m_WorldPosition>(L); }
int GetWorldRotation(lua_State* L) { return Get<&Transform::m_WorldRotation>(L); }
int GetWorldScale(lua_State* L) { return Get<&Transform::m_WorldScale>(L); }
int SetWorldPosition(lua_State* L) { return Set<&Transform::m_WorldPosition>(L); }
int SetWorldRotation(lua_State* L) { return Set<&Transform::m_WorldRotation>(L); }
int SetWorldScale(lua_State* L) { return Set<&Transform::m_WorldScale>(L); }

int Move(lua_State* L) {
    CheckTransform(L);
    return 0;
}

int Scale(lua_State* L) {
    CheckTransform(L);
    Check<TVector3<float>>(L, 2, true);
    return 0;
}

int ForwardVector(lua_State* L) { return DirectionOf<&Transform::GetForwardVector>(L); }
int UpwardVector(lua_State* L) { return DirectionOf<&Transform::GetUpwardVector>(L); }
int RightVector(lua_State* L) { return DirectionOf<&Transform::GetRightVector>(L); }

int LookAt(lua_State* L) {
    (void)L;
    return 0;
}

}  // namespace transform

}  // namespace LuaBinding
