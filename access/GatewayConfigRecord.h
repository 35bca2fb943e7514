/*
 * Fixes the memory layout of the record that callers and the library both read and write in place,
 * and has the compiler confirm each offset and the total size.
 */
#pragma once
// The fixed record that GetConfig and SetConfig exchange with callers: 3112 bytes, little-endian,
// the fields at fixed offsets (every field is naturally aligned, so no packing is needed).

#include <cstddef>
#include <cstdint>

namespace hlp {

// An even length keeps the 16-bit port after each host field aligned without padding:
// masterProxyHost starts at 10, and 10 + 512 puts wwwPort at 522.
constexpr std::size_t kRecordHostField = 512;

// The order and width of the fields are the contract with callers, so a field that is added, moved
// or resized shifts those after it. The two 32-bit fields come first, which gives the record an
// alignment of 4.
struct GatewayConfigRecord {
    std::int32_t daysCached;
    std::int32_t masterProxyInUse; // set by GetConfig, ignored by SetConfig
    std::uint16_t masterProxyPort;
    char masterProxyHost[kRecordHostField];
    std::uint16_t wwwPort;
    std::uint16_t ftpPort;
    std::uint16_t telnetPort;
    std::uint16_t socksPort;
    std::uint16_t realAudioPort;
    std::uint16_t vdoLivePort;
    std::uint16_t smtpPort;
    char smtpServer[kRecordHostField];
    std::uint16_t pop3Port;
    char pop3Server[kRecordHostField];
    std::uint16_t nntpPort;
    char nntpServer[kRecordHostField];
    std::uint16_t ircPort;
    char ircServer[kRecordHostField];
    std::uint16_t dnsPort;
    char dnsServer[kRecordHostField];
    std::uint16_t msnPort;
    std::uint16_t aolPort;
    std::uint16_t compuservePort;
    // Names the last two bytes, which would otherwise be tail padding: compuservePort ends at
    // 3110, and the size must be a multiple of 4, so 3112.
    std::uint16_t reserved;
};

// A layout change stops the build here instead of making callers read the wrong fields at run
// time.
static_assert(offsetof(GatewayConfigRecord, daysCached) == 0);
static_assert(offsetof(GatewayConfigRecord, masterProxyInUse) == 4);
static_assert(offsetof(GatewayConfigRecord, masterProxyPort) == 8);
static_assert(offsetof(GatewayConfigRecord, masterProxyHost) == 10);
static_assert(offsetof(GatewayConfigRecord, wwwPort) == 522);
static_assert(offsetof(GatewayConfigRecord, ftpPort) == 524);
static_assert(offsetof(GatewayConfigRecord, telnetPort) == 526);
static_assert(offsetof(GatewayConfigRecord, socksPort) == 528);
static_assert(offsetof(GatewayConfigRecord, realAudioPort) == 530);
static_assert(offsetof(GatewayConfigRecord, vdoLivePort) == 532);
static_assert(offsetof(GatewayConfigRecord, smtpPort) == 534);
static_assert(offsetof(GatewayConfigRecord, smtpServer) == 536);
static_assert(offsetof(GatewayConfigRecord, pop3Port) == 1048);
static_assert(offsetof(GatewayConfigRecord, pop3Server) == 1050);
static_assert(offsetof(GatewayConfigRecord, nntpPort) == 1562);
static_assert(offsetof(GatewayConfigRecord, nntpServer) == 1564);
static_assert(offsetof(GatewayConfigRecord, ircPort) == 2076);
static_assert(offsetof(GatewayConfigRecord, ircServer) == 2078);
static_assert(offsetof(GatewayConfigRecord, dnsPort) == 2590);
static_assert(offsetof(GatewayConfigRecord, dnsServer) == 2592);
static_assert(offsetof(GatewayConfigRecord, msnPort) == 3104);
static_assert(offsetof(GatewayConfigRecord, aolPort) == 3106);
static_assert(offsetof(GatewayConfigRecord, compuservePort) == 3108);
static_assert(offsetof(GatewayConfigRecord, reserved) == 3110);
static_assert(sizeof(GatewayConfigRecord) == 3112);

} // namespace hlp
