#version 450 core
// Particle stencil, vertex stage: one point per particle in view space. Built with the particle
// pass and paired with BasicEmpty.frag; no draw uses it.
layout(location = 0) in vec4 aPosition;
layout(location = 2) in float aSize;

layout(location = 0) uniform mat4 gViewTransform;

layout(location = 0) out float vSize;

void main() {
    vSize = aSize;
    gl_Position = gViewTransform * vec4(aPosition.xyz, 1.0);
}
