// The Shader resource: one linked GLSL program built from stage files in the shader folder
// ("Shaders/"). Shaders live in the catalogue's slots and maps but have no file path, so they are
// never written to the catalogue file; Load and Unload do nothing, the program is built only by
// Compile.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "resources/ResourceBase.h"

// Raised by Shader::Compile when a stage file cannot be opened; the message is
// "ERROR: <file name> failed to open.".
class ShaderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Shader : public ResourceBase {
public:
    static constexpr const char* TypeName = "class Shader";
    static constexpr const char* Folder = "Shaders/";

    Shader(std::string name, std::filesystem::path filePath)
        : ResourceBase(std::move(name), std::move(filePath)) {}
    ~Shader() override;

    // Deletes the old program, then builds a new one from the vertex, fragment and (when named)
    // geometry files. Throws ShaderError before any GL object is made when a file does not open.
    // Any non-empty info log of the fragment or geometry stage or of the link is printed and
    // leaves program 0; a vertex stage's log is printed and the build goes on.
    void Compile();
    // Makes the program current; false (and no change) when there is none.
    bool Use() const;
    std::uint32_t GetProgram() const { return m_Program; }

    std::uint32_t m_Program = 0;
    std::string m_VertexFile;
    std::string m_FragmentFile;
    std::string m_GeometryFile;  // empty: no geometry stage
};
