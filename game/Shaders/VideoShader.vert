#version 450 core
// A video frame's quad through the model and view-projection matrices (both the identity for a
// frame that fills the screen).
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;

layout(location = 0) uniform mat4 gMTransform;
layout(location = 1) uniform mat4 gVPTransform;

layout(location = 0) out vec2 vTexCoord;
layout(location = 1) out vec3 vWorldPosition;

void main() {
    vec4 world = gMTransform * vec4(aPosition, 1.0);
    vTexCoord = aTexCoord;
    vWorldPosition = world.xyz;
    gl_Position = gVPTransform * world;
}
