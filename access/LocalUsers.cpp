#include "access/LocalUsers.h"

#include "access/HelperMessages.h"
#include "access/HelperStore.h"
#include "access/ScriptVariables.h"
#include "platform/SystemLibrary.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"
#include "platform/netapi/NetApi.h"
#include "resources/Strings.h"
#include "service/PlatformTest.h"

namespace hlp {

using namespace platform;
using store::LocalMailUser;

namespace {

constexpr std::size_t kInputLimit = 255;

// NetQueryDisplayInformation's first and only batch.
constexpr netapi::DWORD kUserLevel = 1;
constexpr netapi::DWORD kEntriesWanted = 256;
constexpr netapi::DWORD kPreferredBytes = 24576;
/// An account name is converted into a buffer of this many bytes.
constexpr std::size_t kAccountNameBuffer = 1024;

constexpr std::string_view kDuplicateUser = "You cannot add a user twice.";

/// An account name (UTF-16) as stored text, cut to `limit` characters. False when Windows-1252
/// cannot hold it, with the name as a message quotes it ('?' for each character it cannot hold)
/// in `stored` and the reason in `reason`.
bool AccountName(const char16_t* name, std::size_t limit, std::string* stored, std::string* reason) {
    std::string utf8;
    bool valid = true;
    for (std::size_t i = 0; name && name[i]; ++i) {
        char32_t c = name[i];
        if (c >= 0xD800 && c <= 0xDBFF && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = u'?'; // a lone surrogate: no text at all
            valid = false;
        }
        platform::detail::AppendUtf8(c, &utf8);
    }
    UnstorableText fault;
    bool held = valid;
    // Each character the store's text cannot hold becomes '?', so that the message can show the rest.
    while (!Windows1252FromUtf8(utf8, stored, &fault)) {
        if (held) {
            held = false;
            *reason = UnstorableReason(fault, "UTF-16", false);
        }
        if (fault.length == 0) {
            stored->clear();
            break;
        }
        utf8.replace(fault.offset, fault.length, "?");
    }
    if (!valid)
        *reason = UnstorableReason(UnstorableText{}, "UTF-16", false);
    if (stored->size() > limit)
        stored->resize(limit);
    return held;
}

std::vector<LocalMailUser> ReadStoredUsers() {
    store::SilentConfigKey key(KEY_READ, store::kPop3Suffix);
    std::vector<std::uint8_t> bytes;
    if (!key || !store::ReadConfigBinary(key.Get(), store::kLocalUsersValue, &bytes))
        return {};
    return store::DecodeLocalUsers(bytes);
}

/// Whether `list` has a line ("\r\n"- or "\n"-ended, or the last) equal to `name`.
bool ListHasLine(std::string_view list, std::string_view name) {
    return FindWholeLine(list, name).has_value();
}

} // namespace

std::string MachineAccountList() {
    SystemLibrary library;
    if (!library.Load(netapi::kLibraryName, reinterpret_cast<const void*>(&MachineAccountList))) {
        ShowTitledMessage("LoadLibrary Failed", "GetLastError returned " + std::to_string(library.Error()) + "\n");
        ShowTitledMessage(netapi::kLibraryName, "Problem Loading library...");
        return {};
    }
    auto query = library.Find<netapi::NetQueryDisplayInformationFn>(netapi::kNetQueryDisplayInformation);
    auto bufferFree = library.Find<netapi::NetApiBufferFreeFn>(netapi::kNetApiBufferFree);
    auto groups = library.Find<netapi::NetLocalGroupEnumFn>(netapi::kNetLocalGroupEnum);
    const char* missing = !query        ? netapi::kNetQueryDisplayInformation
                          : !bufferFree ? netapi::kNetApiBufferFree
                          : !groups     ? netapi::kNetLocalGroupEnum
                                        : nullptr;
    if (missing) {
        ShowTitledMessage(missing, "Problem Finding Function...");
        return {};
    }
    netapi::DWORD count = 0;
    void* buffer = nullptr;
    netapi::DWORD status = query(nullptr, kUserLevel, 0, kEntriesWanted, kPreferredBytes, &count, &buffer);
    std::string list;
    if (status != netapi::ERROR_ACCESS_DENIED && buffer) {
        const auto* users = static_cast<const netapi::NetDisplayUser*>(buffer);
        for (netapi::DWORD i = 0; i < count && i < kEntriesWanted; ++i) {
            std::string name, reason;
            if (AccountName(users[i].name, kAccountNameBuffer - 1, &name, &reason))
                list += name + "\r\n";
            else
                ShowHelperMessage(FormatMessageText(kAccountNameLeftOut, {QuotedValue(name), reason}));
        }
    }
    if (buffer)
        bufferFree(buffer);
    return list;
}

int WiseGetLocalUserList(InstallerVariableBlock* block) {
    std::string all;
    for (const auto& u : ReadStoredUsers())
        all += u.name + "\r\n";
    if (!service::IsWindows95())
        all += MachineAccountList();
    // Whole lines only, as many as the list's buffer holds.
    if (all.size() > kMaxUserListText) {
        std::size_t end = all.rfind("\r\n", kMaxUserListText - 2);
        all.resize(end == std::string::npos ? 0 : end + 2);
    }
    WriteVariable(block, "LOCALUSERLIST", all);
    return 0;
}

int WiseAddLocalUser(InstallerVariableBlock* block) {
    int result = RunWritingExport("WiseAddLocalUser", 1, [block](ExportWrites& writes) {
        std::string name = ReadVariable(block, "LOCALUSER", kInputLimit);
        std::string password = ReadVariable(block, "LOCALUSERPASS", kInputLimit);
        // A list cut where it is read could miss the name at its end.
        std::optional<std::string> list = ReadWholeVariable(block, "LOCALUSERLIST", kMaxUserListText);
        if (!list)
            return 1;
        if (name.empty())
            return RefuseInput(kRefusedEmptyUser);
        // A CR or LF would make the name two lines of the list, and so two users.
        if (HoldsControlCharacter(name))
            return RefuseInput(FormatMessageText(kRefusedControl, {"LOCALUSER", QuotedValue(name)}));
        if (HoldsControlCharacter(password))
            return RefuseInput(FormatMessageText(kRefusedControl, {"LOCALUSERPASS", QuotedValue(password)}));
        // A name is a duplicate when it equals a whole line of the list: bob is not bobby.
        if (ListHasLine(*list, name))
            return RefuseInput(kDuplicateUser);
        if (name.size() > store::kMaxLocalUserName)
            return RefuseInput(resources::kHelperUserNameTooLong);
        if (password.size() > store::kMaxLocalUserPassword)
            return RefuseInput(resources::kHelperPasswordTooLong);
        std::vector<LocalMailUser> users = ReadStoredUsers();
        users.push_back({name, password});
        std::vector<std::uint8_t> bytes = store::EncodeLocalUsers(users);
        if (users.size() > kMaxLocalUsers || bytes.size() > store::kMaxValueBytes)
            return RefuseInput(resources::kHelperUserListFull);
        if (store::SilentConfigKey key(KEY_SET_VALUE, store::kPop3Suffix); key)
            writes.Binary(key.Get(), store::kLocalUsersValue, bytes);
        return 0;
    });
    // The list is set again only once the user is stored (or "\POP3", missing, stored nothing).
    if (result == 0)
        WiseGetLocalUserList(block);
    return result;
}

} // namespace hlp
