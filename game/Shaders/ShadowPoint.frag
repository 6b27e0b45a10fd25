#version 450 core
// A point light's map holds the distance to the light divided by its range.
layout(location = 0) in vec4 vWorldPosition;

layout(location = 140) uniform vec3 gLightPosition;
layout(location = 141) uniform float gShadowDistance;

void main() {
    gl_FragDepth = length(vWorldPosition.xyz - gLightPosition) / max(gShadowDistance, 1e-6);
}
