#version 450 core
// Debug lines: world positions through the view-projection.
layout(location = 0) in vec3 aPosition;

layout(location = 0) uniform mat4 gVPTransform;

void main() {
    gl_Position = gVPTransform * vec4(aPosition, 1.0);
}
