/*
 * Turns a list of host patterns into one ";"-joined text and back, decides whether a new pattern
 * may join the list, matches a host against a pattern, and moves the list to and from a registry
 * value. Loading reads the value, cuts it at its first zero and splits it; saving joins the list
 * and writes it with a zero. CheckPattern and SavePatterns measure the joined text against the
 * same limit, so a list grown by an accepted pattern also fits when saved. No state is kept
 * between calls.
 */
#include "plugins/tyrsieve/SieveList.h"

#include "platform/Text.h"

namespace tyrsieve {

using namespace platform;

std::string CheckPattern(std::string_view pattern, const std::vector<std::string>& list) {
    if (pattern.empty())
        return "Type a host name or pattern first.";
    if (pattern.size() > kMaxPatternLength)
        return "A pattern has at most 255 characters.";
    // With ";" refused here, no accepted pattern can fall apart in SplitPatterns.
    for (char c : pattern) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '*' || c == '_';
        if (!allowed)
            return "A pattern holds letters, digits, \".\", \"-\", \"_\" and \"*\" only.";
    }
    for (const std::string& existing : list) {
        if (EqualsNoCase(existing, pattern))
            return "That pattern is already in the list.";
    }
    std::vector<std::string> longer = list;
    longer.emplace_back(pattern);
    // The + 1 is the terminating zero SavePatterns writes, so the joined text holds at most 4095
    // characters.
    if (JoinPatterns(longer).size() + 1 > kMaxListBytes)
        return "The list is full.";
    return {};
}

bool PatternMatches(std::string_view pattern, std::string_view host) {
    // Greedy matching with one back-track point per "*", linear in practice.
    std::size_t p = 0, h = 0, star = std::string_view::npos, mark = 0;
    while (h < host.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = h;
        } else if (p < pattern.size() && ToLowerAscii(pattern[p]) == ToLowerAscii(host[h])) {
            ++p;
            ++h;
        } else if (star != std::string_view::npos) {
            // A mismatch lets the last "*" take one more character and retries the rest: "*.b" on
            // "a.b.b" first matches ".b" at 1, runs out of pattern at 3, then succeeds with ".b"
            // at 3.
            p = star + 1;
            h = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::string JoinPatterns(const std::vector<std::string>& patterns) {
    std::string text;
    for (const std::string& p : patterns) {
        if (!text.empty())
            text += ';';
        text += p;
    }
    return text;
}

std::vector<std::string> SplitPatterns(std::string_view text) {
    std::vector<std::string> patterns;
    std::size_t start = 0;
    // A trailing ";" leaves start at the text's end, where one last empty part is skipped: "a;;b;"
    // gives "a" and "b".
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        std::string_view part =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!part.empty())
            patterns.emplace_back(part);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return patterns;
}

std::vector<std::string> LoadPatterns(Registry& registry, std::string_view keyPath) {
    HKEY key = 0;
    if (registry.OpenKey(HKEY_LOCAL_MACHINE, keyPath, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    std::vector<std::uint8_t> data(kMaxListBytes);
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    LONG read = registry.QueryValue(key, kBlockedHostsValue, &type, data.data(), &size);
    registry.CloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_SZ)
        return {};
    std::string_view text(reinterpret_cast<const char*>(data.data()), size);
    // SavePatterns stores the zero with the text; left in, it would become part of the last
    // pattern.
    if (std::size_t zero = text.find('\0'); zero != std::string_view::npos)
        text = text.substr(0, zero);
    return SplitPatterns(text);
}

bool SavePatterns(Registry& registry, std::string_view keyPath, const std::vector<std::string>& patterns) {
    std::string text = JoinPatterns(patterns);
    if (text.size() + 1 > kMaxListBytes)
        return false;
    HKEY key = 0;
    if (registry.CreateKey(HKEY_LOCAL_MACHINE, keyPath, "", KEY_WRITE, &key, nullptr) != ERROR_SUCCESS)
        return false;
    bool written =
        registry.SetValue(key, kBlockedHostsValue, REG_SZ, reinterpret_cast<const std::uint8_t*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
    // The key is closed even after a failed write; success needs both.
    bool closed = registry.CloseKey(key) == ERROR_SUCCESS;
    return written && closed;
}

} // namespace tyrsieve
