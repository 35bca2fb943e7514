// The local accounts stand-in, built as libnetapi32.so and loaded by the name "netapi32.dll". See
// platform/netapi/NetApi.h for what it lists.
//
// Test builds choose other behaviour: NORVO_NETAPI_FAKE_ACCOUNTS=N lists N made-up accounts
// ("user000", ...) instead of the machine's, NORVO_NETAPI_NAMES_BEYOND_ASCII lists names beyond
// ASCII, NORVO_NETAPI_DENY refuses the listing with access denied, NORVO_NETAPI_OMIT_GROUPS leaves
// NetLocalGroupEnum out.

#include "platform/netapi/NetApi.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <string>
#include <vector>

// C linkage keeps the names unmangled, so a loader can look them up by name; default visibility
// exports them even from a build that hides its symbols.
#define NETAPI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace netapi;

struct Account {
    std::string name;
    std::string fullName;
    DWORD id;
};

// Unused when NORVO_NETAPI_DENY is set, since the listing then returns before it needs accounts.
[[maybe_unused]] std::vector<Account> ListAccounts() {
    std::vector<Account> accounts;
#ifdef NORVO_NETAPI_FAKE_ACCOUNTS
    for (int i = 0; i < NORVO_NETAPI_FAKE_ACCOUNTS; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "user%03d", i);
        accounts.push_back({name, "", static_cast<DWORD>(1000 + i)});
    }
#elif defined(NORVO_NETAPI_NAMES_BEYOND_ASCII)
    // José, ann, café€, Ωmega, x😀y: Windows-1252 holds the first three, not the last two.
    for (const char* name : {"Jos\xC3\xA9", "ann", "caf\xC3\xA9\xE2\x82\xAC", "\xCE\xA9mega", "x\xF0\x9F\x98\x80y"})
        accounts.push_back({name, "", 1000});
#else
    // The account database's walk is process-wide state.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    setpwent();
    while (passwd* entry = getpwent()) {
        std::string gecos = entry->pw_gecos ? entry->pw_gecos : "";
        // The full name is the part before the first comma: "Ann Lee,Room 1" gives "Ann Lee".
        // Without a comma find returns npos and the whole field is taken.
        accounts.push_back({entry->pw_name, gecos.substr(0, gecos.find(',')), static_cast<DWORD>(entry->pw_uid)});
    }
    endpwent();
#endif
    // A caller's index counts in this order, and each call lists the accounts anew, so batches fit
    // together only while the accounts stay the same.
    std::sort(accounts.begin(), accounts.end(), [](const Account& a, const Account& b) { return a.name < b.name; });
    return accounts;
}

/// UTF-8 to UTF-16; a byte that starts no valid sequence stands for itself.
std::u16string Widen(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = c;
        std::size_t n = 1;
        // The lead byte sets the sequence length n and leaves its payload bits in cp; each
        // continuation byte then adds six more.
        if (c >= 0xC2 && c <= 0xDF)
            n = 2, cp = c & 0x1Fu;
        else if (c >= 0xE0 && c <= 0xEF)
            n = 3, cp = c & 0x0Fu;
        else if (c >= 0xF0 && c <= 0xF4)
            n = 4, cp = c & 0x07u;
        // A sequence cut off by the end of the text is refused here, before the loop could read
        // past it.
        bool valid = n == 1 || i + n <= text.size();
        for (std::size_t k = 1; valid && k < n; ++k) {
            auto cc = static_cast<unsigned char>(text[i + k]);
            valid = (cc & 0xC0u) == 0x80u;
            cp = cp << 6 | (cc & 0x3Fu);
        }
        // Falling back to one byte also resets n, so the bytes after it are examined afresh.
        if (!valid || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            n = 1, cp = c;
        if (cp >= 0x10000) {
            // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600, which gives 0xD83D
            // and 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return out;
}

} // namespace

// Each listing is a single block from calloc, records and strings together, so one free releases
// it all.
NETAPI_EXPORT DWORD NetApiBufferFree(void* buffer) {
    std::free(buffer);
    return NERR_Success;
}

// Returns one batch of accounts starting at `index`. On ERROR_MORE_DATA the caller goes on by
// passing the last record's nextIndex as the next index.
NETAPI_EXPORT DWORD NetQueryDisplayInformation(const char16_t* server, DWORD level, DWORD index, DWORD entriesRequested,
                                               DWORD preferredMaximumLength, DWORD* returnedEntryCount,
                                               void** sortedBuffer) {
    if (!returnedEntryCount || !sortedBuffer)
        return ERROR_INVALID_PARAMETER;
    *returnedEntryCount = 0;
    *sortedBuffer = nullptr;
    if (server && *server)
        return ERROR_BAD_NETPATH;
    if (level != 1)
        return ERROR_INVALID_LEVEL;
#ifdef NORVO_NETAPI_DENY
    (void)index, (void)entriesRequested, (void)preferredMaximumLength;
    return ERROR_ACCESS_DENIED;
#else
    std::vector<Account> accounts = ListAccounts();
    // Choose the batch: the entries requested, as many as fit the preferred size (at least one).
    std::size_t first = std::min<std::size_t>(index, accounts.size());
    std::size_t last = first, bytes = 0;
    while (last < accounts.size() && last - first < entriesRequested) {
        // The 3 counts the terminators of name, comment and full name: "ann" without a full name
        // needs the record plus (3 + 0 + 3) * 2 = 12 bytes.
        std::size_t need = sizeof(NetDisplayUser) +
                           (Widen(accounts[last].name).size() + Widen(accounts[last].fullName).size() + 3) * 2;
        // The first entry is taken whatever its size; otherwise a small preferred length would
        // return nothing and the caller could never advance.
        if (last > first && bytes + need > preferredMaximumLength)
            break;
        bytes += need;
        ++last;
    }
    std::size_t count = last - first;
    // The spare record keeps the size above zero for an empty batch, so a null result can only
    // mean that memory ran out.
    auto* block = static_cast<std::uint8_t*>(std::calloc(1, bytes + sizeof(NetDisplayUser)));
    if (!block)
        return ERROR_NOT_ENOUGH_MEMORY;
    auto* records = reinterpret_cast<NetDisplayUser*>(block);
    auto* text = reinterpret_cast<char16_t*>(block + count * sizeof(NetDisplayUser));
    // Copies a string with its terminator to the cursor behind the records and moves the cursor
    // on. It checks no bounds: the sizes summed above must cover everything put here.
    auto put = [&text](const std::u16string& s) {
        char16_t* start = text;
        std::memcpy(text, s.data(), s.size() * 2);
        text[s.size()] = u'\0';
        text += s.size() + 1;
        return start;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const Account& a = accounts[first + i];
        records[i].name = put(Widen(a.name));
        records[i].comment = put(u"");
        records[i].fullName = put(Widen(a.fullName));
        records[i].flags = 0;
        records[i].userId = a.id;
        // Counts from the whole list, not the batch: with first 100, record 0 gets 101.
        records[i].nextIndex = static_cast<DWORD>(first + i + 1);
    }
    *returnedEntryCount = static_cast<DWORD>(count);
    *sortedBuffer = block;
    return last < accounts.size() ? ERROR_MORE_DATA : NERR_Success;
#endif
}

#ifndef NORVO_NETAPI_OMIT_GROUPS
// Returns all groups in one block, whatever length the caller prefers, so the entries read equal
// the total and there is nothing to resume.
NETAPI_EXPORT DWORD NetLocalGroupEnum(const char16_t* server, DWORD level, std::uint8_t** buffer, DWORD,
                                      DWORD* entriesRead, DWORD* totalEntries, std::uintptr_t* resumeHandle) {
    if (!buffer || !entriesRead || !totalEntries)
        return ERROR_INVALID_PARAMETER;
    *buffer = nullptr;
    *entriesRead = *totalEntries = 0;
    if (server && *server)
        return ERROR_BAD_NETPATH;
    if (level != 0)
        return ERROR_INVALID_LEVEL;
    std::vector<std::u16string> names;
    setgrent();
    // The entry is only good until the next getgrent call, so its name is converted and kept at
    // once.
    while (group* entry = getgrent())
        names.push_back(Widen(entry->gr_name));
    endgrent();
    std::size_t bytes = names.size() * sizeof(LocalGroupInfo);
    for (const auto& n : names)
        bytes += (n.size() + 1) * 2;
    auto* block = static_cast<std::uint8_t*>(std::calloc(1, bytes + sizeof(LocalGroupInfo)));
    if (!block)
        return ERROR_NOT_ENOUGH_MEMORY;
    auto* records = reinterpret_cast<LocalGroupInfo*>(block);
    // The strings start right after the last record, and each record points into this same block,
    // so the names live only as long as the buffer.
    auto* text = reinterpret_cast<char16_t*>(block + names.size() * sizeof(LocalGroupInfo));
    for (std::size_t i = 0; i < names.size(); ++i) {
        records[i].name = text;
        std::memcpy(text, names[i].data(), names[i].size() * 2);
        text[names[i].size()] = u'\0';
        text += names[i].size() + 1;
    }
    *buffer = block;
    *entriesRead = *totalEntries = static_cast<DWORD>(names.size());
    if (resumeHandle)
        *resumeHandle = 0;
    return NERR_Success;
}
#endif
