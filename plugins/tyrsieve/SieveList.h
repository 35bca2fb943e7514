#pragma once
// The sample URL filter's list: host patterns whose pages the gateway is asked to block, kept as
// the REG_SZ value "BlockedHosts" below the key the product names, the patterns joined by ";".
// A pattern is a host name in which "*" stands for any run of characters ("*.example.com").

#include "platform/Registry.h"

#include <string>
#include <string_view>
#include <vector>

namespace tyrsieve {

inline constexpr std::string_view kBlockedHostsValue = "BlockedHosts";
constexpr std::size_t kMaxPatternLength = 255;
/// The value is read whole by a 4096-byte buffer.
constexpr std::size_t kMaxListBytes = 4096;

/// Why a pattern cannot be added; empty when it can.
std::string CheckPattern(std::string_view pattern, const std::vector<std::string>& list);
/// Whether `host` matches `pattern` (ASCII case ignored).
bool PatternMatches(std::string_view pattern, std::string_view host);

/// The stored text of a list, and back. Empty parts are skipped.
std::string JoinPatterns(const std::vector<std::string>& patterns);
std::vector<std::string> SplitPatterns(std::string_view text);

/// The list stored under HKEY_LOCAL_MACHINE\`keyPath`; empty when the key or value is missing.
std::vector<std::string> LoadPatterns(platform::Registry& registry, std::string_view keyPath);
/// Stores the list, creating the key; false when it could not be written.
bool SavePatterns(platform::Registry& registry, std::string_view keyPath, const std::vector<std::string>& patterns);

} // namespace tyrsieve
