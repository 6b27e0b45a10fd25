#version 450 core
// The sky's colour: the cube map along the direction from the cube's centre, times the tint.
layout(location = 0) in vec3 vDirection;

layout(location = 1) uniform samplerCube skyboxTex;
layout(location = 2) uniform vec4 skyboxColor;

layout(location = 0) out vec4 oColor;

void main() {
    oColor = texture(skyboxTex, vDirection) * skyboxColor;
}
