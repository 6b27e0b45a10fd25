#version 450 core
// An outline: the model pushed out along its normals by a width.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;

layout(location = 0) uniform mat4 gVPTransform;
layout(location = 2) uniform mat4 gMTransform;
layout(location = 3) uniform float gOutlineWidth;

void main() {
    vec3 p = aPosition + aNormal * gOutlineWidth;
    gl_Position = gVPTransform * gMTransform * vec4(p, 1.0);
}
