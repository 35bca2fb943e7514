/*
 * Turns resource records into their stored bytes and back, supplies the default list, and resolves
 * the text of a port field to a number. Encoding and decoding share one layout, so a change to the
 * header has to be made in both and in the size calculation. Decoding trusts no length it reads:
 * each one is checked against the bytes left before the text is touched.
 */
#include "store/ResourceRecord.h"

#include "platform/Network.h"
#include "platform/Text.h"
#include "resources/Strings.h"
#include "store/ByteOrder.h"
#include "store/ProtocolKind.h"

#include <algorithm>
#include <cstring>

namespace store {

// Has to match what EncodeResourceRecords writes byte for byte, because the list's 4096-byte
// checks rely on this sum.
std::size_t EncodedResourceSize(std::span<const ResourceRecord> records) {
    std::size_t size = 0;
    for (const auto& r : records)
        size += kResourceHeaderBytes + r.hostText.size() + 1;
    return size;
}

std::vector<std::uint8_t> EncodeResourceRecords(std::span<const ResourceRecord> records) {
    std::vector<std::uint8_t> out;
    out.reserve(EncodedResourceSize(records));
    for (const auto& r : records) {
        AppendLe32(out, static_cast<std::uint32_t>(r.kind));
        AppendLe32(out, static_cast<std::uint32_t>(r.fromPort));
        AppendLe32(out, static_cast<std::uint32_t>(r.toPort));
        AppendLe32(out, static_cast<std::uint32_t>(r.timeoutSeconds));
        AppendLe32(out, static_cast<std::uint32_t>(r.hostText.size() + 1));
        out.insert(out.end(), r.hostText.begin(), r.hostText.end());
        out.push_back(0);
    }
    return out;
}

void DecodeResourceRecords(std::span<const std::uint8_t> bytes, std::vector<ResourceRecord>* records) {
    std::size_t offset = 0;
    // The limit counts the records the vector held before the call as well.
    while (offset < bytes.size() && records->size() < kMaxResources) {
        std::size_t left = bytes.size() - offset;
        if (left < kResourceHeaderBytes)
            break;
        const std::uint8_t* p = bytes.data() + offset;
        auto length = static_cast<std::int32_t>(ReadLe32(p + 16));
        // The sign is tested before the cast, and at least 20 bytes are known to be left, so
        // neither the cast nor the subtraction can wrap. With 24 bytes left, a length of 4 is
        // accepted and 5 ends the walk.
        if (length < 1 || static_cast<std::size_t>(length) > left - kResourceHeaderBytes)
            break;
        ResourceRecord r;
        r.kind = static_cast<std::int32_t>(ReadLe32(p));
        r.fromPort = static_cast<std::int32_t>(ReadLe32(p + 4));
        r.toPort = static_cast<std::int32_t>(ReadLe32(p + 8));
        r.timeoutSeconds = static_cast<std::int32_t>(ReadLe32(p + 12));
        r.hostLength = length;
        auto text = reinterpret_cast<const char*>(p + kResourceHeaderBytes);
        std::size_t textLength = strnlen(text, static_cast<std::size_t>(length));
        r.hostText.assign(text, std::min(textLength, kMaxHostTextLength));
        records->push_back(std::move(r));
        // Steps by the stored length, not by the text's: a host "abc" stored with length 10 still
        // moves the offset by 30, to the next header.
        offset += kResourceHeaderBytes + static_cast<std::size_t>(length);
    }
}

std::vector<ResourceRecord> DefaultResourceRecords() {
    const std::string any(resources::kAnyAllowed);
    // Fields are kind, From port, To port, time-out and host length, which stays 0 until a save
    // sets it.
    return {
        {KindWwwProxy, 8080, 80, 300, 0, any},
        {KindFtpProxy, 2021, 21, 360, 0, any},
        {KindRealAudio, 1090, 1090, 120, 0, any},
        {KindVdoLive, 7000, 7000, 120, 0, any},
    };
}

namespace {

std::optional<std::int32_t> ServicePort(const std::string& name, const char* protocol) {
    std::uint16_t port = 0;
    if (!platform::LookUpServicePort(name, protocol, &port))
        return std::nullopt;
    return static_cast<std::int32_t>(port);
}

} // namespace

std::optional<std::int32_t> ResolvePort(std::string_view text) {
    if (std::int32_t value = platform::DecimalValue(text); value != 0)
        return value;
    std::string name(text);
    // A text with a zero byte inside skips the service lookup and can then only fail, as no fixed
    // name holds one.
    if (!name.empty() && name.find('\0') == std::string::npos) {
        if (auto port = ServicePort(name, "tcp"))
            return port;
        if (auto port = ServicePort(name, "udp"))
            return port;
    }
    constexpr struct {
        std::string_view name;
        std::int32_t port;
    } kFixed[] = {{"SMTP", 25}, {"POP3", 110}, {"FTP", 21}, {"HTTP", 80}};
    // This match is exact in letter case: "SMTP" is found here, "smtp" is not.
    for (const auto& f : kFixed) {
        if (text == f.name)
            return f.port;
    }
    return std::nullopt;
}

} // namespace store
