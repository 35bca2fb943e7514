#pragma once
// The protocol kinds a resource can relay. A kind's code is also the index of its icon in the
// protocol icon strip.

#include <cstdint>
#include <optional>
#include <string_view>

namespace store {

enum ProtocolKind : std::int32_t {
    KindWwwProxy = 0,
    KindFtpProxy = 1,
    KindSmtp = 2,
    KindPop3 = 3,
    KindTelnet = 4,
    KindNntp = 5,
    KindIrc = 6,
    KindDns = 7,
    KindSocks = 8,
    KindTcpBridge = 9,
    KindUdpBridge = 10,
    KindRealAudio = 11,
    KindVdoLive = 12,
    KindSimpleUdpBridge = 13,
    KindAol = 14,
    KindCompuserve = 15,
    KindMsn = 16,
    KindCuSeeMe = 17,
};

constexpr int kProtocolKindCount = 18;
/// The selector offers codes 0 to 16; 17 only comes from stored data.
constexpr int kSelectableKindCount = 17;

struct ProtocolKindInfo {
    ProtocolKind code;
    std::string_view displayName; // empty for a kind the selector does not offer
    std::optional<std::string_view> shortName;
    std::optional<int> suggestedPort;
    std::optional<int> timeoutSeconds;
    bool anyServer; // relays to whatever server the client asks for, shown as "Any allowed"
};

/// The kind's row of the table, or null for a code outside 0 to 17.
const ProtocolKindInfo* FindProtocolKind(std::int32_t code);

/// The kind whose icon a port field shows for `text`.
ProtocolKind KindForPortText(std::string_view text);

} // namespace store
