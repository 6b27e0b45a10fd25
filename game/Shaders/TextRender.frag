#version 450 core
// Text into the G-buffer. The atlas's red channel is the distance field: above gSDF lies inside
// the glyph. The coverage ramps around the edge over one screen pixel. With gOutlineEnabled an
// outline of gOutlineSDF - gSDF field units is drawn in gOutlineColor just outside the edge, so
// glyph and outline together cover the field down to 2 gSDF - gOutlineSDF.
//
// 3D cameras draw text without blending but with depth writes, so fragments of less than half
// coverage are discarded (as they are for UI cameras, whose blend uses the remaining ramp).
// Outputs follow GeometryPass.frag: 0 colour with the coverage in alpha, 1 specular and 2
// emissive zero, 3 the normalised gWorldNormal, 4 the world position (w 1). gObjectID has no
// target.
layout(location = 0) in vec2 vTexCoord;
layout(location = 1) in vec3 vWorldPosition;

layout(location = 3) uniform sampler2D gFontAtlas;
layout(location = 4) uniform vec4 gFontColor;
layout(location = 5) uniform float gSDF;
layout(location = 6) uniform vec3 gWorldNormal;
layout(location = 7) uniform int gOutlineEnabled;
layout(location = 8) uniform float gOutlineSDF;
layout(location = 9) uniform vec4 gOutlineColor;
layout(location = 10) uniform uint gObjectID;

layout(location = 0) out vec4 oColour;
layout(location = 1) out vec4 oSpecular;
layout(location = 2) out vec4 oEmissive;
layout(location = 3) out vec4 oNormal;
layout(location = 4) out vec4 oPosition;

// 0 below the threshold, 1 above it, over one screen pixel of the field's change.
float Ramp(float threshold, float d, float pixel) {
    return clamp((d - threshold) / pixel + 0.5, 0.0, 1.0);
}

void main() {
    float d = texture(gFontAtlas, vTexCoord).r;
    float pixel = max(fwidth(d), 1e-4);
    float fill = Ramp(gSDF, d, pixel);
    vec4 colour = gFontColor;
    float coverage = fill;
    if (gOutlineEnabled == 1) {
        float outer = 2.0 * gSDF - gOutlineSDF;
        coverage = Ramp(outer, d, pixel);
        colour = mix(gOutlineColor, gFontColor, fill);
    }
    if (coverage < 0.5) discard;
    oColour = vec4(colour.rgb, colour.a * coverage);
    oSpecular = vec4(0.0);
    oEmissive = vec4(0.0);
    vec3 n = gWorldNormal;
    oNormal = vec4(length(n) > 1e-5 ? normalize(n) : vec3(0.0), 1.0);
    oPosition = vec4(vWorldPosition, 1.0);
}
