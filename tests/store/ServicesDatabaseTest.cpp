// Port names looked up in the services database, checked against the database itself: cases of
// the Linux build, which asks it through the C library.

#include "store/ResourceRecord.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>

using namespace store;

namespace {

// The services database's port for `name` under `protocol`, or 0.
int DatabasePort(const char* name, const char* protocol) {
    servent entry{};
    servent* found = nullptr;
    char buffer[1024];
    if (getservbyname_r(name, protocol, &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return 0;
    return ntohs(static_cast<std::uint16_t>(found->s_port));
}

TEST(ResolvePort, NamesFromTheServicesDatabaseTcpFirstThenUdp) {
    // Names the fixed list lacks, so only the database can answer them.
    if (DatabasePort("telnet", "tcp") != 23)
        GTEST_SKIP() << "this machine's services database has no telnet 23/tcp";
    EXPECT_EQ(ResolvePort("telnet"), 23);
    if (DatabasePort("tftp", "tcp") != 0 || DatabasePort("tftp", "udp") != 69)
        GTEST_SKIP() << "this machine's services database does not list tftp as 69/udp only";
    EXPECT_EQ(ResolvePort("tftp"), 69);
}

// The platform's lookup ignores letter case; the kind table's short names "Telnet" and "NNTP" are
// what the Resources page puts into its port fields.
TEST(ResolvePort, NamesAndAliasesIgnoreLetterCase) {
    const struct {
        const char* name; // as the services database lists it
        const char* protocol;
        const char* asked; // as a port field holds it
    } cases[] = {
        {"telnet", "tcp", "Telnet"},     {"nntp", "tcp", "NNTP"}, {"telnet", "tcp", "TELNET"},
        {"readnews", "tcp", "ReadNews"}, {"mail", "tcp", "Mail"}, {"tftp", "udp", "TFTP"},
    };
    int asked = 0;
    for (const auto& c : cases) {
        int port = DatabasePort(c.name, c.protocol);
        if (port == 0)
            continue; // this machine's database lacks it
        EXPECT_EQ(ResolvePort(c.asked), port) << c.asked;
        ++asked;
    }
    if (asked == 0)
        GTEST_SKIP() << "this machine's services database has none of telnet, nntp, readnews, mail, tftp";
    EXPECT_EQ(ResolvePort("TeLnEtX"), std::nullopt) << "a whole name, not a prefix";
}

} // namespace
