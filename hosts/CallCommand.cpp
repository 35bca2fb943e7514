// `norvo call EXPORT [--param TEXT] [KEYWORD=VALUE ...]`: the installer script host. Builds a
// variable block holding the given variables in order, calls the export of NorvoHlp bound by its
// exported name, then prints every variable of the block in slot order as KEYWORD=VALUE. Backslash,
// CR and LF are written \\, \r and \n, and the same escapes are read in arguments; any other
// control character is written \xHH.
//
// The library is loaded by name from the program's library folder (ProductLibraryPath) and keeps a
// settings store of its own; it is handed this command's store through NORVO_REGISTRY.

#include "access/ExportNames.h"
#include "access/InstallerVariableBlock.h"
#include "hosts/Command.h"
#include "hosts/ProductLibrary.h"
#include "platform/Registry.h"
#include "platform/SystemLibrary.h"
#include "platform/TextEncoding.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hosts {
namespace {

// The host's tables: names up to 61 characters, values up to 16383 (the longest list an export
// reads is 16095), and room for 64 variables beyond those given.
constexpr std::uint32_t kNameSlotWidth = 64;
constexpr std::uint32_t kValueSlotWidth = 16384;
constexpr std::uint32_t kSpareSlots = 64;

std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char next = text[i + 1];
            if (next == '\\' || next == 'r' || next == 'n') {
                out += next == '\\' ? '\\' : (next == 'r' ? '\r' : '\n');
                ++i;
                continue;
            }
        }
        out += c; // any other backslash stands for itself
    }
    return out;
}

std::string Escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

/// The block and the tables it points into.
class HostBlock {
public:
    explicit HostBlock(std::uint32_t slots)
        : m_names(std::size_t{slots} * kNameSlotWidth), m_values(std::size_t{slots} * kValueSlotWidth) {
        m_block.maxVariables = slots;
        m_block.nameSlotWidth = kNameSlotWidth;
        m_block.valueSlotWidth = kValueSlotWidth;
        m_block.variableCount = 0;
        m_block.nameTable = m_names.data();
        m_block.valueTable = m_values.data();
        m_block.parameter = nullptr;
    }

    /// Appends a slot; names get their percent signs. The caller checks the lengths.
    void Add(const std::string& keyword, const std::string& value) {
        std::uint32_t i = m_block.variableCount++;
        std::string name = "%" + keyword + "%";
        std::memcpy(m_names.data() + std::size_t{i} * kNameSlotWidth, name.c_str(), name.size() + 1);
        std::memcpy(m_values.data() + std::size_t{i} * kValueSlotWidth, value.c_str(), value.size() + 1);
    }

    void Print() const {
        for (std::uint32_t i = 0; i < m_block.variableCount && i < m_block.maxVariables; ++i) {
            const char* slot = m_names.data() + std::size_t{i} * kNameSlotWidth;
            std::string_view name(slot, strnlen(slot, kNameSlotWidth));
            if (name.size() >= 2 && name.front() == '%' && name.back() == '%')
                name = name.substr(1, name.size() - 2);
            const char* value = m_values.data() + std::size_t{i} * kValueSlotWidth;
            // Values are the store's texts: converted for the terminal, remaining control characters written \xHH.
            std::string line = Escape(name) + "=" + Escape(std::string_view(value, strnlen(value, kValueSlotWidth)));
            std::printf("%s\n", platform::StoredTextForTerminal(line).c_str());
        }
        std::fflush(stdout);
    }

    hlp::InstallerVariableBlock* Get() { return &m_block; }

private:
    std::vector<char> m_names;
    std::vector<char> m_values;
    hlp::InstallerVariableBlock m_block{};
};

/// NorvoHlp, loaded from the program's library folder for the length of the call.
class HelperLibrary {
public:
    HelperLibrary(const HelperLibrary&) = delete;
    HelperLibrary& operator=(const HelperLibrary&) = delete;
    HelperLibrary() {
        std::string path = ProductLibraryPath(hlp::kHelperLibraryFile);
        if (path.empty())
            m_error = kNoProgramFolder;
        else
            m_library.LoadFile(path);
    }
    void* Find(std::string_view exportName) const {
        return m_library.FindAddress(platform::ExportedSymbolName(exportName).c_str());
    }
    explicit operator bool() const { return static_cast<bool>(m_library); }
    const std::string& Error() const { return m_error.empty() ? m_library.ErrorText() : m_error; }

private:
    platform::SystemLibrary m_library;
    std::string m_error;
};

/// How an export uses the store: the Get exports read it, those that set or add write it; the
/// processor type, the edits of a list variable and the service exports do not use it at all.
std::optional<platform::StoreUse> StoreUseOf(std::string_view exportName) {
    for (std::string_view reader : {"WiseGetConfig", "WiseGetAddress", "WiseGetMappings", "WiseGetLocalUserList"}) {
        if (exportName == reader)
            return platform::StoreUse::Read;
    }
    for (std::string_view writer : {"WiseSetConfig", "WiseSetAddress", "WiseSetMappings", "WiseAddLocalUser"}) {
        if (exportName == writer)
            return platform::StoreUse::Write;
    }
    return std::nullopt;
}

bool StoreFileExists(const std::string& path) {
    std::error_code failed;
    return std::filesystem::exists(path, failed) || failed;
}

} // namespace

int RunCallCommand(const Args& args) {
    if (args.empty())
        return UsageError("call needs an EXPORT");
    const std::string& exportName = args[0];
    const hlp::ExportEntry* entry = hlp::FindExport(exportName);
    if (!entry)
        return UsageError("'" + exportName + "' is not an export of NorvoHlp");
    if (entry->kind != hlp::ExportKind::Block && entry->kind != hlp::ExportKind::NoArguments)
        return UsageError("'" + exportName + "' does not take a variable block" +
                          (entry->kind == hlp::ExportKind::Console ? "; use 'norvo ism --helper'" : ""));

    std::vector<std::pair<std::string, std::string>> variables;
    std::optional<std::string> parameter;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--param") {
            if (i + 1 >= args.size())
                return UsageError("--param needs a TEXT");
            std::string problem;
            parameter.emplace();
            if (!platform::Windows1252FromTerminal(Unescape(args[++i]), &*parameter, &problem))
                return UsageError("--param: " + problem);
            // The text names a variable; an empty one would make the nameless "%%".
            if (parameter->empty())
                return UsageError("--param needs a TEXT that is not empty");
            continue;
        }
        std::size_t equals = args[i].find('=');
        if (equals == std::string::npos || equals == 0)
            return UsageError("expected KEYWORD=VALUE, got '" + args[i] + "'");
        // The block holds the script host's 8-bit texts: stored text, converted here once.
        std::string keyword, value, problem;
        if (!platform::Windows1252FromTerminal(Unescape(std::string_view(args[i]).substr(0, equals)), &keyword,
                                               &problem) ||
            !platform::Windows1252FromTerminal(Unescape(std::string_view(args[i]).substr(equals + 1)), &value,
                                               &problem))
            return UsageError("'" + args[i] + "': " + problem);
        if (keyword.size() + 3 > kNameSlotWidth)
            return UsageError("keyword '" + platform::TerminalFromWindows1252(keyword) + "' is longer than " +
                              std::to_string(kNameSlotWidth - 3) + " characters");
        if (value.size() + 1 > kValueSlotWidth)
            return UsageError("the value of " + platform::TerminalFromWindows1252(keyword) + " is longer than " +
                              std::to_string(kValueSlotWidth - 1) + " characters");
        variables.emplace_back(std::move(keyword), std::move(value));
    }

    std::optional<platform::StoreUse> use = StoreUseOf(exportName);
    // A writing export makes no store that is not there (a mistyped path): the library finds no
    // configuration in it and says so.
    if (use == platform::StoreUse::Write && !StoreFileExists(platform::CurrentRegistryPath()))
        use.reset();
    if (use) {
        if (std::string error = platform::OpenCurrentRegistry(*use); !error.empty())
            return Failure(error);
        // The exports report no failed write: say it once, before the export runs.
        if (*use == platform::StoreUse::Write && !platform::CurrentRegistry().Writable())
            std::fprintf(stderr, "norvo: warning: the settings store %s cannot be written; changes will not be saved\n",
                         platform::CurrentRegistryPath().c_str());
    }
    HandStoreToLibraries();

    HelperLibrary library;
    if (!library)
        return Failure("cannot load NorvoHlp: " + library.Error());
    void* function = library.Find(exportName);
    if (!function)
        return Failure("NorvoHlp has no export '" + exportName + "'");

    HostBlock block(static_cast<std::uint32_t>(variables.size()) + kSpareSlots);
    for (const auto& [keyword, value] : variables)
        block.Add(keyword, value);
    if (parameter)
        block.Get()->parameter = parameter->c_str();

    int status = 0;
    if (entry->kind == hlp::ExportKind::Block)
        status = reinterpret_cast<int (*)(hlp::InstallerVariableBlock*)>(function)(block.Get());
    else
        reinterpret_cast<int (*)()>(function)();
    block.Print();
    return status;
}

} // namespace hosts
