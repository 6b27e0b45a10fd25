#version 450 core
// The sky cube, seen from its centre: the corner is both the position and the cube-map direction.
// The clip position's z is its w, so every fragment lies on the far plane (depth 1) and the
// LEQUAL depth test passes only where no geometry was drawn.
layout(location = 0) in vec3 aPosition;

layout(location = 0) uniform mat4 viewProjection;

layout(location = 0) out vec3 vDirection;

void main() {
    vDirection = aPosition;
    vec4 clip = viewProjection * vec4(aPosition, 1.0);
    gl_Position = clip.xyww;
}
