#version 450 core
// Particle stencil, geometry stage: each point becomes a camera-facing quad of its size.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

layout(location = 1) uniform mat4 gProjTransform;

layout(location = 0) in float vSize[];

void main() {
    vec4 centre = gl_in[0].gl_Position;
    float h = 0.5 * vSize[0];
    const vec2 corners[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
    for (int i = 0; i < 4; ++i) {
        gl_Position = gProjTransform * (centre + vec4(corners[i] * h, 0.0, 0.0));
        EmitVertex();
    }
    EndPrimitive();
}
