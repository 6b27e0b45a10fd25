/*
 * Routes GL debug messages to a callback that bumps the caller's int through the user pointer, so
 * that int must outlive the counting.
 */
#include "support/GLErrorCount.h"

#include <GL/glew.h>

#include <cstdio>

namespace testing_support {
namespace {

void GLAPIENTRY CountErrors(GLenum source, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message,
                            const void* user) {
    if (type != GL_DEBUG_TYPE_ERROR || source == GL_DEBUG_SOURCE_SHADER_COMPILER) return;
    ++*static_cast<int*>(const_cast<void*>(user));
    std::fprintf(stderr, "GL error: %s\n", message);
}

}  // namespace

void StartCountingGLErrors(int* count) {
    glEnable(GL_DEBUG_OUTPUT);
    // Runs the callback inside the failing call, on its thread, so the plain int needs no lock.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(CountErrors, count);
    while (glGetError() != GL_NO_ERROR) {
    }
}

void StopCountingGLErrors() {
    glDebugMessageCallback(nullptr, nullptr);
    glDisable(GL_DEBUG_OUTPUT);
}

}  // namespace testing_support
