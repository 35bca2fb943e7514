#pragma once
// Doubles of the platform interfaces the service controller uses, and a scoped environment
// variable. Each double is installed for a scope with its Scoped... alias.

#include "platform/Clock.h"
#include "platform/ProcessLauncher.h"
#include "platform/RunningMarker.h"
#include "platform/ServiceManager.h"
#include "platform/SystemInfo.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace service_test {

class FakeSystemInfo : public platform::SystemInfo {
public:
    explicit FakeSystemInfo(platform::DWORD id) : m_id(id) {}
    platform::DWORD PlatformId() override { return m_id; }

private:
    platform::DWORD m_id;
};

/// Records every sleep instead of sleeping; `onSleep` lets a test move the world along.
class FakeClock : public platform::Clock {
public:
    void Sleep(std::uint32_t milliseconds) override {
        sleeps.push_back(milliseconds);
        if (onSleep)
            onSleep();
    }
    std::uint64_t Total() const {
        std::uint64_t total = 0;
        for (auto ms : sleeps)
            total += ms;
        return total;
    }
    std::vector<std::uint32_t> sleeps;
    std::function<void()> onSleep;
};

/// A marker space in which the gateway's marker is held or not, as the test says.
class FakeMarkerSpace : public platform::MarkerSpace {
public:
    platform::MarkerStatus Create(std::string_view name, std::unique_ptr<platform::HeldMarker>* held) override {
        probedNames.emplace_back(name);
        if (fails)
            return platform::MarkerStatus::Failed;
        if (gatewayHolds)
            return platform::MarkerStatus::AlreadyExists;
        *held = std::make_unique<platform::HeldMarker>();
        return platform::MarkerStatus::Created;
    }
    bool gatewayHolds = false;
    bool fails = false;
    std::vector<std::string> probedNames;
};

class FakeLauncher : public platform::ProcessLauncher {
public:
    bool StartDetached(std::string_view commandLine, const std::vector<std::string>& environment) override {
        commands.emplace_back(commandLine);
        environments.push_back(environment);
        if (succeeds && onStart)
            onStart();
        return succeeds;
    }
    bool succeeds = true;
    std::function<void()> onStart;
    std::vector<std::string> commands;
    std::vector<std::vector<std::string>> environments;
};

/// A service control manager following a script. Until a start or control succeeds, queries
/// report `status`; afterwards they report `afterAction[i]`, i being the number of clock sleeps
/// since the action (the last entry holds from then on). Every handle given out is tracked.
class FakeServiceManager : public platform::ServiceManager {
public:
    explicit FakeServiceManager(FakeClock& clock) : m_clock(clock) {}

    platform::SC_HANDLE OpenSCManager(platform::DWORD access) override {
        managerAccess.push_back(access);
        return managerOpens ? NewHandle() : 0;
    }
    platform::SC_HANDLE OpenService(platform::SC_HANDLE manager, std::string_view name,
                                    platform::DWORD access) override {
        if (!open.contains(manager))
            ++misuse;
        serviceNames.emplace_back(name);
        serviceAccess.push_back(access);
        return installed ? NewHandle() : 0;
    }
    platform::SC_HANDLE CreateService(platform::SC_HANDLE, const platform::ServiceDefinition&) override { return 0; }
    bool QueryServiceStatus(platform::SC_HANDLE service, platform::ServiceStatus* out) override {
        if (!open.contains(service))
            ++misuse;
        ++queries;
        if (queriesFail || (failQueriesAfterAction && m_actionAt))
            return false;
        *out = Current();
        return true;
    }
    bool StartService(platform::SC_HANDLE service, const std::vector<std::string>& arguments) override {
        if (!open.contains(service))
            ++misuse;
        actions.push_back("start" + std::string(arguments.empty() ? "" : " with arguments"));
        return Act();
    }
    bool ControlService(platform::SC_HANDLE service, platform::DWORD control, platform::ServiceStatus* out) override {
        if (!open.contains(service))
            ++misuse;
        actions.push_back("control " + std::to_string(control));
        bool done = Act();
        *out = Current();
        return done;
    }
    bool CloseServiceHandle(platform::SC_HANDLE handle) override {
        if (open.erase(handle) == 0)
            ++misuse;
        return true;
    }

    static platform::ServiceStatus Status(platform::DWORD state, platform::DWORD checkPoint = 0,
                                          platform::DWORD waitHint = 0) {
        platform::ServiceStatus s;
        s.currentState = state;
        s.checkPoint = checkPoint;
        s.waitHint = waitHint;
        return s;
    }

    bool managerOpens = true;
    bool installed = true;
    bool actionSucceeds = true;
    bool queriesFail = false;
    bool failQueriesAfterAction = false;
    platform::ServiceStatus status = Status(platform::SERVICE_STOPPED);
    std::vector<platform::ServiceStatus> afterAction;

    std::vector<platform::DWORD> managerAccess;
    std::vector<platform::DWORD> serviceAccess;
    std::vector<std::string> serviceNames;
    std::vector<std::string> actions;
    std::set<platform::SC_HANDLE> open; // handles given out and not yet closed
    int queries = 0;
    int misuse = 0; // calls on handles never given out or already closed

private:
    platform::SC_HANDLE NewHandle() {
        platform::SC_HANDLE h = ++m_lastHandle;
        open.insert(h);
        return h;
    }
    bool Act() {
        if (!actionSucceeds)
            return false;
        m_actionAt = m_clock.sleeps.size();
        return true;
    }
    platform::ServiceStatus Current() const {
        if (!m_actionAt || afterAction.empty())
            return status;
        std::size_t i = m_clock.sleeps.size() - *m_actionAt;
        return afterAction[std::min(i, afterAction.size() - 1)];
    }

    FakeClock& m_clock;
    platform::SC_HANDLE m_lastHandle = 0x1000;
    std::optional<std::size_t> m_actionAt;
};

/// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv {
public:
    /// With no value, the variable is removed for the scope.
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace service_test
