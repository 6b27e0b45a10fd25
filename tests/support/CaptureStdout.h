// Captures everything written to standard output (printf and std::cout alike) or standard error
// between construction and Stop(), by pointing the file descriptor at a temporary file.
#pragma once

#include <string>

namespace testing_support {

class CaptureOutput {
public:
    explicit CaptureOutput(int fd);
    ~CaptureOutput();
    CaptureOutput(const CaptureOutput&) = delete;
    CaptureOutput& operator=(const CaptureOutput&) = delete;

    // Restores the descriptor and returns what was written. Later calls return "".
    std::string Stop();

private:
    void Flush();

    int m_Fd;
    int m_SavedFd = -1;
    int m_TempFd = -1;
};

class CaptureStdout : public CaptureOutput {
public:
    CaptureStdout();
};

class CaptureStderr : public CaptureOutput {
public:
    CaptureStderr();
};

}  // namespace testing_support
