#pragma once
// The dial-up (remote access) interface as the stand-in library "rasapi32" offers it on this
// platform: the six functions looked up by name, their records and the error numbers they return.
// The records keep the platform's sizes where the callers fill size fields (264 and 1052 bytes);
// the others are laid out natively.
//
// The stand-in's phone book is a text file, one entry name a line (blank lines and lines beginning
// with '#' are skipped): `$NORVO_PHONEBOOK`, else "phonebook" beside the settings store (the
// directory of `$NORVO_REGISTRY`, else `$XDG_CONFIG_HOME/norvo`, else `~/.config/norvo`). A missing
// phone book has no entries; one that is there but cannot be read (a folder, a file without read
// permission) fails the listing and the dial with ERROR_CANNOT_OPEN_PHONEBOOK. Dialing
// runs `$NORVO_DIAL dial ENTRY` without a shell (user name and password on its standard input,
// one line each) and counts exit status 0 as connected; hanging up runs `$NORVO_DIAL hangup ENTRY`.
// Each command runs in a process group of its own; a dial that is hung up, or that runs past 90
// seconds, is ended with that whole group, so that nothing it started stays behind.
// Without `$NORVO_DIAL` this machine's own network is the connection and dialing an entry of the
// phone book succeeds at once.
//
// As on the platform, RasDialA hands out the connection's handle before it dials, and the caller
// hangs up with it also after a failed dial. A hang-up from another thread while the dial command
// runs ends that command; RasDialA then returns ERROR_USER_DISCONNECTION.

#include <cstddef>
#include <cstdint>

namespace ras {

using DWORD = std::uint32_t;
using HRASCONN = std::uintptr_t;

inline constexpr char kLibraryName[] = "rasapi32.dll";

// Name lengths without the terminator.
constexpr std::size_t kMaxEntryName = 256;
constexpr std::size_t kMaxPhoneNumber = 128;
constexpr std::size_t kMaxUserName = 256;
constexpr std::size_t kMaxPassword = 256;
constexpr std::size_t kMaxDomain = 15;
constexpr std::size_t kMaxDeviceType = 16;
constexpr std::size_t kMaxDeviceName = 128;

struct RASENTRYNAMEA {
    DWORD dwSize; // 264
    char szEntryName[kMaxEntryName + 1];
};
static_assert(sizeof(RASENTRYNAMEA) == 264);

struct RASDIALPARAMSA {
    DWORD dwSize; // 1052
    char szEntryName[kMaxEntryName + 1];
    char szPhoneNumber[kMaxPhoneNumber + 1];
    char szCallbackNumber[kMaxPhoneNumber + 1];
    char szUserName[kMaxUserName + 1];
    char szPassword[kMaxPassword + 1];
    char szDomain[kMaxDomain + 1];
};
static_assert(sizeof(RASDIALPARAMSA) == 1052);

struct RASCONNA {
    DWORD dwSize; // sizeof(RASCONNA)
    HRASCONN hrasconn;
    char szEntryName[kMaxEntryName + 1];
    char szDeviceType[kMaxDeviceType + 1];
    char szDeviceName[kMaxDeviceName + 1];
};

struct RASCONNSTATUSA {
    DWORD dwSize; // sizeof(RASCONNSTATUSA)
    DWORD rasconnstate;
    DWORD dwError;
    char szDeviceType[kMaxDeviceType + 1];
    char szDeviceName[kMaxDeviceName + 1];
};

// Connection states.
constexpr DWORD RASCS_OpenPort = 0;
constexpr DWORD RASCS_Connected = 0x2000;
constexpr DWORD RASCS_Disconnected = 0x2001;

// Error numbers.
constexpr DWORD kSuccess = 0;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BUFFER_TOO_SMALL = 603;
constexpr DWORD ERROR_CANNOT_OPEN_PHONEBOOK = 621;
constexpr DWORD ERROR_CANNOT_FIND_PHONEBOOK_ENTRY = 623;
constexpr DWORD ERROR_USER_DISCONNECTION = 631;
constexpr DWORD ERROR_INVALID_SIZE = 632;
constexpr DWORD ERROR_FROM_DEVICE = 651;
constexpr DWORD ERROR_NO_ANSWER = 678;

// The six functions, by the names they are looked up with.
inline constexpr char kRasDial[] = "RasDialA";
inline constexpr char kRasHangUp[] = "RasHangUpA";
inline constexpr char kRasGetConnectStatus[] = "RasGetConnectStatusA";
inline constexpr char kRasGetErrorString[] = "RasGetErrorStringA";
inline constexpr char kRasEnumConnections[] = "RasEnumConnectionsA";
inline constexpr char kRasEnumEntries[] = "RasEnumEntriesA";

/// (reserved, phone book or null for the default, dial extensions...) as the platform has them.
using RasDialFn = DWORD (*)(void* dialExtensions, const char* phonebook, RASDIALPARAMSA* params, DWORD notifierType,
                            void* notifier, HRASCONN* connection);
using RasHangUpFn = DWORD (*)(HRASCONN connection);
using RasGetConnectStatusFn = DWORD (*)(HRASCONN connection, RASCONNSTATUSA* status);
using RasGetErrorStringFn = DWORD (*)(unsigned error, char* buffer, DWORD size);
/// `*bytes` in: the buffer's size; out: the size needed. `*count` out: the connections returned.
using RasEnumConnectionsFn = DWORD (*)(RASCONNA* connections, DWORD* bytes, DWORD* count);
/// The first record's dwSize must be 264. `*bytes` in: the buffer's size; out: the size needed
/// (ERROR_BUFFER_TOO_SMALL when it does not fit). `*count` out: the entries returned.
using RasEnumEntriesFn = DWORD (*)(const char* reserved, const char* phonebook, RASENTRYNAMEA* entries, DWORD* bytes,
                                   DWORD* count);

} // namespace ras
