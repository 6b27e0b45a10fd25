/*
 * Opens a path as a descriptor that is known to be a regular file, and hands its contents on as a
 * string, a stdio stream or the bare descriptor. Open fills the status, error, mode and size
 * together with the descriptor; the other methods depend on m_Fd, where -1 means nothing is owned.
 * The two free functions at the end each run an open and a read or hand-over through a temporary
 * object.
 */
#include "core/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace fs = std::filesystem;


RegularFile RegularFile::Open(const fs::path& path) {
    RegularFile file;
    struct stat info {};
    // Checked before the open, so a pipe or a device is never opened at all.
    if (RetryOnSignal([&] { return ::stat(path.c_str(), &info); }) != 0) {
        file.m_Error = errno;
        file.m_Status = errno == ENOENT ? Status::Missing : Status::Failed;
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        file.m_Status = Status::NotRegular;
        return file;
    }
    // Something else may be put at the path meanwhile: the open does not wait for it, and the
    // descriptor is checked again.
    const int fd = RetryOnSignal([&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) {
        file.m_Error = errno;
        file.m_Status = errno == ENOENT ? Status::Missing : Status::Failed;
        return file;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        file.m_Error = errno;
        // When fstat fails, info still holds the regular type from the earlier stat, so this gives
        // Failed; NotRegular means the path was swapped.
        file.m_Status = S_ISREG(info.st_mode) ? Status::Failed : Status::NotRegular;
        ::close(fd);
        return file;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // The other flags are kept; on failure the status stays at its default, Failed.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        file.m_Error = errno;
        ::close(fd);
        return file;
    }
    file.m_Fd = fd;
    file.m_Status = Status::Opened;
    file.m_Mode = static_cast<unsigned>(info.st_mode & 07777);
    file.m_Size = static_cast<std::uint64_t>(info.st_size);
    return file;
}

RegularFile::~RegularFile() {
    if (m_Fd >= 0) ::close(m_Fd);
}

// The source gives up the descriptor but keeps its status, so only IsOpen tells that it is empty.
RegularFile::RegularFile(RegularFile&& other) noexcept
    : m_Fd(std::exchange(other.m_Fd, -1)),
      m_Status(other.m_Status),
      m_Error(other.m_Error),
      m_Mode(other.m_Mode),
      m_Size(other.m_Size) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        if (m_Fd >= 0) ::close(m_Fd);
        m_Fd = std::exchange(other.m_Fd, -1);
        m_Status = other.m_Status;
        m_Error = other.m_Error;
        m_Mode = other.m_Mode;
        m_Size = other.m_Size;
    }
    return *this;
}

std::string RegularFile::Reason() const {
    switch (m_Status) {
        case Status::Opened: return "";
        case Status::NotRegular: return "not a regular file";
        default: return m_Error != 0 ? std::strerror(m_Error) : "cannot be opened";
    }
}

bool RegularFile::ReadAll(std::string& bytes, std::uint64_t maxBytes) {
    bytes.clear();
    if (m_Fd < 0) return false;
    if (m_Size <= maxBytes) bytes.reserve(static_cast<std::size_t>(m_Size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = RetryOnSignal([&] { return ::read(m_Fd, buffer, sizeof buffer); });
        if (n == 0) return true;
        if (n < 0) return false;
        // The block that would cross the limit is not appended: with maxBytes 100000 and two full
        // reads of 65536, `bytes` ends with 65536.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) return false;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

std::FILE* RegularFile::ReleaseToStream() {
    if (m_Fd < 0) return nullptr;
    std::FILE* stream = ::fdopen(m_Fd, "rb");
    // Given up only on success; if fdopen fails, the destructor still closes the descriptor.
    if (stream) m_Fd = -1;
    return stream;
}

int RegularFile::Release() { return std::exchange(m_Fd, -1); }

bool ReadRegularFile(const fs::path& path, std::string& bytes) {
    RegularFile file = RegularFile::Open(path);
    // A failed open ends here too, as ReadAll refuses a negative descriptor.
    if (!file.ReadAll(bytes)) {
        bytes.clear();
        return false;
    }
    return true;
}

std::FILE* OpenRegularFileStream(const fs::path& path) { return RegularFile::Open(path).ReleaseToStream(); }
