// Base of the screen-sized passes that render a camera's view of a layer (the geometry pass).
#pragma once

#include "core/Vector.h"

class Camera;
class RenderLayer;

class RenderPass {
public:
    explicit RenderPass(const TVector2<int>& screenSize) : m_ScreenSize(screenSize) {}
    virtual ~RenderPass() = default;

    virtual void Render(const Camera& camera, const RenderLayer& layer) = 0;
    // Makes the pass's targets again at m_ScreenSize.
    virtual void Resize() = 0;

    TVector2<int> m_ScreenSize;
};
