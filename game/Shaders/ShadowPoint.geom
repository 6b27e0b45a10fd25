#version 450 core
// Sends each triangle to the six faces of the cube map, in the order of the face matrices.
layout(triangles) in;
layout(triangle_strip, max_vertices = 18) out;

layout(location = 3) uniform mat4 gLightSpaceTransforms[6];

layout(location = 0) out vec4 vWorldPosition;

void main() {
    for (int face = 0; face < 6; ++face) {
        gl_Layer = face;
        for (int i = 0; i < 3; ++i) {
            vWorldPosition = gl_in[i].gl_Position;
            gl_Position = gLightSpaceTransforms[face] * vWorldPosition;
            EmitVertex();
        }
        EndPrimitive();
    }
}
