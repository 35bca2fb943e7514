// `norvo history`: the versions of the settings store, what each changed, the difference between
// two of them, and a restore of one. Listing, showing and comparing open the store read-only.

#include "hosts/Command.h"
#include "platform/Console.h"
#include "platform/History.h"
#include "platform/JsonText.h"
#include "platform/RegFile.h"
#include "platform/RegValueText.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"
#include "resources/Strings.h"
#include "service/ServiceController.h"
#include "store/ValueDescription.h"

#include <cstdio>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace hosts {
namespace {

using namespace platform;

constexpr const char* kUsageLines[] = {
    "usage: norvo history [--limit N] [--key KEY] [--json]",
    "       norvo history show N [--json] [--show-secrets]",
    "       norvo history diff A [B] [--json] [--show-secrets]",
    "       norvo history restore N [--yes]",
    "       norvo history --keep VERSIONS BYTES",
};

int Usage(const std::string& problem) {
    UsageError("history: " + problem);
    for (const char* line : kUsageLines)
        std::fprintf(stderr, "%s\n", line);
    return kUsageError;
}

struct Options {
    std::vector<std::string> positional;
    bool json = false, showSecrets = false, yes = false;
    std::optional<std::string> limit, key;
    std::vector<std::string> keep;
};

bool ParseNumber(const std::string& text, std::int64_t* value, bool allowSuffix = false) {
    if (text.empty() || text.size() > 18)
        return false;
    std::int64_t v = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = v * 10 + (text[i] - '0');
    if (i == 0)
        return false;
    if (i < text.size()) {
        if (!allowSuffix || i + 1 != text.size())
            return false;
        static const std::map<char, int> shifts = {{'K', 10}, {'k', 10}, {'M', 20}, {'m', 20}, {'G', 30}, {'g', 30}};
        auto it = shifts.find(text[i]);
        if (it == shifts.end() || v > (std::numeric_limits<std::int64_t>::max() >> it->second))
            return false;
        v <<= it->second;
    }
    *value = v;
    return true;
}

/// Stored text (key and value names, writers) for JSON.
std::string JsonStored(std::string_view stored) {
    return JsonString(Utf8FromWindows1252(stored));
}

std::string ValueName(const HistoryChange& c) {
    return c.name.empty() ? std::string("(Default)") : "'" + StoredTextForTerminal(c.name) + "'";
}

store::ValueDescription Describe(const HistoryChange& c, const StoredState& s, bool secrets) {
    return store::DescribeValue(c.key, c.name, s.type, s.data, secrets);
}

/// The lines of `from` that `to` lacks, each as often as it lacks it.
std::vector<std::string> Missing(const std::vector<std::string>& from, const std::vector<std::string>& to) {
    std::map<std::string, int> left;
    for (const std::string& line : to)
        ++left[line];
    std::vector<std::string> missing;
    for (const std::string& line : from) {
        if (left[line]-- <= 0)
            missing.push_back(line);
    }
    return missing;
}

void PrintChange(const HistoryChange& c, bool secrets) {
    std::string key = StoredTextForTerminal(FullKeyName(c.key));
    if (c.isKey) {
        std::printf("%s key %s\n", c.after.present ? "+" : "-", key.c_str());
        return;
    }
    std::string types;
    if (c.before.present && c.after.present && c.before.type != c.after.type)
        types = platform::RegTypeName(c.before.type) + " -> " + platform::RegTypeName(c.after.type);
    else
        types = platform::RegTypeName(c.after.present ? c.after.type : c.before.type);
    const char* what = !c.before.present ? " (added)" : !c.after.present ? " (deleted)" : "";
    std::printf("%s %s %s%s\n", key.c_str(), ValueName(c).c_str(), types.c_str(), what);
    std::vector<std::string> before, after;
    if (c.before.present)
        before = Describe(c, c.before, secrets).lines;
    if (c.after.present)
        after = Describe(c, c.after, secrets).lines;
    std::vector<std::string> removed = Missing(before, after), added = Missing(after, before);
    if (removed.empty() && added.empty()) {
        // Different bytes that read the same (a secret, a type alone): both in full.
        removed = before;
        added = after;
    }
    for (const std::string& line : removed)
        std::printf("- %s\n", line.c_str());
    for (const std::string& line : added)
        std::printf("+ %s\n", line.c_str());
}

std::string ChangeJson(const HistoryChange& c, bool secrets) {
    auto state = [&](const StoredState& s) -> std::string {
        if (!s.present)
            return "null";
        if (c.isKey)
            return "{}";
        return "{\"type\": " + JsonString(platform::RegTypeName(s.type)) +
               ", \"value\": " + Describe(c, s, secrets).json + "}";
    };
    return "{\"key\": " + JsonStored(FullKeyName(c.key)) + (c.isKey ? "" : ", \"name\": " + JsonStored(c.name)) +
           ", \"before\": " + state(c.before) + ", \"after\": " + state(c.after) + "}";
}

std::string VersionJson(const HistoryVersion& v) {
    return "{\"number\": " + std::to_string(v.number) + ", \"time\": " + JsonString(v.time) +
           ", \"user\": " + JsonString(v.user) + ", \"pid\": " + std::to_string(v.pid) +
           ", \"writer\": " + JsonStored(v.writer) + ", \"values\": " + std::to_string(v.values);
}

void PrintChanges(const std::vector<HistoryChange>& changes, const Options& o, const std::string& jsonHead) {
    if (o.json) {
        std::printf("%s, \"changes\": [", jsonHead.c_str());
        for (std::size_t i = 0; i < changes.size(); ++i)
            std::printf("%s\n  %s", i ? "," : "", ChangeJson(changes[i], o.showSecrets).c_str());
        std::printf("%s]}\n", changes.empty() ? "" : "\n");
        return;
    }
    for (const HistoryChange& c : changes)
        PrintChange(c, o.showSecrets);
}

std::string Values(std::int64_t n) {
    return std::to_string(n) + (n == 1 ? " value" : " values");
}

/// Empty when the store exists, else why not: the history never makes a store.
std::string MissingStore() {
    struct stat st {};
    std::string path = CurrentRegistryPath();
    return stat(path.c_str(), &st) == 0 ? std::string() : "no settings store at " + path;
}

/// The history through a read-only connection of its own; the registry is not opened at all.
std::unique_ptr<StoreHistory> OpenHistory(std::string* error) {
    if (std::string missing = MissingStore(); !missing.empty()) {
        *error = missing;
        return nullptr;
    }
    return OpenStoreHistory(CurrentRegistryPath(), error);
}

int List(const Options& o) {
    std::int64_t limit = 0;
    if (o.limit && (!ParseNumber(*o.limit, &limit) || limit == 0))
        return Usage("--limit needs a whole number above 0, not '" + *o.limit + "'");
    std::string subKey;
    if (o.key) {
        std::string stored, reason;
        HKEY root = 0;
        if (!Windows1252FromTerminal(*o.key, &stored, &reason) || !ParseRootedKey(stored, &root, &subKey))
            return Usage("--key needs a KEY that begins with HKLM or HKEY_LOCAL_MACHINE, not '" + *o.key + "'");
    }
    std::string error;
    auto history = OpenHistory(&error);
    if (!history)
        return Failure(error);
    std::vector<HistoryVersion> versions;
    if (!history->Versions(static_cast<std::size_t>(limit), subKey, &versions))
        return Failure(history->Error());
    if (o.json) {
        std::printf("[");
        for (std::size_t i = 0; i < versions.size(); ++i)
            std::printf("%s\n  %s}", i ? "," : "", VersionJson(versions[i]).c_str());
        std::printf("%s]\n", versions.empty() ? "" : "\n");
        return 0;
    }
    for (const HistoryVersion& v : versions)
        std::printf("%6lld  %s  %s  %s  (%s)\n", static_cast<long long>(v.number), v.time.c_str(),
                    TerminalText(v.user).c_str(), StoredTextForTerminal(v.writer).c_str(), Values(v.values).c_str());
    return 0;
}

bool VersionArgument(const std::string& text, std::int64_t* number) {
    return ParseNumber(text, number);
}

int Show(const Options& o) {
    std::int64_t n = 0;
    if (o.positional.size() != 2)
        return Usage("show needs one version number N");
    if (!VersionArgument(o.positional[1], &n))
        return Usage("N must be a version number, not '" + o.positional[1] + "'");
    std::string error;
    auto history = OpenHistory(&error);
    if (!history)
        return Failure(error);
    HistoryVersion v;
    std::vector<HistoryChange> changes;
    if (!history->Version(n, &v) || !history->Changes(n, &changes))
        return Failure(history->Error());
    if (!o.json)
        std::printf("version %lld  %s  %s (process %lld)  %s  (%s)\n", static_cast<long long>(v.number),
                    v.time.c_str(), TerminalText(v.user).c_str(), static_cast<long long>(v.pid),
                    StoredTextForTerminal(v.writer).c_str(), Values(v.values).c_str());
    PrintChanges(changes, o, VersionJson(v));
    return 0;
}

int Diff(const Options& o) {
    if (o.positional.size() < 2 || o.positional.size() > 3)
        return Usage("diff needs a version A and, to compare with another than now, a version B");
    std::int64_t a = 0, b = 0;
    if (!VersionArgument(o.positional[1], &a))
        return Usage("A must be a version number, not '" + o.positional[1] + "'");
    bool toNow = o.positional.size() == 2;
    if (!toNow && !VersionArgument(o.positional[2], &b))
        return Usage("B must be a version number, not '" + o.positional[2] + "'");
    std::string error;
    auto history = OpenHistory(&error);
    if (!history)
        return Failure(error);
    std::vector<HistoryChange> changes;
    if (!history->Difference(a, toNow ? std::nullopt : std::optional<std::int64_t>(b), &changes))
        return Failure(history->Error());
    std::string to = toNow ? std::string("now") : "version " + std::to_string(b);
    if (!o.json)
        std::printf("from version %lld to %s\n", static_cast<long long>(a), to.c_str());
    PrintChanges(changes, o,
                 "{\"from\": " + std::to_string(a) + ", \"to\": " + (toNow ? std::string("null") : std::to_string(b)));
    return 0;
}

bool AskOnTerminal(const std::string& question) {
    std::printf("%s [y/N] ", question.c_str());
    std::fflush(stdout);
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    return answer == "y" || answer == "Y" || answer == "yes";
}

int Restore(const Options& o) {
    std::int64_t n = 0;
    if (o.positional.size() != 2)
        return Usage("restore needs one version number N");
    if (!VersionArgument(o.positional[1], &n))
        return Usage("N must be a version number, not '" + o.positional[1] + "'");
    std::string error;
    std::size_t count = 0, keys = 0;
    {
        auto history = OpenHistory(&error);
        if (!history)
            return Failure(error);
        std::vector<HistoryChange> changes;
        if (!history->Difference(n, std::nullopt, &changes))
            return Failure(history->Error());
        if (changes.empty()) {
            std::printf("The configuration is as it was after version %lld; nothing to restore.\n",
                        static_cast<long long>(n));
            return 0;
        }
        for (const HistoryChange& c : changes)
            (c.isKey ? keys : count) += 1;
    }
    // Keys made or removed are named too: a restore that only removes a key changes no value.
    std::string plan = "Restoring version " + std::to_string(n) + " changes " +
                       Values(static_cast<std::int64_t>(count)) +
                       (keys == 0 ? "" : " and " + std::to_string(keys) + (keys == 1 ? " key" : " keys")) + ".";
    if (!o.yes) {
        if (!IsTerminal(stdin) || !IsTerminal(stdout))
            return Failure(plan + " Give --yes to restore without a question.");
        if (!AskOnTerminal(plan + " Restore?")) {
            std::printf("Nothing was changed.\n");
            return 1;
        }
    } else {
        std::printf("%s\n", plan.c_str());
    }
    std::size_t changed = 0;
    if (!RestoreStoreVersion(CurrentRegistryPath(), n, "history restore " + std::to_string(n), &changed, &error))
        return Failure(error);
    std::printf("Restored version %lld: %s changed.\n", static_cast<long long>(n),
                Values(static_cast<std::int64_t>(changed)).c_str());
    if (service::QueryGatewayState() != service::GatewayStopped) {
        std::string_view notice = resources::LoadMessage(resources::kIdRestartNotice);
        std::printf("%s\n", OneLine(notice.substr(0, notice.find("\r\n"))).c_str());
    }
    return 0;
}

int Keep(const Options& o) {
    if (o.positional.size() > 0)
        return Usage("--keep takes no other arguments, not '" + o.positional[0] + "'");
    HistoryBudget budget;
    if (!ParseNumber(o.keep[0], &budget.versions) || budget.versions == 0)
        return Usage("--keep needs a number of VERSIONS above 0, not '" + o.keep[0] + "'");
    if (!ParseNumber(o.keep[1], &budget.bytes, true))
        return Usage("--keep needs BYTES as a whole number (K, M or G after it for KiB, MiB, GiB), not '" + o.keep[1] +
                     "'");
    if (std::string missing = MissingStore(); !missing.empty())
        return Failure(missing);
    std::string error;
    if (!SetStoreHistoryBudget(CurrentRegistryPath(), budget, &error))
        return Failure(error);
    std::printf("The history keeps the last %lld versions and at most %lld bytes.\n",
                static_cast<long long>(budget.versions), static_cast<long long>(budget.bytes));
    return 0;
}

} // namespace

int RunHistoryCommand(const Args& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto take = [&](std::optional<std::string>* into) {
            if (i + 1 >= args.size())
                return false;
            *into = args[++i];
            return true;
        };
        if (a == "--json")
            o.json = true;
        else if (a == "--show-secrets")
            o.showSecrets = true;
        else if (a == "--yes")
            o.yes = true;
        else if (a == "--limit") {
            if (!take(&o.limit))
                return Usage("--limit needs a number N");
        } else if (a == "--key") {
            if (!take(&o.key))
                return Usage("--key needs a KEY");
        } else if (a == "--keep") {
            if (i + 2 >= args.size())
                return Usage("--keep needs VERSIONS and BYTES");
            o.keep = {args[i + 1], args[i + 2]};
            i += 2;
        } else if (a.starts_with("--"))
            return Usage("unknown option '" + a + "'");
        else
            o.positional.push_back(a);
    }
    if (!o.keep.empty())
        return Keep(o);
    std::string sub = o.positional.empty() ? std::string() : o.positional[0];
    bool listing = sub.empty();
    if (!listing && (o.limit || o.key))
        return Usage("--limit and --key are for the list of versions");
    if (sub != "restore" && o.yes)
        return Usage("--yes is for restore");
    if ((listing || sub == "restore") && o.showSecrets)
        return Usage("--show-secrets is for show and diff");
    if (sub == "restore" && o.json)
        return Usage("--json is not for restore");
    if (listing)
        return List(o);
    if (sub == "show")
        return Show(o);
    if (sub == "diff")
        return Diff(o);
    if (sub == "restore")
        return Restore(o);
    return Usage("unknown subcommand '" + sub + "'");
}

} // namespace hosts
