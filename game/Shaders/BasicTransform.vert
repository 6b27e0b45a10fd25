#version 450 core
// A quad or mesh position through one matrix, with its texture coordinate passed on.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;

layout(location = 0) uniform mat4 gMVP;

layout(location = 0) out vec2 vTexCoord;

void main() {
    vTexCoord = aTexCoord;
    gl_Position = gMVP * vec4(aPosition, 1.0);
}
