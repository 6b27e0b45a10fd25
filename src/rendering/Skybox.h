// The sky cube behind a camera's scene. For now it draws nothing; the sky's own work fills it in.
#pragma once

class Camera;

class Skybox {
public:
    Skybox() = default;
    Skybox(const Skybox&) = delete;
    Skybox& operator=(const Skybox&) = delete;

    void Render(const Camera& camera) { (void)camera; }
};
