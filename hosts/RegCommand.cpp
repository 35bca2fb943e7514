// `norvo reg`: the registry tool, in the manner of the platform's reg command. It never prompts:
// changing or removing what exists needs /f, so scripts never hang on a question.

#include "hosts/Command.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/RegFile.h"
#include "platform/RegValueText.h"
#include "platform/Registry.h"
#include "platform/TargetFile.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"
#include "platform/WriterScope.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace hosts {
namespace {

using namespace platform;

// Turns the words after `reg` into an Options record, checks them in full, and hands a parsed
// subkey below HKEY_LOCAL_MACHINE to one handler per subcommand. Key, value name and text data are
// converted to stored form once, on the way in; stored text is converted back where a listing or
// message is built for the terminal. Add works inside a transaction and Delete under a hold on the
// store, so both print success after the change has landed. Handlers return the exit status of the
// process, and results meant for stdout pass through Print, which turns a failed flush into status
// 1.
constexpr char kSuccess[] = "The operation completed successfully.\n";
// Add returns this from inside its transaction as a signal of its own, so that a refused overwrite
// can be told from an error of the store afterwards.
constexpr LONG kValueExists = 183; // ERROR_ALREADY_EXISTS
// Larger input is no registry file; this keeps `import /dev/zero` from eating the memory.
constexpr std::size_t kMaxImportBytes = 64u << 20;

constexpr const char* kUsageLines[] = {
    "usage: norvo reg query KEY [/v NAME | /ve]",
    "       norvo reg add KEY [/v NAME | /ve] [/t REG_SZ|REG_EXPAND_SZ|REG_BINARY|REG_DWORD] [/d DATA] [/f]",
    "       norvo reg delete KEY [/v NAME | /ve] [/f]",
    "       norvo reg export KEY [FILE]",
    "       norvo reg import FILE",
    "KEY is written HKLM\\Software\\... or HKEY_LOCAL_MACHINE\\Software\\...",
};

// For mistakes in the form of the command: the problem comes first, then the syntax. Arguments
// that are well formed but cannot be stored or exported go to UsageError alone, since the syntax
// would not explain them.
int Usage(const std::string& problem) {
    UsageError("reg: " + problem);
    for (const char* line : kUsageLines)
        std::fprintf(stderr, "%s\n", line);
    return kUsageError;
}

/// A failure whose message holds stored text (key and value names), written for the terminal.
int StoredFailure(const std::string& message) {
    return Failure(StoredTextForTerminal(message, TerminalLayout::Lines));
}

/// A change the store did not take as it landed (a commit, the end of a hold): nothing of it is
/// stored, and the message names the store and the cause.
int NotWritten(LONG status) {
    // The caller must know that no single step failed, because this text speaks of the store as a
    // whole. Add, Delete and Import each tell the two cases apart before they come here.
    return StoredFailure("the settings store " + CurrentRegistryPath() + " could not be written: " +
                         RegistryStatusText(status) + "; nothing was changed");
}

/// An argument as stored text; false with a reason naming the character that cannot be stored.
bool StoredArgument(const std::string& argument, const char* what, std::string* stored, std::string* problem) {
    // RunRegCommand passes o.name and o.data as source and target at once, so the conversion has
    // to cope with `argument` and `*stored` being the same string.
    std::string reason;
    if (Windows1252FromTerminal(argument, stored, &reason))
        return true;
    *problem = std::string(what) + ": " + reason;
    return false;
}

// The has flags keep "not given" apart from "given but empty": /ve sets hasName and leaves name
// empty, and /d "" sets hasData with empty data. ParseOptions fills the record with the words as
// typed; RunRegCommand then replaces name, and data of a text type, by their stored form.
struct Options {
    // Element 0 is the KEY, or the FILE of an import; element 1 is the optional FILE of an export.
    std::vector<std::string> positional;
    bool hasName = false; // /v NAME or /ve
    std::string name;
    bool hasType = false;
    std::string type;
    bool hasData = false;
    std::string data;
    bool force = false;
};

/// Options are "/x" or "-x", any case. Only the spellings a subcommand knows count as options, so a
/// path such as "/tmp/a.reg" stays an argument.
bool ParseOptions(const Args& args, std::string_view known, Options* o, std::string* problem) {
    // args[0] is the subcommand itself, so the scan starts behind it.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string opt;
        // A lone "/" or "-" has no letter after it and stays an argument.
        if (a.size() >= 2 && (a[0] == '/' || a[0] == '-')) {
            std::string lower = ToLowerAscii(std::string_view(a).substr(1));
            if (lower == "v" || lower == "ve" || lower == "t" || lower == "d" || lower == "f")
                opt = lower;
        }
        // `known` lists the options with a blank on both sides of each. Searching for " v "
        // therefore cannot match inside " ve ", and a new entry in such a list needs both blanks
        // too.
        if (opt.empty() || known.find(" " + opt + " ") == std::string_view::npos) {
            o->positional.push_back(a);
            continue;
        }
        // Takes the next word whatever it looks like, so `/d /f` gives the data "/f" and does not
        // set force. It moves `i` itself, which keeps the loop from reading that word again as an
        // option. `*has` is set only once a value is there.
        auto takeValue = [&](bool* has, std::string* value, const char* what) {
            if (*has) {
                *problem = "'" + a + "' is given twice";
                return false;
            }
            if (i + 1 >= args.size()) {
                *problem = "'" + a + "' needs " + what;
                return false;
            }
            *has = true;
            *value = args[++i];
            return true;
        };
        if (opt == "v" || opt == "ve") {
            // Tested before either spelling is handled, so /v twice, /ve twice and a mix of both
            // are all refused here.
            if (o->hasName) {
                *problem = "give one of /v NAME and /ve";
                return false;
            }
            // The name stays empty, and an empty name is how the default value is addressed
            // throughout.
            if (opt == "ve")
                o->hasName = true;
            else if (!takeValue(&o->hasName, &o->name, "a value NAME"))
                return false;
        } else if (opt == "t") {
            if (!takeValue(&o->hasType, &o->type, "a TYPE"))
                return false;
        } else if (opt == "d") {
            if (!takeValue(&o->hasData, &o->data, "DATA"))
                return false;
        } else if (opt == "f") {
            o->force = true;
        }
    }
    return true;
}

// `text` is already in stored form, which is why the messages convert it back for the terminal.
// The root is checked and then dropped: the handlers pass HKEY_LOCAL_MACHINE themselves and need
// just the part below it.
bool ParseKeyArgument(const std::string& text, std::string* subKey, std::string* problem) {
    HKEY root = 0;
    if (!ParseRootedKey(text, &root, subKey)) {
        *problem = "KEY must begin with HKLM or HKEY_LOCAL_MACHINE: '" + TerminalFromWindows1252(text) + "'";
        return false;
    }
    if (!ValidKeyPath(*subKey)) {
        *problem =
            "invalid key name '" + TerminalFromWindows1252(text) + "' (each level needs a name of 1 to 255 characters)";
        return false;
    }
    return true;
}

// For messages; the quotes keep a value really named "(Default)" apart from the default value.
std::string ValueLabel(const std::string& name) {
    return name.empty() ? "(Default)" : "'" + name + "'";
}

// A missing key gets a plain sentence of its own; other causes are shown with the store's status
// text.
int KeyFailure(const std::string& subKey, LONG status) {
    if (status == ERROR_FILE_NOT_FOUND)
        return StoredFailure("key " + FullKeyName(subKey) + " does not exist");
    return StoredFailure("cannot open key " + FullKeyName(subKey) + ": " + RegistryStatusText(status));
}

// Name and data are converted for the terminal here, one by one, so Query can join the lines and
// print them without another conversion.
std::string ValueLine(const std::string& name, DWORD type, const std::vector<std::uint8_t>& data) {
    return "    " + (name.empty() ? std::string("(Default)") : StoredTextForTerminal(name)) + "    " +
           RegTypeName(type) + "    " + StoredTextForTerminal(RegValueText(type, data)) + "\n";
}

// Writes by length, so a zero character inside the text does not cut it short.
int Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return FlushOutput() ? 0 : 1;
}

// The whole listing is gathered in `out` before anything is printed. An error halfway through
// leaves stdout empty instead of showing a part that looks complete.
int Query(Registry& registry, const std::string& subKey, const Options& o) {
    std::string stored;
    // The path found here serves for opening the key and for the headings. If the lookup or the
    // open fails, the message names the key as it was typed.
    LONG rc = StoredKeyPath(registry, subKey, &stored);
    KeyHolder key(registry);
    if (rc == ERROR_SUCCESS)
        rc = registry.OpenKey(HKEY_LOCAL_MACHINE, stored, KEY_READ, key.Out());
    if (rc != ERROR_SUCCESS)
        return KeyFailure(subKey, rc);
    std::string out = StoredTextForTerminal(FullKeyName(stored)) + "\n";
    std::string name;
    std::vector<std::uint8_t> data;
    DWORD type = REG_NONE;
    if (o.hasName) {
        DWORD size = 0;
        // The first call has no buffer and asks for the size; the second fills a buffer of that
        // size.
        rc = registry.QueryValue(key.Get(), o.name, &type, nullptr, &size);
        if (rc == ERROR_SUCCESS) {
            data.resize(size);
            rc = registry.QueryValue(key.Get(), o.name, &type, data.data(), &size);
            // The second call gets `size` by address and may change it, so the buffer is fitted to
            // what was reported last.
            data.resize(size);
        }
        if (rc == ERROR_FILE_NOT_FOUND)
            return StoredFailure("value " + ValueLabel(o.name) + " does not exist in " + FullKeyName(stored));
        if (rc != ERROR_SUCCESS)
            return StoredFailure("cannot read value " + ValueLabel(o.name) + ": " + RegistryStatusText(rc));
        // The stored spelling of the name, as the full listing shows it.
        for (DWORD i = 0; registry.EnumValue(key.Get(), i, &name, nullptr, nullptr) == ERROR_SUCCESS; ++i) {
            if (EqualsNoCase(name, o.name))
                break;
        }
        // The loop can also end without a match, and `name` may then hold another value's name.
        // The typed name is the fallback, so the data is not shown under a wrong label.
        if (!EqualsNoCase(name, o.name))
            name = o.name;
        return Print(out + ValueLine(name, type, data));
    }
    for (DWORD i = 0;; ++i) {
        rc = registry.EnumValue(key.Get(), i, &name, &type, &data);
        // The one regular end of the list; another status abandons the query, so a listing is
        // never silently short.
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS)
            return StoredFailure("cannot read the values of " + FullKeyName(stored) + ": " + RegistryStatusText(rc));
        out += ValueLine(name, type, data);
    }
    out += "\n";
    for (DWORD i = 0;; ++i) {
        rc = registry.EnumKey(key.Get(), i, &name);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS)
            return StoredFailure("cannot list the subkeys of " + FullKeyName(stored) + ": " + RegistryStatusText(rc));
        // At the root `stored` is empty and no backslash may be put in front: the subkey is
        // "Software" there, but "Software\Norvo" below "Software".
        out += StoredTextForTerminal(FullKeyName(stored.empty() ? name : stored + "\\" + name)) + "\n";
    }
    return Print(out);
}

/// The bytes `add` stores for /t and /d; false with a reason when the data does not fit the type.
bool BuildValue(const Options& o, DWORD* type, std::vector<std::uint8_t>* data, std::string* problem) {
    // `*data` must come in empty, because the REG_BINARY branch appends to it. Without /d a text
    // becomes a single zero byte, a REG_DWORD becomes 0 and a REG_BINARY has no bytes at all.
    std::string t = o.hasType ? ToLowerAscii(o.type) : "reg_sz";
    const std::string& d = o.data;
    if (t == "reg_sz" || t == "reg_expand_sz") {
        *type = t == "reg_sz" ? REG_SZ : REG_EXPAND_SZ;
        if (d.find('\0') != std::string::npos) {
            *problem = "a text cannot hold a zero character";
            return false;
        }
        data->assign(d.begin(), d.end());
        data->push_back(0); // stored with its terminating zero, as the platform's texts are
        return true;
    }
    // Stored as four bytes, lowest first, whatever the byte order of the machine: 258 is 0x102 and
    // becomes 02 01 00 00.
    if (t == "reg_dword") {
        *type = REG_DWORD;
        unsigned long long v = 0;
        // More than two characters are required, so a bare "0x" is read as decimal and refused at
        // its 'x'.
        bool hex = d.size() > 2 && d[0] == '0' && (d[1] == 'x' || d[1] == 'X');
        std::string_view digits = hex ? std::string_view(d).substr(2) : std::string_view(d);
        // The length limit keeps `v` from wrapping unnoticed. Ten decimal digits reach 9999999999,
        // which fits 64 bits, and the range check below then refuses whatever exceeds 4294967295.
        // Leading zeros count: 0x000000001 has nine digits and is refused.
        bool ok = !digits.empty() && digits.size() <= (hex ? 8u : 10u);
        for (char c : digits) {
            int value = c >= '0' && c <= '9'          ? c - '0'
                        : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                      : -1;
            if (value < 0) {
                ok = false;
                break;
            }
            v = v * (hex ? 16u : 10u) + static_cast<unsigned>(value);
        }
        // Without /d there are no digits and `ok` is false by now, so it is set again. An explicit
        // /d "" does not come here and is refused.
        if (!o.hasData) {
            ok = true; // no /d: zero, as the platform's tool stores
            v = 0;
        }
        if (!ok || v > 0xFFFFFFFFull) {
            *problem = "REG_DWORD data must be a number from 0 to 4294967295 or 0x0 to 0xFFFFFFFF: '" + d + "'";
            return false;
        }
        *data = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                 static_cast<std::uint8_t>(v >> 24)};
        return true;
    }
    if (t == "reg_binary") {
        *type = REG_BINARY;
        // An even length also guarantees that d[i + 1] exists in the loop below.
        if (d.size() % 2 != 0) {
            *problem = "REG_BINARY data must be pairs of hex digits: '" + d + "'";
            return false;
        }
        for (std::size_t i = 0; i < d.size(); i += 2) {
            auto hexValue = [](char c) {
                return c >= '0' && c <= '9'   ? c - '0'
                       : c >= 'a' && c <= 'f' ? c - 'a' + 10
                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
            };
            int high = hexValue(d[i]), low = hexValue(d[i + 1]);
            if (high < 0 || low < 0) {
                *problem = "REG_BINARY data must be pairs of hex digits: '" + d + "'";
                return false;
            }
            // "4F" gives 4 * 16 + 15 = 79.
            data->push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
        return true;
    }
    *problem = "unsupported type '" + o.type + "' (use REG_SZ, REG_EXPAND_SZ, REG_BINARY or REG_DWORD)";
    return false;
}

// Without a name this creates the key and ignores `type` and `data`; a key that is there already
// counts as success.
int Add(Registry& registry, const std::string& subKey, const Options& o, DWORD type,
        const std::vector<std::uint8_t>& data) {
    // Set by each store call that fails in the transaction. Still empty after an error, it shows
    // that the steps went well and the commit did not.
    std::string what;
    // One transaction: a refused overwrite leaves no newly created key behind either.
    LONG rc = registry.Atomically([&]() -> LONG {
        KeyHolder key(registry);
        LONG s = registry.CreateKey(HKEY_LOCAL_MACHINE, subKey, "", KEY_ALL_ACCESS, key.Out(), nullptr);
        if (s != ERROR_SUCCESS) {
            what = "cannot create key " + FullKeyName(subKey);
            return s;
        }
        if (!o.hasName)
            return ERROR_SUCCESS;
        if (!o.force) {
            // Null outputs: the question is just whether the value exists.
            s = registry.QueryValue(key.Get(), o.name, nullptr, nullptr, nullptr);
            if (s == ERROR_SUCCESS)
                return kValueExists;
            if (s != ERROR_FILE_NOT_FOUND) {
                what = "cannot read value " + ValueLabel(o.name);
                return s;
            }
        }
        s = registry.SetValue(key.Get(), o.name, type, data.data(), static_cast<DWORD>(data.size()));
        if (s != ERROR_SUCCESS)
            what = "cannot set value " + ValueLabel(o.name);
        return s;
    });
    // Has to be tested first: a refused overwrite leaves `what` empty as well and would otherwise
    // be reported as a failed commit.
    if (rc == kValueExists)
        return StoredFailure("value " + ValueLabel(o.name) + " already exists in " + FullKeyName(subKey) +
                             "; add /f to overwrite it");
    if (rc != ERROR_SUCCESS && what.empty())
        return NotWritten(rc);
    if (rc != ERROR_SUCCESS)
        return StoredFailure(what + ": " + RegistryStatusText(rc));
    return Print(kSuccess);
}

/// The checks and the removal of `delete`; 0 when it is done, nothing printed then.
int DeleteChecked(Registry& registry, const std::string& subKey, const Options& o) {
    // Existence is checked before /f is asked for, so a missing value or key is reported as
    // missing and the user is not sent back to add /f for nothing.
    if (o.hasName) {
        KeyHolder key(registry);
        LONG rc = registry.OpenKey(HKEY_LOCAL_MACHINE, subKey, KEY_QUERY_VALUE | KEY_SET_VALUE, key.Out());
        if (rc != ERROR_SUCCESS)
            return KeyFailure(subKey, rc);
        rc = registry.QueryValue(key.Get(), o.name, nullptr, nullptr, nullptr);
        if (rc == ERROR_FILE_NOT_FOUND)
            return StoredFailure("value " + ValueLabel(o.name) + " does not exist in " + FullKeyName(subKey));
        if (rc != ERROR_SUCCESS)
            return StoredFailure("cannot read value " + ValueLabel(o.name) + ": " + RegistryStatusText(rc));
        if (!o.force)
            return StoredFailure("deleting value " + ValueLabel(o.name) + " of " + FullKeyName(subKey) + " needs /f");
        rc = registry.DeleteValue(key.Get(), o.name);
        if (rc != ERROR_SUCCESS)
            return StoredFailure("cannot delete value " + ValueLabel(o.name) + ": " + RegistryStatusText(rc));
        return 0;
    }
    {
        // The braces end this KeyHolder before DeleteTree runs; the key is opened just to learn
        // whether it can be.
        KeyHolder key(registry);
        LONG rc = registry.OpenKey(HKEY_LOCAL_MACHINE, subKey, KEY_READ, key.Out());
        if (rc != ERROR_SUCCESS)
            return KeyFailure(subKey, rc);
    }
    if (!o.force)
        return StoredFailure("deleting key " + FullKeyName(subKey) + " and everything below it needs /f");
    LONG rc = registry.DeleteTree(HKEY_LOCAL_MACHINE, subKey);
    if (rc == ERROR_FILE_NOT_FOUND)
        return KeyFailure(subKey, rc);
    if (rc != ERROR_SUCCESS)
        return StoredFailure("cannot delete key " + FullKeyName(subKey) + ": " + RegistryStatusText(rc));
    return 0;
}

int Delete(Registry& registry, const std::string& subKey, const Options& o) {
    // What is checked is what is removed: another process cannot change it in between.
    StoreHold hold(registry);
    // A failed check has printed its message already and leaves without End; the hold then goes
    // out of scope.
    if (int status = DeleteChecked(registry, subKey, o); status != 0)
        return status;
    // The removal counts once End reports that it landed, so the success line must not move above
    // this.
    if (LONG landed = hold.End(); landed != ERROR_SUCCESS)
        return NotWritten(landed);
    return Print(kSuccess);
}

int Export(Registry& registry, const std::string& subKey, const Options& o) {
    std::string text, error;
    // The export is complete in memory before the target is touched, so a key that cannot be
    // exported leaves an existing FILE as it was.
    if (!ExportRegFile(registry, subKey, &text, &error))
        return Failure(error);
    // On a terminal the file is shown, not stored: its texts are converted as any stored text is and
    // must not drive the terminal. Elsewhere it is the file, byte for byte, CR LF as written.
    if (o.positional.size() == 1) {
        bool terminal = platform::IsTerminal(stdout);
        // Must come before the first byte: a stdout in text mode, as on Windows, would turn each
        // CR LF into CR CR LF.
        WriteBytesUnchanged(stdout);
        return Print(terminal ? StoredTextForTerminal(text, TerminalLayout::Lines) : text);
    }
    const std::string& file = o.positional[1];
    // Owner-only, as the store itself: an export holds the passwords the gateway keeps in clear.
    if (!WriteTargetFile(file, text, NewFileMode::OwnerOnly, &error))
        return Failure("cannot write " + file + ": " + error);
    // Printed for the FILE form alone. Without FILE, stdout carries the export itself and an extra
    // line would become part of it.
    return Print(kSuccess);
}

// Appends to `*text`, so the caller passes an empty string. Binary mode keeps the bytes as they
// are in the file.
bool ReadFile(const std::string& path, std::string* text, std::string* error) {
    std::FILE* f = OpenNamedFile(path, "rb");
    if (!f) {
        *error = std::strerror(errno);
        return false;
    }
    char buf[65536];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text->append(buf, n);
        // Checked after each block, so at most one block beyond the limit is held; a file of
        // exactly 64 MiB still passes.
        if (text->size() > kMaxImportBytes) {
            std::fclose(f);
            *error = "too large for a registry file";
            return false;
        }
    }
    // fread returns 0 at the end of the file and on an error alike; ferror tells which it was.
    bool failed = std::ferror(f) != 0;
    // Saved now because fclose may overwrite errno.
    int readErrno = errno;
    std::fclose(f);
    if (failed)
        *error = std::strerror(readErrno);
    return !failed;
}

int Import(Registry& registry, const std::string& file) {
    std::string text, error;
    if (!ReadFile(file, &text, &error))
        return Failure("cannot read " + file + ": " + error);
    RegFileError fault;
    if (!ImportRegFile(registry, text, &fault)) {
        // No line but a status means the file was understood and the store did not take it.
        // Otherwise the fault is in the file, shown as "a.reg:12: reason", or without the number
        // when no line is known.
        if (fault.line == 0 && fault.status != ERROR_SUCCESS)
            return NotWritten(fault.status);
        // The compiler's form, so that editors can jump to the line.
        std::string reason = TerminalText(TerminalFromUtf8(fault.reason));
        if (fault.line)
            std::fprintf(stderr, "%s:%zu: %s\n", TerminalText(file).c_str(), fault.line, reason.c_str());
        else
            std::fprintf(stderr, "%s: %s\n", TerminalText(file).c_str(), reason.c_str());
        return 1;
    }
    return Print(kSuccess);
}

} // namespace

// The order of the checks matters: conversion to stored text comes before parsing the key and
// building the value, since both work on stored text.
int RunRegCommand(const Args& args) {
    if (args.empty())
        return Usage("a subcommand is needed");
    std::string sub = ToLowerAscii(args[0]);
    // Stays empty for export and import, so each of their words is an argument, even one that
    // looks like an option.
    std::string_view known;
    std::size_t minArgs = 1, maxArgs = 1;
    if (sub == "query") {
        known = " v ve ";
    } else if (sub == "add") {
        known = " v ve t d f ";
    } else if (sub == "delete") {
        known = " v ve f ";
    } else if (sub == "export") {
        maxArgs = 2;
    } else if (sub == "import") {
    } else {
        return Usage("unknown subcommand '" + args[0] + "'");
    }

    Options o;
    std::string problem;
    if (!ParseOptions(args, known, &o, &problem))
        return Usage(problem);
    if (o.positional.size() < minArgs)
        return Usage(sub + " needs " + (sub == "import" ? "a FILE" : "a KEY"));
    // An option the subcommand does not know ends up here too: in `query KEY /f` the "/f" is the
    // second argument, and positional[1] names it.
    if (o.positional.size() > maxArgs)
        return Usage("unexpected argument '" + o.positional[maxArgs] + "'");

    // Arguments become stored text here, once; a FILE is a path and stays as given.
    std::string keyText;
    if (sub != "import" && !StoredArgument(o.positional[0], "KEY", &keyText, &problem))
        return UsageError("reg: " + problem);
    if (o.hasName && !StoredArgument(o.name, "/v NAME", &o.name, &problem))
        return UsageError("reg: " + problem);
    std::string typeName = ToLowerAscii(o.type);
    // Data of other types is left as typed, as BuildValue accepts nothing but digits there. An
    // unknown type passes through as well and is refused by BuildValue, which names it.
    bool textData = !o.hasType || typeName == "reg_sz" || typeName == "reg_expand_sz";
    if (o.hasData && textData && !StoredArgument(o.data, "/d DATA", &o.data, &problem))
        return UsageError("reg: " + problem);

    std::string subKey;
    if (sub != "import" && !ParseKeyArgument(keyText, &subKey, &problem))
        return Usage(problem);
    // With an empty subkey, `delete /f` would send DeleteTree to the root of the whole store.
    if ((sub == "add" || sub == "delete") && subKey.empty())
        return Usage(sub + " needs a key below HKEY_LOCAL_MACHINE");
    // Keys that are deeper already (made by an earlier version) can still be read and deleted.
    if (sub == "add" && KeyPathDepth(subKey) > kMaxKeyDepth)
        return Usage("KEY is " + std::to_string(KeyPathDepth(subKey)) + " levels deep; keys can be at most " +
                     std::to_string(kMaxKeyDepth) + " levels below HKEY_LOCAL_MACHINE");
    // A name a registry file cannot carry would make every later export of the tree fail.
    if (sub == "add" && !RegFileCarriesName(subKey))
        return UsageError(UnexportableKeyName(subKey));
    if (sub == "add" && o.hasName && !RegFileCarriesName(o.name))
        return UsageError(UnexportableValueName(subKey, o.name));
    DWORD type = REG_SZ;
    std::vector<std::uint8_t> data;
    if (sub == "add") {
        if ((o.hasType || o.hasData) && !o.hasName)
            return Usage("/t and /d need /v NAME or /ve");
        if (o.hasName && !BuildValue(o, &type, &data, &problem))
            return Usage(problem);
    }

    // Only what adds creates a store; a delete has nothing to remove from a store that is not there.
    bool writes = sub == "add" || sub == "import" || sub == "delete";
    // Reached after the arguments have passed their checks, so a mistyped `add` does not create a
    // store.
    if (std::string error = OpenCurrentRegistry(sub == "add" || sub == "import" ? StoreUse::Write : StoreUse::Read);
        !error.empty())
        return Failure(error);
    Registry& registry = CurrentRegistry();
    // Needed for delete above all: it opens the store with StoreUse::Read, so the open alone does
    // not show that a change is possible.
    if (writes && !registry.Writable())
        return Failure("the settings store " + CurrentRegistryPath() + " cannot be written; nothing was changed");
    if (sub == "query")
        return Query(registry, subKey, o);
    // Lives until the handler has returned, so the changes made below fall inside it. An import is
    // labelled with its file, as in "norvo reg import a.reg".
    WriterScope writer("norvo reg " + (sub == "import" ? "import " + o.positional[0] : sub));
    if (sub == "add")
        return Add(registry, subKey, o, type, data);
    if (sub == "delete")
        return Delete(registry, subKey, o);
    if (sub == "export")
        return Export(registry, subKey, o);
    // Unknown subcommands were refused at the top, so what is left here is import.
    return Import(registry, o.positional[0]);
}

} // namespace hosts
