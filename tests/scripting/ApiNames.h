// The names and kinds of the script API as the engine's script documentation lists them, kept
// apart from the engine's own tables so that a misspelt or misplaced registration fails a test.
#pragma once

#include <string>
#include <vector>

namespace script_tests {

// Holds the expected script API as plain data: metatables with their methods, global functions and
// named integer constants. The functions return references to tables that are built on the first
// call and never change afterwards, so a test can walk them or index them without copying. A
// change to the engine's script API needs the same change here, made by hand. Filling these lists
// from the engine's tables would make a comparison pass whatever the engine registers.
struct ApiMetatable {
    std::string name;
    // The entries below are brace-initialised by position, name first and then the list, so the
    // members must keep this order. The list mixes ordinary methods, fields such as x and r, and
    // Lua metamethods such as __add, which Lua runs for p + q.
    std::vector<std::string> methods;
};

// The function is inline and its table is a local static, so test files that include this header
// share one table instead of each building their own. C++ builds it once, on the first call, even
// when threads race for it. The reference stays good until the program's static objects are
// destroyed.
inline const std::vector<ApiMetatable>& ApiMetatables() {
    // Names are case-sensitive: "vector3" and "color" are metatables, while "Vector3" and "Color"
    // are global functions. Similar types do not have equal lists, so an entry should not be
    // copied from its neighbour unchecked. "vector3" has __unm and "color" has not, "PointLight"
    // lacks the two direction methods of the other lights, and "ParticleEmitter_Circle" lacks the
    // position, offset, velocity and time methods of the box emitter. "PathFinding",
    // "TextRenderer" and the lights have no Owner or SetActive, unlike "Transform" or "Camera".
    static const std::vector<ApiMetatable> metatables = {
        {"Layer",
         {"Name", "Create", "GetObject", "GetObjectsList", "GetObjectsListByName", "GetObjectByID",
          "GetObjectsListBySubName", "GetObjectsListByTag", "DestroyObjectsWithTag",}},
        {"vector3",
         {"__newindex", "__add", "__sub", "__mul", "__div", "__unm", "__eq", "Set", "Normalize",
          "Normalized", "Project", "Cross", "Dot", "Length", "SquareLength", "DistanceTo",
          "SquareDistanceTo", "Rotate", "x", "y", "z", "PolarAngle",}},
        {"color",
         {"__newindex", "__add", "__sub", "__mul", "__div", "__eq", "Set", "r", "g", "b", "a",}},
        {"GameObject",
         {"Name", "SetName", "Destroy", "SetActive", "GetActive", "GetComponent", "GetComponents",
          "AddComponent", "GetLayer", "GetLuaScript", "GetID", "RemoveComponent", "Tag",
          "SetParent", "GetParent", "UnParent", "GetChild",}},
        {"Transform",
         {"Owner", "SetActive", "GetWorldPosition", "GetWorldRotation", "GetWorldScale",
          "SetWorldPosition", "SetWorldRotation", "SetWorldScale", "Translate", "Rotate", "Scale",
          "ForwardVector", "UpwardVector", "RightVector", "LookAt", "LookAtV",}},
        {"RigidBody",
         {"Owner", "SetActive", "GetGhost", "GetMass", "GetBodyType", "GetRestitution",
          "GetVelocity", "GetAcceleration", "GetGravityEnabled", "GetForce", "SetGhost", "SetMass",
          "SetBodyType", "SetRestitution", "SetVelocity", "SetAcceleration", "SetGravityEnabled",
          "AddVelocity", "AddForce", "SetYVelocity",}},
        {"AudioListener",
         {"Owner", "SetActive", "IsMain", "SetMain",}},
        {"AudioEmitter",
         {"Owner", "SetActive", "Play", "Stop", "Pause", "IsPlaying", "IsPaused", "SetVolume",
          "GetVolume", "SetPitch", "GetPitch", "SetLoop", "SetLoopCount", "GetLoopCount",
          "SetAudioClip", "SetAndPlayAudioClip", "SetMinDistance3D", "GetMinDistance3D",
          "SetMaxDistance3D", "GetMaxDistance3D", "GetAudioClip", "FadeOut", "SetChannelGroup",}},
        {"MeshRenderer",
         {"Owner", "SetActive", "SetColor", "GetColor", "SetDiffuseTexture", "GetMesh", "SetMesh",
          "SetEmissive", "SetEmissiveTexture", "GetEnableEmissive", "SetEnableEmissive",}},
        {"MeshAnimator",
         {"Owner", "SetActive", "Play", "PlayOnce", "Stop", "Pause", "GetAnimation",
          "SetAnimation", "IsPlaying", "SetCrossFade", "SetTimeScale",}},
        {"LuaScript",
         {"Owner", "SetActive", "GetVariable", "GetVariableArray", "SetVariable", "CallFunction",
          "EnableScript",}},
        {"Camera",
         {"Owner", "SetActive", "GetLookAt", "SetLookAt", "SetUp", "GetViewporSize",
          "SetViewportSize", "SetUICam", "SetLightIntensity", "SetLightDirection",
          "SetShadowCasted", "SetColor",}},
        {"ParticleEmitter_Box",
         {"Owner", "SetActive", "GetStartMinColor", "GetStartMaxColor", "GetEndMinColor",
          "GetEndMaxColor", "GetMinSize", "GetMaxSize", "GetEndTexture", "GetTextureFade",
          "SetStartMinColor", "SetStartMaxColor", "SetEndMinColor", "SetEndMaxColor", "SetMinSize",
          "SetMaxSize", "SetEndTexture", "SetTextureFade", "SetFloorHeight", "GetPos", "SetPos",
          "GetOffset", "SetOffset", "GetMinVel", "SetMinVel", "GetMaxVel", "SetMaxVel",
          "GetMinTime", "SetMinTime", "GetMaxTime", "SetMaxTime", "GetEmitRate", "SetEmitRate",
          "AddAttractor", "RemoveAttractor",}},
        {"ParticleEmitter_Circle",
         {"Owner", "SetActive", "GetStartMinColor", "GetStartMaxColor", "GetEndMinColor",
          "GetEndMaxColor", "GetMinSize", "GetMaxSize", "GetEndTexture", "GetTextureFade",
          "SetStartMinColor", "SetStartMaxColor", "SetEndMinColor", "SetEndMaxColor", "SetMinSize",
          "SetMaxSize", "SetEndTexture", "SetTextureFade", "SetFloorHeight", "GetEmitRate",
          "SetEmitRate", "AddAttractor", "RemoveAttractor",}},
        {"PathFinding",
         {"FindPath", "GetPath", "ChangeLocalToBaseMap", "GetPathByIndex", "GetPathSize",}},
        {"TextRenderer",
         {"SetText", "GetText", "SetFontSize", "GetFontSize", "SetColor", "GetColor",
          "SetFaceCamera", "GetFaceCamera", "SetAnchorPoint", "GetAnchorPoint", "SetFont",
          "GetFont", "SetOutline", "SetOutlineSize",}},
        {"rayCastData",
         {"Point", "Normal", "HitFrac", "GameObject",}},
        {"Resource_Animation",
         {"IsValid",}},
        {"Attractor",
         {"SetForce", "GetForce",}},
        {"DirectionalLight",
         {"GetDirection", "SetDirection", "GetIntensity", "SetIntensity", "GetColor", "SetColor",
          "GetCastShadows", "SetCastShadows", "GetShadowDistance", "GetShadowBias",
          "SetShadowBias",}},
        {"PointLight",
         {"GetIntensity", "SetIntensity", "GetColor", "SetColor", "GetCastShadows",
          "SetCastShadows", "GetShadowDistance", "GetShadowBias", "SetShadowBias",}},
        {"SpotLight",
         {"GetDirection", "SetDirection", "GetIntensity", "SetIntensity", "GetColor", "SetColor",
          "GetCastShadows", "SetCastShadows", "GetShadowDistance", "GetShadowBias",
          "SetShadowBias",}},
    };
    // Returning the static by reference avoids copying all the strings. A caller that wants to
    // sort or extend the list has to make its own copy.
    return metatables;
}

// The global functions in registration order: the first 119, then the last two.
inline const std::vector<std::string>& ApiGlobalFunctions() {
    // The position counts as well as the spelling, so a new function goes in at the place where
    // the engine registers it. The list ends with "ToggleFullscreen" at index 118. If the two
    // lists are joined, "CreateLayer" follows at 119 and "GotFocus" at 120. A name may appear both
    // here and in a metatable, as "SetTimeScale" does: the global and the method of "MeshAnimator"
    // are separate entries. Names are the exact text that scripts call, so a spelling can change
    // only together with the engine and the scripts.
    static const std::vector<std::string> names = {
        "write", "SceneLoad", "SceneReload", "SceneQuit", "ToString", "IsKeyDown", "IsKeyPressed",
        "IsKeyUp", "IsPadUp", "IsPadPressed", "IsPadDown", "ControllerDown", "ControllerUp",
        "ControllerPress", "ControllerAxis", "MousePosition", "MouseDeltaPosition",
        "ShowMouseCursor", "SetMouseIcon", "LockMouseToCenter", "ChangeControllerInput",
        "GetControllerInput", "SetMouseWrap", "ControllerVibrateLeft", "ControllerVibrateRight",
        "ControllerVibrateBoth", "Lerp", "Vector3Lerp", "RandomRange", "RandomRangeInt", "ToRad",
        "ToDeg", "Pow", "Cos", "Sin", "Tan", "ACos", "ASin", "ATan", "Cosh", "Sinh", "Tanh",
        "ACosh", "ASinh", "ATanh", "Abs", "Round", "IsEven", "IsOdd", "Mod", "ToInt",
        "CurrentLayer", "GetLayer", "Vector3", "VectorSet", "VectorNormalized", "VectorProject",
        "VectorCross", "VectorDot", "VectorLength", "VectorSquareLength", "VectorDistance",
        "VectorSquareDistance", "VectorOne", "VectorRotate", "VectorAngleWorldAxis", "Color",
        "ColorSet", "CreatePrefab", "RayCast", "RayCastFirstOfName", "RayCastAll", "DebugDrawLine",
        "GetResource_Animation", "AudioSystem_PlayAudioAtLocation",
        "AudioSystem_SetChannelGrpVolume", "AudioSystem_GetChannelGrpVolume",
        "AISystem_SetPosValid", "AISystem_GetBlorpPaths", "AISystem_GetPathChanged",
        "AISystem_SetPathChanged", "AISystem_NearestPathIndex", "AISystem_RetrieveGridPos",
        "AISystem_RetrieveGridPosAll", "AISystem_CheckValidGrid", "AISystem_PushBackStartPath",
        "AISystem_GetStartPath", "AISystem_GetStartPathByIndex", "AISystem_GetStartPathSize",
        "AISystem_ClearOriginalPath", "AISystem_ReplacePathAtIndex",
        "AISystem_GetAvilableGridOutsidePos", "UnscaledDT", "SetTimeScale", "GetTimeScale",
        "PlayerPref_CheckExist", "PlayerPref_RemoveAll", "PlayerPref_RemoveVariable",
        "PlayerPref_GetInteger", "PlayerPref_SetInteger", "PlayerPref_GetFloat",
        "PlayerPref_SetFloat", "PlayerPref_GetBool", "PlayerPref_SetBool", "PlayerPref_GetString",
        "PlayerPref_SetString", "PlayerPref_GetVector3", "PlayerPref_SetVector3",
        "PlayerPref_GetIntegerArray", "PlayerPref_SetIntegerArray", "PlayerPref_GetFloatArray",
        "PlayerPref_SetFloatArray", "PlayerPref_GetBoolArray", "PlayerPref_SetBoolArray",
        "PlayerPref_GetStringArray", "PlayerPref_SetStringArray", "PlayerPref_GetVector3Array",
        "PlayerPref_SetVector3Array", "ToggleFullscreen",
    };
    return names;
}

// Kept apart from the main list so that a test can check these two as the end of the sequence. A
// function registered before them belongs in the other list, even if it is the newest.
inline const std::vector<std::string>& ApiLastGlobalFunctions() {
    static const std::vector<std::string> names = {"CreateLayer", "GotFocus"};
    return names;
}

// Pairs the global name that a script reads with the number it must hold. The initialisers below
// rely on the order of name, then value.
struct ApiConstant {
    std::string name;
    // The largest value in the table is 0x8000, or 32768, which would not fit a signed 16-bit
    // type.
    int value;
};

// The key constants in registration order.
inline const std::vector<ApiConstant>& ApiKeyConstants() {
    // Values are not unique, so an entry has to be looked up by name: MOUSE_LEFT and
    // GAMEPAD_DPAD_UP are both 0x01, KEY_SPACE and GAMEPAD_BACK both 0x20. The gamepad values are
    // single bits that can be combined with OR, while the key values are plain codes that can't.
    // Digits and letters equal their ASCII capitals, so KEY_Z is 0x41 + 25 = 0x5A. The order does
    // not follow the values: KEY_LSHIFT (0xA0) comes before KEY_CAPS (0x14), so sorting the table
    // would lose the registration order.
    static const std::vector<ApiConstant> constants = {
        {"MOUSE_LEFT", 0x01}, {"MOUSE_RIGHT", 0x02}, {"MOUSE_MID", 0x04}, {"KEY_BACK", 0x08},
        {"KEY_TAB", 0x09}, {"KEY_CLEAR", 0x0C}, {"KEY_RETURN", 0x0D}, {"KEY_LSHIFT", 0xA0},
        {"KEY_RSHIFT", 0xA1}, {"KEY_LCTRL", 0xA2}, {"KEY_RCTRL", 0xA3}, {"KEY_CAPS", 0x14},
        {"KEY_ESCAPE", 0x1B}, {"KEY_NEXT", 0x22}, {"KEY_END", 0x23}, {"KEY_HOME", 0x24},
        {"KEY_LEFT", 0x25}, {"KEY_UP", 0x26}, {"KEY_RIGHT", 0x27}, {"KEY_DOWN", 0x28},
        {"KEY_INSERT", 0x2D}, {"KEY_DELETE", 0x2E}, {"KEY_SPACE", 0x20}, {"KEY_0", 0x30},
        {"KEY_1", 0x31}, {"KEY_2", 0x32}, {"KEY_3", 0x33}, {"KEY_4", 0x34}, {"KEY_5", 0x35},
        {"KEY_6", 0x36}, {"KEY_7", 0x37}, {"KEY_8", 0x38}, {"KEY_9", 0x39}, {"KEY_A", 0x41},
        {"KEY_B", 0x42}, {"KEY_C", 0x43}, {"KEY_D", 0x44}, {"KEY_E", 0x45}, {"KEY_F", 0x46},
        {"KEY_G", 0x47}, {"KEY_H", 0x48}, {"KEY_I", 0x49}, {"KEY_J", 0x4A}, {"KEY_K", 0x4B},
        {"KEY_L", 0x4C}, {"KEY_M", 0x4D}, {"KEY_N", 0x4E}, {"KEY_O", 0x4F}, {"KEY_P", 0x50},
        {"KEY_Q", 0x51}, {"KEY_R", 0x52}, {"KEY_S", 0x53}, {"KEY_T", 0x54}, {"KEY_U", 0x55},
        {"KEY_V", 0x56}, {"KEY_W", 0x57}, {"KEY_X", 0x58}, {"KEY_Y", 0x59}, {"KEY_Z", 0x5A},
        {"KEY_NUM_0", 0x60}, {"KEY_NUM_1", 0x61}, {"KEY_NUM_2", 0x62}, {"KEY_NUM_3", 0x63},
        {"KEY_NUM_4", 0x64}, {"KEY_NUM_5", 0x65}, {"KEY_NUM_6", 0x66}, {"KEY_NUM_7", 0x67},
        {"KEY_NUM_8", 0x68}, {"KEY_NUM_9", 0x69}, {"KEY_MUL", 0x6A}, {"KEY_ADD", 0x6B},
        {"KEY_SEP", 0x6C}, {"KEY_SUB", 0x6D}, {"KEY_DOT", 0x6E}, {"KEY_DIV", 0x6F},
        {"KEY_F1", 0x70}, {"KEY_F2", 0x71}, {"KEY_F3", 0x72}, {"KEY_F4", 0x73}, {"KEY_F5", 0x74},
        {"KEY_F6", 0x75}, {"KEY_F7", 0x76}, {"KEY_F8", 0x77}, {"KEY_F9", 0x78}, {"KEY_F10", 0x79},
        {"KEY_F11", 0x7A}, {"KEY_F12", 0x7B}, {"GAMEPAD_DPAD_UP", 0x01},
        {"GAMEPAD_DPAD_DOWN", 0x02}, {"GAMEPAD_DPAD_LEFT", 0x04}, {"GAMEPAD_DPAD_RIGHT", 0x08},
        {"GAMEPAD_START", 0x10}, {"GAMEPAD_BACK", 0x20}, {"GAMEPAD_LS", 0x40}, {"GAMEPAD_RS", 0x80},
        {"GAMEPAD_LB", 0x100}, {"GAMEPAD_RB", 0x200}, {"GAMEPAD_A", 0x1000}, {"GAMEPAD_B", 0x2000},
        {"GAMEPAD_X", 0x4000}, {"GAMEPAD_Y", 0x8000},
    };
    return constants;
}

}  // namespace script_tests
