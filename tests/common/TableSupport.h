#pragma once
// What the test tables need on both platforms, Linux and Windows (run under Wine): a fresh store
// per test in the build's registry backend, a presenter that records what it is asked to show
// and answers from a script, a scratch folder, and byte strings written out in the test.

#include "platform/Presenter.h"
#include "platform/Registry.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

/// A fresh directory below the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

/// Records every message and answers from a queue (default button when the queue is empty).
class RecordingPresenter : public platform::Presenter {
public:
    struct Shown {
        std::string title;
        std::string text;
        platform::Buttons buttons;
        platform::Icon icon;
    };

    platform::Answer ShowMessage(std::string_view title, std::string_view text, platform::Buttons buttons,
                                 platform::Icon icon) override;
    bool ShowNotice(std::string_view title, std::string_view text, bool offerNeverAgain) override;
    bool PickFolder(std::string_view title, std::string* folder) override;
    bool OpenAddress(std::string_view address) override;

    std::vector<Shown> messages;
    std::vector<std::string> notices;
    std::vector<std::string> openedAddresses;
    std::deque<platform::Answer> answers;
    std::deque<bool> neverAgainAnswers;
    std::deque<std::string> folders; // empty string: cancelled
    std::vector<std::string> pickerTitles;
    /// Called while a message shows, before it is answered: what a real box's own event loop
    /// lets happen meanwhile.
    std::function<void(const Shown&)> whileShown;

    /// The texts shown, in order.
    std::vector<std::string> Texts() const;
};

/// A fresh, empty store for one test, in the backend of the build: on Linux the SQLite file
/// registry.db in `folder`; on Windows the registry itself, with a scratch key below
/// HKLM\Software standing for HKEY_LOCAL_MACHINE, deleted with the object (every connection must
/// be closed before).
class ScratchStore {
public:
    explicit ScratchStore(const TempDir& folder);
    ScratchStore(const ScratchStore&) = delete;
    ScratchStore& operator=(const ScratchStore&) = delete;
    ~ScratchStore();

    /// A connection to the store, each call a new one, as another program would have; null with
    /// `error` set when it cannot be had.
    std::unique_ptr<platform::Registry> Open(std::string* error) const;
    /// Where the store lies: its file, or its scratch key.
    const std::string& Location() const { return m_location; }

private:
    std::string m_location;
};

/// Whether the tests run under Wine rather than Windows (never on Linux). Wine differs from
/// Windows in a few known ways, and the cases that meet them skip there.
bool RunningUnderWine();

/// Makes a fresh store (ScratchStore) the current registry and a RecordingPresenter the current
/// presenter for the duration of a test.
class StoreTest : public ::testing::Test {
protected:
    StoreTest();
    ~StoreTest() override;

    platform::Registry& Registry() { return *m_registry; }
    /// Writes a value below HKLM, creating the key.
    void Put(const std::string& key, const std::string& name, platform::DWORD type,
             const std::vector<std::uint8_t>& bytes);
    /// The bytes of a value below HKLM, or nullopt.
    std::optional<std::vector<std::uint8_t>> Get(const std::string& key, const std::string& name);
    bool KeyExists(const std::string& key);

    TempDir m_dir;
    ScratchStore m_store{m_dir};
    std::unique_ptr<platform::Registry> m_registry;
    RecordingPresenter m_presenter;
    platform::ScopedPresenter m_scopedPresenter{m_presenter};
};

/// Bytes from a text of hex pairs, blanks ignored: Hex("0D 00 ff").
std::vector<std::uint8_t> Hex(std::string_view text);
/// Bytes of a text, without a terminator.
std::vector<std::uint8_t> Bytes(std::string_view text);
/// A REG_SZ value's bytes: the text and its zero byte.
std::vector<std::uint8_t> Sz(std::string_view text);
/// A REG_DWORD value's bytes: four, little-endian.
std::vector<std::uint8_t> Dword(std::uint32_t value);
/// The parts one after the other.
std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts);

} // namespace testing_support
