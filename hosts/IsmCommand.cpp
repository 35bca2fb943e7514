// `norvo ism [--helper] query|discover|info NAME|change 0|1|2|configure`: the console stand-in.
// Calls one of the five console entry points of Zelta (with --helper, their decorated copies in
// NorvoHlp, bound through the export-name mapping) and prints the filled record's fields as
// field=value lines, numbers in decimal and states as their numbers, after a result= line.

#include "access/ExportNames.h"
#include "admin/ZeltaExports.h"
#include "hosts/Command.h"
#include "hosts/ProductLibrary.h"
#include "platform/Registry.h"
#include "service/ConsoleEntryPoints.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace hosts {
namespace {

using Record = std::vector<std::uint8_t>;

// Reads four bytes, lowest first, whatever the byte order of the machine: 2C 01 00 00 gives 300.
// Each byte is widened to 32 unsigned bits before the shift, as a top byte of 80 hex or more would
// otherwise reach the sign bit of an int. The offset is not checked; offset + 3 must lie inside
// the record.
std::uint32_t Le32(const Record& r, std::size_t offset) {
    return std::uint32_t{r[offset]} | std::uint32_t{r[offset + 1]} << 8 | std::uint32_t{r[offset + 2]} << 16 |
           std::uint32_t{r[offset + 3]} << 24;
}

// The counterpart of Le32, with the same demand on the offset: 300 is stored as 2C 01 00 00.
void PutLe32(Record& r, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        r[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Picks the length by the size of the code point and puts six bits into each following byte.
// U+20AC takes the three-byte branch: 2 goes into E2, then 02 into 82 and 2C into AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

/// A zero-terminated text of 16-bit characters in a field, as UTF-8 (never past the field).
std::string WideField(const Record& r, std::size_t offset, std::size_t chars) {
    std::string out;
    // The length is counted in 16-bit units, not bytes, so the field takes 2 * chars bytes. A
    // field filled to the end without a zero stops here.
    for (std::size_t i = 0; i < chars; ++i) {
        char32_t c = static_cast<char32_t>(r[offset + 2 * i] | r[offset + 2 * i + 1] << 8);
        if (c == 0)
            break;
        // The first half of a surrogate pair is joined only if its second half still lies in the
        // field. D83D DE00 becomes 10000 + F400 + 200 = 1F600 hex, one character of four UTF-8
        // bytes.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < chars) {
            char32_t low = static_cast<char32_t>(r[offset + 2 * i + 2] | r[offset + 2 * i + 3] << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                // The second half is used up; without this step it would be output again as a
                // character.
                ++i;
            }
        }
        AppendUtf8(out, c);
    }
    return out;
}

/// UTF-8 to 16-bit characters; a byte that does not start a valid sequence stands for itself.
std::u16string Utf16(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        char32_t c = b;
        // The leading bits give the length: 110 means two bytes, 1110 three and 11110 four.
        // Anything else, a stray continuation byte included, counts as one.
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the text falls to the other branch, where its first
        // byte is taken alone and reading goes on with the next.
        if (n > 1 && i + n <= text.size()) {
            // Drops the length bits of the first byte: the mask is 1F, 0F or 07 hex for two, three
            // or four bytes. C3 A9 starts with 3 and ends as E9.
            c = b & (0x3F >> (n - 1));
            for (std::size_t k = 1; k < n; ++k)
                c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        } else {
            n = 1;
        }
        if (c >= 0x10000) {
            // Splits what lies above 10000 hex into two halves of ten bits: 1F600 leaves F600,
            // which gives D83D and DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += n;
    }
    return out;
}

void Print(const char* field, std::uint64_t value) {
    std::printf("%s=%llu\n", field, static_cast<unsigned long long>(value));
}
// Texts come out of a library's record or from the system, so they pass through TerminalText
// before they reach the terminal.
void Print(const char* field, const std::string& value) {
    std::printf("%s=%s\n", field, TerminalText(value).c_str());
}

// Shared by discover and info, and called whatever the result was. The record starts out zeroed,
// so if the export fills in nothing, this shows the size passed in, empty texts and state 0.
void PrintServerInfo(const Record& r) {
    Print("size", Le32(r, 0));
    Print("name", WideField(r, service::kServerInfoNameOffset, service::kServerInfoTextChars));
    Print("comment", WideField(r, service::kServerInfoCommentOffset, service::kServerInfoTextChars));
    Print("state", Le32(r, service::kServerInfoStateOffset));
}

/// The export's symbol in the library chosen.
std::string Symbol(bool helper, const char* plain, const char* decorated) {
    // Zelta is asked for the plain name as written; for the helper the decorated name is first
    // mapped to the symbol it is exported under.
    return helper ? platform::ExportedSymbolName(decorated) : std::string(plain);
}

constexpr const char* kUsage = "usage: norvo ism [--helper] query|discover|info NAME|change 0|1|2|configure";

} // namespace

// Checks all words before it opens the store or loads a library, so a usage error has no side
// effects. After that each verb goes the same way: find the export, prepare its arguments, print
// result= and then what was filled in.
int RunIsmCommand(const Args& given) {
    Args args = given;
    bool helper = false;
    // Recognised only as the first word. In "query --helper" it counts as one argument too many,
    // and after "info" it is taken for the server's name.
    if (!args.empty() && args[0] == "--helper") {
        helper = true;
        args.erase(args.begin());
    }
    if (args.empty())
        return UsageError(kUsage);
    const std::string& verb = args[0];
    // Counts the verb itself, so info and change need exactly one word after it.
    std::size_t wanted = (verb == "info" || verb == "change") ? 2 : 1;
    if ((verb != "query" && verb != "discover" && verb != "info" && verb != "change" && verb != "configure") ||
        args.size() != wanted)
        return UsageError(kUsage);
    int requested = 0;
    if (verb == "change") {
        if (args[1] != "0" && args[1] != "1" && args[1] != "2")
            return UsageError("the state to change to is 0 (stop), 1 (start) or 2 (pause)");
        // The test above leaves a single digit, so its distance from '0' is the number: "2" gives
        // 2.
        requested = args[1][0] - '0';
    }
    // Only configuring opens the sheet, which writes; the other entry points do not use the store.
    if (verb == "configure") {
        if (std::string error = platform::OpenCurrentRegistry(platform::StoreUse::Write); !error.empty())
            return Failure(error);
    }

    std::string_view file = helper ? hlp::kHelperLibraryFile : zelta::kLibraryFile;
    // Stays in scope until the function returns, as the function pointers found below lead into
    // this library.
    ProductLibrary library(file);
    if (!library)
        return Failure("cannot load " + std::string(file) + ": " + library.Error());
    // Returns the failure status, so that each branch can report an absent export and leave in one
    // statement.
    auto missing = [&](const std::string& symbol) { return Failure(std::string(file) + " has no " + symbol); };

    if (verb == "query") {
        std::string symbol = Symbol(helper, "ISMQueryServiceInfo", "_ISMQueryServiceInfo@4");
        auto call = library.Find<zelta::IsmQueryServiceInfoFunction>(symbol);
        if (!call)
            return missing(symbol);
        Record r(service::kServiceInfoSize, 0);
        // The size goes into the first field before the call; the rest of the record is zero.
        PutLe32(r, 0, service::kServiceInfoSize);
        // A statement of its own before the field lines, because the record is filled by this
        // call.
        Print("result", call(r.data()));
        Print("size", Le32(r, 0));
        Print("flags", Le32(r, 4));
        Print("discovery", Le32(r, 8));
        Print("version", Le32(r, 16));
        Print("reserved", Le32(r, 24));
        Print("bitmap", Le32(r, 28));
        Print("mask", Le32(r, 32));
        Print("largeBitmap", Le32(r, 36));
        Print("shortName", WideField(r, service::kServiceInfoShortNameOffset, service::kServiceInfoShortNameChars));
        Print("longName", WideField(r, service::kServiceInfoLongNameOffset, service::kServiceInfoLongNameChars));
    } else if (verb == "discover") {
        std::string symbol = Symbol(helper, "ISMDiscoverServers", "_ISMDiscoverServers@12");
        auto call = library.Find<zelta::IsmDiscoverServersFunction>(symbol);
        if (!call)
            return missing(symbol);
        Record r(service::kServerInfoSize, 0);
        PutLe32(r, 0, service::kServerInfoSize);
        // There is room for exactly one record, so one is printed below even if the count says
        // otherwise.
        std::uint32_t bufferSize = service::kServerInfoSize;
        std::uint32_t count = 0;
        Print("result", call(r.data(), &bufferSize, &count));
        Print("count", count);
        PrintServerInfo(r);
    } else if (verb == "info") {
        std::string symbol = Symbol(helper, "ISMQueryServerInfo", "_ISMQueryServerInfo@8");
        auto call = library.Find<zelta::IsmQueryServerInfoFunction>(symbol);
        if (!call)
            return missing(symbol);
        Record r(service::kServerInfoSize, 0);
        PutLe32(r, 0, service::kServerInfoSize);
        std::u16string name = Utf16(args[1]);
        Print("result", call(name.c_str(), r.data()));
        PrintServerInfo(r);
    } else if (verb == "change") {
        std::string symbol = Symbol(helper, "ISMChangeServiceState", "_ISMChangeServiceState@16");
        auto call = library.Find<zelta::IsmChangeServiceStateFunction>(symbol);
        if (!call)
            return missing(symbol);
        // Differs from the three states that can be asked for, so an untouched value is not
        // mistaken for one of them.
        int state = -1;
        Print("result", call(requested, &state, 0, nullptr));
        Print("state", static_cast<std::uint64_t>(state));
    } else {
        std::string symbol = Symbol(helper, "ISMConfigureServers", "_ISMConfigureServers@12");
        auto call = library.Find<zelta::IsmConfigureServersFunction>(symbol);
        if (!call)
            return missing(symbol);
        // Without a display that answers, the sheet is drawn into pictures, as `norvo control` does.
        if (std::string pages = helper ? std::string() : PagesFolderWithoutDisplay(); !pages.empty()) {
            // Not reached with --helper, where the folder is left empty and the display is not
            // probed.
            auto setDirectory = library.Find<zelta::SetScreenshotDirectoryFunction>("ZeltaSetScreenshotDirectory");
            if (!setDirectory)
                return Failure(std::string(file) + " cannot draw its pages");
            std::error_code ignored;
            // The path is made absolute so that it does not depend on the current folder later.
            // The form with an error code is used so that a failure is not thrown as an exception.
            setDirectory(std::filesystem::absolute(pages, ignored).c_str());
        }
        Print("result", call(nullptr, 0, nullptr));
    }
    std::fflush(stdout);
    // The status only says that the export was called; whether it succeeded is read from the
    // result= line.
    return 0;
}

} // namespace hosts
