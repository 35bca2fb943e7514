#include "admin/settings/DialingSettings.h"

#include "admin/settings/Messages.h"
#include "platform/Presenter.h"
#include "platform/Registry.h"
#include "store/ConfigStore.h"

#include <string_view>

namespace admin {
namespace {

constexpr std::string_view kConnNameValue = "RASConnName";
constexpr std::string_view kActiveValue = "RASActive";
constexpr std::string_view kPasswordValue = "RASPassword";
constexpr std::string_view kUserNameValue = "RASUserName";
constexpr std::string_view kUseDefaultValue = "RASUseDefault";
constexpr std::string_view kTimeoutValue = "RASTimeout";
constexpr std::string_view kKeepAliveValue = "RASKeepAlive";

} // namespace

DialingSettings::DialingSettings() {
    Load();
}

void DialingSettings::Load() {
    store::ConfigKey key;
    if (!key.Open(platform::KEY_READ, store::kRasSuffix)) {
        platform::ShowMessageNumber(kMsgReadFailed);
        return;
    }
    std::uint32_t timeout = store::ReadConfigDword(key.Get(), kTimeoutValue);
    std::uint32_t keepAlive = store::ReadConfigDword(key.Get(), kKeepAliveValue);
    std::uint32_t active = store::ReadConfigDword(key.Get(), kActiveValue);
    bool textsRead = store::ReadConfigString(key.Get(), kConnNameValue, &connectionName);
    textsRead = store::ReadConfigString(key.Get(), kPasswordValue, &password) && textsRead;
    textsRead = store::ReadConfigString(key.Get(), kUserNameValue, &userName) && textsRead;
    if (!textsRead || timeout == store::kUnreadable || keepAlive == store::kUnreadable ||
        active == store::kUnreadable) {
        connectUsingRas = 0;
        keepConnectionOpen = 0;
        useDefaultAccount = 0;
        hangUpSeconds = 600;
        platform::ShowMessageNumber(kMsgReadFailed);
    } else {
        hangUpSeconds = timeout;
        keepConnectionOpen = keepAlive;
        connectUsingRas = active;
    }
    key.Close();
}

bool DialingSettings::SaveSettings() {
    store::SilentConfigKey key;
    if (!key.Open(platform::KEY_SET_VALUE, store::kRasSuffix))
        return false;
    // The seconds alone carry the flag into the registry: 600 with the flag at 0 is stored as 0,
    // and ApplyStoredTimeout later turns that 0 back into a cleared flag. This changes the field
    // itself, even if a write then fails.
    if (hangUpAfterTimeout != 1)
        hangUpSeconds = 0;
    const store::ConfigField fields[] = {
        {kKeepAliveValue, keepConnectionOpen},
        {kTimeoutValue, hangUpSeconds},
        {kActiveValue, connectUsingRas},
        {kUseDefaultValue, useDefaultAccount},
        {kConnNameValue, connectionName},
        {kUserNameValue, userName},
        {kPasswordValue, password},
    };
    bool written = store::WriteConfigFields(key.Get(), fields);
    // Closed in its own statement so that a failed write does not skip it.
    bool closed = key.Close();
    return written && closed;
}

} // namespace admin
