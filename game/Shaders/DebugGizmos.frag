#version 450 core
// Gizmos in one colour.
layout(location = 1) uniform vec4 gColor;

layout(location = 0) out vec4 oColor;

void main() {
    oColor = gColor;
}
