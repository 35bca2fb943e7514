#include "settings/SheetSave.h"

#include "platform/Presenter.h"
#include "platform/RegFile.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/WriterScope.h"
#include "platform/TextEncoding.h"
#include "resources/Strings.h"
#include "store/ConfigStore.h"

#include <optional>
#include <set>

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

/// Makes the subkeys of the pages to be saved that are missing (a script deleted one, or it never
/// was made): the user asked to save those pages. Only below an installed configuration: a root
/// key made here would pass for an installation the next time the sheet opens. ERROR_FILE_NOT_FOUND
/// when the root key is missing.
platform::LONG MakeMissingSubkeys(std::span<const PageToSave> pages) {
    platform::Registry& registry = platform::CurrentRegistry();
    auto exists = [&](std::string_view suffix) -> platform::LONG {
        platform::HKEY key = 0;
        std::string path = store::ConfigKeyPath(suffix);
        platform::LONG status = registry.OpenKey(platform::HKEY_LOCAL_MACHINE, path, platform::KEY_READ, &key);
        if (status == platform::ERROR_SUCCESS)
            registry.CloseKey(key);
        return status;
    };
    if (platform::LONG root = exists(store::kRootSuffix); root != platform::ERROR_SUCCESS)
        return root;
    for (const PageToSave& p : pages) {
        for (std::string_view suffix : OwnedSubkeys(*p.settings)) {
            platform::LONG status = exists(suffix);
            if (status == platform::ERROR_FILE_NOT_FOUND && !store::CreateConfigKey(suffix))
                return platform::ERROR_ACCESS_DENIED;
            if (status != platform::ERROR_SUCCESS && status != platform::ERROR_FILE_NOT_FOUND)
                return status;
        }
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
    std::vector<Decision> decisions;
    for (;;) {
        std::vector<ValueSnapshot> remembered(pages.size());
        std::vector<Conflict> undecided;
        std::set<std::size_t> kept;
        bool allSaved = true;
        bool notInstalled = false;

        platform::WriterScope writer("sheet");
        platform::StoreHold hold(registry);
        platform::LONG status = registry.Atomically([&]() -> platform::LONG {
            if (platform::LONG made = MakeMissingSubkeys(pages); made != platform::ERROR_SUCCESS) {
                notInstalled = made == platform::ERROR_FILE_NOT_FOUND;
                return made;
            }
            std::vector<ValueSnapshot> before;
            for (const PageToSave& p : pages)
                before.push_back(ReadStoredValues(p.settings->OwnedValues()));
            // Every page is saved, also after one failed: none of it lands then.
            for (const PageToSave& p : pages)
                allSaved = p.settings->SaveSettings() && allSaved;
            if (!allSaved)
                return platform::ERROR_ACCESS_DENIED;

            // A value counts as another program's change when it differs from what the page
            // loaded and the save would change it again: one already holding the page's bytes
            // (a default written meanwhile, the same edit made twice) loses nothing.
            std::vector<std::pair<Conflict, bool>> settled;
            for (std::size_t i = 0; i < pages.size(); ++i) {
                std::vector<ValueRef> owned = pages[i].settings->OwnedValues();
                ValueSnapshot after = ReadStoredValues(owned);
                for (const ValueRef& ref : owned) {
                    const StoredValue* loaded = pages[i].settings->Loaded().Find(ref);
                    const StoredValue* theirs = before[i].Find(ref);
                    const StoredValue* ours = after.Find(ref);
                    if (!loaded || !theirs || !ours || *theirs == *loaded || *theirs == *ours)
                        continue;
                    Conflict conflict{i, ref, *theirs};
                    if (const Decision* d = FindDecision(decisions, conflict))
                        settled.emplace_back(std::move(conflict), d->keep);
                    else
                        undecided.push_back(std::move(conflict));
                }
            }
            if (!undecided.empty())
                return platform::ERROR_MORE_DATA; // nothing lands before the user has answered
            for (const auto& [conflict, keep] : settled) {
                if (!keep)
                    continue;
                if (!RestoreStoredValue(conflict.ref, conflict.theirs))
                    return platform::ERROR_ACCESS_DENIED;
                kept.insert(conflict.page);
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
        if (allSaved && !undecided.empty()) {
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
        else
            ShowStoreMessage(resources::kStoreNotSaved);
        return result;
    }
}

} // namespace admin
