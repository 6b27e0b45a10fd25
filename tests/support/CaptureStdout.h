// Captures everything written to standard output (printf and std::cout alike) between
// construction and Stop(), by pointing file descriptor 1 at a temporary file.
#pragma once

#include <string>

namespace testing_support {

class CaptureStdout {
public:
    CaptureStdout();
    ~CaptureStdout();
    CaptureStdout(const CaptureStdout&) = delete;
    CaptureStdout& operator=(const CaptureStdout&) = delete;

    // Restores standard output and returns what was written. Later calls return "".
    std::string Stop();

private:
    int m_SavedFd = -1;
    int m_TempFd = -1;
};

}  // namespace testing_support
