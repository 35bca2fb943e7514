#pragma once
// The local accounts interface as the stand-in library "netapi32" offers it on this platform: the
// three functions looked up by name, the level-1 display record and the error numbers. Texts are
// UTF-16, as the platform's are. The records are laid out natively.
//
// The stand-in lists this machine's user accounts (the system's account database, getpwent),
// sorted by name, in batches: each call returns at most the entries requested and as many as fit
// the preferred buffer size, and ERROR_MORE_DATA while more remain; the next batch starts at the
// `nextIndex` of the last entry returned.

#include <cstdint>

namespace netapi {

using DWORD = std::uint32_t;

inline constexpr char kLibraryName[] = "netapi32.dll";

inline constexpr char kNetQueryDisplayInformation[] = "NetQueryDisplayInformation";
inline constexpr char kNetApiBufferFree[] = "NetApiBufferFree";
inline constexpr char kNetLocalGroupEnum[] = "NetLocalGroupEnum";

constexpr DWORD NERR_Success = 0;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INVALID_LEVEL = 124;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_BAD_NETPATH = 53;

/// Level 1 of NetQueryDisplayInformation: one user account.
struct NetDisplayUser {
    char16_t* name;
    char16_t* comment;
    DWORD flags;
    char16_t* fullName;
    DWORD userId;
    DWORD nextIndex;
};

/// Level 0 of NetLocalGroupEnum: one local group.
struct LocalGroupInfo {
    char16_t* name;
};

/// (server or null for this machine, level 1, first index, entries wanted, preferred buffer size,
/// entries returned, buffer to free with NetApiBufferFree).
using NetQueryDisplayInformationFn = DWORD (*)(const char16_t* server, DWORD level, DWORD index, DWORD entriesRequested,
                                               DWORD preferredMaximumLength, DWORD* returnedEntryCount,
                                               void** sortedBuffer);
using NetApiBufferFreeFn = DWORD (*)(void* buffer);
using NetLocalGroupEnumFn = DWORD (*)(const char16_t* server, DWORD level, std::uint8_t** buffer,
                                      DWORD preferredMaximum, DWORD* entriesRead, DWORD* totalEntries,
                                      std::uintptr_t* resumeHandle);

} // namespace netapi
