// The shadow pass: renders the shadow maps of a layer's lights. For now it renders nothing; the
// lights' own work fills it in.
#pragma once

class RenderLayer;

class ShadowPass {
public:
    ShadowPass() = default;
    ShadowPass(const ShadowPass&) = delete;
    ShadowPass& operator=(const ShadowPass&) = delete;

    void Render(const RenderLayer& layer) { (void)layer; }
};
