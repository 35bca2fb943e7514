#pragma once
// The configuration store: the gateway's settings tree below
// HKEY_LOCAL_MACHINE\Software\Norvo\Gateway\3.0, and the few operations every page builds on.
// A subkey is named by a suffix: empty for the root, or beginning with a backslash ("\RAS").

#include "platform/Registry.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace store {

using platform::HKEY;
using platform::REGSAM;

inline constexpr std::string_view kProductPath = "Software\\Norvo\\Gateway";
inline constexpr std::string_view kConfigVersion = "3.0";
/// Composed paths live in a buffer of this many bytes, terminator included.
constexpr std::size_t kPathBufferSize = 512;
/// No reader takes more than this many bytes of a value.
constexpr std::size_t kMaxValueBytes = 4096;
/// What `ReadConfigDword` returns when the value cannot be read.
constexpr std::uint32_t kUnreadable = 0xFFFFFFFFu;

// The subkeys of the tree.
inline constexpr std::string_view kRootSuffix = "";
inline constexpr std::string_view kStatisticsSuffix = "\\Statistics";
inline constexpr std::string_view kResourcesSuffix = "\\Resources";
inline constexpr std::string_view kSecuritySuffix = "\\Resources\\Security";
inline constexpr std::string_view kLogsSuffix = "\\Logs";
inline constexpr std::string_view kCacheSuffix = "\\Cache";
inline constexpr std::string_view kRasSuffix = "\\RAS";
inline constexpr std::string_view kAdminSuffix = "\\Admin";
inline constexpr std::string_view kPop3Suffix = "\\POP3";

/// "%s\%s%s" of the product path, the version and `suffix`; empty when it would not fit the
/// path buffer.
std::string ConfigKeyPath(std::string_view suffix);

/// Opens the subkey with `access`. A missing key yields false and no message.
bool OpenConfigKey(HKEY* key, REGSAM access, std::string_view suffix);
/// Creates the subkey (class "Norvo Gateway Global Data") or opens it when it exists, and closes
/// it again. The result is the create step's; a failed close shows message 105 only.
bool CreateConfigKey(std::string_view suffix);
/// Closes the key; on failure shows message 105 and returns false.
bool CloseConfigKey(HKEY key);

/// Reads a value of at most 4096 bytes; the text is its content up to the first zero byte.
bool ReadConfigString(HKEY key, std::string_view name, std::string* text);
/// The four bytes stored under `name` as a number, whatever their type; kUnreadable when the
/// value is missing or longer than four bytes.
std::uint32_t ReadConfigDword(HKEY key, std::string_view name);
bool WriteConfigDword(HKEY key, std::string_view name, std::uint32_t value);
/// Stores the text and one terminating zero byte as REG_SZ.
bool WriteConfigString(HKEY key, std::string_view name, std::string_view text);

/// Reads a byte block of at most 4096 bytes; false when missing or longer.
bool ReadConfigBinary(HKEY key, std::string_view name, std::vector<std::uint8_t>* bytes);
bool WriteConfigBinary(HKEY key, std::string_view name, const std::vector<std::uint8_t>& bytes);

/// Closes the key without a message; false when the close failed.
bool CloseConfigKeySilently(HKEY key);

/// Owns a key opened with `OpenConfigKey` and closes it when asked or at the end of its scope, so
/// every path closes it. `ConfigKey` reports a failed close with message 105; `SilentConfigKey`
/// says nothing, for the page saves and the script library, which report no close failure.
template <bool kReportClose> class OwnedConfigKey {
public:
    OwnedConfigKey() = default;
    OwnedConfigKey(REGSAM access, std::string_view suffix) { Open(access, suffix); }
    OwnedConfigKey(const OwnedConfigKey&) = delete;
    OwnedConfigKey& operator=(const OwnedConfigKey&) = delete;
    ~OwnedConfigKey() { Close(); }
    bool Open(REGSAM access, std::string_view suffix) {
        Close();
        if (OpenConfigKey(&m_key, access, suffix))
            return true;
        m_key = 0;
        return false;
    }
    /// Closes now; false when the close failed. A key that is not open closes as done.
    bool Close() {
        if (m_key == 0)
            return true;
        HKEY key = m_key;
        m_key = 0;
        return kReportClose ? CloseConfigKey(key) : CloseConfigKeySilently(key);
    }
    HKEY Get() const { return m_key; }
    explicit operator bool() const { return m_key != 0; }

private:
    HKEY m_key = 0;
};

using ConfigKey = OwnedConfigKey<true>;
using SilentConfigKey = OwnedConfigKey<false>;

/// One value of a save order: a number or a text under its name.
struct ConfigField {
    std::string_view name;
    std::variant<std::uint32_t, std::string_view> value;
};
/// Writes the fields in order, each also after an earlier one failed; true when all were written.
bool WriteConfigFields(HKEY key, std::span<const ConfigField> fields);

} // namespace store
