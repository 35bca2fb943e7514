#pragma once
// Groups of allowed connections and their stored forms:
//  - "TyrGroups" under "\Resources": the names in table order, each a length byte and its
//    characters, then one zero byte;
//  - one value per group under "\Resources\Security": a little-endian count n, then n pairs of
//    little-endian addresses, the To address of each pair first.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace store {

constexpr std::size_t kMaxGroups = 1024;
constexpr std::size_t kMaxRanges = 256;
/// The length byte is read as signed.
constexpr std::size_t kMaxGroupNameLength = 127;

inline constexpr std::string_view kGroupsValue = "TyrGroups";

/// An IPv4 range; addresses are numbers with the first octet most significant.
struct AddressRange {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    bool operator==(const AddressRange&) const = default;
};

/// "10.1.2.3" for 0x0A010203.
std::string DottedQuad(std::uint32_t address);
/// The address of a text of four decimal numbers from 0 to 255 separated by dots, nothing else;
/// nullopt for any other text.
std::optional<std::uint32_t> ReadDottedQuad(std::string_view text);
/// ReadDottedQuad, with 255.255.255.255 (what the platform's address conversion gives for a text it
/// cannot convert) for a text that is no address.
std::uint32_t ParseDottedQuad(std::string_view text);

struct AccessGroup {
    /// 1: members come from logon and the group has no address value; 0: its ranges decide.
    std::int32_t logonFlag = 0;
    char groupName[256] = {};
    std::int32_t rangeCount = 0;
    std::uint32_t rangeFrom[kMaxRanges] = {};
    std::uint32_t rangeTo[kMaxRanges] = {};

    std::string_view Name() const;
    /// Sets the name, cut to kMaxGroupNameLength characters.
    void SetName(std::string_view name);
};

/// The process-wide table of groups.
std::array<AccessGroup, kMaxGroups>& GroupTable();

/// Group names in stored form. Returns false (nothing encoded) when a name is longer than 127
/// characters or the image would exceed 4096 bytes.
bool EncodeGroupNames(std::span<const std::string_view> names, std::vector<std::uint8_t>* out);
/// The whole names held in a "TyrGroups" image, at most kMaxGroups; a length byte of 128 or
/// more, or a name cut short by the end of the value, ends the list.
std::vector<std::string> DecodeGroupNames(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> EncodeAddressList(std::span<const AddressRange> ranges);
/// The whole pairs held in an address value, at most the stored count and at most kMaxRanges.
std::vector<AddressRange> DecodeAddressList(std::span<const std::uint8_t> bytes);

/// What a load of the groups found stored, beyond what the table holds: `norvo check` tells a
/// damaged value from a whole one by it.
struct GroupLoadNote {
    bool keyMissing = false;
    /// "TyrGroups" could be read, and its size.
    bool namesRead = false;
    std::size_t namesBytes = 0;
    /// Per group loaded, in table order: the size of its address value (0 when it has none).
    std::vector<std::size_t> addressBytes;
};

/// The groups in use: the first `Count()` slots of the group table.
class GroupList {
public:
    std::size_t Count() const { return m_count; }
    void SetCount(std::size_t count) { m_count = count < kMaxGroups ? count : kMaxGroups; }
    AccessGroup& Group(std::size_t index) { return GroupTable()[index]; }

    /// Reads "TyrGroups" and each group's address value.
    void LoadGroups(GroupLoadNote* note = nullptr);
    /// A group's address value as a load reads it (at most 4096 bytes), or null when it has none.
    using AddressSource = std::function<const std::vector<std::uint8_t>*(std::string_view groupName)>;
    /// The load from bytes already read: `names` is the value of "TyrGroups", `addresses` gives
    /// each group's value, asked once per group in table order. Fills the note's address sizes.
    void LoadGroupsFrom(std::span<const std::uint8_t> names, const AddressSource& addresses,
                        GroupLoadNote* note = nullptr);
    /// Writes every group's address value, then "TyrGroups"; true when all of them were written
    /// and the keys closed (a value that fails fails the whole save, which the caller's
    /// transaction then undoes). Groups whose members come from logon stay in the list.
    bool SaveGroups();
    /// Writes (or, for a logon group, deletes) the group's address value; true when it was
    /// written, or deleted or already absent, and the key closed.
    bool SaveGroupAddresses(std::string_view groupName, std::size_t index);

private:
    std::size_t m_count = 0;
};

} // namespace store
