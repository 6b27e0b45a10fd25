// The test programs' shared context is a 4.5 core context, and the message-box handler can be
// replaced and restored.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "platform/MessageBox.h"
#include "support/CaptureStdout.h"
#include "support/GLTestContext.h"
#include "support/TempWorkDir.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

// Checks the support code that other tests lean on: the GL context, the replaceable message-box
// handler, and the temporary directory with its output capture. The GL test needs the context to
// exist before its first gl call, so it stops at once without one. The other two install something
// process-wide and check that it is undone at the end.
TEST(GLContext, IsOpenGL45CoreProfile) {
    ASSERT_NE(testing_support::TestContext(), nullptr);
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // Joins the version into one number, so 4.5 gives 45 and a newer 4.6 gives 46 and passes too.
    EXPECT_GE(major * 10 + minor, 45);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_TRUE(GLEW_ARB_direct_state_access || GLEW_VERSION_4_5);
    // Direct state access works on this context.
    GLuint tex = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &tex);
    EXPECT_NE(tex, 0u);
    glDeleteTextures(1, &tex);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(MessageBox, ReplaceableHandlerAnswersAndRestores) {
    platform::MessageBoxRequest seen;
    auto previous = platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& r) {
        seen = r;
        return platform::MessageBoxResult::Yes;
    });
    const auto answer = platform::ShowMessageBox({"Import file?", "Zarnith", platform::MessageBoxButtons::YesNo,
                                                  platform::MessageBoxIcon::Warning});
    EXPECT_EQ(answer, platform::MessageBoxResult::Yes);
    EXPECT_EQ(seen.text, "Import file?");
    EXPECT_EQ(seen.caption, "Zarnith");
    // The handler refers to the local variable seen, so it has to be taken out before this test
    // returns.
    platform::SetMessageBoxHandler(previous);
}

TEST(TestSupport, CaptureAndTemporaryDirectory) {
    // Declared outside the block so that the path outlives the directory object, whose destructor
    // must have removed the folder by the last check.
    std::filesystem::path made;
    {
        testing_support::TempWorkDir dir;
        made = dir.Path();
        EXPECT_EQ(std::filesystem::current_path(), made);
        for (const char* d : {"Resources/Audio", "Resources/Texture", "Resources/Models", "Resources/Fonts", "Scripts",
                              "Shaders", "EngineResources"})
            EXPECT_TRUE(dir.Exists(d)) << d;
        testing_support::CaptureStdout capture;
        std::printf("line one\n");
        std::cout << "line two" << std::endl;
        EXPECT_EQ(capture.Stop(), "line one\nline two\n");
    }
    EXPECT_FALSE(std::filesystem::exists(made));
}
