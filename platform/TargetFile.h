#pragma once
// A file the system writes on the user's behalf (a registry export, the cache index, a picture of
// a page), named by the user. Writing never replaces what the name stands for:
//   - a regular file, or a name not yet in use, is written beside and renamed into place, so a
//     failed write leaves the old file whole and never half a new one. Where the file system
//     offers unnamed files, the new file has no name until it is whole, so that a writer killed
//     on the way leaves nothing behind; elsewhere it is named after the writer's process, and
//     RemoveLeftovers clears what killed writers left;
//   - a symbolic link is followed, and its target is written by the same rule, unless the caller
//     asks for the link itself to be replaced (LinkRule::Replace);
//   - a character device (/dev/null) or a FIFO that a process reads is written in place;
//   - anything else (a folder, a block device, a socket, a FIFO nobody reads) is refused.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class NewFileMode {
    OwnerOnly, ///< 0600 whatever was there: the file may hold passwords the gateway keeps in clear
    Shared,    ///< a new file 0666 less the umask; an existing one keeps its mode
};

enum class LinkRule {
    Follow,  ///< a file the user names: a link stands for its target
    Replace, ///< a file in a folder others may write (the cache index): a link planted there is
             ///< replaced by the file, never followed, so that nothing is written elsewhere
};

class TargetFile {
public:
    TargetFile() = default;
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;
    /// Without a Commit, a file written beside the target is removed and the target stays as it was.
    ~TargetFile();

    /// Prepares writing `path`; false with a one-line reason when it cannot be written.
    bool Open(const std::string& path, NewFileMode mode, std::string* error, LinkRule links = LinkRule::Follow);
    /// Appends; false once any write has failed (the reason is kept for Commit).
    bool Write(std::string_view bytes);
    /// Makes the written bytes the file's content; false with a reason when anything failed.
    bool Commit(std::string* error);
    bool IsOpen() const { return m_fd >= 0; }
    /// The system's error number behind the last failure (ENOSPC for a full disk); 0 when there
    /// was none or the failure had no number (a folder in the name's place). Kept until the next
    /// Open.
    int LastError() const { return m_lastError; }

    /// Removes what writers of `path` that no longer run left beside it: the files they wrote
    /// and were killed before renaming. Files of running processes are left alone. Meant for a
    /// file written with LinkRule::Replace, whose new file lies beside `path` itself.
    static void RemoveLeftovers(const std::string& path);

private:
    void Discard();

    // The bookkeeping around them is the same on every platform (TargetFile.cpp); each backend
    // makes these calls of its system.
    /// Opens what the bytes are written to: the target itself (a device) or a new file beside it,
    /// setting m_fd, m_target, m_temp and m_unnamed on the way (m_temp only once the file beside
    /// is made). False with the error number (0 when the reason is our own) and `*why` (empty for
    /// the number's own reason); what it set by then is discarded.
    bool OpenSystem(const std::string& path, NewFileMode mode, LinkRule links, int* error, std::string* why);
    /// Writes the start of `bytes`: how many were written, or -1 with errno set.
    std::ptrdiff_t WriteSome(std::string_view bytes);
    /// Makes the file beside the target whole on disk and gives it its name beside the target
    /// when it has none yet: 0, or the error number.
    int Settle();
    /// Closes m_fd: 0, or the error number.
    int CloseFile();
    /// Puts the file m_temp names in place of m_target: 0, or the error number and `*why` when the
    /// number's own reason says too little.
    int MoveIntoPlace(std::string* why);
    /// Removes the file m_temp names.
    void RemoveTemp();

    /// What follows the name of a file beside the target, so that RemoveLeftovers can tell whose
    /// it is: "PID-N", the writer's process number and a count.
    static std::string WriterSuffix(std::uint64_t process);
    /// The writer's process number in such a suffix; 0 when it is none.
    static std::uint64_t WriterOf(std::string_view suffix);

    int m_fd = -1;          // a descriptor (on Windows the C runtime's number)
    std::string m_target;   // the file renamed onto, after the links are followed
    std::string m_temp;     // empty when writing in place or while the new file has no name
    bool m_unnamed = false; // the new file has no name yet: Commit links it beside the target
    int m_errno = 0;
    int m_lastError = 0;
};

/// Open, one Write and Commit.
bool WriteTargetFile(const std::string& path, std::string_view bytes, NewFileMode mode, std::string* error,
                     LinkRule links = LinkRule::Follow);

} // namespace platform
