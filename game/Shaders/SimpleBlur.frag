#version 450 core
// Blur of the ambient occlusion: for now it passes 1 on (unoccluded).
layout(location = 0) in vec2 vTexCoord;

layout(location = 0) out vec4 oColor;

void main() {
    oColor = vec4(1.0, 0.0, 0.0, 1.0);
}
