#include "store/MailMappingRecord.h"

#include "store/ByteOrder.h"
#include "store/ConfigStore.h"

#include <algorithm>

namespace store {

namespace {

std::string Cut(std::string_view text, std::size_t limit) {
    return std::string(text.substr(0, limit));
}

/// The bytes one mapping takes stored: four length bytes, the port and the texts cut to their fields.
std::size_t EncodedSize(const MailMappingEntry& e) {
    // 8 is four length bytes plus the 4-byte port. A mapping with every text at its limit takes 8
    // + 127 + 63 + 31 + 63 = 292 bytes, so 14 of those fit.
    return 8 + std::min(e.remoteHost.size(), kMaxMappingHost) + std::min(e.remoteUser.size(), kMaxMappingUser) +
           std::min(e.remotePassword.size(), kMaxMappingPassword) + std::min(e.localUser.size(), kMaxMappingLocalUser);
}

} // namespace

std::vector<MailMappingEntry> DecodeMailMappings(std::span<const std::uint8_t> bytes, std::size_t* used) {
    std::vector<MailMappingEntry> entries;
    std::size_t offset = 0, whole = 0;
    while (offset + 1 < bytes.size()) {
        MailMappingEntry e;
        std::string host;
        if (!ReadCountedText(bytes, &offset, &host) || bytes.size() - offset < 4)
            break;
        std::uint32_t port = ReadLe32(bytes.data() + offset);
        offset += 4;
        std::string user, password, local;
        if (!ReadCountedText(bytes, &offset, &user) || !ReadCountedText(bytes, &offset, &password) ||
            !ReadCountedText(bytes, &offset, &local))
            break;
        e.remoteHost = Cut(host, kMaxMappingHost);
        e.remotePort = std::to_string(port);
        e.remoteUser = Cut(user, kMaxMappingUser);
        e.remotePassword = Cut(password, kMaxMappingPassword);
        e.localUser = Cut(local, kMaxMappingLocalUser);
        entries.push_back(std::move(e));
        whole = offset;
    }
    if (used != nullptr)
        *used = whole;
    return entries;
}

std::vector<std::uint8_t> EncodeMailMappings(std::span<const MailMappingEntry> entries) {
    std::vector<std::uint8_t> out;
    for (const auto& e : entries.first(MailMappingsThatFit(entries))) {
        AppendCountedText(out, Cut(e.remoteHost, kMaxMappingHost));
        AppendLe32(out, MappingPortNumber(Cut(e.remotePort, kMaxMappingPort)));
        AppendCountedText(out, Cut(e.remoteUser, kMaxMappingUser));
        AppendCountedText(out, Cut(e.remotePassword, kMaxMappingPassword));
        AppendCountedText(out, Cut(e.localUser, kMaxMappingLocalUser));
    }
    // No closing zero follows the mappings. The byte 00 is added just for an empty list, and the
    // decoder's loop, which needs two bytes, passes over it.
    if (out.empty())
        out.push_back(0);
    return out;
}

std::size_t EncodedMailMappingsSize(std::span<const MailMappingEntry> entries) {
    std::size_t size = 0;
    for (const auto& e : entries)
        size += EncodedSize(e);
    return size;
}

std::size_t MailMappingsThatFit(std::span<const MailMappingEntry> entries) {
    std::size_t size = 0, count = 0;
    for (const auto& e : entries) {
        size += EncodedSize(e);
        // Stops at the first mapping that overflows, even if a later, shorter one would fit, since
        // the count describes a leading run.
        if (size > kMaxValueBytes)
            break;
        ++count;
    }
    return count;
}

std::uint32_t MappingPortNumber(std::string_view text) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    return value;
}

bool MappingPortInRange(std::string_view text) {
    text = text.substr(0, kMaxMappingPort);
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
        // Tested at each digit, before the number can wrap: 4294967376 would wrap to 80 but is
        // refused at 429496.
        if (value > 65535)
            return false;
    }
    return value >= 1;
}

} // namespace store
