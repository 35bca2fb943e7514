/*
 * Keeps access groups in one process-wide table and converts them to and from their registry
 * bytes. A load decodes the name list first, then asks for an address block per name and fills the
 * table slots in that order; a save writes the address blocks first and the name list last. A list
 * object holds just a count, so two of them would work on the same slots. A group without a
 * readable address block is loaded as a logon group. Dotted address texts are converted here as
 * well.
 */
#include "store/Groups.h"

#include "platform/Registry.h"
#include "store/ByteOrder.h"
#include "store/ConfigStore.h"

#include <algorithm>
#include <cstring>

namespace store {

using namespace platform;

std::string_view AccessGroup::Name() const {
    return {groupName, strnlen(groupName, sizeof groupName)};
}

void AccessGroup::SetName(std::string_view name) {
    std::size_t n = std::min(name.size(), kMaxGroupNameLength);
    std::memcpy(groupName, name.data(), n);
    groupName[n] = '\0';
}

std::array<AccessGroup, kMaxGroups>& GroupTable() {
    // About 2.3 MB (1024 groups of 2312 bytes), so hand it on by reference and keep copies off the
    // stack.
    static std::array<AccessGroup, kMaxGroups> table;
    return table;
}

bool EncodeGroupNames(std::span<const std::string_view> names, std::vector<std::uint8_t>* out) {
    // Built aside so that `*out` stays untouched on failure. "AB" and "C" give 02 41 42 01 43 00.
    std::vector<std::uint8_t> image;
    for (std::string_view name : names) {
        if (name.size() > kMaxGroupNameLength)
            return false;
        image.push_back(static_cast<std::uint8_t>(name.size()));
        image.insert(image.end(), name.begin(), name.end());
    }
    image.push_back(0);
    if (image.size() > kMaxValueBytes)
        return false;
    *out = std::move(image);
    return true;
}

std::vector<std::string> DecodeGroupNames(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> names;
    std::size_t offset = 0;
    // An entry needs at least its length byte and the closing zero after the list.
    while (offset + 1 < bytes.size() && names.size() < kMaxGroups) {
        // Bytes from 0x80 up turn negative here and end the list. In 02 41 42 00 the name moves
        // the offset to 3, where the closing zero alone is left and the loop stops.
        auto n = static_cast<std::int8_t>(bytes[offset]);
        if (n < 0 || offset + 1 + static_cast<std::size_t>(n) > bytes.size())
            break;
        names.emplace_back(reinterpret_cast<const char*>(bytes.data() + offset + 1), static_cast<std::size_t>(n));
        offset += 1 + static_cast<std::size_t>(n);
    }
    return names;
}

std::vector<std::uint8_t> EncodeAddressList(std::span<const AddressRange> ranges) {
    std::vector<std::uint8_t> out;
    out.reserve(4 + 8 * ranges.size());
    AppendLe32(out, static_cast<std::uint32_t>(ranges.size()));
    for (const auto& r : ranges) {
        AppendLe32(out, r.to);
        AppendLe32(out, r.from);
    }
    return out;
}

std::vector<AddressRange> DecodeAddressList(std::span<const std::uint8_t> bytes) {
    std::vector<AddressRange> ranges;
    if (bytes.size() < 4)
        return ranges;
    // The smallest of the claimed count, the limit of a group and the pairs really present: 20
    // bytes that claim 5 pairs yield (20 - 4) / 8 = 2.
    std::size_t count = std::min<std::size_t>({ReadLe32(bytes.data()), kMaxRanges, (bytes.size() - 4) / 8});
    ranges.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* pair = bytes.data() + 4 + 8 * i;
        // To is stored first, so From is at offset 4 of the pair.
        ranges.push_back({ReadLe32(pair + 4), ReadLe32(pair)});
    }
    return ranges;
}

void GroupList::LoadGroups(GroupLoadNote* note) {
    GroupLoadNote ignored;
    if (note == nullptr)
        note = &ignored;
    m_count = 0;
    ConfigKey resources;
    if (!resources.Open(KEY_READ, kResourcesSuffix)) {
        note->keyMissing = true;
        return;
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadConfigBinary(resources.Get(), kGroupsValue, &bytes))
        return; // the key closes on the way out
    note->namesRead = true;
    note->namesBytes = bytes.size();
    // Declared outside the lambda because the lambda returns its address; the content holds until
    // the next group is asked for.
    std::vector<std::uint8_t> list;
    LoadGroupsFrom(
        bytes,
        [&](std::string_view name) -> const std::vector<std::uint8_t>* {
            ConfigKey security;
            if (!security.Open(KEY_READ, kSecuritySuffix) || !ReadConfigBinary(security.Get(), name, &list))
                return nullptr;
            return &list;
        },
        note);
}

void GroupList::LoadGroupsFrom(std::span<const std::uint8_t> names, const AddressSource& addresses,
                               GroupLoadNote* note) {
    GroupLoadNote ignored;
    if (note == nullptr)
        note = &ignored;
    m_count = 0;
    for (const std::string& name : DecodeGroupNames(names)) {
        // The decoder returns at most kMaxGroups names, which keeps this index inside the table.
        AccessGroup& group = GroupTable()[m_count++];
        group.SetName(name);
        // Logon is assumed until an address value turns up; one that holds no pairs still makes
        // this a range group, with a count of 0.
        group.logonFlag = 1;
        note->addressBytes.push_back(0);
        if (const std::vector<std::uint8_t>* list = addresses(name)) {
            note->addressBytes.back() = list->size();
            group.logonFlag = 0;
            // The stored count may claim more pairs than the value holds; keep the whole ones.
            auto ranges = DecodeAddressList(*list);
            group.rangeCount = static_cast<std::int32_t>(ranges.size());
            for (std::size_t i = 0; i < ranges.size(); ++i) {
                group.rangeFrom[i] = ranges[i].from;
                group.rangeTo[i] = ranges[i].to;
            }
        }
    }
}

bool GroupList::SaveGroups() {
    std::vector<std::string_view> names;
    bool addressesSaved = true;
    for (std::size_t i = 0; i < m_count; ++i) {
        addressesSaved = SaveGroupAddresses(Group(i).Name(), i) && addressesSaved;
        names.push_back(Group(i).Name());
    }
    std::vector<std::uint8_t> image;
    if (!EncodeGroupNames(names, &image))
        return false;
    SilentConfigKey key;
    if (!key.Open(KEY_WRITE, kResourcesSuffix))
        return false;
    bool written = WriteConfigBinary(key.Get(), kGroupsValue, image);
    // Closed by hand because the destructor would drop the result, and a failed close has to fail
    // the save.
    bool closed = key.Close();
    return addressesSaved && written && closed;
}

bool GroupList::SaveGroupAddresses(std::string_view groupName, std::size_t index) {
    SilentConfigKey key;
    if (!key.Open(KEY_WRITE, kSecuritySuffix))
        return false;
    const AccessGroup& group = GroupTable()[index];
    bool written = true;
    if (group.logonFlag == 1) {
        LONG status = CurrentRegistry().DeleteValue(key.Get(), groupName);
        // An absent value is the wanted end state, so it counts as deleted.
        written = status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    } else {
        // Keeps the loop inside the arrays whatever the count holds: -1 becomes 0, 300 becomes
        // 256.
        std::size_t count = std::clamp<std::int32_t>(group.rangeCount, 0, static_cast<std::int32_t>(kMaxRanges));
        std::vector<AddressRange> ranges;
        for (std::size_t i = 0; i < count; ++i)
            ranges.push_back({group.rangeFrom[i], group.rangeTo[i]});
        written = WriteConfigBinary(key.Get(), groupName, EncodeAddressList(ranges));
    }
    bool closed = key.Close();
    return written && closed;
}

std::string DottedQuad(std::uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) +
           "." + std::to_string(a & 0xFF);
}

std::optional<std::uint32_t> ReadDottedQuad(std::string_view text) {
    std::uint32_t address = 0;
    std::size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.')
                return std::nullopt;
            ++i;
        }
        std::size_t digits = 0;
        std::uint32_t octet = 0;
        // Up to four digits are taken so that a fourth can be refused below; the bound also keeps
        // the octet from overflowing.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            octet = octet * 10 + static_cast<std::uint32_t>(text[i++] - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || octet > 255)
            return std::nullopt;
        // Moves the earlier octets up: 10.1 gives 0x0A, then 0x0A01.
        address = address << 8 | octet;
    }
    if (i != text.size())
        return std::nullopt;
    return address;
}

std::uint32_t ParseDottedQuad(std::string_view text) {
    return ReadDottedQuad(text).value_or(0xFFFFFFFFu);
}

} // namespace store
