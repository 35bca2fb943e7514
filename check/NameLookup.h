#pragma once
// Name lookups for the check, all at once and bounded: each name is looked up on its own thread,
// and the check waits for them together until one deadline. A lookup still running then is
// abandoned, not waited for: its thread ends on its own whenever the resolver answers.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace check {

/// Where names are looked up; tests install a stand-in.
class NameResolver {
public:
    virtual ~NameResolver() = default;
    /// The IPv4 addresses of `host`; false when it does not resolve. May block for as long as the
    /// resolver takes: the caller does not wait beyond its deadline.
    virtual bool Resolve(const std::string& host, std::vector<std::uint32_t>* addresses) = 0;
};

/// The resolver in force: the installed one, else the system's (getaddrinfo).
std::shared_ptr<NameResolver> CurrentNameResolver();
/// Installs `resolver` for the scope (shared: an abandoned lookup keeps it alive until it ends).
class ScopedNameResolver {
public:
    explicit ScopedNameResolver(std::shared_ptr<NameResolver> resolver);
    ScopedNameResolver(const ScopedNameResolver&) = delete;
    ScopedNameResolver& operator=(const ScopedNameResolver&) = delete;
    ~ScopedNameResolver();

private:
    std::shared_ptr<NameResolver> m_previous;
};

struct Lookup {
    enum Outcome { Resolved, Failed, TimedOut } outcome = TimedOut;
    std::vector<std::uint32_t> addresses;
};

/// The whole time all lookups of one check may take.
constexpr std::chrono::milliseconds kLookupDeadline{2000};

/// Looks every name up at once and returns what was known at `deadline` (or as soon as all have
/// answered). A dotted IPv4 address is taken as it stands, without a lookup.
std::map<std::string, Lookup> LookUpAll(const std::vector<std::string>& hosts,
                                        std::chrono::milliseconds deadline = kLookupDeadline);

} // namespace check
