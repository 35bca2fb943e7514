/*
 * Turns the list of mail-only users into its stored bytes and back, a name and a password at a
 * time through the counted-text helpers.
 */
#include "store/LocalUserRecord.h"

#include "store/ByteOrder.h"

namespace store {

std::vector<LocalMailUser> DecodeLocalUsers(std::span<const std::uint8_t> bytes) {
    std::vector<LocalMailUser> users;
    std::size_t offset = 0;
    while (offset + 1 < bytes.size()) {
        LocalMailUser u;
        // A name without its whole password is dropped, not returned half filled.
        if (!ReadCountedText(bytes, &offset, &u.name) || !ReadCountedText(bytes, &offset, &u.password))
            break;
        users.push_back(std::move(u));
    }
    return users;
}

std::vector<std::uint8_t> EncodeLocalUsers(std::span<const LocalMailUser> users) {
    std::vector<std::uint8_t> out;
    for (const auto& u : users) {
        AppendCountedText(out, u.name);
        AppendCountedText(out, u.password);
    }
    out.push_back(0);
    return out;
}

} // namespace store
