// Whether the GL entry points are loaded (a context was made current and GLEW initialised).
// Programs without a window, such as the fuzz targets and the object-model benchmarks, still build
// components that make GL objects; those then make none and delete none.
#pragma once

#include <GL/glew.h>

namespace platform {

inline bool GLAvailable() { return glCreateTextures != nullptr; }

}  // namespace platform
