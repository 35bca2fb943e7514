#pragma once
// A registry that forwards every call to another and can be told to fail the moment its changes
// would land: the commit of a transaction and the end of a hold, as a full disk or a lost lock
// makes them fail. What the failed step would have landed is rolled back in the wrapped store, so
// a test sees the old values afterwards, as it would after the real fault.

#include "platform/Registry.h"

namespace testing_support {

class FailingRegistry : public platform::Registry {
public:
    explicit FailingRegistry(platform::Registry& inner) : m_inner(inner) {}

    /// From now on every commit and end of hold fails with `status` (ERROR_SUCCESS: none fails).
    void FailLanding(platform::LONG status) { m_failure = status; }

    platform::LONG OpenKey(platform::HKEY parent, std::string_view subKey, platform::REGSAM access,
                           platform::HKEY* result) override {
        return m_inner.OpenKey(parent, subKey, access, result);
    }
    platform::LONG CreateKey(platform::HKEY parent, std::string_view subKey, std::string_view className,
                             platform::REGSAM access, platform::HKEY* result, bool* created) override {
        return Wrapped([&] { return m_inner.CreateKey(parent, subKey, className, access, result, created); });
    }
    platform::LONG QueryValue(platform::HKEY key, std::string_view name, platform::DWORD* type, std::uint8_t* data,
                              platform::DWORD* size) override {
        return m_inner.QueryValue(key, name, type, data, size);
    }
    platform::LONG SetValue(platform::HKEY key, std::string_view name, platform::DWORD type, const std::uint8_t* data,
                            platform::DWORD size) override {
        return Wrapped([&] { return m_inner.SetValue(key, name, type, data, size); });
    }
    platform::LONG DeleteValue(platform::HKEY key, std::string_view name) override {
        return Wrapped([&] { return m_inner.DeleteValue(key, name); });
    }
    platform::LONG CloseKey(platform::HKEY key) override { return m_inner.CloseKey(key); }
    platform::LONG EnumKey(platform::HKEY key, platform::DWORD index, std::string* name) override {
        return m_inner.EnumKey(key, index, name);
    }
    platform::LONG EnumValue(platform::HKEY key, platform::DWORD index, std::string* name, platform::DWORD* type,
                             std::vector<std::uint8_t>* data) override {
        return m_inner.EnumValue(key, index, name, type, data);
    }
    platform::LONG QueryClass(platform::HKEY key, std::string* className) override {
        return m_inner.QueryClass(key, className);
    }
    platform::LONG DeleteTree(platform::HKEY parent, std::string_view subKey) override {
        return Wrapped([&] { return m_inner.DeleteTree(parent, subKey); });
    }
    bool Writable() const override { return m_inner.Writable(); }

protected:
    platform::LONG Begin() override {
        platform::LONG status = BeginOn(m_inner);
        if (status == platform::ERROR_SUCCESS)
            ++m_depth;
        return status;
    }
    platform::LONG Commit() override {
        --m_depth;
        if (!Failing() || m_depth > 0 || m_holds > 0)
            return CommitOn(m_inner); // inside a hold: the failure comes when the hold ends
        RollbackOn(m_inner);
        return m_failure;
    }
    void Rollback() override {
        --m_depth;
        RollbackOn(m_inner);
    }
    platform::LONG Hold() override {
        platform::LONG status = HoldOn(m_inner);
        if (status != platform::ERROR_SUCCESS)
            return status;
        // A transaction of our own around the hold's work, rolled back at its end, takes the
        // hold's changes with it.
        if (m_holds++ == 0 && Failing())
            m_guarded = BeginOn(m_inner) == platform::ERROR_SUCCESS;
        return status;
    }
    platform::LONG Release() override {
        if (--m_holds > 0 || !m_guarded)
            return ReleaseOn(m_inner);
        m_guarded = false;
        RollbackOn(m_inner);
        ReleaseOn(m_inner);
        return m_failure;
    }

private:
    bool Failing() const { return m_failure != platform::ERROR_SUCCESS; }

    /// A single change outside any transaction or hold lands when it returns, so it fails as a
    /// commit would: made inside a transaction of our own that is then rolled back.
    template <class F> platform::LONG Wrapped(F&& change) {
        if (!Failing() || m_depth > 0 || m_holds > 0)
            return change();
        platform::LONG status = BeginOn(m_inner);
        if (status != platform::ERROR_SUCCESS)
            return status;
        status = change();
        RollbackOn(m_inner);
        return status == platform::ERROR_SUCCESS ? m_failure : status;
    }

    platform::Registry& m_inner;
    platform::LONG m_failure = platform::ERROR_SUCCESS;
    int m_depth = 0;
    int m_holds = 0;
    bool m_guarded = false;
};

} // namespace testing_support
