#version 450 core
// Ambient occlusion: for now every pixel is unoccluded (1 in red).
layout(location = 0) in vec2 vTexCoord;

layout(location = 0) out vec4 oColor;

void main() {
    oColor = vec4(1.0, 0.0, 0.0, 1.0);
}
