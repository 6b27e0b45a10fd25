#version 450 core
// The blurred emissive colour, added to the lit image.
layout(location = 0) in vec2 vTexCoord;

layout(location = 24) uniform sampler2D uEmissiveTex;

layout(location = 0) out vec4 oColor;

void main() {
    oColor = vec4(texture(uEmissiveTex, vTexCoord).rgb, 0.0);
}
