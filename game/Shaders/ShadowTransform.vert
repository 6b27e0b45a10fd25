#version 450 core
// Shadow casters, skinned like the geometry pass: with gIsAnimated set, the position is blended
// from up to four of the 128 bone matrices by the weights of the vertex (bone ids on attribute 6,
// weights on attribute 7); slots whose weight is not above 0 or whose id lies outside [0, 128) are
// left out, and a vertex with no such slot is not skinned (the import gives vertices that no bone
// touches ids 0 and weights 0). The result is gMTransform x gNodeTransform x the skinned position:
// light clip space for the directional program (gMTransform holds the light's matrix), world space
// for the point program, whose geometry stage applies the six face matrices.
layout(location = 0) in vec3 aPosition;
layout(location = 5) in vec2 aTexCoord;
layout(location = 6) in ivec4 aBoneIds;
layout(location = 7) in vec4 aBoneWeights;

layout(location = 0) uniform mat4 gMTransform;
layout(location = 1) uniform mat4 gNodeTransform;
layout(location = 2) uniform int gIsAnimated;
layout(location = 10) uniform mat4 gBoneTransforms[128];

layout(location = 0) out vec2 vTexCoord;

void main() {
    vec4 p = vec4(aPosition, 1.0);
    if (gIsAnimated != 0) {
        mat4 skin = mat4(0.0);
        bool any = false;
        for (int k = 0; k < 4; ++k) {
            int id = aBoneIds[k];
            if (aBoneWeights[k] > 0.0 && id >= 0 && id < 128) {
                skin += aBoneWeights[k] * gBoneTransforms[id];
                any = true;
            }
        }
        if (any) p = skin * p;
    }
    vTexCoord = aTexCoord;
    gl_Position = gMTransform * gNodeTransform * p;
}
