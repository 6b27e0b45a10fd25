/*
 * Points a descriptor at an unlinked temporary file, then restores it and reads the file back.
 * m_SavedFd is -1 whenever no redirect is active, so Stop() returns "" after a failed mkstemp or
 * an earlier Stop().
 */
#include "support/CaptureStdout.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace testing_support {

CaptureOutput::CaptureOutput(int fd) : m_Fd(fd) {
    Flush();
    char path[] = "/tmp/zarnith-output-XXXXXX";
    m_TempFd = mkstemp(path);
    if (m_TempFd < 0) return;
    unlink(path);
    m_SavedFd = dup(m_Fd);
    dup2(m_TempFd, m_Fd);
}

CaptureOutput::~CaptureOutput() { Stop(); }

void CaptureOutput::Flush() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::cout.flush();
    std::cerr.flush();
}

std::string CaptureOutput::Stop() {
    if (m_SavedFd < 0) return "";
    // Buffered text must go out before the descriptor is switched back, or it would miss the file.
    Flush();
    dup2(m_SavedFd, m_Fd);
    close(m_SavedFd);
    m_SavedFd = -1;
    std::string out;
    // Writing moved the offset that both descriptors share to the end.
    lseek(m_TempFd, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(m_TempFd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(m_TempFd);
    m_TempFd = -1;
    return out;
}

CaptureStdout::CaptureStdout() : CaptureOutput(STDOUT_FILENO) {}
CaptureStderr::CaptureStderr() : CaptureOutput(STDERR_FILENO) {}

}  // namespace testing_support
