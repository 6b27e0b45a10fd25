// EditorCamera: the least editor camera (see the header).
#include "editor/EditorCamera.h"

#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"

ZARNITH_REFLECT_COMPONENT(EditorCamera, Camera);

EditorCamera::EditorCamera(GameObject* owner) : Camera(owner, "EditorCamera") {
    // The look direction of pitch 0 and yaw 0.
    m_LookAtDirection = TVector3<float>{0.0f, 0.0f, -1.0f};
}

void EditorCamera::Update(float dt) {
    (void)dt;
    if (!m_Enabled) return;
}
