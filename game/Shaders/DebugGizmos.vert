#version 450 core
// Gizmo geometry: model positions through model and view-projection.
layout(location = 0) in vec3 aPosition;

layout(location = 0) uniform mat4 gVPTransform;
layout(location = 2) uniform mat4 gMTransform;

void main() {
    gl_Position = gVPTransform * gMTransform * vec4(aPosition, 1.0);
}
