#version 450 core
// Text into the G-buffer: the atlas distance read against the edge gSDF (and gOutlineSDF for the
// outline) gives the coverage; outputs follow the geometry pass's targets.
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

void main() {
    float d = texture(gFontAtlas, vTexCoord).r;
    float w = fwidth(d);
    float fill = smoothstep(gSDF - w, gSDF + w, d);
    vec4 colour = vec4(gFontColor.rgb, gFontColor.a * fill);
    if (gOutlineEnabled == 1) {
        float outline = smoothstep(gOutlineSDF - w, gOutlineSDF + w, d);
        colour = mix(vec4(gOutlineColor.rgb, gOutlineColor.a * (1.0 - outline)), colour, fill);
    }
    if (colour.a <= 0.0) discard;
    oColour = colour;
    oSpecular = vec4(0.0);
    oEmissive = vec4(0.0);
    oNormal = vec4(normalize(gWorldNormal), 1.0);
    oPosition = vec4(vWorldPosition, 1.0);
}
