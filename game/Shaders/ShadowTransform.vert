#version 450 core
// Shadow casters, skinned like the geometry pass: with gIsAnimated set, the position is blended
// from up to four bone matrices by the weights of the vertex (bone ids on attribute 6, weights on
// attribute 7). The result is gMTransform x gNodeTransform x the skinned position: light clip
// space for the directional program (gMTransform holds the light's matrix), world space for the
// point program, whose geometry stage applies the six face matrices.
layout(location = 0) in vec3 aPosition;
layout(location = 5) in vec2 aTexCoord;
layout(location = 6) in ivec4 aBoneIds;
layout(location = 7) in vec4 aBoneWeights;

layout(location = 0) uniform mat4 gMTransform;
layout(location = 1) uniform mat4 gNodeTransform;
layout(location = 2) uniform int gIsAnimated;
layout(location = 10) uniform mat4 gBoneTransforms[100];

layout(location = 0) out vec2 vTexCoord;

mat4 Bone(int id) {
    return gBoneTransforms[clamp(id, 0, 99)];
}

void main() {
    vec4 p = vec4(aPosition, 1.0);
    if (gIsAnimated != 0) {
        mat4 skin = aBoneWeights.x * Bone(aBoneIds.x) + aBoneWeights.y * Bone(aBoneIds.y) +
                    aBoneWeights.z * Bone(aBoneIds.z) + aBoneWeights.w * Bone(aBoneIds.w);
        p = skin * p;
    }
    vTexCoord = aTexCoord;
    gl_Position = gMTransform * gNodeTransform * p;
}
