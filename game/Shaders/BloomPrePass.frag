#version 450 core
// The bright pass of the bloom: the part of the colour above the brightness threshold, where the
// brightness is the largest of red, green and blue. Between threshold - knee and threshold + knee
// a quadratic curve eases the part in, so that the bloom does not switch on at a hard edge; at
// and below threshold - knee the result is 0. The alpha of the bright part is 0, so the bloom
// leaves the image's alpha as it is.
layout(location = 0) in vec2 vTexCoord;

layout(location = 1) uniform sampler2D gTexture;
layout(location = 7) uniform ivec2 gScreenSize;

layout(location = 0) out vec4 oColor;

const float kThreshold = 1.0;
const float kKnee = 0.5;

void main() {
    ivec2 texel = clamp(ivec2(gl_FragCoord.xy), ivec2(0), max(gScreenSize - 1, ivec2(0)));
    vec3 c = max(texelFetch(gTexture, texel, 0).rgb, vec3(0.0));
    float brightness = max(c.r, max(c.g, c.b));
    float soft = clamp(brightness - kThreshold + kKnee, 0.0, 2.0 * kKnee);
    soft = soft * soft / (4.0 * kKnee);
    float part = max(soft, brightness - kThreshold) / max(brightness, 1e-5);
    oColor = vec4(c * part, 0.0);
}
