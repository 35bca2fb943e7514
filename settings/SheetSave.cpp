#include "settings/SheetSave.h"

#include "platform/Presenter.h"
#include "platform/RegFile.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"
#include "platform/WriterScope.h"
#include "resources/Strings.h"
#include "store/ConfigStore.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace admin {
namespace {

/// A value another program changed since the page loaded it, as stored now.
struct Conflict {
    std::size_t page;
    ValueRef ref;
    StoredValue theirs;
};

/// What the user answered for a value, and for which bytes of the other program.
struct Decision {
    std::size_t page;
    ValueRef ref;
    StoredValue theirs;
    bool keep;
};

/// A page's change to the store, made in the plan and written when the user has answered.
struct Change {
    enum Kind { MakeKey, SetValue, DeleteValue } kind;
    std::size_t page;
    std::string path; // below HKEY_LOCAL_MACHINE
    std::string name; // the value's, or the made key's class
    platform::DWORD type = 0;
    std::vector<std::uint8_t> data;
};

/// The pages' saves run against this instead of the store: it reads the store through what they
/// changed and keeps their changes, in order and by page, without writing any. So every page's
/// bytes are known, compared and asked about before anything is written, also on a registry
/// without transactions. The saves open keys and set or delete values; listing a key and deleting
/// a tree are refused, so that a save that came to need them fails instead of planning wrong.
class PlannedChanges : public platform::Registry {
public:
    explicit PlannedChanges(platform::Registry& store) : m_store(store) {}

    void StartPage(std::size_t page) { m_page = page; }
    const std::vector<Change>& Changes() const { return m_changes; }

    platform::LONG OpenKey(platform::HKEY parent, std::string_view subKey, platform::REGSAM,
                           platform::HKEY* result) override {
        std::string path;
        if (!PathBelow(parent, subKey, &path))
            return platform::ERROR_INVALID_HANDLE;
        if (!KeyExists(path))
            return platform::ERROR_FILE_NOT_FOUND;
        *result = Handle(std::move(path));
        return platform::ERROR_SUCCESS;
    }
    platform::LONG CreateKey(platform::HKEY parent, std::string_view subKey, std::string_view className,
                             platform::REGSAM, platform::HKEY* result, bool* created) override {
        std::string path;
        if (!PathBelow(parent, subKey, &path) || !platform::ValidKeyPath(path))
            return platform::ERROR_INVALID_PARAMETER;
        bool made = !KeyExists(path);
        if (made) {
            for (std::size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1))
                m_madeKeys.insert(platform::ToLowerAscii(path.substr(0, at)));
            m_madeKeys.insert(platform::ToLowerAscii(path));
            m_changes.push_back({Change::MakeKey, m_page, path, std::string(className), 0, {}});
        }
        if (created)
            *created = made;
        *result = Handle(std::move(path));
        return platform::ERROR_SUCCESS;
    }
    platform::LONG QueryValue(platform::HKEY key, std::string_view name, platform::DWORD* type, std::uint8_t* data,
                              platform::DWORD* size) override {
        const std::string* path = PathOf(key);
        if (!path)
            return platform::ERROR_INVALID_HANDLE;
        StoredValue value = Current(*path, name);
        if (!value.present)
            return platform::ERROR_FILE_NOT_FOUND;
        auto needed = static_cast<platform::DWORD>(value.data.size());
        if (type)
            *type = value.type;
        if (data && size && *size < needed) {
            *size = needed;
            return platform::ERROR_MORE_DATA;
        }
        if (data && !value.data.empty())
            std::copy(value.data.begin(), value.data.end(), data);
        if (size)
            *size = needed;
        return platform::ERROR_SUCCESS;
    }
    platform::LONG SetValue(platform::HKEY key, std::string_view name, platform::DWORD type, const std::uint8_t* data,
                            platform::DWORD size) override {
        const std::string* path = PathOf(key);
        if (!path)
            return platform::ERROR_INVALID_HANDLE;
        std::vector<std::uint8_t> bytes(data, data + (data ? size : 0));
        m_values[PlaceOf(*path, name)] = {true, type, bytes};
        m_changes.push_back({Change::SetValue, m_page, *path, std::string(name), type, std::move(bytes)});
        return platform::ERROR_SUCCESS;
    }
    platform::LONG DeleteValue(platform::HKEY key, std::string_view name) override {
        const std::string* path = PathOf(key);
        if (!path)
            return platform::ERROR_INVALID_HANDLE;
        bool present = Current(*path, name).present;
        m_values[PlaceOf(*path, name)] = StoredValue{};
        m_changes.push_back({Change::DeleteValue, m_page, *path, std::string(name), 0, {}});
        return present ? platform::ERROR_SUCCESS : platform::ERROR_FILE_NOT_FOUND;
    }
    platform::LONG CloseKey(platform::HKEY key) override {
        return m_open.erase(key) ? platform::ERROR_SUCCESS : platform::ERROR_INVALID_HANDLE;
    }
    platform::LONG EnumKey(platform::HKEY, platform::DWORD, std::string*) override {
        return platform::ERROR_ACCESS_DENIED;
    }
    platform::LONG EnumValue(platform::HKEY, platform::DWORD, std::string*, platform::DWORD*,
                             std::vector<std::uint8_t>*) override {
        return platform::ERROR_ACCESS_DENIED;
    }
    platform::LONG QueryClass(platform::HKEY, std::string*) override { return platform::ERROR_ACCESS_DENIED; }
    platform::LONG DeleteTree(platform::HKEY, std::string_view) override { return platform::ERROR_ACCESS_DENIED; }
    bool Writable() const override { return m_store.Writable(); }

protected:
    platform::LONG Begin() override { return platform::ERROR_SUCCESS; }
    platform::LONG Commit() override { return platform::ERROR_SUCCESS; }
    void Rollback() override {}

private:
    using Place = std::pair<std::string, std::string>; // key path and value name, in lower case

    static Place PlaceOf(std::string_view path, std::string_view name) {
        return {platform::ToLowerAscii(path), platform::ToLowerAscii(name)};
    }

    const std::string* PathOf(platform::HKEY key) const {
        auto found = m_open.find(key);
        return found == m_open.end() ? nullptr : &found->second;
    }
    bool PathBelow(platform::HKEY parent, std::string_view subKey, std::string* path) const {
        if (parent == platform::HKEY_LOCAL_MACHINE) {
            *path = std::string(subKey);
            return true;
        }
        const std::string* base = PathOf(parent);
        if (!base)
            return false;
        *path = subKey.empty() ? *base : *base + "\\" + std::string(subKey);
        return true;
    }
    platform::HKEY Handle(std::string path) {
        platform::HKEY handle = ++m_lastHandle;
        m_open.emplace(handle, std::move(path));
        return handle;
    }
    bool KeyExists(const std::string& path) const {
        if (m_madeKeys.count(platform::ToLowerAscii(path)))
            return true;
        platform::KeyHolder key(m_store);
        return m_store.OpenKey(platform::HKEY_LOCAL_MACHINE, path, platform::KEY_READ, key.Out()) ==
               platform::ERROR_SUCCESS;
    }
    /// The value as the store holds it after the changes planned so far.
    StoredValue Current(const std::string& path, std::string_view name) const {
        if (auto planned = m_values.find(PlaceOf(path, name)); planned != m_values.end())
            return planned->second;
        platform::KeyHolder key(m_store);
        if (m_store.OpenKey(platform::HKEY_LOCAL_MACHINE, path, platform::KEY_READ, key.Out()) !=
            platform::ERROR_SUCCESS)
            return {};
        StoredValue value;
        platform::DWORD size = 0;
        if (m_store.QueryValue(key.Get(), name, &value.type, nullptr, &size) != platform::ERROR_SUCCESS)
            return {};
        value.data.resize(size);
        if (m_store.QueryValue(key.Get(), name, &value.type, value.data.data(), &size) != platform::ERROR_SUCCESS)
            return {};
        value.data.resize(size);
        value.present = true;
        return value;
    }

    platform::Registry& m_store;
    std::size_t m_page = 0;
    std::vector<Change> m_changes;
    std::map<Place, StoredValue> m_values;
    std::set<std::string> m_madeKeys;
    std::map<platform::HKEY, std::string> m_open;
    platform::HKEY m_lastHandle = 0;
};

bool SameValue(const ValueRef& a, const ValueRef& b) {
    return platform::EqualsNoCase(a.suffix, b.suffix) && platform::EqualsNoCase(a.name, b.name);
}

const Decision* FindDecision(const std::vector<Decision>& decisions, const Conflict& c) {
    for (const Decision& d : decisions) {
        if (d.page == c.page && SameValue(d.ref, c.ref) && d.theirs == c.theirs)
            return &d;
    }
    return nullptr;
}

/// Yes: overwrite. The pages are named in the order given, once each.
bool AskToOverwrite(std::span<const PageToSave> pages, const std::vector<Conflict>& undecided) {
    std::set<std::size_t> named;
    std::string list;
    for (const Conflict& c : undecided) {
        if (!named.insert(c.page).second)
            continue;
        if (!list.empty())
            list += ", ";
        list += pages[c.page].title;
    }
    std::string text = platform::FormatMessageText(resources::kChangedByAnotherProgram, {list});
    return platform::CurrentPresenter().ShowMessage(resources::kApplicationTitle, text, platform::Buttons::YesNo,
                                                    platform::Icon::Question) == platform::Answer::Yes;
}

void ShowStoreMessage(std::string_view pattern, std::string_view detail = {}) {
    std::string text = platform::FormatMessageText(pattern, {StoreNameForMessages(), std::string(detail)});
    platform::CurrentPresenter().ShowMessage(resources::kApplicationTitle, text, platform::Buttons::Ok,
                                             platform::Icon::Warning);
}

/// The subkeys the page writes into, each once, in the order the page names them.
std::vector<std::string_view> OwnedSubkeys(const PageSettings& page) {
    std::vector<std::string_view> suffixes;
    for (const ValueRef& ref : page.OwnedValues()) {
        bool listed = false;
        for (std::string_view s : suffixes)
            listed = listed || platform::EqualsNoCase(s, ref.suffix);
        if (!listed)
            suffixes.push_back(ref.suffix);
    }
    return suffixes;
}

/// Whether the configuration's root key is there: subkeys are made only below an installed
/// configuration, since a root key made here would pass for an installation the next time the
/// sheet opens. ERROR_FILE_NOT_FOUND when it is missing.
platform::LONG RootKeyStatus(platform::Registry& registry) {
    platform::KeyHolder key(registry);
    return registry.OpenKey(platform::HKEY_LOCAL_MACHINE, store::ConfigKeyPath(store::kRootSuffix), platform::KEY_READ,
                            key.Out());
}

/// Makes the page's subkeys that are missing (a script deleted one, or it never was made): the user
/// asked to save the page.
bool MakeMissingSubkeys(const PageSettings& page) {
    platform::Registry& registry = platform::CurrentRegistry();
    for (std::string_view suffix : OwnedSubkeys(page)) {
        platform::KeyHolder key(registry);
        platform::LONG status =
            registry.OpenKey(platform::HKEY_LOCAL_MACHINE, store::ConfigKeyPath(suffix), platform::KEY_READ, key.Out());
        if (status == platform::ERROR_FILE_NOT_FOUND && !store::CreateConfigKey(suffix))
            return false;
        if (status != platform::ERROR_SUCCESS && status != platform::ERROR_FILE_NOT_FOUND)
            return false;
    }
    return true;
}

/// Makes `plan` the registry of this process while it lives, then gives back exactly the one set
/// before (none, when the store is the one opened by path).
class PlanningScope {
public:
    explicit PlanningScope(platform::Registry& plan) : m_before(platform::SetCurrentRegistry(&plan)) {}
    PlanningScope(const PlanningScope&) = delete;
    PlanningScope& operator=(const PlanningScope&) = delete;
    ~PlanningScope() { platform::SetCurrentRegistry(m_before); }

private:
    platform::Registry* m_before;
};

/// Writes one page's planned changes to the store, leaving out the values whose other program's
/// bytes the user kept. ERROR_SUCCESS, or the status of the first change that failed.
platform::LONG WritePage(platform::Registry& registry, const std::vector<Change>& changes, std::size_t page,
                         const std::vector<Decision>& kept) {
    for (const Change& c : changes) {
        if (c.page != page)
            continue;
        platform::KeyHolder key(registry);
        if (c.kind == Change::MakeKey) {
            bool created = false;
            if (platform::LONG status = registry.CreateKey(platform::HKEY_LOCAL_MACHINE, c.path, c.name,
                                                           platform::KEY_ALL_ACCESS, key.Out(), &created);
                status != platform::ERROR_SUCCESS)
                return status;
            continue;
        }
        bool keptValue = false;
        for (const Decision& d : kept) {
            keptValue =
                keptValue || (d.page == page && platform::EqualsNoCase(store::ConfigKeyPath(d.ref.suffix), c.path) &&
                              platform::EqualsNoCase(d.ref.name, c.name));
        }
        if (keptValue)
            continue;
        if (platform::LONG status =
                registry.OpenKey(platform::HKEY_LOCAL_MACHINE, c.path, platform::KEY_SET_VALUE, key.Out());
            status != platform::ERROR_SUCCESS)
            return status;
        platform::LONG status = c.kind == Change::SetValue
                                    ? registry.SetValue(key.Get(), c.name, c.type, c.data.data(),
                                                        static_cast<platform::DWORD>(c.data.size()))
                                    : registry.DeleteValue(key.Get(), c.name);
        if (status == platform::ERROR_FILE_NOT_FOUND && c.kind == Change::DeleteValue)
            status = platform::ERROR_SUCCESS;
        if (status == platform::ERROR_SUCCESS)
            status = key.Close();
        if (status != platform::ERROR_SUCCESS)
            return status;
    }
    return platform::ERROR_SUCCESS;
}

/// The writer of an Apply: the pages whose stored bytes it changed, in the order given.
std::string SheetWriter(std::span<const PageToSave> pages, const std::vector<ValueSnapshot>& before,
                        const std::vector<ValueSnapshot>& after) {
    std::string names;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        bool changed = false;
        for (const ValueRef& ref : pages[i].settings->OwnedValues()) {
            const StoredValue* was = before[i].Find(ref);
            const StoredValue* is = after[i].Find(ref);
            changed = changed || (was == nullptr) != (is == nullptr) || (was && !(*was == *is));
        }
        if (changed)
            names += (names.empty() ? "" : ", ") + pages[i].title;
    }
    return "sheet: " + names;
}

/// Names the page whose write failed. Without transactions the pages before it stay written,
/// and the message says so.
void SayPageNotWritten(std::span<const PageToSave> pages, std::size_t failed,
                       const std::vector<ValueSnapshot>& before) {
    bool earlierLanded = false;
    for (std::size_t i = 0; i < failed; ++i) {
        ValueSnapshot now = ReadStoredValues(pages[i].settings->OwnedValues());
        for (const ValueRef& ref : pages[i].settings->OwnedValues()) {
            const StoredValue* was = before[i].Find(ref);
            const StoredValue* is = now.Find(ref);
            earlierLanded = earlierLanded || !was || !is || !(*was == *is);
        }
    }
    const std::string cause = platform::FormatMessageText(resources::kPageNotWritten, {pages[failed].title});
    ShowStoreMessage(earlierLanded ? resources::kStoreNotSavedFromPage : resources::kStoreNotSavedBecause, cause);
}

} // namespace

std::string StoreNameForMessages() {
    std::string path = platform::CurrentRegistryPath();
    std::string stored;
    if (platform::Windows1252FromUtf8(path, &stored))
        return stored;
    for (char& c : path) {
        if (static_cast<unsigned char>(c) >= 0x80)
            c = '?';
    }
    return path;
}

bool WarnWhenStoreReadOnly() {
    if (platform::CurrentRegistry().Writable())
        return true;
    ShowStoreMessage(resources::kStoreReadOnly);
    return false;
}

void SayStoreUnreadable(std::string_view why) {
    ShowStoreMessage(resources::kStoreUnreadable, why);
}

SaveResult SavePagesTogether(std::span<const PageToSave> pages) {
    SaveResult result;
    if (pages.empty()) {
        result.saved = true;
        return result;
    }
    platform::Registry& registry = platform::CurrentRegistry();
    if (!registry.Writable()) {
        ShowStoreMessage(resources::kStoreNotSaved);
        return result;
    }
    std::vector<Decision> decisions;
    for (;;) {
        std::vector<ValueSnapshot> before(pages.size()), remembered(pages.size());
        std::vector<Conflict> undecided;
        std::set<std::size_t> kept;
        std::optional<std::size_t> failedPage;
        bool notInstalled = false;

        platform::WriterScope writer("sheet");
        platform::StoreHold hold(registry);
        // Where the store has transactions, the writes below land together or not at all; where
        // it has none (the Windows registry) they land page by page, and a failed page stops the
        // ones after it. Either way nothing is written before the user has answered.
        platform::LONG status = registry.Atomically([&]() -> platform::LONG {
            if (platform::LONG root = RootKeyStatus(registry); root != platform::ERROR_SUCCESS) {
                notInstalled = root == platform::ERROR_FILE_NOT_FOUND;
                return root;
            }
            for (std::size_t i = 0; i < pages.size(); ++i)
                before[i] = ReadStoredValues(pages[i].settings->OwnedValues());

            // Every page's bytes, worked out without writing any.
            PlannedChanges plan(registry);
            std::vector<ValueSnapshot> ours(pages.size());
            {
                PlanningScope planning(plan);
                for (std::size_t i = 0; i < pages.size() && !failedPage; ++i) {
                    plan.StartPage(i);
                    if (!MakeMissingSubkeys(*pages[i].settings) || !pages[i].settings->SaveSettings())
                        failedPage = i;
                }
                if (failedPage)
                    return platform::ERROR_ACCESS_DENIED;
                for (std::size_t i = 0; i < pages.size(); ++i)
                    ours[i] = ReadStoredValues(pages[i].settings->OwnedValues());
            }

            // A value counts as another program's change when it differs from what the page
            // loaded and the save would change it again: one already holding the page's bytes
            // (a default written meanwhile, the same edit made twice) loses nothing.
            std::vector<Decision> keeping;
            for (std::size_t i = 0; i < pages.size(); ++i) {
                for (const ValueRef& ref : pages[i].settings->OwnedValues()) {
                    const StoredValue* loaded = pages[i].settings->Loaded().Find(ref);
                    const StoredValue* theirs = before[i].Find(ref);
                    const StoredValue* mine = ours[i].Find(ref);
                    if (!loaded || !theirs || !mine || *theirs == *loaded || *theirs == *mine)
                        continue;
                    Conflict conflict{i, ref, *theirs};
                    if (const Decision* d = FindDecision(decisions, conflict)) {
                        if (d->keep) {
                            keeping.push_back(*d);
                            kept.insert(i);
                        }
                    } else {
                        undecided.push_back(std::move(conflict));
                    }
                }
            }
            if (!undecided.empty())
                return platform::ERROR_MORE_DATA; // nothing is written before the user has answered

            for (std::size_t i = 0; i < pages.size(); ++i) {
                if (platform::LONG written = WritePage(registry, plan.Changes(), i, keeping);
                    written != platform::ERROR_SUCCESS) {
                    // Where nothing rolls back (the Windows registry), the values this page had
                    // written before the failure are put back, so that it is not left half saved.
                    for (const ValueRef& ref : pages[i].settings->OwnedValues())
                        if (const StoredValue* was = before[i].Find(ref))
                            RestoreStoredValue(ref, *was);
                    failedPage = i;
                    return written;
                }
            }
            for (std::size_t i = 0; i < pages.size(); ++i)
                remembered[i] = ReadStoredValues(pages[i].settings->OwnedValues());
            writer.Rename(SheetWriter(pages, before, remembered));
            return platform::ERROR_SUCCESS;
        });
        platform::LONG landed = hold.End();

        if (status == platform::ERROR_SUCCESS && landed == platform::ERROR_SUCCESS) {
            for (std::size_t i = 0; i < pages.size(); ++i)
                pages[i].settings->SetLoaded(std::move(remembered[i]));
            result.saved = true;
            result.kept.assign(kept.begin(), kept.end());
            return result;
        }
        if (!undecided.empty()) {
            // Asked with the store free: a script must not wait on the user.
            bool keep = !AskToOverwrite(pages, undecided);
            for (Conflict& c : undecided)
                decisions.push_back({c.page, c.ref, std::move(c.theirs), keep});
            continue;
        }
        if (notInstalled)
            ShowStoreMessage(resources::kConfigNotInstalled, platform::FullKeyName(store::ConfigKeyPath("")));
        else if (status == platform::ERROR_DISK_FULL || landed == platform::ERROR_DISK_FULL)
            ShowStoreMessage(resources::kStoreNotSavedBecause, platform::RegistryStatusText(platform::ERROR_DISK_FULL));
        else if (failedPage)
            SayPageNotWritten(pages, *failedPage, before);
        else
            ShowStoreMessage(resources::kStoreNotSaved);
        return result;
    }
}

} // namespace admin
