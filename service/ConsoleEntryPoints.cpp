/*
 * Fills the console's fixed-size records and passes its state requests on to the service
 * controller. Each query compares the little-endian size at offset 0 with the one it expects, and
 * only then writes numbers and texts at fixed offsets. Both server queries share one filler and
 * differ only in where the name comes from. Nothing is kept here between calls, so the gateway's
 * state is asked for afresh each time.
 */
#include "service/ConsoleEntryPoints.h"

#include "platform/SystemInfo.h"
#include "service/ServiceController.h"

#include <climits>
#include <string>

namespace service {
namespace {

using Byte = std::uint8_t;

// Stores the lowest byte first, so 0x107 becomes 07 01 00 00 on any host.
void PutLe32(Byte* record, std::size_t offset, DWORD value) {
    for (int i = 0; i < 4; ++i)
        record[offset + i] = static_cast<Byte>(value >> (8 * i));
}

DWORD GetLe32(const Byte* record, std::size_t offset) {
    return DWORD{record[offset]} | DWORD{record[offset + 1]} << 8 | DWORD{record[offset + 2]} << 16 |
           DWORD{record[offset + 3]} << 24;
}

/// Writes `text` cut to `fieldChars - 1` characters and a terminator.
void PutWide(Byte* record, std::size_t offset, std::size_t fieldChars, std::u16string_view text) {
    // One character is kept back for the terminator: a 21-character field takes at most 20.
    // `fieldChars` must be at least 1, or the unsigned subtraction wraps.
    std::size_t n = text.size() < fieldChars - 1 ? text.size() : fieldChars - 1;
    Byte* p = record + offset;
    for (std::size_t i = 0; i < n; ++i) {
        *p++ = static_cast<Byte>(text[i]);
        *p++ = static_cast<Byte>(text[i] >> 8);
    }
    *p++ = 0;
    *p = 0;
}

/// At most `limit` characters of a zero-terminated text; null reads as empty.
std::u16string_view WideText(const char16_t* text, std::size_t limit) {
    if (text == nullptr)
        return {};
    std::size_t n = 0;
    // The limit is tested first, so a text without a terminator is not read past it.
    while (n < limit && text[n] != 0)
        ++n;
    return {text, n};
}

/// The local machine's name; its bytes widened one by one (host names are plain ASCII).
std::u16string LocalMachineName() {
    std::string name;
    if (!platform::ComputerName(&name))
        return {};
    std::u16string wide;
    for (const char* c = name.c_str(); *c; ++c)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    return wide;
}

void FillServerInfo(Byte* record, std::u16string_view serverName) {
    PutWide(record, kServerInfoNameOffset, kServerInfoTextChars, serverName);
    PutWide(record, kServerInfoCommentOffset, kServerInfoTextChars, kIsmLongName);
    PutLe32(record, kServerInfoStateOffset, static_cast<DWORD>(QueryGatewayState()));
}

} // namespace

DWORD QueryServiceInfo(void* record) {
    auto* r = static_cast<Byte*>(record);
    // Null must be ruled out before the size is read from the record.
    if (r == nullptr || GetLe32(r, 0) != kServiceInfoSize)
        return 0;
    PutLe32(r, 4, 3);
    PutLe32(r, 8, 0x107);
    PutLe32(r, 16, 0x400);
    PutLe32(r, 24, 0);
    PutLe32(r, 28, kIsmBitmap);
    PutLe32(r, 32, 0xFF000000u);
    PutLe32(r, 36, kIsmLargeBitmap);
    PutWide(r, kServiceInfoShortNameOffset, kServiceInfoShortNameChars, kIsmShortName);
    PutWide(r, kServiceInfoLongNameOffset, kServiceInfoLongNameChars, kIsmLongName);
    return 0;
}

DWORD DiscoverServers(void* record, const DWORD* bufferSize, DWORD* serverCount) {
    if (serverCount != nullptr)
        *serverCount = 1;
    // A caller can pass a wrong size to learn the right one; the count is already set by then.
    if (bufferSize == nullptr || *bufferSize != kServerInfoSize)
        return kServerInfoSize;
    auto* r = static_cast<Byte*>(record);
    if (r != nullptr && GetLe32(r, 0) == kServerInfoSize)
        FillServerInfo(r, LocalMachineName());
    return 0;
}

DWORD QueryServerInfo(const char16_t* serverName, void* record) {
    auto* r = static_cast<Byte*>(record);
    if (r != nullptr && GetLe32(r, 0) == kServerInfoSize)
        FillServerInfo(r, WideText(serverName, kServerInfoTextChars - 1));
    return 0;
}

DWORD ChangeServiceState(int requestedState, int* currentState, DWORD, const char16_t*) {
    // The state reported is the one the controller returns, not the one requested.
    GatewayState state = ChangeGatewayState(static_cast<GatewayRequest>(requestedState));
    if (currentState != nullptr)
        *currentState = state;
    return 0;
}

} // namespace service
