#include "support/CaptureStdout.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace testing_support {

CaptureStdout::CaptureStdout() {
    std::fflush(stdout);
    std::cout.flush();
    char path[] = "/tmp/zarnith-stdout-XXXXXX";
    m_TempFd = mkstemp(path);
    if (m_TempFd < 0) return;
    unlink(path);
    m_SavedFd = dup(STDOUT_FILENO);
    dup2(m_TempFd, STDOUT_FILENO);
}

CaptureStdout::~CaptureStdout() { Stop(); }

std::string CaptureStdout::Stop() {
    if (m_SavedFd < 0) return "";
    std::fflush(stdout);
    std::cout.flush();
    dup2(m_SavedFd, STDOUT_FILENO);
    close(m_SavedFd);
    m_SavedFd = -1;
    std::string out;
    lseek(m_TempFd, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(m_TempFd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(m_TempFd);
    m_TempFd = -1;
    return out;
}

}  // namespace testing_support
