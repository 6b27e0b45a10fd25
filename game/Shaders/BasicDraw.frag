#version 450 core
// One texture, with its alpha.
layout(location = 0) in vec2 vTexCoord;

layout(location = 1) uniform sampler2D gTexture;

layout(location = 0) out vec4 oColor;

void main() {
    oColor = texture(gTexture, vTexCoord);
}
