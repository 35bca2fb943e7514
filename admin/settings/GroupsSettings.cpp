#include "admin/settings/GroupsSettings.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace admin {
namespace {

constexpr std::size_t kMaxGeneratedLines = 32;
constexpr std::string_view kFromPrefix = "From: ";
constexpr std::string_view kToSeparator = " To:";
constexpr std::string_view kToPrefix = " To: ";

class ResolverLookup final : public HostLookup {
public:
    bool Addresses(std::string_view host, std::vector<std::uint32_t>* addresses) override {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM; // one entry per address, not one per socket type
        addrinfo* found = nullptr;
        if (::getaddrinfo(std::string(host).c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
            return false;
        for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
            if (a->ai_family == AF_INET)
                addresses->push_back(ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr));
        }
        ::freeaddrinfo(found);
        return true;
    }
};

} // namespace

GroupsSettings::GroupsSettings() {
    groups.LoadGroups();
}

GroupsSettings::GroupsSettings(store::GroupLoadNote* note) {
    groups.LoadGroups(note);
}

bool GroupsSettings::SaveSettings() {
    return groups.SaveGroups();
}

std::string RangeLine(std::string_view fromText, std::string_view toText) {
    std::string line(kFromPrefix);
    line.append(fromText).append(kToPrefix).append(toText);
    return line;
}

store::AddressRange ParseRangeLine(std::string_view line) {
    std::size_t to = line.find(kToSeparator);
    std::string_view fromText, toText;
    if (to != std::string_view::npos && to >= kFromPrefix.size()) {
        fromText = line.substr(kFromPrefix.size(), to - kFromPrefix.size());
        if (to + kToPrefix.size() <= line.size())
            toText = line.substr(to + kToPrefix.size());
    }
    return {ParseDottedQuad(fromText), ParseDottedQuad(toText)};
}

std::vector<std::string> RangeLineOctets(std::string_view line) {
    std::vector<std::string> octets;
    std::string current;
    bool inNumber = false;
    for (char c : line) {
        if (c >= '0' && c <= '9') {
            current.push_back(c);
            inNumber = true;
        } else if (inNumber) {
            octets.push_back(current);
            current.clear();
            inNumber = false;
        }
    }
    if (inNumber)
        octets.push_back(current);
    if (octets.size() > 8)
        octets.resize(8);
    return octets;
}

std::vector<std::string> SubnetLines(const std::vector<std::uint32_t>& addresses) {
    std::vector<std::string> lines;
    for (std::uint32_t a : addresses) {
        if (lines.size() == kMaxGeneratedLines)
            break;
        std::string dotted = DottedQuad(a);
        std::string network = dotted.substr(0, dotted.rfind('.') + 1);
        lines.push_back(RangeLine(network + "0", network + "255"));
    }
    return lines;
}

HostLookup& CurrentHostLookup() {
    static ResolverLookup resolver;
    return platform::Current<HostLookup>::Get(resolver);
}

} // namespace admin
