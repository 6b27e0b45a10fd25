// Opening a file for reading that must be a regular file. Opening a named pipe for reading waits
// for a writer, and a device may never answer, so every reader of a path that a user or a data
// file names opens it through here: the type is checked first, the file is opened without waiting
// (O_NONBLOCK) and checked again once open, so a swap between the check and the open cannot block
// either; the flag is cleared before anything is read.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// Makes a system call again while it fails with EINTR: any signal the process handles (a timer, a
// child's end, a debugger's) can cut a call that waits on a file short before it has done anything.
template <typename Call>
auto RetryOnSignal(Call call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

class RegularFile {
public:
    enum class Status { Opened, Missing, NotRegular, Failed };

    // Opens the path for reading when it names a regular file (through links). Never blocks.
    static RegularFile Open(const std::filesystem::path& path);

    RegularFile() = default;
    ~RegularFile();
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool IsOpen() const { return m_Fd >= 0; }
    Status GetStatus() const { return m_Status; }
    // Why the open failed, for a printed line: "not a regular file", or the system's text.
    std::string Reason() const;
    // The system's error number of a failed open (0 when it is not known).
    int Error() const { return m_Error; }
    int Descriptor() const { return m_Fd; }
    // The permission bits and the size when it was opened.
    unsigned Mode() const { return m_Mode; }
    std::uint64_t Size() const { return m_Size; }

    // Reads from the current position to the end (the file may have grown or shrunk since it was
    // opened). False on a read error or when more than maxBytes are there; `bytes` then holds
    // what was read.
    bool ReadAll(std::string& bytes, std::uint64_t maxBytes = UINT64_MAX);
    // Hands the descriptor to a stdio stream, which then owns it; null when not open.
    std::FILE* ReleaseToStream();
    // Hands the descriptor over; the caller closes it.
    int Release();

private:
    int m_Fd = -1;
    Status m_Status = Status::Failed;
    int m_Error = 0;
    unsigned m_Mode = 0;
    std::uint64_t m_Size = 0;
};

// The whole file in `bytes`; false when it is not a regular file or cannot be read.
bool ReadRegularFile(const std::filesystem::path& path, std::string& bytes);
// A binary stdio stream on the file, for libraries that read from one; null when it is not a
// regular file or cannot be opened.
std::FILE* OpenRegularFileStream(const std::filesystem::path& path);
