#include "settings/Notice.h"

#include "platform/Presenter.h"
#include "platform/Registry.h"
#include "platform/WriterScope.h"
#include "resources/Strings.h"
#include "store/ConfigStore.h"

#include <string>

namespace admin {
namespace {

/// The platform's message formatting with no inserts: its escapes are interpreted, and an insert
/// reference, having nothing to insert, leaves nothing.
std::string FormatWithoutInserts(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        char c = text[++i];
        if (c == '0')
            break;
        if (c == 'n')
            out += "\r\n";
        else if (c == 'r')
            out.push_back('\r');
        else if (c == 't')
            out.push_back('\t');
        else if (c >= '1' && c <= '9') {
            while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9')
                ++i;
        } else {
            out.push_back(c); // "%%", "%.", "%!" and the like stand for the character itself
        }
    }
    return out;
}

bool IsSuppressed(const std::string& valueName) {
    store::ConfigKey key;
    if (!key.Open(platform::KEY_READ, store::kAdminSuffix))
        return false;
    std::string ignored;
    bool present = store::ReadConfigString(key.Get(), valueName, &ignored);
    key.Close();
    return present;
}

bool StoreSuppressionNow(const std::string& valueName) {
    store::SilentConfigKey key;
    if (!key.Open(platform::KEY_SET_VALUE, store::kAdminSuffix)) {
        if (!store::CreateConfigKey(store::kAdminSuffix) || !key.Open(platform::KEY_SET_VALUE, store::kAdminSuffix))
            return true; // not stored and not reported: the notice comes again next time
    }
    bool written = store::WriteConfigString(key.Get(), valueName, "");
    bool closed = key.Close();
    return written && closed;
}

/// Nothing in a fresh installation creates "\Admin", so it is created here, when the user first
/// asks for a notice to be suppressed; otherwise that choice could never be kept.
bool StoreSuppression(const std::string& valueName) {
    platform::WriterScope writer("notice " + valueName + ": Never display this message.");
    bool ran = false, stored = false;
    // The key made for it and the value are one change.
    platform::LONG landed = platform::CurrentRegistry().Atomically([&] {
        ran = true;
        stored = StoreSuppressionNow(valueName);
        return platform::ERROR_SUCCESS;
    });
    if (!ran)
        return StoreSuppressionNow(valueName); // a store that takes no change: as before, unreported
    return stored && landed == platform::ERROR_SUCCESS;
}

} // namespace

int ShowNotice(int messageId, bool maySuppress) {
    std::string valueName = std::to_string(messageId);
    if (maySuppress && IsSuppressed(valueName))
        return 0;
    std::string text = FormatWithoutInserts(resources::LoadMessage(messageId));
    bool neverAgain = platform::CurrentPresenter().ShowNotice(resources::kApplicationTitle, text, maySuppress);
    if (maySuppress && neverAgain && !StoreSuppression(valueName))
        return 0;
    return 1;
}

} // namespace admin
