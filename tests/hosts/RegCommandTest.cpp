/*
 * Checks the `reg` command by its exit status (0 done, 1 failed, 2 wrong usage), its exact output
 * and the bytes it leaves in the settings store. Many tests call hosts::RunRegCommand inside the
 * test process through Run, while Put, Get, KeyExists and Registry() reach the store directly, so
 * what the command says and what it did are checked apart. Where a real process or its standard
 * output matters, the built program is started through a shell and told its store with --registry.
 * Tests of refused changes also look at the store afterwards, often by comparing an export from
 * before with one from after.
 */
#include "hosts/Command.h"
#include "platform/RegFile.h"
#include "platform/TextEncoding.h"
#include "tests/common/FailingRegistry.h"
#include "tests/common/TestSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using testing_support::Bytes;
using testing_support::Hex;

namespace {

using Result = testing_support::RunResult;
using testing_support::ReadFile;
using testing_support::ShellQuote;
using testing_support::Sz;

// Replaces the file's content. Binary mode keeps \r\n as given, and the string_view carries its
// own length, so text with NUL bytes inside, such as a UTF-16 file, is written whole.
void WriteAll(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Run works on the current registry of this process, so SetCurrentRegistry changes what it sees;
// RunProgram starts another process, which knows only the store file named in its arguments.
class RegCommandTest : public testing_support::StoreTest {
protected:
    // Runs the command in this process with both streams captured. GoogleTest allows one capture
    // of a stream at a time, so calls cannot be nested, and both captures are ended before
    // returning so that the next call can start its own.
    Result Run(const hosts::Args& args) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int status = hosts::RunRegCommand(args);
        // Text still in the stdio buffers has to get out while the capture is on, or it could be
        // missing from this result.
        std::fflush(stdout);
        std::fflush(stderr);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        return {status, out, err};
    }

    /// The `norvo` program on a store file of its own choosing, as scripts run it.
    Result RunProgram(const std::string& arguments) {
        // Only the program's path is quoted here. The arguments are shell text, so callers quote
        // their own paths and keys and pass --registry themselves.
        return testing_support::RunShell(testing_support::ShellQuote(testing_support::BinDir() + "/norvo") + " " +
                                             arguments,
                                         m_dir);
    }

    // Asks for the type alone by passing null for data and size. A missing key and a missing value
    // both give nullopt, and the key handle is closed in either case once it was opened.
    std::optional<DWORD> TypeOf(const std::string& key, const std::string& name) {
        HKEY h = 0;
        if (Registry().OpenKey(HKEY_LOCAL_MACHINE, key, KEY_READ, &h) != ERROR_SUCCESS)
            return std::nullopt;
        DWORD type = 0;
        LONG rc = Registry().QueryValue(h, name, &type, nullptr, nullptr);
        Registry().CloseKey(h);
        return rc == ERROR_SUCCESS ? std::optional<DWORD>(type) : std::nullopt;
    }

    /// The whole tree below Software as export writes it.
    std::string ExportAll() {
        // Two such texts, taken before and after a command, are compared to show that it changed
        // nothing. A failed export is reported as a test failure, but the text is still returned.
        std::string text, error;
        EXPECT_TRUE(ExportRegFile(Registry(), "Software", &text, &error)) << error;
        return text;
    }
};

// The success line of add, delete, import and export to a file. Export to standard output does not
// print it, since it would end up inside the registry text.
const char kDone[] = "The operation completed successfully.\n";

// query: the key, its values in stored order in the reg tool's columns, a blank line, the subkeys.
TEST_F(RegCommandTest, QueryListsValuesAndSubkeys) {
    const std::string key = "Software\\Q";
    // The explicit length counts the terminating NUL as stored data: "def" and its NUL make 4
    // bytes. A string_view made from the plain literal would stop before the NUL.
    Put(key, "", REG_SZ, Bytes(std::string_view("def\0", 4)));
    // Nine bytes with text after the first NUL: the query shows "abc" and drops the rest.
    Put(key, "Name", REG_SZ, Bytes(std::string_view("abc\0junk\0", 9)));
    Put(key, "Bin", REG_BINARY, Hex("0a ff"));
    // The bytes are little-endian, so 2c 00 00 00 is shown as 0x2c.
    Put(key, "Dw", REG_DWORD, Hex("2c 00 00 00"));
    Put(key, "Exp", REG_EXPAND_SZ, Bytes(std::string_view("%A%\0", 4)));
    // Type 7 is REG_MULTI_SZ. The NUL between the strings is shown as a backslash and a zero, and
    // the closing NULs are left out: a\0b.
    Put(key, "Multi", 7, Bytes(std::string_view("a\0b\0\0", 5)));
    // Two bytes are too few for a DWORD, so they are expected as plain hex, 0102, and not as a
    // number with 0x.
    Put(key, "Short", REG_DWORD, Hex("01 02"));
    // A type without a name is shown as its decimal number: 0x100 becomes 256.
    Put(key, "Odd", 0x100, Hex("01"));
    // Sub is stored before a and would also come first in byte order ('S' is 0x53, 'a' is 0x61).
    // The output lists a first, so subkeys are sorted without regard to case.
    Put(key + "\\Sub", "x", REG_DWORD, Hex("01 00 00 00"));
    Put(key + "\\a", "x", REG_DWORD, Hex("01 00 00 00"));

    // The key is typed in lower case with the short root name; the output shows the long root name
    // and the letters as they were stored.
    Result r = Run({"query", "hklm\\software\\q"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "HKEY_LOCAL_MACHINE\\Software\\Q\n"
                     "    (Default)    REG_SZ    def\n"
                     "    Name    REG_SZ    abc\n"
                     "    Bin    REG_BINARY    0AFF\n"
                     "    Dw    REG_DWORD    0x2c\n"
                     "    Exp    REG_EXPAND_SZ    %A%\n"
                     "    Multi    REG_MULTI_SZ    a\\0b\n"
                     "    Short    REG_DWORD    0102\n"
                     "    Odd    256    01\n"
                     "\n"
                     "HKEY_LOCAL_MACHINE\\Software\\Q\\a\n"
                     "HKEY_LOCAL_MACHINE\\Software\\Q\\Sub\n");
    EXPECT_EQ(r.err, "");

    // With /v the name is matched without regard to case but shown as stored, and neither the
    // blank line nor the subkeys follow.
    r = Run({"query", "HKEY_LOCAL_MACHINE\\Software\\Q", "/v", "dw"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "HKEY_LOCAL_MACHINE\\Software\\Q\n    Dw    REG_DWORD    0x2c\n");
    // /ve selects the value with the empty name, shown as (Default).
    r = Run({"query", "HKLM\\Software\\Q", "/ve"});
    EXPECT_EQ(r.out, "HKEY_LOCAL_MACHINE\\Software\\Q\n    (Default)    REG_SZ    def\n");
}

TEST_F(RegCommandTest, QueryOfMissingThingsFails) {
    Put("Software\\Q", "v", REG_SZ, Hex("00"));
    Result r = Run({"query", "HKLM\\Software\\Missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "norvo: key HKEY_LOCAL_MACHINE\\Software\\Missing does not exist\n");
    // The key exists here, so the message has to be about the value and not about the key.
    r = Run({"query", "HKLM\\Software\\Q", "/v", "nope"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "norvo: value 'nope' does not exist in HKEY_LOCAL_MACHINE\\Software\\Q\n");
}

// add: types and data forms; an existing value changes only with /f; nothing is ever asked.
TEST_F(RegCommandTest, AddStoresTypedDataAndNeedsForceToOverwrite) {
    const std::string k = "HKLM\\Software\\A";
    // Each row holds the options after `add KEY`, then the type and bytes expected. Without /t the
    // type is REG_SZ, and without /d the data is an empty string, one NUL byte. Type names and hex
    // digits may be in either case. A DWORD may be decimal or 0x hex: 44 is 0x2c, stored as 2c 00
    // 00 00, and 4294967295 is the largest that fits, the same as 0xFFFFFFFF.
    const std::tuple<hosts::Args, DWORD, std::vector<std::uint8_t>> cases[] = {
        {{"/v", "s", "/d", "C:\\x"}, REG_SZ, Bytes(std::string_view("C:\\x\0", 5))},
        {{"/v", "empty"}, REG_SZ, Hex("00")},
        {{"/v", "e", "/t", "reg_expand_sz", "/d", "%A%"}, REG_EXPAND_SZ, Bytes(std::string_view("%A%\0", 4))},
        {{"/v", "d", "/t", "REG_DWORD", "/d", "44"}, REG_DWORD, Hex("2c 00 00 00")},
        {{"/v", "h", "/t", "REG_DWORD", "/d", "0xFFFFFFFF"}, REG_DWORD, Hex("ff ff ff ff")},
        {{"/v", "max", "/t", "REG_DWORD", "/d", "4294967295"}, REG_DWORD, Hex("ff ff ff ff")},
        {{"/v", "b", "/t", "REG_BINARY", "/d", "00aBfF"}, REG_BINARY, Hex("00 ab ff")},
        {{"/ve", "/d", "default"}, REG_SZ, Bytes(std::string_view("default\0", 8))},
    };
    for (const auto& [options, type, data] : cases) {
        hosts::Args args = {"add", k};
        args.insert(args.end(), options.begin(), options.end());
        // After /v the next option is the value's name; /ve has none and stands for the empty
        // name.
        std::string name = options[0] == "/ve" ? "" : options[1];
        SCOPED_TRACE(name);
        Result r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, kDone);
        EXPECT_EQ(Get("Software\\A", name), data);
        EXPECT_EQ(TypeOf("Software\\A", name), type);
    }

    // "S" collides with the "s" stored by the first row, because value names are compared without
    // regard to case. The old bytes must still be there afterwards.
    Result r = Run({"add", k, "/v", "S", "/d", "new"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "norvo: value 'S' already exists in HKEY_LOCAL_MACHINE\\Software\\A; add /f to overwrite it\n");
    EXPECT_EQ(Get("Software\\A", "s"), Bytes(std::string_view("C:\\x\0", 5)));

    // Overwriting replaces the type together with the data, here a string by a DWORD. The
    // upper-case /F counts as /f.
    r = Run({"add", k, "/v", "s", "/t", "REG_DWORD", "/d", "1", "/F"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Get("Software\\A", "s"), Hex("01 00 00 00"));
    EXPECT_EQ(TypeOf("Software\\A", "s"), REG_DWORD);

    // A key alone: created with an empty class, and adding it again is no fault.
    EXPECT_EQ(Run({"add", "HKLM\\Software\\B\\C"}).status, 0);
    EXPECT_EQ(Run({"add", "HKLM\\Software\\B\\C"}).status, 0);
    HKEY h = 0;
    ASSERT_EQ(Registry().OpenKey(HKEY_LOCAL_MACHINE, "Software\\B\\C", KEY_READ, &h), ERROR_SUCCESS);
    // The sentinel shows that QueryClass really delivered an empty class name and did not just
    // leave the variable alone.
    std::string className = "sentinel";
    EXPECT_EQ(Registry().QueryClass(h, &className), ERROR_SUCCESS);
    EXPECT_EQ(className, "");
    Registry().CloseKey(h);
}

// delete: a value or a whole tree, only with /f.
TEST_F(RegCommandTest, DeleteNeedsForce) {
    // The value in the subkey makes D a tree of two levels, so deleting D also has to remove
    // something below it.
    Put("Software\\D\\Sub", "v", REG_SZ, Hex("00"));
    Put("Software\\D", "v", REG_SZ, Hex("00"));

    Result r = Run({"delete", "HKLM\\Software\\D", "/v", "v"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "norvo: deleting value 'v' of HKEY_LOCAL_MACHINE\\Software\\D needs /f\n");
    EXPECT_TRUE(Get("Software\\D", "v"));
    r = Run({"delete", "HKLM\\Software\\D", "/v", "v", "/f"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kDone);
    EXPECT_FALSE(Get("Software\\D", "v"));
    // /f answers only for the missing confirmation: deleting a value that is already gone still
    // fails.
    r = Run({"delete", "HKLM\\Software\\D", "/v", "v", "/f"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "norvo: value 'v' does not exist in HKEY_LOCAL_MACHINE\\Software\\D\n");

    r = Run({"delete", "HKLM\\Software\\D"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "norvo: deleting key HKEY_LOCAL_MACHINE\\Software\\D and everything below it needs /f\n");
    EXPECT_TRUE(KeyExists("Software\\D\\Sub"));
    // An option may start with a dash as well as with a slash. The whole tree below D goes, while
    // its parent Software stays.
    r = Run({"delete", "HKLM\\Software\\D", "-f"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(KeyExists("Software\\D"));
    EXPECT_TRUE(KeyExists("Software"));
    r = Run({"delete", "HKLM\\Software\\D", "/f"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "norvo: key HKEY_LOCAL_MACHINE\\Software\\D does not exist\n");
}

// export to standard output and to a file (owner-only: it holds passwords); import of that file.
TEST_F(RegCommandTest, ExportAndImportFiles) {
    Put("Software\\E", "p", REG_SZ, Bytes(std::string_view("secret\0", 7)));
    // Registry text has \r\n line ends and a blank line after each key. The NUL stored with
    // "secret" does not appear in it.
    std::string expected = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\E]\r\n\"p\"=\"secret\"\r\n\r\n";

    Result r = Run({"export", "HKLM\\Software\\E"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);

    std::string file = m_dir.File("e.reg");
    r = Run({"export", "HKLM\\Software\\E", file});
    EXPECT_EQ(r.status, 0) << r.err;
    // With a file name the registry text goes to the file and standard output carries only the
    // success line.
    EXPECT_EQ(r.out, kDone);
    EXPECT_EQ(ReadFile(file), expected);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // st_mode also holds the file type, so the mask keeps just the permission bits: read and write
    // for the owner, nothing for the others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A key that cannot be opened must not leave an empty file behind, which could pass for an
    // export.
    r = Run({"export", "HKLM\\Software\\Missing", m_dir.File("missing.reg")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "norvo: cannot open HKEY_LOCAL_MACHINE\\Software\\Missing: not found\n");
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("missing.reg")));

    // A write that fails at the end (here: a folder stands where the file goes) leaves what was
    // there and no partial file beside it.
    std::filesystem::create_directory(m_dir.File("taken.reg"));
    r = Run({"export", "HKLM\\Software\\E", m_dir.File("taken.reg")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.File("taken.reg")));
    // The dot at the end of "taken.reg." keeps the folder taken.reg itself from matching; only a
    // leftover whose name adds a suffix to it would.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find("taken.reg."), std::string::npos) << entry.path();

    // The key is removed first, so a value found after the import can only have come from the
    // file.
    ASSERT_EQ(Registry().DeleteTree(HKEY_LOCAL_MACHINE, "Software\\E"), ERROR_SUCCESS);
    r = Run({"import", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kDone);
    EXPECT_EQ(Get("Software\\E", "p"), Bytes(std::string_view("secret\0", 7)));
}

// export never replaces what FILE is: a link is followed, a FIFO is written while a process reads
// it and refused without one, a device is written in place.
TEST_F(RegCommandTest, ExportWritesThroughLinksAndIntoFifos) {
    Put("Software\\E", "p", REG_SZ, Bytes(std::string_view("secret\0", 7)));
    const std::string expected = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\E]\r\n\"p\"=\"secret\"\r\n\r\n";

    // The old content shows that the export replaces what the target held and does not append to
    // it.
    WriteAll(m_dir.File("target.reg"), "old");
    // The link's target is relative, so it is looked up from the folder of the link, not from the
    // folder the test runs in.
    std::filesystem::create_symlink("target.reg", m_dir.File("link.reg"));
    Result r = Run({"export", "HKLM\\Software\\E", m_dir.File("link.reg")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(m_dir.File("link.reg")));
    EXPECT_EQ(ReadFile(m_dir.File("target.reg")), expected);

    const std::string fifo = m_dir.File("fifo.reg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // No process has the FIFO open yet. The export has to fail at once, because one that waited
    // for a reader would hang the test here.
    r = Run({"export", "HKLM\\Software\\E", fifo});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "norvo: cannot write " + fifo + ": no process reads from this FIFO\n");
    std::string received;
    // Opening a FIFO for reading waits for a writer, so the reader needs its own thread. That
    // thread writes `received`, which is not to be touched before join.
    std::thread reader([&] { received = ReadFile(fifo); });
    // The reader opens the FIFO when it gets to run: try until it has.
    for (int i = 0; i < 500; ++i) {
        r = Run({"export", "HKLM\\Software\\E", fifo});
        if (r.status == 0)
            break;
        // Up to 500 tries with 10 ms between them give the reader about five seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // If no export got through, the reader may still be waiting for a writer, and join would wait
    // with it. Opening the write end and closing it again gives the reader an end of file;
    // O_NONBLOCK keeps this open from waiting in turn.
    if (r.status != 0) {
        int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK); // let the reader end
        close(unblock);
    }
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received, expected);
    struct stat st {};
    // lstat looks at the directory entry itself: it must still be the FIFO and not a plain file
    // put in its place.
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    if (access("/dev/null", W_OK) == 0) {
        r = Run({"export", "HKLM\\Software\\E", "/dev/null"});
        EXPECT_EQ(r.status, 0) << r.err;
        // An export that wrote a new file and renamed it over the name would have replaced the
        // device; it must still be a character device.
        ASSERT_EQ(lstat("/dev/null", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    if (access("/dev/full", W_OK) == 0) {
        // Writes to /dev/full fail for lack of space, which stands in for a full disk, and the
        // message has to carry the system's reason.
        r = Run({"export", "HKLM\\Software\\E", "/dev/full"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "norvo: cannot write /dev/full: No space left on device\n");
        ASSERT_EQ(lstat("/dev/full", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

// Names and data of the store reach the terminal with their control characters escaped.
TEST_F(RegCommandTest, QueryEscapesControlCharacters) {
    // Printed raw, these sequences could clear the screen and set the window title. The length of
    // 11 takes the NUL written in the literal and the one the compiler adds; the output ends
    // before the first.
    Put("Software\\Q", "evil\x1b[2J", REG_SZ, Bytes(std::string_view("a\tb\x1b]0;x\x07\0", 11)));
    Result r = Run({"query", "HKLM\\Software\\Q"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The doubled backslashes stand for a visible \x1b, \x09 and \x07 in the output. The tab is
    // escaped too, so it cannot upset the columns.
    EXPECT_EQ(r.out, "HKEY_LOCAL_MACHINE\\Software\\Q\n    evil\\x1b[2J    REG_SZ    a\\x09b\\x1b]0;x\\x07\n\n");
}

// A result that never reached standard output is a failure.
TEST_F(RegCommandTest, AnUnwritableStandardOutputFails) {
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full on this machine";
    Put("Software\\Q", "v", REG_DWORD, Hex("01 00 00 00"));
    // Two commands outside `reg` are included because the rule holds for them as well. The query
    // needs the value put above, so the line names the store file in m_dir.
    for (const std::string command : {"reg query 'HKLM\\Software\\Q'", "cache hash abcdefgh", "service state"}) {
        std::string err = m_dir.File("err.txt");
        std::string line = "'" + testing_support::BinDir() + "/norvo' --registry '" + m_dir.File("registry.db") + "' " +
                           command + " >/dev/full 2>'" + err + "'";
        // The result is a wait status: an exit code is taken out of it, and a death by signal
        // counts as -1.
        int raw = std::system(line.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << command;
        EXPECT_EQ(ReadFile(err), "norvo: cannot write to standard output\n") << command;
    }
}

// A malformed file: "FILE:LINE: reason", status 1, nothing changed.
TEST_F(RegCommandTest, ImportRefusesMalformedFiles) {
    std::string file = m_dir.File("bad.reg");
    WriteAll(file, "REGEDIT4\r\n[HKLM\\Software\\New]\r\n\"a\"=\"1\"\r\n\"b\"=dword:xyz\r\n");
    Result r = Run({"import", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, file + ":4: dword: needs 1 to 8 hex digits\n");
    EXPECT_FALSE(KeyExists("Software\\New"));

    // A file that cannot be read has no line to point at, so the message starts with the program's
    // name and ends with the system's reason.
    r = Run({"import", m_dir.File("absent.reg")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "norvo: cannot read " + m_dir.File("absent.reg") + ": No such file or directory\n");
}

// Usage errors exit 2 and touch nothing.
TEST_F(RegCommandTest, UsageErrorsExitTwo) {
    // Among the refused forms: a root other than HKLM or none, an empty key part, an option
    // without its value, given twice or foreign to the command, and adding or deleting the root
    // itself. For the data, 4294967296 is one more than a DWORD holds, "0x" has no digits, "12abc"
    // has a tail, and "abc" is an odd number of hex digits.
    const hosts::Args cases[] = {
        {},
        {"frobnicate"},
        {"query"},
        {"query", "HKCU\\Software"},
        {"query", "Software\\Norvo"},
        {"query", "HKLM\\Software\\\\Norvo"},
        {"query", "HKLM\\Software", "/v"},
        {"query", "HKLM\\Software", "/v", "a", "/ve"},
        {"query", "HKLM\\Software", "/f"},
        {"add", "HKLM"},
        {"add", "HKLM\\Software\\X", "/d", "1"},
        {"add", "HKLM\\Software\\X", "/v", "n", "/t", "REG_MULTI_SZ", "/d", "a"},
        {"add", "HKLM\\Software\\X", "/v", "n", "/t", "REG_DWORD", "/d", "4294967296"},
        {"add", "HKLM\\Software\\X", "/v", "n", "/t", "REG_DWORD", "/d", "-1"},
        {"add", "HKLM\\Software\\X", "/v", "n", "/t", "REG_DWORD", "/d", "0x"},
        {"add", "HKLM\\Software\\X", "/v", "n", "/t", "REG_DWORD", "/d", "12abc"},
        {"add", "HKLM\\Software\\X", "/v", "n", "/t", "REG_BINARY", "/d", "abc"},
        {"add", "HKLM\\Software\\X", "/v", "n", "/t", "REG_BINARY", "/d", "zz"},
        {"add", "HKLM\\Software\\X", "/v", "n", "/d", "a", "/d", "b"},
        {"delete", "HKLM", "/f"},
        {"delete", "HKLM\\Software", "/t", "REG_SZ"},
        {"export"},
        {"export", "HKLM\\Software", "a.reg", "b.reg"},
        {"import"},
        {"import", "a.reg", "b.reg"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        Result r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // Only the start of the message and the usage text are fixed here; the reason between them
        // differs from case to case.
        EXPECT_EQ(r.err.rfind("norvo: reg: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("usage: norvo reg query"), std::string::npos);
    }
    EXPECT_FALSE(KeyExists("Software\\X"));
}

// The terminal's UTF-8 becomes stored Windows-1252 on the way in and UTF-8 again on the way out;
// a character the store cannot hold is refused, named, and nothing is stored.
TEST_F(RegCommandTest, TerminalTextIsStoredAsWindows1252) {
    // The bytes below are UTF-8, so they are the right input only if the program takes the
    // terminal's text for UTF-8.
    if (TerminalEncoding() != "UTF-8")
        GTEST_SKIP() << "the locale's character set is " << TerminalEncoding();
    const std::string key = "HKLM\\Software\\Caf\xC3\xA9";
    // The literal is split before the "e" because e is a hex digit and would otherwise be read as
    // part of the escape \x9F.
    Result r = Run({"add", key, "/v",
                    "Gr\xC3\xB6\xC3\x9F"
                    "e",
                    "/d", "caf\xC3\xA9 \xE2\x82\xAC"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each character becomes one byte: é (C3 A9) is stored as e9, the euro sign (E2 82 AC) as 80,
    // and a NUL ends the string. Key and value names are converted in the same way as the data.
    EXPECT_EQ(Get("Software\\Caf\xE9", "Gr\xF6\xDF"
                                       "e"),
              Hex("63 61 66 e9 20 80 00"));
    // %TEMP% is stored as typed, not expanded.
    r = Run({"add", key, "/v", "Dir", "/t", "REG_EXPAND_SZ", "/d", "%TEMP%\\\xC3\xA9t\xC3\xA9"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Get("Software\\Caf\xE9", "Dir"), Hex("25 54 45 4d 50 25 5c e9 74 e9 00"));

    r = Run({"query", key});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "HKEY_LOCAL_MACHINE\\Software\\Caf\xC3\xA9\n"
                     "    Gr\xC3\xB6\xC3\x9F"
                     "e    REG_SZ    caf\xC3\xA9 \xE2\x82\xAC\n"
                     "    Dir    REG_EXPAND_SZ    %TEMP%\\\xC3\xA9t\xC3\xA9\n\n");
    // The ASCII letters differ in case from the stored name, and the value is still found.
    r = Run({"query", key, "/v",
             "GR\xC3\xB6\xC3\x9F"
             "E"}); // ö and ß match only themselves
    EXPECT_EQ(r.status, 0) << r.err;
    // Error messages are converted as well: the key's é comes back as UTF-8.
    r = Run({"query", key, "/v", "Nul"});
    EXPECT_EQ(r.err, "norvo: value 'Nul' does not exist in HKEY_LOCAL_MACHINE\\Software\\Caf\xC3\xA9\n");

    const std::string omega = "the character '\xCE\xA9' (U+03A9) cannot be stored: the settings hold Windows-1252 "
                              "(Western European) text\n";
    // The message says which argument was refused. In the last row a lone E9 is é in Windows-1252
    // but not valid UTF-8, and it is refused instead of being stored as it stands.
    const std::pair<hosts::Args, std::string> refused[] = {
        {{"add", "HKLM\\Software\\New", "/v", "n", "/d", "\xCE\xA9"}, "/d DATA: " + omega},
        {{"add", "HKLM\\Software\\New", "/v", "\xCE\xA9", "/d", "x"}, "/v NAME: " + omega},
        {{"add", "HKLM\\Software\\New\xCE\xA9"}, "KEY: " + omega},
        {{"add", "HKLM\\Software\\New", "/ve", "/d", "caf\xE9"}, "/d DATA: the text is not valid UTF-8\n"},
    };
    for (const auto& [args, message] : refused) {
        SCOPED_TRACE(testing::PrintToString(args));
        r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // The whole message is compared, so no usage text follows it, unlike for the mistakes in
        // UsageErrorsExitTwo.
        EXPECT_EQ(r.err, "norvo: reg: " + message);
    }
    EXPECT_FALSE(KeyExists("Software\\New"));

    // The whole program, as a script in a UTF-8 terminal runs it.
    std::string store = m_dir.File("utf8.db");
    // Each of these runs is a process of its own, so the text has to pass through the store file
    // to reach the query.
    r = RunProgram("--registry '" + store + "' reg add 'HKLM\\Software\\P' /v n /d 'caf\xC3\xA9 \xE2\x82\xAC'");
    EXPECT_EQ(r.status, 0) << r.err;
    r = RunProgram("--registry '" + store + "' reg query 'HKLM\\Software\\P' /v n");
    EXPECT_EQ(r.out, "HKEY_LOCAL_MACHINE\\Software\\P\n    n    REG_SZ    caf\xC3\xA9 \xE2\x82\xAC\n");
    // /f is given so that the existing value cannot be the reason for the refusal.
    r = RunProgram("--registry '" + store + "' reg add 'HKLM\\Software\\P' /v n /d '\xCE\xA9' /f");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "norvo: reg: /d DATA: " + omega);
}

// A registry file that holds a character the store cannot hold names it and its line.
TEST_F(RegCommandTest, ImportNamesAnUnstorableCharacter) {
    std::string file = m_dir.File("omega.reg");
    // UTF-16LE text after the mark FF FE: every ASCII character is followed by a zero byte, and A9
    // 03 is U+03A9. The digits 5 and 0 are written as \x35 and \x30 because a digit right after \0
    // would be read as part of that octal escape.
    static constexpr char kText[] = "\xFF\xFEW\0i\0n\0d\0o\0w\0s\0 \0R\0e\0g\0i\0s\0t\0r\0y\0 \0E\0d\0i\0t\0o\0r\0 \0"
                                    "V\0e\0r\0s\0i\0o\0n\0 \0\x35\0.\0\x30\0\x30\0\r\0\n\0\r\0\n\0"
                                    "[\0H\0K\0L\0M\0\\\0S\0o\0f\0t\0w\0a\0r\0e\0\\\0O\0]\0\r\0\n\0"
                                    "\"\0v\0\"\0=\0\"\0\xA9\x03\"\0\r\0\n\0";
    // sizeof also counts the NUL that the compiler adds. Taking one off leaves the last written
    // \0, the second byte of the final line feed.
    WriteAll(file, std::string_view(kText, sizeof kText - 1));
    Result r = Run({"import", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, file + ":4: the character '\xCE\xA9' (U+03A9) cannot be stored: the settings hold "
                            "Windows-1252 (Western European) text\n");
    EXPECT_FALSE(KeyExists("Software\\O"));
}

// Keys are at most 512 levels deep: a deeper one is refused by add and by import, named with its
// depth, and nothing changes; the deepest keys allowed come and go whole.
TEST_F(RegCommandTest, KeysDeeperThan512LevelsAreRefused) {
    // Builds a key with the given number of levels below HKLM. Software is level 1 and the loop
    // adds the others: deep(3) is HKLM\Software\D\D.
    auto deep = [](std::size_t levels) {
        std::string key = "HKLM\\Software";
        for (std::size_t i = 1; i < levels; ++i)
            key += "\\D";
        return key;
    };
    Put("Software\\Keep", "v", REG_SZ, Hex("00"));
    std::string before, error;
    // The empty key name exports everything below the root, so the comparisons further down cover
    // the whole store.
    ASSERT_TRUE(ExportRegFile(Registry(), "", &before, &error)) << error;

    // 513 is the first depth over the limit. Only the start of the message is compared, so more
    // text may follow it.
    Result r = Run({"add", deep(513), "/v", "n", "/d", "x"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("norvo: reg: KEY is 513 levels deep; keys can be at most 512 levels below "
                          "HKEY_LOCAL_MACHINE\n",
                          0),
              0u)
        << r.err;
    std::string file = m_dir.File("deep.reg");
    WriteAll(file, "REGEDIT4\r\n\r\n[HKLM\\Software\\New]\r\n\r\n[" + deep(1000) + "]\r\n\"v\"=\"x\"\r\n");
    r = Run({"import", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              file + ":5: the key is 1000 levels deep; keys can be at most 512 levels below HKEY_LOCAL_MACHINE\n");
    std::string after;
    ASSERT_TRUE(ExportRegFile(Registry(), "", &after, &error)) << error;
    EXPECT_EQ(after, before);

    r = Run({"add", deep(512), "/v", "n", "/d", "x"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Get takes the path below the root, so the 5 characters of "HKLM\" are cut off.
    EXPECT_EQ(Get(deep(512).substr(5), "n"), Hex("78 00"));
    // D is level 2, so this removes the 511 keys from level 2 down to 512 at once and brings the
    // store back to its first state.
    r = Run({"delete", "HKLM\\Software\\D", "/f"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(ExportRegFile(Registry(), "", &after, &error)) << error;
    EXPECT_EQ(after, before);
}

// Through the program: --registry chooses the store; a file that is no store is named, status 1.
TEST_F(RegCommandTest, ProgramReportsTheStoreAndItsStatus) {
    std::string store = m_dir.File("other.db");
    // Four backslashes in the source are two in the shell line, and the shell turns an unquoted
    // pair into one.
    Result r = RunProgram("--registry '" + store + "' reg add HKLM\\\\Software\\\\P /v n /d x");
    EXPECT_EQ(r.status, 0) << r.err;
    r = RunProgram("--registry '" + store + "' reg query HKLM\\\\Software\\\\P");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "HKEY_LOCAL_MACHINE\\Software\\P\n    n    REG_SZ    x\n\n");

    r = RunProgram("--registry '" + store + "' reg");
    EXPECT_EQ(r.status, 2);

    std::string junk = m_dir.File("junk.db");
    WriteAll(junk, "this is not a settings store, just some text that is long enough to look like a file");
    r = RunProgram("--registry '" + junk + "' reg query HKLM");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Exactly one line end means a single message, with no usage text or second error after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(junk), std::string::npos) << r.err;
}

// A key or value name holding a line break cannot be written to a registry file: `add` refuses it
// with the message export gives (a usage error), so that every export of the tree keeps working.
TEST_F(RegCommandTest, NamesARegistryFileCannotCarryAreRefused) {
    Put("Software\\N", "keep", REG_SZ, Sz("x"));
    // The %s is only a marker that the lambda below replaces; the text never goes through printf.
    const std::string valueAt = "norvo: cannot export value '%s' of HKEY_LOCAL_MACHINE\\Software\\N: its name holds a "
                                "line break\n";
    const std::string key = "norvo: cannot export HKEY_LOCAL_MACHINE\\Software\\N\\a\\x0Ab: its name holds a line "
                            "break\n";
    // Works on a copy of the pattern, so each call finds the marker again.
    auto value = [&](const char* shown) {
        std::string text = valueAt;
        return text.replace(text.find("%s"), 2, shown);
    };
    // The message shows the break as \x0A or \x0D, which keeps it on one line. A lone carriage
    // return counts as a line break, /f does not help, and a bad key is named even when a good
    // value comes with it.
    const std::pair<hosts::Args, std::string> cases[] = {
        {{"add", "HKLM\\Software\\N", "/v", "na\nme", "/d", "x"}, value("na\\x0Ame")},
        {{"add", "HKLM\\Software\\N", "/v", "name\r", "/t", "REG_DWORD", "/d", "1", "/f"}, value("name\\x0D")},
        {{"add", "HKLM\\Software\\N\\a\nb"}, key},
        {{"add", "HKLM\\Software\\N\\a\nb", "/v", "v", "/d", "x"}, key},
    };
    const std::string before = ExportAll();
    for (const auto& [args, err] : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        Result r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(ExportAll(), before);
    }
    // Other control characters are written as they are, and read back.
    Result r = Run({"add", "HKLM\\Software\\N", "/v", "tab\there", "/d", "x"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The export carries the tab raw, where a query would show it as \x09.
    EXPECT_NE(ExportAll().find("\"tab\there\"=\"x\""), std::string::npos);
}

// A change the store does not take as it lands (the disk is full at the commit or at the end of
// the hold) is not saved: exit 1, a message naming the store and the cause, the old values.
TEST_F(RegCommandTest, AChangeTheStoreDoesNotTakeIsNotSaved) {
    Put("Software\\F", "v", REG_SZ, Sz("old"));
    Put("Software\\F\\Sub", "w", REG_SZ, Sz("old"));
    const std::string file = m_dir.File("f.reg");
    WriteAll(file, "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\F]\r\n\"v\"=\"new\"\r\n\"x\"=\"new\"\r\n\r\n");
    // The list has each kind of change: overwriting a value, adding one, creating a key, deleting
    // a value, deleting a tree, and an import that touches two values.
    const hosts::Args cases[] = {
        {"add", "HKLM\\Software\\F", "/v", "v", "/d", "new", "/f"},
        {"add", "HKLM\\Software\\F", "/v", "x", "/t", "REG_DWORD", "/d", "7"},
        {"add", "HKLM\\Software\\F\\New"},
        {"delete", "HKLM\\Software\\F", "/v", "v", "/f"},
        {"delete", "HKLM\\Software\\F\\Sub", "/f"},
        {"import", file},
    };
    const std::string before = ExportAll();
    // The wrapper stands in front of the real registry and makes changes fail as they land, so the
    // commands get through their work and meet the error at its end.
    testing_support::FailingRegistry failing(Registry());
    failing.FailLanding(ERROR_DISK_FULL);
    SetCurrentRegistry(&failing);
    const std::string notSaved = "norvo: the settings store " + CurrentRegistryPath() +
                                 " could not be written: no space left on the device; nothing was changed\n";
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        Result r = Run(args);
        EXPECT_EQ(r.status, 1);
        // The success line must not have been printed before the change was known to be in the
        // store.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, notSaved);
    }
    // `failing` is a local object, so the real registry has to be current again before it goes
    // away. The comparison then looks at what the real store holds.
    SetCurrentRegistry(m_registry.get());
    EXPECT_EQ(ExportAll(), before);
}

// A full disk for real: a small file system of its own, filled. Without room for SQLite's
// shared-memory file no command can read the store; each says so, naming the store and the cause,
// and once there is room again the store holds what it held.
TEST_F(RegCommandTest, AFullDiskIsNamed) {
    const std::string disk = m_dir.File("disk");
    std::filesystem::create_directory(disk);
    // unshare -rm gives the shell its own user and mount namespaces, so it can mount without being
    // root outside and the mount ends with it. This trial run finds out whether the machine allows
    // that.
    Result probe = testing_support::RunShell(
        "unshare -rm sh -c " + ShellQuote("mount -t tmpfs -o size=256k none " + ShellQuote(disk)), m_dir);
    if (probe.status != 0)
        GTEST_SKIP() << "no small file system can be mounted here (unshare -rm, mount -t tmpfs): " << probe.err;

    const std::string norvo = ShellQuote(testing_support::BinDir() + "/norvo") + " --registry " +
                              ShellQuote(disk + "/r.db") + " reg ";
    const std::string key = " 'HKLM\\Software\\F'";
    // Makes a script line that runs a command and keeps its output, errors and exit status in
    // files. They lie in m_dir, outside the small disk, because that one is full and is gone when
    // the script ends. The semicolon lets the script go on after a failing command.
    auto step = [&](const std::string& name, const std::string& command) {
        const std::string out = ShellQuote(m_dir.File(name));
        return command + " >" + out + ".out 2>" + out + ".err; echo $? >" + out + ".status\n";
    };
    // All steps share one shell, since the mount exists only in its namespace. The value "old" is
    // stored while there is room; then head tries to write 1048576 bytes, four times the 256k of
    // the disk, and its failure is expected. After both commands have failed, the filler is
    // removed and the value is read again.
    const std::string script = "mount -t tmpfs -o size=256k none " + ShellQuote(disk) + " || exit 1\n" +
                               norvo + "add" + key + " /v v /d old >/dev/null || exit 1\n" +
                               "head -c 1048576 /dev/zero >" + ShellQuote(disk + "/fill") + " 2>/dev/null\n" +
                               step("add", norvo + "add" + key + " /v v /d new /f") +
                               step("query", norvo + "query" + key + " /v v") + "rm " + ShellQuote(disk + "/fill") +
                               "\n" + step("after", norvo + "query" + key + " /v v");
    Result run = testing_support::RunShell("unshare -rm sh -c " + ShellQuote(script), m_dir);
    // The script ends by writing a status file, so 0 here means that it ran to its end, not that
    // the commands in it succeeded. Their own results are in the files.
    ASSERT_EQ(run.status, 0) << run.err;

    // Both commands give the same message about reading: `add` does not get as far as writing.
    const std::string cause = "norvo: settings store " + disk + "/r.db: cannot read: no space left on the device\n";
    for (const char* name : {"add", "query"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFile(m_dir.File(std::string(name) + ".status")), "1\n");
        EXPECT_EQ(ReadFile(m_dir.File(std::string(name) + ".err")), cause);
    }
    // "old" shows two things: the failed add left no trace, and the store can be read again
    // without repair.
    EXPECT_EQ(ReadFile(m_dir.File("after.status")), "0\n") << ReadFile(m_dir.File("after.err"));
    EXPECT_EQ(ReadFile(m_dir.File("after.out")), "HKEY_LOCAL_MACHINE\\Software\\F\n    v    REG_SZ    old\n");
}

} // namespace
