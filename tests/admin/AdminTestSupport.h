#pragma once
// Fixtures of the administration sheet's tests: a fresh store, a recording presenter, default
// directories inside the test's folder, a marker name and control port of the test's own (a port
// that refuses connections unless a test puts a peer there), and helpers for stored values.

#include "platform/Registry.h"
#include "platform/linux/UniqueFd.h"
#include "tests/common/TestSupport.h"
#include "tests/service/Fakes.h"

#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace admin_test {

inline const std::string kRoot = "Software\\Norvo\\Gateway\\3.0";
inline std::string Key(const std::string& suffix) {
    return kRoot + suffix;
}

using testing_support::Dword;
using testing_support::Sz;

/// A page's computed enables as one text, a character a control in the order given: '+' enabled,
/// '-' disabled, '.' left as it is.
inline std::string EnablesText(std::initializer_list<std::optional<bool>> enables) {
    std::string text;
    for (const std::optional<bool>& one : enables)
        text += !one ? '.' : *one ? '+' : '-';
    return text;
}

/// A port of 127.0.0.1 that is bound but never listens, so connecting to it is refused at once.
class RefusingPort {
public:
    RefusingPort() {
        m_socket.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::getsockname(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "cannot bind a port";
        m_port = ntohs(address.sin_port);
    }
    std::uint16_t Port() const { return m_port; }

private:
    platform::UniqueFd m_socket;
    std::uint16_t m_port = 0;
};

class AdminTest : public testing_support::StoreTest {
protected:
    AdminTest()
        : m_cacheHome("XDG_CACHE_HOME", m_dir.File("cache-home")),
          m_stateHome("XDG_STATE_HOME", m_dir.File("state-home")),
          m_marker("NORVO_MARKER", "norvo-admin-test-" + std::to_string(getpid())),
          m_port("NORVO_CONTROL_PORT", std::to_string(m_refusing.Port())),
          m_givenStore("NORVO_REGISTRY", std::nullopt) {}

    void PutDword(const std::string& suffix, const std::string& name, std::uint32_t value) {
        Put(Key(suffix), name, platform::REG_DWORD, Dword(value));
    }
    void PutSz(const std::string& suffix, const std::string& name, std::string_view text) {
        Put(Key(suffix), name, platform::REG_SZ, Sz(text));
    }
    std::optional<std::vector<std::uint8_t>> GetValue(const std::string& suffix, const std::string& name) {
        return Get(Key(suffix), name);
    }
    void DeleteValue(const std::string& suffix, const std::string& name) {
        platform::HKEY h = 0;
        ASSERT_EQ(Registry().OpenKey(platform::HKEY_LOCAL_MACHINE, Key(suffix), platform::KEY_ALL_ACCESS, &h),
                  platform::ERROR_SUCCESS);
        Registry().DeleteValue(h, name);
        Registry().CloseKey(h);
    }
    /// The names of a key's values, in stored order.
    std::vector<std::string> ValueNames(const std::string& suffix) {
        std::vector<std::string> names;
        platform::HKEY h = 0;
        if (Registry().OpenKey(platform::HKEY_LOCAL_MACHINE, Key(suffix), platform::KEY_READ, &h) !=
            platform::ERROR_SUCCESS)
            return names;
        std::string name;
        platform::DWORD type = 0;
        std::vector<std::uint8_t> data;
        for (platform::DWORD i = 0; Registry().EnumValue(h, i, &name, &type, &data) == platform::ERROR_SUCCESS; ++i)
            names.push_back(name);
        Registry().CloseKey(h);
        return names;
    }
    /// Every key and value below the configuration root, as text, to tell whether anything changed.
    std::string Snapshot() { return SnapshotKey(kRoot); }

    std::string ReadFailed() const { return "Error reading Registry value"; }

    RefusingPort m_refusing;
    service_test::ScopedEnv m_cacheHome, m_stateHome, m_marker, m_port;
    service_test::ScopedEnv m_givenStore; // the default folders follow the XDG ones

private:
    std::string SnapshotKey(const std::string& path) {
        std::string out;
        platform::HKEY h = 0;
        if (Registry().OpenKey(platform::HKEY_LOCAL_MACHINE, path, platform::KEY_READ, &h) != platform::ERROR_SUCCESS)
            return out;
        out += "[" + path + "]\n";
        std::string name;
        platform::DWORD type = 0;
        std::vector<std::uint8_t> data;
        for (platform::DWORD i = 0; Registry().EnumValue(h, i, &name, &type, &data) == platform::ERROR_SUCCESS; ++i) {
            out += name + "=" + std::to_string(type) + ":";
            for (auto b : data)
                out += std::to_string(b) + ",";
            out += "\n";
        }
        std::vector<std::string> subkeys;
        for (platform::DWORD i = 0; Registry().EnumKey(h, i, &name) == platform::ERROR_SUCCESS; ++i)
            subkeys.push_back(name);
        Registry().CloseKey(h);
        for (const auto& sub : subkeys)
            out += SnapshotKey(path + "\\" + sub);
        return out;
    }
};

} // namespace admin_test
