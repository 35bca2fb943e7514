#pragma once
// The process-wide implementation of a platform interface, replaceable for a scope. Tests install
// doubles (a clock that only counts, a service manager that follows a script) around the code they
// drive; the product never installs anything and gets the real implementation.

#include <atomic>

namespace platform {

template <class Interface> class Current {
public:
    /// The installed replacement, else `fallback`.
    static Interface& Get(Interface& fallback) {
        Interface* installed = Slot().load(std::memory_order_acquire);
        return installed ? *installed : fallback;
    }
    static Interface* Exchange(Interface* replacement) {
        return Slot().exchange(replacement, std::memory_order_acq_rel);
    }

private:
    static std::atomic<Interface*>& Slot() {
        static std::atomic<Interface*> slot{nullptr};
        return slot;
    }
};

/// Installs `replacement` as the current implementation for the lifetime of this object.
template <class Interface> class ScopedCurrent {
public:
    explicit ScopedCurrent(Interface& replacement) : m_previous(Current<Interface>::Exchange(&replacement)) {}
    ScopedCurrent(const ScopedCurrent&) = delete;
    ScopedCurrent& operator=(const ScopedCurrent&) = delete;
    ~ScopedCurrent() { Current<Interface>::Exchange(m_previous); }

private:
    Interface* m_previous;
};

} // namespace platform
