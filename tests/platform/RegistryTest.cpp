// The registry table, in the manner of the platform's own registry tests: each case holds for
// the SQLite stand-in on Linux and for the Windows registry backend (run under Wine), whose
// behaviour the stand-in copies. The stand-in's own cases (its file, transactions, holds, depth
// rule) are in SqliteRegistryTest.cpp.

#include "tests/platform/RegistryTestFixture.h"

#include <cstring>
#include <functional>

using namespace platform;
using registry_table::kKey;
using registry_table::RegistryTest;
using testing_support::Bytes;
using testing_support::Hex;

namespace {

// Drives the Registry interface through the fixture's m_registry and checks the status codes, then
// reads back what was stored. Each case starts from a fresh store in which m_key is open on
// Software\Test with full access; Set writes through that handle and ValueNames lists through it.
// TearDown closes m_key if it is nonzero, so a case that drops the connection must clear the
// handle first. A case that needs a second view of the data reopens m_store or opens another
// connection to it, and handles stay with the connection that gave them. The deep-tree cases build
// their keys with MakeDeepTree.
TEST_F(RegistryTest, CreateReportsWhetherTheKeyWasNewAndKeepsValues) {
    ASSERT_EQ(Set("Kept", REG_DWORD, Hex("01 00 00 00")), ERROR_SUCCESS);
    HKEY again = 0;
    // Starts as true so that the EXPECT_FALSE below passes only if the call really wrote its
    // answer.
    bool created = true;
    ASSERT_EQ(m_registry->CreateKey(HKEY_LOCAL_MACHINE, "software\\TEST", "Other", KEY_ALL_ACCESS, &again, &created),
              ERROR_SUCCESS);
    EXPECT_FALSE(created);
    DWORD size = 0;
    // With a null data pointer the call reports only the length, here the 4 bytes of the DWORD,
    // which is enough to show that the value survived the second CreateKey.
    EXPECT_EQ(m_registry->QueryValue(again, "Kept", nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    m_registry->CloseKey(again);

    // Missing levels are created along the way.
    HKEY deep = 0;
    ASSERT_EQ(m_registry->CreateKey(HKEY_LOCAL_MACHINE, "Software\\Test\\A\\B", "", KEY_ALL_ACCESS, &deep, &created),
              ERROR_SUCCESS);
    EXPECT_TRUE(created);
    m_registry->CloseKey(deep);
    HKEY a = 0;
    // Opens the middle level on its own, relative to m_key and in another case, to show that A is
    // a full key and not just part of B's path.
    EXPECT_EQ(m_registry->OpenKey(m_key, "a", KEY_READ, &a), ERROR_SUCCESS);
    m_registry->CloseKey(a);
}

// The class is the creator's: creating the key again under another class keeps it.
TEST_F(RegistryTest, CreatingAnExistingKeyKeepsItsClass) {
    if (testing_support::RunningUnderWine())
        GTEST_SKIP() << "Wine 8 gives an existing key the class of its latest creation, where Windows keeps the first";
    HKEY again = 0;
    ASSERT_EQ(m_registry->CreateKey(HKEY_LOCAL_MACHINE, "software\\TEST", "Other", KEY_ALL_ACCESS, &again, nullptr),
              ERROR_SUCCESS);
    std::string className;
    EXPECT_EQ(m_registry->QueryClass(again, &className), ERROR_SUCCESS);
    EXPECT_EQ(className, "Test Class");
    m_registry->CloseKey(again);
}

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirCase) {
    ASSERT_EQ(Set("TimeStampCheck", REG_DWORD, Hex("00 00 00 00")), ERROR_SUCCESS);
    // The length 4 takes in the literal's terminating zero, so the stored bytes are '3', '.', '0'
    // and 0.
    ASSERT_EQ(Set("Version", REG_SZ, Bytes(std::string_view("3.0", 4))), ERROR_SUCCESS);
    // Writing under another case updates the value in place, name and position unchanged.
    ASSERT_EQ(Set("TIMESTAMPCHECK", REG_DWORD, Hex("01 00 00 00")), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(), (std::vector<std::string>{"TimeStampCheck", "Version"}));
    std::uint8_t data[4] = {};
    DWORD size = 4, type = 0;
    ASSERT_EQ(m_registry->QueryValue(m_key, "timestampcheck", &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(data[0], 1);

    HKEY opened = 0;
    ASSERT_EQ(m_registry->OpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\test", KEY_READ, &opened), ERROR_SUCCESS);
    m_registry->CloseKey(opened);
    std::string name;
    HKEY software = 0;
    ASSERT_EQ(m_registry->OpenKey(HKEY_LOCAL_MACHINE, "software", KEY_READ, &software), ERROR_SUCCESS);
    // The key was opened as "SOFTWARE\test" and "software\TEST", yet the listing must give "Test",
    // the spelling it was created with. It is the only key under Software, so index 1 is already
    // the end.
    EXPECT_EQ(m_registry->EnumKey(software, 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, "Test");
    EXPECT_EQ(m_registry->EnumKey(software, 1, &name), ERROR_NO_MORE_ITEMS);
    m_registry->CloseKey(software);
}

TEST_F(RegistryTest, ValuesKeepInsertionOrder) {
    if (testing_support::RunningUnderWine())
        GTEST_SKIP() << "Wine lists a key's values sorted by name, where Windows keeps their order";
    // The names are chosen so that insertion order differs from sorted order, which would give
    // alpha, Mid, Zeta; a backend that sorts fails the first check.
    for (const char* name : {"Zeta", "alpha", "Mid"})
        ASSERT_EQ(Set(name, REG_SZ, Hex("00")), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(), (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
    ASSERT_EQ(m_registry->DeleteValue(m_key, "ZETA"), ERROR_SUCCESS);
    // Deleting and setting again makes a new value at the end of the list, whereas overwriting an
    // existing value leaves it in its place.
    ASSERT_EQ(Set("Zeta", REG_SZ, Hex("00")), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(), (std::vector<std::string>{"alpha", "Mid", "Zeta"}));
    EXPECT_EQ(m_registry->DeleteValue(m_key, "Missing"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, ValuesKeepTheirTypeAndExactBytes) {
    // The type is a label and does not shape the data: a REG_SZ without its zero, a REG_DWORD of
    // three bytes and a REG_BINARY of none must all come back with the same length and bytes.
    const struct {
        const char* name;
        DWORD type;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"text", REG_SZ, Bytes(std::string_view("a\\\"b", 5))},
        {"unterminated", REG_SZ, Bytes("abc")},
        {"embedded zero", REG_SZ, Hex("61 00 62 00")},
        {"expand", REG_EXPAND_SZ, Bytes(std::string_view("%TEMP%", 7))},
        {"empty binary", REG_BINARY, {}},
        {"binary", REG_BINARY, Hex("00 FF 00 80")},
        {"short dword", REG_DWORD, Hex("2C 01 00")},
        {"multi", 7, Hex("61 00 00")},
        {"", REG_SZ, Hex("00")}, // the default value
    };
    for (const auto& c : cases)
        ASSERT_EQ(Set(c.name, c.type, c.bytes), ERROR_SUCCESS) << c.name;
    // Reopening the store shows that the bytes were stored, not just cached.
    m_registry->CloseKey(m_key);
    // The handle dies with its connection. Were it left nonzero and the Open below failed,
    // TearDown would call CloseKey through a null m_registry.
    m_key = 0;
    m_registry.reset();
    std::string error;
    m_registry = m_store.Open(&error);
    ASSERT_TRUE(m_registry) << error;
    ASSERT_EQ(m_registry->OpenKey(HKEY_LOCAL_MACHINE, kKey, KEY_READ, &m_key), ERROR_SUCCESS);
    for (const auto& c : cases) {
        // 99 and the 0xCC fill occur in none of the cases, so an output the call failed to write
        // shows up as a mismatch. 64 bytes is more than any case needs.
        DWORD type = 99, size = 64;
        std::vector<std::uint8_t> data(64, 0xCC);
        ASSERT_EQ(m_registry->QueryValue(m_key, c.name, &type, data.data(), &size), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        // Cuts the buffer to the length the call reported, so that the comparison checks length
        // and content together; for the empty binary both sides are empty.
        data.resize(size);
        EXPECT_EQ(data, c.bytes) << c.name;
    }
}

TEST_F(RegistryTest, QueryIntoBuffersAtTheirEdges) {
    ASSERT_EQ(Set("v", REG_BINARY, Hex("01 02 03 04 05")), ERROR_SUCCESS);
    struct {
        const char* what;
        DWORD bufferSize;
        LONG status;
    } cases[] = {{"exact", 5, ERROR_SUCCESS},
                 {"larger", 8, ERROR_SUCCESS},
                 {"one short", 4, ERROR_MORE_DATA},
                 {"zero", 0, ERROR_MORE_DATA}};
    for (const auto& c : cases) {
        // The array is 8 bytes in every case, whatever capacity the call is told, so a write
        // beyond that capacity lands on fill bytes that are checked below.
        std::uint8_t buffer[8];
        std::memset(buffer, 0xCC, sizeof buffer);
        // Goes in as the capacity and comes back as the value's length: "one short" passes 4 and
        // gets 5 back along with ERROR_MORE_DATA.
        DWORD size = c.bufferSize;
        EXPECT_EQ(m_registry->QueryValue(m_key, "v", nullptr, buffer, &size), c.status) << c.what;
        EXPECT_EQ(size, 5u) << c.what; // the size needed, also when too small
        if (c.status == ERROR_SUCCESS) {
            EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 5), Hex("01 02 03 04 05")) << c.what;
        }
        // Nothing is written past the value, nor anything at all when the buffer is too small.
        for (DWORD i = c.status == ERROR_SUCCESS ? 5 : 0; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], 0xCC) << c.what << " byte " << i;
    }
    DWORD size = 0, type = 0;
    // A null buffer with size 0 is a question about the length and succeeds, while the "zero" case
    // above, with a real buffer and size 0, gets ERROR_MORE_DATA.
    EXPECT_EQ(m_registry->QueryValue(m_key, "v", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(m_registry->QueryValue(m_key, "missing", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, AccessMaskIsEnforcedOnTheHandle) {
    ASSERT_EQ(Set("v", REG_DWORD, Hex("01 00 00 00")), ERROR_SUCCESS);
    const std::vector<std::uint8_t> four = Hex("02 00 00 00");
    struct {
        const char* what;
        REGSAM access;
        bool canRead, canWrite;
    } cases[] = {{"KEY_READ", KEY_READ, true, false},
                 {"KEY_WRITE", KEY_WRITE, false, true},
                 {"KEY_SET_VALUE", KEY_SET_VALUE, false, true},
                 {"KEY_ALL_ACCESS", KEY_ALL_ACCESS, true, true}};
    for (const auto& c : cases) {
        HKEY key = 0;
        ASSERT_EQ(m_registry->OpenKey(HKEY_LOCAL_MACHINE, kKey, c.access, &key), ERROR_SUCCESS) << c.what;
        DWORD size = 0;
        // Rights come from the mask the handle was opened with, not from the key: a KEY_WRITE
        // handle may change the value but not read even its size.
        EXPECT_EQ(m_registry->QueryValue(key, "v", nullptr, nullptr, &size),
                  c.canRead ? ERROR_SUCCESS : ERROR_ACCESS_DENIED)
            << c.what;
        EXPECT_EQ(m_registry->SetValue(key, "v", REG_DWORD, four.data(), 4),
                  c.canWrite ? ERROR_SUCCESS : ERROR_ACCESS_DENIED)
            << c.what;
        // Deleting a name that does not exist shows that access is checked before the lookup: a
        // read-only handle gets ERROR_ACCESS_DENIED, not ERROR_FILE_NOT_FOUND. It also leaves "v"
        // in place for the next case.
        EXPECT_EQ(m_registry->DeleteValue(key, "nothing"), c.canWrite ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED)
            << c.what;
        EXPECT_EQ(m_registry->CloseKey(key), ERROR_SUCCESS);
        // The stale handle is used on purpose: once closed, it must be refused by a second close
        // and by a query alike.
        EXPECT_EQ(m_registry->CloseKey(key), ERROR_INVALID_HANDLE) << c.what << ": closed twice";
        EXPECT_EQ(m_registry->QueryValue(key, "v", nullptr, nullptr, &size), ERROR_INVALID_HANDLE) << c.what;
    }
}

TEST_F(RegistryTest, MissingKeysAndBadPaths) {
    HKEY key = 0;
    EXPECT_EQ(m_registry->OpenKey(HKEY_LOCAL_MACHINE, "Software\\Nothing", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // The doubled backslash leaves an empty name between Software and Test. It is not collapsed,
    // so the existing key is not found.
    EXPECT_EQ(m_registry->OpenKey(HKEY_LOCAL_MACHINE, "Software\\\\Test", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // This number is neither a root nor a handle that was opened, so the handle is reported as bad
    // although Software exists.
    EXPECT_EQ(m_registry->OpenKey(0x4242, "Software", KEY_READ, &key), ERROR_INVALID_HANDLE);
    // A trailing backslash asks for a key with an empty name, which creation refuses as a bad
    // parameter.
    EXPECT_EQ(m_registry->CreateKey(HKEY_LOCAL_MACHINE, "Software\\", "", KEY_ALL_ACCESS, &key, nullptr),
              ERROR_INVALID_PARAMETER);
    // One character more than the 255 a key name may have.
    EXPECT_EQ(m_registry->CreateKey(HKEY_LOCAL_MACHINE, std::string(256, 'k'), "", KEY_ALL_ACCESS, &key, nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, DeleteTreeRemovesTheSubtreeOnly) {
    // Key and Keyboard start with the same letters, so a delete that matched paths by bare prefix,
    // without the separator, would take Keyboard too.
    for (const char* path : {"Software\\Test\\Key\\Sub", "Software\\Test\\Keyboard"}) {
        HKEY key = 0;
        ASSERT_EQ(m_registry->CreateKey(HKEY_LOCAL_MACHINE, path, "", KEY_ALL_ACCESS, &key, nullptr), ERROR_SUCCESS);
        const std::uint8_t one = 1;
        m_registry->SetValue(key, "v", REG_BINARY, &one, 1);
        m_registry->CloseKey(key);
    }
    EXPECT_EQ(m_registry->DeleteTree(m_key, "KEY"), ERROR_SUCCESS);
    HKEY key = 0;
    EXPECT_EQ(m_registry->OpenKey(m_key, "Key\\Sub", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(m_registry->OpenKey(m_key, "Key", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(m_registry->OpenKey(m_key, "Keyboard", KEY_READ, &key), ERROR_SUCCESS);
    m_registry->CloseKey(key);
    // The tree is already gone, and deleting a missing one is reported, not ignored.
    EXPECT_EQ(m_registry->DeleteTree(m_key, "Key"), ERROR_FILE_NOT_FOUND);
}

// A listing read through one connection follows every change made between two indexes, by this
// connection or another: each index answers as a fresh listing of the key would.
TEST_F(RegistryTest, ListingsFollowChangesBetweenIndexes) {
    std::string error;
    auto other = m_store.Open(&error);
    ASSERT_TRUE(other) << error;
    HKEY otherKey = 0;
    ASSERT_EQ(other->OpenKey(HKEY_LOCAL_MACHINE, kKey, KEY_ALL_ACCESS, &otherKey), ERROR_SUCCESS);
    // A failed ASSERT in here returns from the lambda only; the test itself goes on.
    auto addKey = [](Registry& r, HKEY parent, const std::string& name) {
        HKEY made = 0;
        ASSERT_EQ(r.CreateKey(parent, name, "", KEY_ALL_ACCESS, &made, nullptr), ERROR_SUCCESS);
        r.CloseKey(made);
    };
    for (const char* name : {"b", "d", "f", "h"})
        addKey(*m_registry, m_key, name);
    // Fresh listings of the key, through a connection of their own.
    auto freshKeys = [&] {
        // Walks from index 0 on each call, so the result reflects the store as it is now and can
        // serve as the reference for keyAt.
        std::vector<std::string> names;
        std::string name;
        for (DWORD i = 0; other->EnumKey(otherKey, i, &name) == ERROR_SUCCESS; ++i)
            names.push_back(name);
        return names;
    };
    auto keyAt = [&](DWORD index) {
        std::string name;
        LONG rc = m_registry->EnumKey(m_key, index, &name);
        // Turns the end of the list and errors into text, so that they compare like names and a
        // failure message shows which one occurred.
        return rc == ERROR_SUCCESS ? name : rc == ERROR_NO_MORE_ITEMS ? "<end>" : "<error " + std::to_string(rc) + ">";
    };
    auto expectedAt = [&](DWORD index) {
        auto names = freshKeys();
        return index < names.size() ? names[index] : std::string("<end>");
    };

    // The rows build on one another, as each change stays in the store for the next: four keys
    // become five, four, five and four again, and the last row changes nothing.
    const struct {
        const char* what;
        std::function<void()> change;
    } keyChanges[] = {
        {"another connection adds a key before", [&] { addKey(*other, otherKey, "A"); }},
        {"another connection deletes a key before", [&] { other->DeleteTree(otherKey, "b"); }},
        {"this connection adds a key before", [&] { addKey(*m_registry, m_key, "c"); }},
        {"this connection deletes the key at the index", [&] { m_registry->DeleteTree(m_key, "f"); }},
        {"nothing", [] {}},
    };
    for (const auto& c : keyChanges) {
        SCOPED_TRACE(c.what);
        // Reading indexes 0 and 1 puts m_registry's listing under way before the change lands;
        // without that there would be no earlier position to go stale.
        EXPECT_EQ(keyAt(0), expectedAt(0));
        EXPECT_EQ(keyAt(1), expectedAt(1));
        c.change();
        // The list never holds more than five keys here, so indexes 5 and 6 also check reads past
        // the end.
        for (DWORD i = 2; i < 7; ++i)
            EXPECT_EQ(keyAt(i), expectedAt(i)) << "index " << i;
    }

    // Values, over more than one batch of them, and with changes near a batch's end.
    constexpr DWORD kValues = 600;
    for (DWORD i = 0; i < kValues; ++i)
        ASSERT_EQ(Set("v" + std::to_string(i), REG_DWORD, testing_support::Dword(i)), ERROR_SUCCESS);
    auto valueAt = [&](Registry& r, HKEY key, DWORD index) {
        std::string name;
        std::vector<std::uint8_t> data;
        DWORD type = 0;
        LONG rc = r.EnumValue(key, index, &name, &type, &data);
        if (rc != ERROR_SUCCESS)
            return rc == ERROR_NO_MORE_ITEMS ? std::string("<end>") : "<error " + std::to_string(rc) + ">";
        // Joins name, type and data into one string, so that stale data under a correct name is
        // caught as well.
        return name + "=" + std::to_string(type) + ":" + testing::PrintToString(data);
    };
    // Runs two indexes past the end: 600 and 601 must both give the end and not an error.
    for (DWORD i = 0; i < kValues + 2; ++i)
        ASSERT_EQ(valueAt(*m_registry, m_key, i), i < kValues ? valueAt(*other, otherKey, i) : "<end>") << i;
    const std::vector<std::uint8_t> two = Hex("02 00 00 00");
    const struct {
        const char* what;
        // The last index read before the change; the three after it are then compared. In
        // insertion order, reading up to 254 and deleting v3 moves v256 to index 255. That shift
        // stays for the later rows, which is why v257 is next after index 255 and v102 next after
        // index 100.
        DWORD before;
        std::function<void()> change;
    } valueChanges[] = {
        {"another connection deletes a value before", 254, [&] { other->DeleteValue(otherKey, "v3"); }},
        {"another connection changes the next value", 255,
         [&] { other->SetValue(otherKey, "v257", REG_BINARY, two.data(), 4); }},
        {"another connection adds a value at the end", 590,
         [&] { other->SetValue(otherKey, "late", REG_SZ, two.data(), 2); }},
        {"this connection deletes the next value", 100, [&] { m_registry->DeleteValue(m_key, "v102"); }},
    };
    for (const auto& c : valueChanges) {
        SCOPED_TRACE(c.what);
        // The results are dropped on purpose: this only brings the listing to the wanted position.
        for (DWORD i = 0; i <= c.before; ++i)
            valueAt(*m_registry, m_key, i);
        c.change();
        for (DWORD i = c.before + 1; i < c.before + 4; ++i)
            EXPECT_EQ(valueAt(*m_registry, m_key, i), valueAt(*other, otherKey, i)) << "index " << i;
    }
    other->CloseKey(otherKey);
}

// A tree of `levels` keys "L" below "Software\Test", made a few levels a call as the platform
// allows, with a value "v" in its deepest key.
void MakeDeepTree(Registry& registry, HKEY top, int levels) {
    constexpr int kStep = 16;
    HKEY key = 0;
    // An empty path opens a second handle on the top key itself, so the loop can close each handle
    // it replaces without closing the caller's.
    ASSERT_EQ(registry.OpenKey(top, "", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    std::string step = "L";
    for (int i = 1; i < kStep; ++i)
        step += "\\L";
    // Makes 16 levels a round, so the depth is rounded up to a multiple of kStep: 480 takes
    // exactly 30 rounds, while 100 would give 112 levels.
    for (int made = 0; made < levels; made += kStep) {
        HKEY next = 0;
        ASSERT_EQ(registry.CreateKey(key, step, "", KEY_ALL_ACCESS, &next, nullptr), ERROR_SUCCESS) << made;
        // The parent is closed only after the child is open, because the new path is resolved
        // relative to the parent's handle.
        registry.CloseKey(key);
        key = next;
    }
    ASSERT_EQ(registry.SetValue(key, "v", REG_DWORD, Hex("02 00 00 00").data(), 4), ERROR_SUCCESS);
    registry.CloseKey(key);
}

// A multiple of MakeDeepTree's step. With Software and Test above it the deepest key is at level
// 482, under the limit of 512.
constexpr int kDeepLevels = 480;

// A deep tree is deleted whole, its parent's values left.
TEST_F(RegistryTest, DeepTreesAreDeletedWhole) {
    ASSERT_EQ(Set("sibling", REG_DWORD, Hex("01 00 00 00")), ERROR_SUCCESS);
    MakeDeepTree(*m_registry, m_key, kDeepLevels);
    EXPECT_EQ(m_registry->DeleteTree(m_key, "L"), ERROR_SUCCESS);
    HKEY key = 0;
    EXPECT_EQ(m_registry->OpenKey(m_key, "L", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    std::string name;
    // Index 0 being the end shows that no level of the tree is left directly under the parent.
    EXPECT_EQ(m_registry->EnumKey(m_key, 0, &name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(ValueNames(), std::vector<std::string>{"sibling"});
}

// A deep key is opened by its whole path, in any case, in one call.
TEST_F(RegistryTest, DeepKeysOpenByTheirWholePath) {
    if (testing_support::RunningUnderWine())
        GTEST_SKIP() << "Wine's ANSI registry calls take key paths of at most 260 characters, where Windows takes any";
    MakeDeepTree(*m_registry, m_key, kDeepLevels);
    std::string path = "software\\TEST";
    // Alternates the case, starting with "l", so each second level differs from the stored "L".
    // The finished path has 13 + 480 * 2 = 973 characters.
    for (int i = 0; i < kDeepLevels; ++i)
        path += i % 2 ? "\\L" : "\\l";
    HKEY key = 0;
    ASSERT_EQ(m_registry->OpenKey(HKEY_LOCAL_MACHINE, path, KEY_READ, &key), ERROR_SUCCESS);
    DWORD size = 0;
    // Only the deepest key has this value, so finding it, again in another case, proves that the
    // open went all the way down.
    EXPECT_EQ(m_registry->QueryValue(key, "V", nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    m_registry->CloseKey(key);
}

} // namespace
