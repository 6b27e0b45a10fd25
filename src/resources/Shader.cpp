// Shader: the build of a program from its stage files.
#include "resources/Shader.h"

#include <GL/glew.h>

#include <stdlib.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/RegularFile.h"

namespace {

// A build is judged by its info logs, and the driver's on-disk shader cache hands a stage it has
// compiled in an earlier run back with an empty log: a fragment stage with a warning would fail in
// the first run and build in the next. The cache is switched off for the process before any
// context is made (static initialisation runs before main), so every run compiles and judges the
// same source the same way. Mesa reads the variable when it sets up its screen.
const bool kDriverShaderCacheOff = [] {
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    return true;
}();

// Every line read becomes a line feed followed by the line.
std::string ReadSource(const std::string& text) {
    std::istringstream lines(text);
    std::string source;
    std::string line;
    while (std::getline(lines, line)) {
        source += '\n';
        source += line;
    }
    return source;
}

// Compiles one stage; true when its info log is empty. A non-empty log is printed.
bool CompileStage(GLuint shader, const std::string& fileText) {
    const std::string source = ReadSource(fileText);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return true;
    std::vector<char> log(static_cast<std::size_t>(length) + 1, '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    std::cout << log.data() << std::endl;
    return false;
}

}  // namespace

Shader::~Shader() {
    if (m_Program != 0) glDeleteProgram(m_Program);
}

void Shader::Compile() {
    if (m_Program != 0) {
        glDeleteProgram(m_Program);
        m_Program = 0;
    }

    const bool hasGeometry = !m_GeometryFile.empty();
    // Only regular files are read: opening a named pipe would wait for a writer for good.
    std::string vertexFile, fragmentFile, geometryFile;
    const bool vertexOpen = ReadRegularFile(Folder + m_VertexFile, vertexFile);
    const bool fragmentOpen = ReadRegularFile(Folder + m_FragmentFile, fragmentFile);
    const bool geometryOpen = hasGeometry && ReadRegularFile(Folder + m_GeometryFile, geometryFile);

    // Before any GL object exists.
    if (!vertexOpen) throw ShaderError("ERROR: " + m_VertexFile + " failed to open.");
    if (!fragmentOpen) throw ShaderError("ERROR: " + m_FragmentFile + " failed to open.");
    if (hasGeometry && !geometryOpen) throw ShaderError("ERROR: " + m_GeometryFile + " failed to open.");

    const GLuint vertex = glCreateShader(GL_VERTEX_SHADER);
    const GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
    const GLuint geometry = glCreateShader(GL_GEOMETRY_SHADER);
    GLuint program = 0;
    // A build that stops early leaves nothing behind.
    auto release = [&] {
        if (program != 0) glDeleteProgram(program);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        glDeleteShader(geometry);
    };

    // The vertex stage's log is only reported.
    CompileStage(vertex, vertexFile);
    if (!CompileStage(fragment, fragmentFile)) return release();
    if (hasGeometry && !CompileStage(geometry, geometryFile)) return release();

    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    if (hasGeometry) glAttachShader(program, geometry);
    glLinkProgram(program);
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length > 0) {
        std::vector<char> log(static_cast<std::size_t>(length) + 1, '\0');
        glGetProgramInfoLog(program, length, nullptr, log.data());
        std::cout << log.data() << std::endl;
        return release();
    }

    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    if (hasGeometry) glDetachShader(program, geometry);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    glDeleteShader(geometry);
    m_Program = program;
}

bool Shader::Use() const {
    if (m_Program == 0) return false;
    glUseProgram(m_Program);
    return true;
}
