#version 450 core
// Water surface, vertex stage: the 2 x 2 quad in the y = 0 plane into world and clip space.
//
// Inputs: 0 position on the quad, 1 texture coordinate (0 to 1 across the quad). The clip-space
// position goes to the fragment stage, which finds the pixel's place in the reflection and
// refraction textures from it (both hold the camera's whole view at a reduced size).
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;

layout(location = 0) uniform mat4 uMTransform;
layout(location = 1) uniform mat4 uVPTransform;

layout(location = 0) out vec4 vClipPosition;
layout(location = 1) out vec2 vTexCoord;
layout(location = 2) out vec3 vWorldPosition;

void main() {
    vec4 world = uMTransform * vec4(aPosition, 1.0);
    vWorldPosition = world.xyz;
    vTexCoord = aTexCoord;
    vClipPosition = uVPTransform * world;
    gl_Position = vClipPosition;
}
