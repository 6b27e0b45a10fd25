// The hidden window with a current OpenGL 4.5 core context that the GL benchmarks run in.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

#include "platform/Window.h"

// Runs the benchmarks with a Reporter inside a hidden width x height window's context. release
// runs after the benchmarks, while the context is still current (GL objects die with it). Returns
// the program's exit status.
template <typename Reporter>
int RunInHiddenContext(int argc, char** argv, const char* what, int width, int height,
                       const std::function<void()>& release = {}) {
    platform::WindowDesc desc;
    desc.title = "Zarnith benchmark";
    desc.width = width;
    desc.height = height;
    desc.hidden = true;
    auto window = platform::Window::Create(desc);
    auto context = window ? platform::GLContext::Create(*window) : nullptr;
    if (!context || !platform::InitGlew()) {
        std::printf("the %s benchmark needs an X display: run it under xvfb-run -a\n", what);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    {
        Reporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    if (release) release();
    benchmark::Shutdown();
    return 0;
}

// The same in a square size x size window.
template <typename Reporter>
int RunInHiddenContext(int argc, char** argv, const char* what, int size, const std::function<void()>& release = {}) {
    return RunInHiddenContext<Reporter>(argc, argv, what, size, size, release);
}
