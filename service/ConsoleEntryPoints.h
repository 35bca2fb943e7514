#pragma once
// The core of the five entry points through which the Internet Service Manager (the platform's
// administration console) lists the gateway, shows and changes its state, and opens its
// configuration. Both libraries export them: `Zelta` under the plain names (ISMQueryServiceInfo,
// ...), `NorvoHlp` as decorated copies (_ISMQueryServiceInfo@4, ...). The exports are thin wrappers
// around the functions here; only "configure" differs between the two, so it is not part of the core.
//
// The records belong to the console: byte buffers of 32-bit little-endian numbers and
// zero-terminated texts of 16-bit characters (little-endian), written byte by byte, so neither
// alignment nor the host's byte order matters. A record whose size field is not the one below is
// left untouched. A text is cut to its field (the field's characters minus one, then the
// terminator); bytes after the terminator are not written.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace service {

using DWORD = std::uint32_t;

// The service-information record.
constexpr DWORD kServiceInfoSize = 184;
constexpr std::size_t kServiceInfoShortNameOffset = 40;
constexpr std::size_t kServiceInfoShortNameChars = 21;
constexpr std::size_t kServiceInfoLongNameOffset = 82;
constexpr std::size_t kServiceInfoLongNameChars = 51;

// The server-information record.
constexpr DWORD kServerInfoSize = 1036;
constexpr std::size_t kServerInfoNameOffset = 4;
constexpr std::size_t kServerInfoCommentOffset = 518;
constexpr std::size_t kServerInfoTextChars = 257; // 256 and a terminator
constexpr std::size_t kServerInfoStateOffset = 1032;

inline constexpr std::u16string_view kIsmShortName = u"Norvo Gateway";
inline constexpr std::u16string_view kIsmLongName = u"Norvo Gateway Server Version 3.1";
/// The console shows the bitmaps of these numbers (the library's resources 132 and 133).
constexpr DWORD kIsmBitmap = 132;
constexpr DWORD kIsmLargeBitmap = 133;

/// Fills the service-information record when its size field is 184; returns 0 in every case.
DWORD QueryServiceInfo(void* record);

/// Sets `*serverCount` to 1. Returns 1036 without touching the record when `*bufferSize` is not
/// 1036; otherwise fills the record with the local machine's name, the comment and the state
/// when its size field is 1036, and returns 0.
DWORD DiscoverServers(void* record, const DWORD* bufferSize, DWORD* serverCount);

/// Copies `serverName` (a zero-terminated 16-bit text, cut to 256 characters; null counts as
/// empty), the comment and the state into the record when its size field is 1036. Returns 0.
DWORD QueryServerInfo(const char16_t* serverName, void* record);

/// Takes `requestedState` as a gateway request (0 stop, 1 start or continue, 2 pause), changes the
/// gateway's state and stores the state afterwards in `*currentState`. Returns 0. The server names
/// are not used: every request acts on the local machine's gateway.
DWORD ChangeServiceState(int requestedState, int* currentState, DWORD reserved, const char16_t* serverNames);

} // namespace service
