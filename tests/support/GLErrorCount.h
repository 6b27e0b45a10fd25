// Counts the GL errors raised while a test runs, through KHR_debug. A shader compiler's own
// messages (which drivers also report as errors) are left to the shader's log.
#pragma once

namespace testing_support {

// From now on every GL error of a call adds one to *count and prints its message on stderr.
// Errors raised before are cleared first.
void StartCountingGLErrors(int* count);
void StopCountingGLErrors();

}  // namespace testing_support
