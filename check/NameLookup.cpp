/*
 * Looks up a batch of host names in parallel and reports what is known when time runs out.
 * LookUpAll takes the resolver in force once, starts a detached thread per name and waits on a
 * shared Pending record that the threads fill. Because threads can outlive the call, whatever they
 * touch is held by shared ownership or never destroyed.
 */
#include "check/NameLookup.h"

#include "platform/Network.h"
#include "store/Groups.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace check {
namespace {

class SystemResolver final : public NameResolver {
public:
    bool Resolve(const std::string& host, std::vector<std::uint32_t>* addresses) override {
        // An answer without addresses counts as not resolved.
        return platform::LookUpHostAddresses(host, addresses) && !addresses->empty();
    }
};

struct Slot {
    std::mutex mutex;
    std::shared_ptr<NameResolver> installed;
};

Slot& ResolverSlot() {
    // Never destroyed: an abandoned lookup may still be running while the process ends.
    static Slot* slot = new Slot;
    return *slot;
}

/// What the lookup threads and the waiting check share; the last one to let go frees it.
struct Pending {
    std::mutex mutex;
    std::condition_variable answered;
    std::map<std::string, Lookup> results;
    // Threads yet to store their answer; guarded by the mutex, like the results.
    std::size_t outstanding = 0;
};

} // namespace

std::shared_ptr<NameResolver> CurrentNameResolver() {
    Slot& slot = ResolverSlot();
    std::lock_guard lock(slot.mutex);
    if (slot.installed)
        return slot.installed;
    static auto* system = new std::shared_ptr<NameResolver>(std::make_shared<SystemResolver>());
    return *system;
}

ScopedNameResolver::ScopedNameResolver(std::shared_ptr<NameResolver> resolver) {
    Slot& slot = ResolverSlot();
    std::lock_guard lock(slot.mutex);
    // Keeps the replaced resolver, so nested scopes restore correctly when they end in reverse
    // order.
    m_previous = std::exchange(slot.installed, std::move(resolver));
}

ScopedNameResolver::~ScopedNameResolver() {
    Slot& slot = ResolverSlot();
    std::lock_guard lock(slot.mutex);
    slot.installed = std::move(m_previous);
}

std::map<std::string, Lookup> LookUpAll(const std::vector<std::string>& hosts, std::chrono::milliseconds deadline) {
    // Fixed before the first thread starts, so the time spent starting threads counts too.
    const auto until = std::chrono::steady_clock::now() + deadline;
    auto pending = std::make_shared<Pending>();
    std::shared_ptr<NameResolver> resolver = CurrentNameResolver();
    std::map<std::string, Lookup> done;
    for (const std::string& host : hosts) {
        if (done.contains(host) || pending->results.contains(host))
            continue;
        if (std::uint32_t a = store::ParseDottedQuad(host); a != 0xFFFFFFFFu || host == "255.255.255.255") {
            done[host] = {Lookup::Resolved, {a}};
            continue;
        }
        {
            std::lock_guard lock(pending->mutex);
            // The default outcome is TimedOut, which stands unless a thread overwrites it.
            pending->results[host] = {};
            ++pending->outstanding;
        }
        try {
            // Captures copies, since the thread may run on after the caller's list is gone.
            std::thread([pending, resolver, host] {
                Lookup found;
                // Runs without the lock, so a slow name does not hold up the others.
                found.outcome = resolver->Resolve(host, &found.addresses) ? Lookup::Resolved : Lookup::Failed;
                std::lock_guard lock(pending->mutex);
                pending->results[host] = std::move(found);
                --pending->outstanding;
                pending->answered.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            // No thread to spare: the name counts as not answered in time.
            std::lock_guard lock(pending->mutex);
            --pending->outstanding;
        }
    }
    std::unique_lock lock(pending->mutex);
    pending->answered.wait_until(lock, until, [&] { return pending->outstanding == 0; });
    // Copied under the lock, as late threads may still write to these results.
    for (const auto& [host, lookup] : pending->results)
        done[host] = lookup;
    return done;
}

} // namespace check
