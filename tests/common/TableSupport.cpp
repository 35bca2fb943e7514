/*
 * Gives each test a private store and a scripted user, and builds the byte strings that stored
 * values are compared with. The fixture opens one connection to a fresh store and installs it as
 * the current registry, so its own read and write helpers work on the same connection as code that
 * asks for the current one. The presenter notes a request first and then takes the reply from the
 * front of a queue, so replies must be queued in the order they will be used.
 */
#include "tests/common/TableSupport.h"

#include <atomic>
#include <unistd.h>

namespace testing_support {

using namespace platform;

// The process number keeps parallel test programs apart, the counter the folders of one program.
// create_directory returns false for a name that already exists, so a leftover folder is passed
// over and the next number tried.
TempDir::TempDir() {
    static std::atomic<int> counter{0};
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        m_path = base / ("norvo-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        if (std::filesystem::create_directory(m_path))
            break;
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken rights away from the folder, and without them its entries could not be
    // removed. The error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(m_path, ignored);
}

Answer RecordingPresenter::ShowMessage(std::string_view title, std::string_view text, Buttons buttons, Icon icon) {
    messages.push_back({std::string(title), std::string(text), buttons, icon});
    if (whileShown) {
        // A copy, because a message shown from the callback appends to `messages` and may move its
        // elements, which would leave a reference dangling.
        const Shown shown = messages.back(); // the call may show more
        whileShown(shown);
    }
    // The answer is taken after the callback, so nested messages are served first: with two
    // answers queued, a message shown inside takes the first and the outer one the second.
    if (answers.empty())
        return DefaultAnswer(buttons);
    Answer a = answers.front();
    answers.pop_front();
    return a;
}

bool RecordingPresenter::ShowNotice(std::string_view, std::string_view text, bool) {
    notices.emplace_back(text);
    if (neverAgainAnswers.empty())
        return false;
    bool a = neverAgainAnswers.front();
    neverAgainAnswers.pop_front();
    return a;
}

bool RecordingPresenter::PickFolder(std::string_view title, std::string* folder) {
    pickerTitles.emplace_back(title);
    if (folders.empty())
        return false;
    std::string f = folders.front();
    folders.pop_front();
    // A queued empty string is used up and leaves `*folder` untouched, just as an empty queue
    // does.
    if (f.empty())
        return false;
    *folder = f;
    return true;
}

bool RecordingPresenter::OpenAddress(std::string_view address) {
    openedAddresses.emplace_back(address);
    return true;
}

std::vector<std::string> RecordingPresenter::Texts() const {
    std::vector<std::string> out;
    for (const auto& m : messages)
        out.push_back(m.text);
    return out;
}

StoreTest::StoreTest() {
    std::string error;
    m_registry = m_store.Open(&error);
    if (!m_registry)
        ADD_FAILURE() << error;
    SetCurrentRegistry(m_registry.get());
}

StoreTest::~StoreTest() {
    // Cleared before the members go, so the current registry never points to a destroyed
    // connection. The members then go in reverse order: connection, store, folder.
    SetCurrentRegistry(nullptr);
}

void StoreTest::Put(const std::string& key, const std::string& name, DWORD type,
                    const std::vector<std::uint8_t>& bytes) {
    HKEY h = 0;
    // ASSERT_EQ leaves the function at once, as there is no key to write to or close. The
    // EXPECT_EQ below carries on, so the key is closed even when the write fails.
    ASSERT_EQ(m_registry->CreateKey(HKEY_LOCAL_MACHINE, key, "", KEY_ALL_ACCESS, &h, nullptr), ERROR_SUCCESS) << key;
    EXPECT_EQ(m_registry->SetValue(h, name, type, bytes.data(), static_cast<DWORD>(bytes.size())), ERROR_SUCCESS);
    m_registry->CloseKey(h);
}

std::optional<std::vector<std::uint8_t>> StoreTest::Get(const std::string& key, const std::string& name) {
    HKEY h = 0;
    if (m_registry->OpenKey(HKEY_LOCAL_MACHINE, key, KEY_READ, &h) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD size = 0;
    std::optional<std::vector<std::uint8_t>> out;
    // The first query, without a buffer, asks for the size, and the second fills a buffer of that
    // size.
    if (m_registry->QueryValue(h, name, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        std::vector<std::uint8_t> bytes(size);
        if (m_registry->QueryValue(h, name, nullptr, bytes.data(), &size) == ERROR_SUCCESS)
            out = std::move(bytes);
    }
    m_registry->CloseKey(h);
    return out;
}

bool StoreTest::KeyExists(const std::string& key) {
    HKEY h = 0;
    if (m_registry->OpenKey(HKEY_LOCAL_MACHINE, key, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    m_registry->CloseKey(h);
    return true;
}

std::vector<std::uint8_t> Hex(std::string_view text) {
    std::vector<std::uint8_t> out;
    // The first digit of a pair waits here, -1 meaning none. For "0D", 0 is kept, then D makes 0 *
    // 16 + 13 = 13.
    int high = -1;
    for (char c : text) {
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> Sz(std::string_view text) {
    std::vector<std::uint8_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

// The lowest byte goes first whatever the machine's own order: 0x01020304 gives 04 03 02 01.
std::vector<std::uint8_t> Dword(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace testing_support
