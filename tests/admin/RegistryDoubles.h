#pragma once
// Registries of the sheet's tests, over the real store: one that refuses the writes of one value
// name (a write failing inside a transaction, as a full disk fails it), one that lets another
// program write at a chosen moment of a load, and one whose changes are slow (for the tests that
// kill a process part-way).

#include "tests/common/FailingRegistry.h"

#include <cctype>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace admin_test {

/// Refuses every write and deletion of a value named `refused` (any key), with ERROR_BADDB.
class RefusingValueRegistry : public testing_support::FailingRegistry {
public:
    RefusingValueRegistry(platform::Registry& inner, std::string refused)
        : FailingRegistry(inner), m_refused(std::move(refused)) {}

    platform::LONG SetValue(platform::HKEY key, std::string_view name, platform::DWORD type, const std::uint8_t* data,
                            platform::DWORD size) override {
        if (Refused(name))
            return platform::ERROR_BADDB;
        return FailingRegistry::SetValue(key, name, type, data, size);
    }
    platform::LONG DeleteValue(platform::HKEY key, std::string_view name) override {
        if (Refused(name))
            return platform::ERROR_BADDB;
        return FailingRegistry::DeleteValue(key, name);
    }

private:
    bool Refused(std::string_view name) const {
        if (name.size() != m_refused.size())
            return false;
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(name[i])) !=
                std::tolower(static_cast<unsigned char>(m_refused[i])))
                return false;
        }
        return true;
    }

    std::string m_refused;
};

/// Runs `afterRead` once, right after the first query that returns the bytes of a value named
/// `name`: what another program does between two reads of a load.
class InterruptedReadRegistry : public testing_support::FailingRegistry {
public:
    InterruptedReadRegistry(platform::Registry& inner, std::string name, std::function<void()> afterRead)
        : FailingRegistry(inner), m_name(std::move(name)), m_afterRead(std::move(afterRead)) {}

    platform::LONG QueryValue(platform::HKEY key, std::string_view name, platform::DWORD* type, std::uint8_t* data,
                              platform::DWORD* size) override {
        platform::LONG status = FailingRegistry::QueryValue(key, name, type, data, size);
        if (data != nullptr && status == platform::ERROR_SUCCESS && name == m_name && m_afterRead)
            std::exchange(m_afterRead, nullptr)();
        return status;
    }

private:
    std::string m_name;
    std::function<void()> m_afterRead;
};

/// Every change (a key made, a value set or deleted) takes `pause` longer, after it is made.
class SlowRegistry : public testing_support::FailingRegistry {
public:
    SlowRegistry(platform::Registry& inner, std::chrono::milliseconds pause) : FailingRegistry(inner), m_pause(pause) {}

    platform::LONG CreateKey(platform::HKEY parent, std::string_view subKey, std::string_view className,
                             platform::REGSAM access, platform::HKEY* result, bool* created) override {
        return Slowly(FailingRegistry::CreateKey(parent, subKey, className, access, result, created));
    }
    platform::LONG SetValue(platform::HKEY key, std::string_view name, platform::DWORD type, const std::uint8_t* data,
                            platform::DWORD size) override {
        return Slowly(FailingRegistry::SetValue(key, name, type, data, size));
    }
    platform::LONG DeleteValue(platform::HKEY key, std::string_view name) override {
        return Slowly(FailingRegistry::DeleteValue(key, name));
    }

private:
    platform::LONG Slowly(platform::LONG status) {
        std::this_thread::sleep_for(m_pause);
        return status;
    }

    std::chrono::milliseconds m_pause;
};

} // namespace admin_test
