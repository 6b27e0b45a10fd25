// Shader: the missing-file errors, the empty geometry name, and the build's failure rules (any log
// of the fragment stage or the link fails the build; the vertex stage's log is only reported).
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "resources/Shader.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"

namespace {

using testing_support::CaptureStdout;

// Drives Shader through Compile, GetProgram and Use, with small GLSL sources written into a
// Shaders folder of a temporary working directory. A test sets the stage file names on the Shader
// first and then compiles. The two ways to fail are observed differently: a missing file arrives
// as a ShaderError, which CompileError turns into text, while a compile or link log goes to
// stdout, where CaptureStdout collects it, and leaves program 0. The last test starts this very
// program again to repeat a build in separate processes.
const char* const kVertex =
    "#version 450 core\n"
    "layout(location = 0) in vec3 aPos;\n"
    "void main() { gl_Position = vec4(aPos, 1.0); }\n";
const char* const kFragment =
    "#version 450 core\n"
    "out vec4 color;\n"
    "void main() { color = vec4(1.0); }\n";
// Hands each triangle through unchanged, so adding this stage does not change what the program
// draws.
const char* const kGeometry =
    "#version 450 core\n"
    "layout(triangles) in;\n"
    "layout(triangle_strip, max_vertices = 3) out;\n"
    "void main() { for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; EmitVertex(); } EndPrimitive(); }\n";
// Compiles, but with a warning: a variable read before it is written.
const char* const kFragmentWithWarning =
    "#version 450 core\n"
    "out vec4 color;\n"
    "void main() { float x; color = vec4(x); }\n";
// Not valid in any stage, so the same text serves as a broken vertex, fragment and geometry file.
const char* const kBroken = "#version 450 core\nvoid main() { this is not glsl }\n";

class ShaderTest : public ::testing::Test {
protected:
    // Writing a name a second time replaces the file's text, which the rebuild test uses to break
    // a stage and mend it again.
    void Write(const std::string& name, const std::string& text) { m_Dir.WriteFile("Shaders/" + name, text); }

    testing_support::TempWorkDir m_Dir;
};

// The message of the error Compile raises, or "" when it raises none.
std::string CompileError(Shader& shader) {
    // Only ShaderError is turned into text; an exception of another type passes through and fails
    // the test.
    try {
        shader.Compile();
    } catch (const ShaderError& error) {
        return error.what();
    }
    return "";
}

TEST_F(ShaderTest, AMissingStageFileRaisesItsBareNameBeforeAnyGLObjectIsMade) {
    Write("a.vert", kVertex);
    Write("a.frag", kFragment);
    Write("a.geom", kGeometry);
    struct Case {
        const char* vertex;
        const char* fragment;
        const char* geometry;
        const char* message;
    } cases[] = {
        {"missing.vert", "missing.frag", "", "ERROR: missing.vert failed to open."},
        {"a.vert", "NoSuchLight.frag", "", "ERROR: NoSuchLight.frag failed to open."},
        {"a.vert", "a.frag", "missing.geom", "ERROR: missing.geom failed to open."},
    };
    for (const Case& c : cases) {
        Shader shader("s", "");
        shader.m_VertexFile = c.vertex;
        shader.m_FragmentFile = c.fragment;
        shader.m_GeometryFile = c.geometry;
        // Shaders and programs share one set of names in GL. The two probes show whether Compile
        // took a name in between: with before = 5, after has to be 6, and would be higher had a
        // stage been created. This counts on the driver giving out names in sequence.
        const GLuint before = glCreateShader(GL_VERTEX_SHADER);
        // In the first row both files are missing and the message names the vertex file, so that
        // stage has to be opened first.
        EXPECT_EQ(CompileError(shader), c.message);
        const GLuint after = glCreateShader(GL_VERTEX_SHADER);
        EXPECT_EQ(after, before + 1) << c.message << ": no GL object was made in between";
        glDeleteShader(before);
        glDeleteShader(after);
        EXPECT_EQ(shader.GetProgram(), 0u);
        EXPECT_FALSE(shader.Use());
    }
}

TEST_F(ShaderTest, BuildsWithAndWithoutAGeometryStage) {
    Write("a.vert", kVertex);
    Write("a.frag", kFragment);
    Write("a.geom", kGeometry);
    // An empty geometry name means that there is no such stage, not a file that cannot be opened.
    for (const char* geometry : {"", "a.geom"}) {
        Shader shader("s", "");
        shader.m_VertexFile = "a.vert";
        shader.m_FragmentFile = "a.frag";
        shader.m_GeometryFile = geometry;
        CaptureStdout out;
        EXPECT_EQ(CompileError(shader), "") << geometry;
        EXPECT_EQ(out.Stop(), "");
        ASSERT_NE(shader.GetProgram(), 0u) << geometry;
        GLint attached = 0;
        glGetProgramiv(shader.GetProgram(), GL_ATTACHED_SHADERS, &attached);
        EXPECT_EQ(attached, 0) << "stages are detached after the link";
        EXPECT_TRUE(shader.Use());
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(static_cast<GLuint>(current), shader.GetProgram());
        // GL only marks a program for deletion while it is current, so none is left in use.
        glUseProgram(0);
    }
}

TEST_F(ShaderTest, AnyLogOfTheFragmentStageOrTheLinkLeavesNoProgram) {
    Write("good.vert", kVertex);
    Write("good.frag", kFragment);
    Write("broken.vert", kBroken);
    Write("warning.frag", kFragmentWithWarning);
    Write("broken.geom", kBroken);
    struct Case {
        const char* vertex;
        const char* fragment;
        const char* geometry;
        int logs;  // lines of info log expected at least
        const char* word;  // in the printed log
    } cases[] = {
        // The vertex log is printed, the fragment still compiles, and the link reports too.
        {"broken.vert", "good.frag", "", 2, "error"},
        {"good.vert", "warning.frag", "", 1, "warning"},
        {"good.vert", "good.frag", "broken.geom", 1, "error"},
    };
    for (const Case& c : cases) {
        Shader shader("s", "");
        shader.m_VertexFile = c.vertex;
        shader.m_FragmentFile = c.fragment;
        shader.m_GeometryFile = c.geometry;
        CaptureStdout out;
        // An empty message is expected even for broken sources: a log does not raise, it only
        // shows in the output and in the missing program.
        EXPECT_EQ(CompileError(shader), "");
        // The capture stops before the checks below, because the test framework also prints its
        // failures to stdout.
        const std::string printed = out.Stop();
        EXPECT_EQ(shader.GetProgram(), 0u) << c.vertex << " " << c.fragment << " " << c.geometry;
        EXPECT_FALSE(shader.Use());
        int lines = 0;
        // Each comparison adds 1 for a line end and 0 otherwise, so "a\nb\n" counts as 2.
        for (char ch : printed) lines += ch == '\n';
        // A lower bound, since the wording and length of a log are up to the driver.
        EXPECT_GE(lines, c.logs) << printed;
        EXPECT_NE(printed.find(c.word), std::string::npos) << printed;
    }
}

TEST_F(ShaderTest, ARebuildFromABrokenFileLeavesNoProgramUntilAGoodFileIsBack) {
    Write("a.vert", kVertex);
    Write("a.frag", kFragment);
    Shader shader("s", "");
    shader.m_VertexFile = "a.vert";
    shader.m_FragmentFile = "a.frag";
    shader.Compile();
    const GLuint first = shader.GetProgram();
    ASSERT_NE(first, 0u);

    Write("a.frag", kBroken);
    {
        CaptureStdout out;
        shader.Compile();
    }
    EXPECT_EQ(shader.GetProgram(), 0u);
    EXPECT_FALSE(shader.Use());
    // The first program was never made current, so its deletion takes effect at once and
    // glIsProgram can show it.
    EXPECT_FALSE(glIsProgram(first)) << "the old program is deleted";

    // The path is relative, so it relies on the process working inside the temporary folder.
    // Unlike the broken text before, an absent file raises an error again.
    std::filesystem::remove("Shaders/a.frag");
    EXPECT_EQ(CompileError(shader), "ERROR: a.frag failed to open.");
    EXPECT_EQ(shader.GetProgram(), 0u);

    Write("a.frag", kFragment);
    shader.Compile();
    EXPECT_NE(shader.GetProgram(), 0u);
    EXPECT_TRUE(shader.Use());
    glUseProgram(0);
}

// The driver may keep compiled stages in a disk cache keyed by the source and hand a cached stage
// back with an empty log. The same fixed source with a warning must fail in every process: each
// run of this test starts the program twice more, and each child builds it from scratch.
TEST(ShaderAcrossRuns, AFixedSourceWithAWarningFailsInEveryProcess) {
    constexpr const char* kChild = "ZARNITH_SHADER_CHILD";
    // The child's branch. It returns before the part that starts processes, so a child does not
    // start children of its own.
    if (std::getenv(kChild)) {
        testing_support::TempWorkDir dir;
        dir.WriteFile("Shaders/fixed.vert", kVertex);
        // The added line makes this source differ from the other warning test's, while staying the
        // same in every run.
        dir.WriteFile("Shaders/fixed.frag", std::string(kFragmentWithWarning) + "// fixed across runs\n");
        Shader shader("s", "");
        shader.m_VertexFile = "fixed.vert";
        shader.m_FragmentFile = "fixed.frag";
        CaptureStdout out;
        shader.Compile();
        const std::string printed = out.Stop();
        EXPECT_EQ(shader.GetProgram(), 0u) << "the warning was not seen: " << printed;
        EXPECT_NE(printed.find("warning"), std::string::npos) << printed;
        return;
    }
    // The parent's process id is written out because /proc/self would mean the process that opens
    // the path, here the shell that popen starts. For id 4242 the program is /proc/4242/exe. The
    // last part sends stderr into the same pipe.
    const std::string command = std::string(kChild) + "=1 /proc/" + std::to_string(::getpid()) +
                                "/exe --gtest_filter=ShaderAcrossRuns.* 2>&1";
    for (int run = 1; run <= 2; ++run) {
        std::FILE* child = ::popen(command.c_str(), "r");
        ASSERT_NE(child, nullptr);
        std::string output;
        char buffer[4096];
        // Reads until the child closes its end, so a long output cannot fill the pipe and leave
        // the child stuck while pclose waits for it.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, child)) > 0;) output.append(buffer, n);
        // The wait status is 0 only when the child exited with 0, which means its own checks
        // passed.
        EXPECT_EQ(::pclose(child), 0) << "run " << run << ":\n" << output;
    }
}

}  // namespace
