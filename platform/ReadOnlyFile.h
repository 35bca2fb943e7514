#pragma once
// A regular file opened for reading; an open folder opens it (OpenFolder.h).

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

/// A regular file opened for reading.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    explicit operator bool() const { return m_fd >= 0; }
    /// Reads at most `size` bytes: the number read, 0 at the end, -1 on an error.
    std::ptrdiff_t Read(char* buffer, std::size_t size);
    /// The file's size in bytes as it is now; nullopt when it cannot be looked at.
    std::optional<std::uint64_t> Size() const;

private:
    friend class OpenFolder;
    void Close();

    int m_fd = -1; // a descriptor (on Windows the C runtime's number of the file's handle)
};

} // namespace platform
