/*
 * Describes the known protocol kinds and finds one from a code or from a port text. The code
 * lookup indexes a constant table, so callers share pointers into it and must not free them. The
 * port lookup does not consult that table: it has its own numbers and service names, so a port
 * changed in one place needs a look at the other.
 */
#include "store/ProtocolKind.h"

#include "platform/Text.h"

namespace store {
namespace {

constexpr std::nullopt_t none = std::nullopt;

// A row's position is its lookup key and nothing compares it with the code in the row, so the rows
// must stay in the order of the codes, starting at 0. `none` marks a setting that is absent, which
// differs from a 0.
constexpr ProtocolKindInfo kKinds[kProtocolKindCount] = {
    {KindWwwProxy, "WWW Browser Proxy ((S)HTTP/FTP)", "(S)HTTP/FTP", 8080, 300, true},
    {KindFtpProxy, "File Transfer Protocol Proxy (FTP)", "FTP", 2021, 360, true},
    {KindSmtp, "Outgoing Mail (SMTP)", "SMTP", 25, 120, false},
    {KindPop3, "Incoming Mail (POP3)", "POP3", 110, 120, false},
    {KindTelnet, "Telnet Proxy", "Telnet", 23, 600, true},
    {KindNntp, "Newsgroups (NNTP)", "NNTP", 119, 900, false},
    {KindIrc, "Chat Protocol (IRC)", "IRC", 6667, 300, false},
    {KindDns, "DNS Forwarding (DNS)", "DNS Forwarding", 53, 8, false},
    {KindSocks, "SOCKS4/5 Proxy", "SOCKS", 1080, 120, true},
    {KindTcpBridge, "TCP Bridge Proxy", "N/A", 0, 300, false},
    {KindUdpBridge, "UDP Bridge Proxy", "N/A", 0, 300, false},
    {KindRealAudio, "Real Audio Proxy", "Real Audio", 1090, 120, true},
    {KindVdoLive, "VDO Live Proxy", "VDO Live", 7000, 120, true},
    {KindSimpleUdpBridge, "Simple UDP Bridge Proxy", none, none, none, false},
    {KindAol, "AOL Proxy", "AOL Proxy", 5190, 900, true},
    {KindCompuserve, "Compuserve Proxy", "Compuserve Proxy", 4144, 900, true},
    {KindMsn, "MSN Proxy", "MSN Proxy", 569, 900, true},
    {KindCuSeeMe, "", "CU-SeeMe Proxy", 7648, 120, false},
};

} // namespace

const ProtocolKindInfo* FindProtocolKind(std::int32_t code) {
    // Both bounds are tested, as a negative code would index before the table.
    return code >= 0 && code < kProtocolKindCount ? &kKinds[code] : nullptr;
}

ProtocolKind KindForPortText(std::string_view text) {
    // Stays for a number not listed below, such as 21: the FTP proxy is recognised by 2021 or by
    // its name.
    ProtocolKind kind = KindTcpBridge;
    switch (platform::DecimalValue(text)) {
    case 80:
    case 8080:
        kind = KindWwwProxy;
        break;
    case 2021:
        kind = KindFtpProxy;
        break;
    case 25:
        kind = KindSmtp;
        break;
    case 110:
        kind = KindPop3;
        break;
    case 23:
        kind = KindTelnet;
        break;
    case 119:
        kind = KindNntp;
        break;
    case 6667:
        kind = KindIrc;
        break;
    case 53:
        kind = KindDns;
        break;
    case 1080:
        kind = KindSocks;
        break;
    case 1090:
        kind = KindRealAudio;
        break;
    case 7000:
        kind = KindVdoLive;
        break;
    case 5190:
        kind = KindAol;
        break;
    case 4144:
        kind = KindCompuserve;
        break;
    case 569:
        kind = KindMsn;
        break;
    case 7648:
        kind = KindCuSeeMe;
        break;
    default:
        break;
    }
    // The service names win over the number, in this order.
    constexpr struct {
        std::string_view text;
        ProtocolKind kind;
    } kNames[] = {{"Telnet", KindTelnet}, {"DNS", KindDns},   {"NNTP", KindNntp},
                  {"POP3", KindPop3},     {"SMTP", KindSmtp}, {"FTP", KindFtpProxy}};
    for (const auto& n : kNames) {
        // The whole text must match, case included: "DNS" gives KindDns, while "dns" keeps what
        // the number gave.
        if (text == n.text) {
            kind = n.kind;
            break;
        }
    }
    return kind;
}

} // namespace store
