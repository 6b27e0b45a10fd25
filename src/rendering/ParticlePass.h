// The particle billboards. For now it draws nothing; the particle pass's own work fills it in.
#pragma once

class Camera;

class ParticlePass {
public:
    ParticlePass() = default;
    ParticlePass(const ParticlePass&) = delete;
    ParticlePass& operator=(const ParticlePass&) = delete;

    void Render(const Camera& camera) { (void)camera; }
};
