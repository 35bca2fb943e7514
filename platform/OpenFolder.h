#pragma once
// A folder tree walked through open folders. Below an open folder nothing follows a link, so that
// whoever may write into the tree cannot redirect a walk by putting a link in a name's place.

#include "platform/ReadOnlyFile.h"

#include <optional>
#include <string>

namespace platform {

/// The type of a folder's entry as it is itself (a link is Other, whatever it points to).
enum class EntryKind : unsigned char {
    Unknown, ///< the listing does not say; KindOf in the folder tells
    File,    ///< a regular file
    Folder,
    Other,
};

struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::Unknown;
};

/// A folder, open. Its entries are listed, looked at and opened by name, never through a link.
class OpenFolder {
public:
    OpenFolder() = default;
    OpenFolder(OpenFolder&& other) noexcept;
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder();

    /// Opens the folder `path` (the current folder when empty); a link as its last level is followed.
    bool Open(const std::string& path);
    /// Opens the folder `name` of `parent`; a link in its place is not followed.
    bool OpenIn(const OpenFolder& parent, const std::string& name);
    explicit operator bool() const { return m_fd >= 0; }
    /// Whether the last Open or OpenIn failed because there was no such name.
    bool WasMissing() const { return m_missing; }

    /// Starts a listing of the entries from the first ("." and ".." included, as the system lists
    /// them); false when the folder cannot be listed.
    bool StartListing();
    /// The next entry of the listing; false at its end.
    bool NextEntry(FolderEntry* entry);

    /// What the entry `name` is, as itself; nullopt when it cannot be looked at, with `*missing`
    /// (when given) telling whether there is no such entry.
    std::optional<EntryKind> KindOf(const std::string& name, bool* missing = nullptr) const;
    /// Opens the regular file `name` for reading; never a link, a device or a pipe.
    ReadOnlyFile OpenFile(const std::string& name) const;
    /// The same for an entry of this folder's listing, taking the kind the listing gave: a walk of
    /// many files asks the system once a file less. An entry changed since it was listed is still
    /// no link (never followed) and no pipe that blocks (opened without waiting); a device cannot
    /// be put in an ordinary user's place.
    ReadOnlyFile OpenListedFile(const FolderEntry& entry) const;
    /// Removes the entry `name` (a file or a link, itself).
    bool RemoveFile(const std::string& name) const;

private:
    friend class FirstBytesReader;
    void Close();

    int m_fd = -1; // a descriptor (on Windows the C runtime's number of the folder's handle)
    // What else the backend keeps: on POSIX the listing stream, made on the first listing, which
    // then owns m_fd; on Windows the folder's path and its listing.
    void* m_system = nullptr;
    bool m_missing = false;
};

} // namespace platform
