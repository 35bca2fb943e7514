// `norvo COMMAND --help`: what each subcommand does and takes, on stdout. The manual page
// (packaging/norvo.1.scd) says the same at more length; change both together.

#include "access/ExportNames.h"
#include "hosts/Command.h"

#include <cstdio>
#include <string>

namespace hosts {
namespace {

// One entry per subcommand: the word it is called by and the text shown for it. The option lines
// for --registry and --help are left out of the texts, because PrintCommandHelp appends them from
// shared constants. A text has to end with a line break, or the blank line printed after it would
// only finish its last line.
struct Help {
    const char* command;
    // Where the store can be chosen, the usage line spells the option exactly as kStoreUsage does,
    // trailing blank included, because a plain text search cuts it out again.
    const char* text;
    // Last and with a default, so an entry may leave it out and then offers --registry; the cache
    // and gateway entries set it to false.
    bool usesStore = true; // false: the command reads no settings, so --registry is not offered
};

constexpr Help kHelp[] = {
    {"control", "usage: norvo [--registry PATH] control [--screenshots DIR]\n"
                "\n"
                "The Control Panel: opens the administration sheet \"Norvo Gateway Server Properties\".\n"
                "The first opening of a settings store writes every page's defaults.\n"
                "\n"
                "  --screenshots DIR  build the sheet, draw each page into DIR/1-general.png ...,\n"
                "                     close it with Cancel and exit 0; every message the sheet would\n"
                "                     show goes to stderr as TITLE: TEXT. Without a display this\n"
                "                     happens anyway, into $TMPDIR/norvo-screenshots.\n"},
    {"ism", "usage: norvo [--registry PATH] ism [--helper] query|discover|info NAME|change 0|1|2|configure\n"
            "\n"
            "The Internet Service Manager console: calls one console entry point of Zelta and prints\n"
            "result= and the filled record's fields as field=value lines (states as numbers).\n"
            "\n"
            "  query          the service's names, version and pictures\n"
            "  discover       the servers running the service (this machine)\n"
            "  info NAME      the state of the service on server NAME\n"
            "  change 0|1|2   stop, start or pause the gateway\n"
            "  configure      open the administration sheet\n"
            "  --helper       call the decorated copies in NorvoHlp instead\n"},
    {"call", "usage: norvo [--registry PATH] call EXPORT [--param TEXT] [KEYWORD=VALUE ...]\n"
             "\n"
             "The installer script host: builds a variable block holding the given variables in order\n"
             "(KEYWORD becomes %KEYWORD%), calls EXPORT of NorvoHlp, and prints every variable of the\n"
             "block as KEYWORD=VALUE, one a line. Backslash, CR and LF are written \\\\, \\r and \\n, in\n"
             "arguments too. Messages of the library go to stderr as TITLE: TEXT. The exit status is\n"
             "the export's result (0 for RestartService and _StopService@0).\n"
             "\n"
             "  --param TEXT   the script's parameter text (WiseGetCPU reads the name of the\n"
             "                 variable to set from it)\n"
             "\n"
             "exports:\n"},
    {"reg", "usage: norvo [--registry PATH] reg query KEY [/v NAME | /ve]\n"
            "       norvo reg add KEY [/v NAME | /ve] [/t REG_SZ|REG_EXPAND_SZ|REG_BINARY|REG_DWORD] [/d DATA] [/f]\n"
            "       norvo reg delete KEY [/v NAME | /ve] [/f]\n"
            "       norvo reg export KEY [FILE]\n"
            "       norvo reg import FILE\n"
            "\n"
            "The registry tool: reads and changes the settings store. KEY is written\n"
            "HKLM\\Software\\Norvo\\Gateway\\3.0\\... (or HKEY_LOCAL_MACHINE\\...). export writes REGEDIT4\n"
            "text to FILE or stdout with values in stored order; import reads REGEDIT4 or version 5.00\n"
            "files. Changing or removing what exists needs /f; the tool never asks.\n"},
    {"cache", "usage: norvo cache hash TEXT | file ROOT ADDRESS | refresh ROOT | list ROOT\n"
              "\n"
              "The proxy's disk cache below ROOT:\n"
              "\n"
              "  hash TEXT          the cache name hash of TEXT, 8 upper-case hex digits\n"
              "  file ROOT ADDRESS  the document file of an http:// or ftp:// address, a blank and HTTP or FTP\n"
              "  refresh ROOT       rebuild ROOT/!Proxy.fat as the cache browser does; a summary on stderr\n"
              "  list ROOT          the cached sites and documents, indented two blanks per level;\n"
              "                     writes nothing: without an index it says how to make one (exit 1)\n",
     false},
    {"service", "usage: norvo [--registry PATH] service state|start|stop|pause|restart\n"
                "\n"
                "The service controller: asks for or changes the gateway's state and prints the result\n"
                "as its number and name (0 stopped, 1 running, 2 paused, 3 undetermined). Exit 0 when\n"
                "the request reached its target state, 1 otherwise. The gateway program started is\n"
                "$NORVO_GATEWAY, else Zelta.exe beside norvo, else Zelta.exe on PATH.\n"},
    {"gateway", "usage: norvo gateway stat|expire\n"
                "\n"
                "One request over the gateway's control channel (127.0.0.1, $NORVO_CONTROL_PORT or 38121):\n"
                "\n"
                "  stat    print the gateway's statistics text\n"
                "  expire  have the gateway expire its cache now\n",
     false},
    {"check", "usage: norvo [--registry PATH] check [--json] [--no-network]\n"
              "\n"
              "Checks the stored configuration against this machine as it is now, as the gateway\n"
              "would meet it at its next start, and prints one line per problem:\n"
              "  error|warning: KEY VALUE: what is wrong; what to do\n"
              "Exit 0 when there is no error (warnings allowed), 1 when there is one, 2 for usage\n"
              "errors. Nothing is written and no folder is created; a missing store is an error.\n"
              "\n"
              "Checked: the services (records whole, kinds known, From ports 1..65535 and unique,\n"
              "not in use by another program, servers resolving, no loop back to the gateway,\n"
              "time-outs 0..3600); the allowed ranges (whole, at most 256, From not above To, none\n"
              "at all, every address or beyond the private blocks, overlapping, stored for a group\n"
              "\"TyrGroups\" does not list); the cache folder (exists or can be created, writable,\n"
              "100 MB free), its index !Proxy.fat, days and master proxy; the log folder, size and\n"
              "period; the dial-up connection's phone book entry; every value a page reads; the\n"
              "gateway program, and a restart owed after a change.\n"
              "\n"
              "  --json        one JSON array of {severity, key, value, message, hint}, [] for none\n"
              "  --no-network  look no names up (lookups otherwise take 2 s at most in all)\n"},
    {"history", "usage: norvo [--registry PATH] history [--limit N] [--key KEY] [--json]\n"
                "       norvo history show N [--json] [--show-secrets]\n"
                "       norvo history diff A [B] [--json] [--show-secrets]\n"
                "       norvo history restore N [--yes]\n"
                "       norvo history --keep VERSIONS BYTES\n"
                "\n"
                "The history of the settings store: every change that landed is one version, with its\n"
                "time (UTC), user, writer (the sheet's pages, a script export, a reg command ...) and\n"
                "values. Without a subcommand, lists the versions newest first. Reading the history\n"
                "never writes the store.\n"
                "\n"
                "  show N             what version N changed: - and + lines per value\n"
                "  diff A [B]         the net difference from the configuration after A to that\n"
                "                     after B, or to now\n"
                "  restore N          makes the configuration what it was right after N, as one new\n"
                "                     version; asks first (on a terminal only)\n"
                "  --keep VERSIONS BYTES  keep at most so many versions and recorded bytes (K, M, G\n"
                "                     after BYTES for KiB, MiB, GiB; default 1000 and 32M), the\n"
                "                     oldest dropped first; a single larger change is kept whole\n"
                "  --limit N          list the newest N versions only\n"
                "  --key KEY          list the versions that changed KEY or a key below it\n"
                "  --json             the same as JSON\n"
                "  --show-secrets     the passwords as stored, not as ********\n"
                "  --yes              restore without asking\n"},
};

// Indented like the option lines inside the texts, so that it continues their list when it is
// appended.
constexpr const char* kStoreOption = "  --registry PATH  the settings store (else $NORVO_REGISTRY, else\n"
                                    "                   $XDG_CONFIG_HOME/norvo/registry.db)\n";
// Closes the help of every command, with or without the store option above it.
constexpr const char* kHelpOption = "  --help           this text\n"
                                   "\n"
                                   "See norvo(1).\n";
// The trailing blank belongs to the phrase: cutting it from "norvo [--registry PATH] reg" leaves
// "norvo reg" with a single blank. A usage line that spelled the option differently would keep it.
constexpr std::string_view kStoreUsage = "[--registry PATH] ";

} // namespace

// Puts the help together in a fixed order: the command's text, for call the list of exports, a
// blank line, the store option where it applies, and the help option. Nothing is printed before a
// match is found, so after a false result the caller can still print a message of its own.
bool PrintCommandHelp(std::string_view command) {
    // Asked before the table, which holds the commands of all builds. The full build answers true
    // for any word, so there an unknown name gets past this test and is turned away by the search
    // below.
    if (!CommandInThisBuild(command))
        return false;
    for (const auto& h : kHelp) {
        // Compares the characters, not the pointers, since the left side is a string_view. The
        // match is exact and case counts.
        if (command != h.command)
            continue;
        // --registry only where it means something: a command that reads the settings, in a build
        // that keeps them in a file.
        bool storeOption = h.usesStore && StoreOptionInThisBuild();
        // A copy, because the table's literals cannot be changed and the phrase may have to be cut
        // out.
        std::string text = h.text;
        if (!storeOption) {
            // Each round removes one occurrence and searches again from the start, so a text with
            // several usage lines is handled too. It ends because every erase shortens the text; a
            // text without the phrase, such as the one for cache, is left as it is.
            for (std::size_t at; (at = text.find(kStoreUsage)) != std::string::npos;)
                text.erase(at, kStoreUsage.size());
        }
        // Written with fputs and not as a printf format: the text for call contains "%KEYWORD%",
        // which printf would take for a conversion.
        std::fputs(text.c_str(), stdout);
        // The text for call ends with the heading "exports:", so the names have to follow
        // directly, before the blank line and the options.
        if (command == "call") {
            for (const auto& e : hlp::kExports) {
                // Exports of other kinds are passed over in silence. The name is printed with an
                // explicit length, so it needs no terminating zero; printf wants that length as an
                // int, hence the cast.
                if (e.kind == hlp::ExportKind::Block || e.kind == hlp::ExportKind::NoArguments)
                    std::printf("  %.*s\n", static_cast<int>(e.name.size()), e.name.data());
            }
        }
        std::fputs("\n", stdout);
        // The same flag that kept the phrase in the usage line, so usage and option list cannot
        // disagree.
        if (storeOption)
            std::fputs(kStoreOption, stdout);
        std::fputs(kHelpOption, stdout);
        return true;
    }
    // Reached when no entry has this name.
    return false;
}

} // namespace hosts
