// The window-free rules of the Resources and Allowed Connections pages: what the editor shows
// per kind and with what its fields held, which kinds need a server name, when ">" is enabled,
// the range lines and the local subnets, and the URL filter's key.

#include "settings/GroupsSettings.h"
#include "settings/ResourcesSettings.h"
#include "settings/UrlFilter.h"

#include <array>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace admin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks the rules behind two pages as plain functions, with tables of inputs and no store or
// fixture. For resources, a protocol kind selects defaults, the defaults and the texts already
// held decide what the editor shows, and further rules judge whether the result may be added. For
// groups, typed octets become a pair of 32-bit addresses, which is tested for order and turned
// into a text line and back. A kind of -1 stands for none selected, and the functions have to
// accept it.
TEST(ResourcesRules, WhatTheEditorShowsPerKind) {
    const struct {
        int kind;
        const char* shortName;
        // The suggested port is always a number, while portText is what the port fields receive.
        // They differ for FTP, SMTP and NNTP, where the field shows the protocol's name: kind 1
        // suggests 2021 but shows FTP.
        const char* port;
        int timeout;
        const char* portText;
        // True for the proxies that relay to any server; for kinds 0 and 1 the editor test below
        // shows the To fields locked with "Any allowed" as the server.
        bool anyServer;
    } cases[] = {
        {0, "(S)HTTP/FTP", "8080", 300, "8080", true},
        {1, "FTP", "2021", 360, "FTP", true},
        {2, "SMTP", "25", 120, "SMTP", false},
        {5, "NNTP", "119", 900, "NNTP", false},
        {6, "IRC", "6667", 300, "6667", false},
        {7, "DNS Forwarding", "53", 8, "53", false},
        {9, "N/A", "0", 300, "0", false},
        {13, "N/A", "0", 300, "0", false}, // no values of its own: shown as a bridge
        {16, "MSN Proxy", "569", 900, "569", true},
        {17, "CU-SeeMe Proxy", "7648", 120, "7648", false},
        {-1, "N/A", "0", 300, "0", false}, // a code the table does not know
    };
    for (const auto& c : cases) {
        ProtocolDefaults d = DefaultsForKind(c.kind);
        EXPECT_EQ(d.shortName, c.shortName) << c.kind;
        EXPECT_EQ(d.suggestedPort, c.port) << c.kind;
        EXPECT_EQ(d.timeoutSeconds, c.timeout) << c.kind;
        EXPECT_EQ(d.portText, c.portText) << c.kind;
        EXPECT_EQ(d.anyServer, c.anyServer) << c.kind;
    }
}

/// The texts the editor's From port, To server and To port get ("-": kept), whether the To fields
/// are locked, and the URL filter button's caption and visibility (when set) and enabled state.
std::string Shown(const EditorState& s) {
    // The quotes keep two outcomes apart: '' means the field is emptied, a bare - means its text
    // is left alone. A bridge chosen after a proxy gives '0' '' '0', so the server is cleared and
    // both ports are rewritten.
    auto text = [](const std::optional<std::string>& t) { return t ? "'" + *t + "'" : std::string("-"); };
    std::string shown = text(s.fromPort) + " " + text(s.toServer) + " " + text(s.toPort);
    shown += s.toLocked ? " locked" : " open";
    // Caption and visibility are left out when unset, so "locked disabled" also states that the
    // button's caption and visibility were not touched.
    if (s.filterCaption)
        shown += " " + *s.filterCaption;
    if (s.filterVisible)
        shown += *s.filterVisible ? " shown" : " hidden";
    return shown + (s.filterEnabled ? " enabled" : " disabled");
}

TEST(ResourcesRules, TheEditorOnceAKindIsChosen) {
    const struct {
        const char* what;
        int kind;
        // Texts already held survive if the server is a real one: 25, mail.example and 587 all
        // stay. An empty port is filled alone, but an empty server refills both ports, so 2525 and
        // 587 both become SMTP. After a proxy, all three fields are rewritten.
        EditorTexts texts; // From port, To server, To port
        // Without the plug-in the filter button keeps its caption and visibility. With it, kind 0
        // gets the filter's caption on a shown, enabled button, and the other kinds tried here get
        // "Properties..." on a hidden, disabled one.
        bool plugin;
        const char* shown;
        const char* defaults; // short name, suggested port, time-out
    } cases[] = {
        {"first activation", 0, {"", "", ""}, false, "'8080' 'Any allowed' '8080' locked disabled",
         "(S)HTTP/FTP 8080 300"},
        {"with the plug-in", 0, {"", "", ""}, true, "'8080' 'Any allowed' '8080' locked UrlSieve... shown enabled",
         "(S)HTTP/FTP 8080 300"},
        {"a proxy after a proxy",
         1,
         {"8080", "Any allowed", "8080"},
         true,
         "'FTP' 'Any allowed' 'FTP' locked Properties... hidden disabled",
         "FTP 2021 360"},
        {"a bridge after a proxy", 9, {"8080", "Any allowed", "8080"}, false, "'0' '' '0' open disabled", "N/A 0 300"},
        {"a fixed server filled in", 2, {"25", "mail.example", "587"}, false, "- - - open disabled", "SMTP 25 120"},
        {"no From port", 2, {"", "mail.example", "587"}, false, "'SMTP' - - open disabled", "SMTP 25 120"},
        {"no To port", 6, {"7000", "irc.example", ""}, false, "- - '6667' open disabled", "IRC 6667 300"},
        {"no To server", 2, {"2525", "", "587"}, false, "'SMTP' - 'SMTP' open disabled", "SMTP 25 120"},
        {"a kind the selector cannot show",
         17,
         {"", "cu.example", ""},
         true,
         "'7648' - '7648' open Properties... hidden disabled",
         "CU-SeeMe Proxy 7648 120"},
        {"nothing selected", -1, {"1", "ab", "2"}, true, "- - - open Properties... hidden disabled", "N/A 0 300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EditorState s = EditorStateFor(c.kind, c.texts, c.plugin);
        // The whole state is compared as one text, so a change to a field the case is not about
        // fails as well.
        EXPECT_EQ(Shown(s), c.shown);
        EXPECT_EQ(s.defaults.shortName + " " + s.defaults.suggestedPort + " " +
                      std::to_string(s.defaults.timeoutSeconds),
                  c.defaults);
    }
}

TEST(ResourcesRules, ServerNamesAndTheAddButton) {
    std::vector<int> needing;
    for (int kind = 0; kind < 18; ++kind) {
        if (NeedsServerName(kind))
            needing.push_back(kind);
    }
    // The relaying proxies 0, 1 and 16 are absent because their server is not typed in, and so is
    // the simple UDP bridge, 13.
    EXPECT_THAT(needing, ElementsAre(2, 3, 5, 6, 7, 9, 10, 17));
    // Both ports must be non-empty and the server must have at least two characters; whether the
    // ports make sense is not asked here.
    EXPECT_TRUE(AddEnabled("1", "ab", "2"));
    EXPECT_FALSE(AddEnabled("", "ab", "2"));
    EXPECT_FALSE(AddEnabled("1", "a", "2"));
    EXPECT_FALSE(AddEnabled("1", "ab", ""));
}

TEST(ResourcesRules, ServerNamesTheAddButtonRefuses) {
    // Refusal takes two conditions, a kind that needs a server name and a blank in the text. That
    // is why "Any allowed" passes for kind 0 although it contains a blank, while "a b" is refused
    // for kind 17.
    const struct {
        int kind;
        const char* host;
        bool refused;
    } cases[] = {
        {2, "mail.example.com", false},
        {2, "mail example", true},
        {2, " ", true},
        {9, "host ", true},
        {0, "Any allowed", false}, // the WWW proxy relays to any server
        {13, "a b", false},        // the simple UDP bridge needs no name
        {17, "a b", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServerNameRefused(c.kind, c.host), c.refused) << c.kind << " \"" << c.host << "\"";
    EXPECT_FALSE(ServerTextLongEnough("a"));
    EXPECT_TRUE(ServerTextLongEnough("ab"));
    EXPECT_TRUE(ServerNameHasBlank("a b"));
    EXPECT_FALSE(ServerNameHasBlank("a\tb")) << "only a blank";
}

TEST(ResourcesRules, TheKindTheEditorStandsForAndStores) {
    // The first argument is the selector's kind and the second the held one. The selector wins,
    // and the held kind counts only when the selector has none.
    EXPECT_EQ(EditorKind(3, -1), 3);
    EXPECT_EQ(EditorKind(-1, 17), 17) << "a kind the selector cannot show, held";
    EXPECT_EQ(EditorKind(-1, -1), -1);
    EXPECT_EQ(KindToAdd(-1), 9) << "none selected: the TCP bridge";
    EXPECT_EQ(KindToAdd(0), 0);
    EXPECT_EQ(KindToAdd(17), 17);

    // The pair is in the order EditorKind takes: the selector's kind, then the held kind, with -1
    // in the place not used. Taking back 17 gives -1 and 17, from which EditorKind yields 17
    // again, so the kind is not lost although the selector cannot show it.
    const struct {
        int kind;
        TakenBackKind taken;
    } cases[] = {{0, {0, -1}}, {16, {16, -1}}, {17, {-1, 17}}, {42, {-1, 42}}, {-3, {-1, -3}}};
    for (const auto& c : cases)
        EXPECT_EQ(TakeBackKind(c.kind), c.taken) << c.kind;
}

TEST(ResourcesRules, TheFilterButtonTheEditorAfterAddAndTakeBack) {
    std::vector<int> filtered;
    // Starts at -1 so that the case of no selection is covered too.
    for (int kind = -1; kind < 18; ++kind) {
        if (UrlFilterKind(kind))
            filtered.push_back(kind);
    }
    EXPECT_THAT(filtered, ElementsAre(0));

    const EditorContents cleared = EditorAfterAdd();
    EXPECT_EQ(cleared.texts.fromPort, "");
    EXPECT_EQ(cleared.texts.toServer, "");
    EXPECT_EQ(cleared.texts.toPort, "");
    EXPECT_EQ(cleared.timeoutSeconds, 0);
    // Ties the two rules together: the emptied editor must leave the add button disabled, or the
    // same press could be repeated with nothing filled in.
    EXPECT_FALSE(AddEnabled(cleared.texts.fromPort, cleared.texts.toServer, cleared.texts.toPort));

    EXPECT_FALSE(TakeBackEnabled(-1));
    EXPECT_TRUE(TakeBackEnabled(0));
    EXPECT_TRUE(TakeBackEnabled(5));
}

TEST(UrlFilterRules, TheKeyThePluginIsGiven) {
    EXPECT_EQ(UrlFilterKeyPath(), "Software\\Norvo\\Gateway\\3.0\\UrlSieve");
}

TEST(GroupsRules, AddressesAndRangeLines) {
    // The first octet is the highest byte, 0x0A being 10. This makes comparing two addresses as
    // numbers the same as comparing them octet by octet from the left.
    EXPECT_EQ(DottedQuad(0x0A010203), "10.1.2.3");
    EXPECT_EQ(ParseDottedQuad("192.168.0.254"), 0xC0A800FEu);
    // Anything but four octets of 0 to 255 gives 0xFFFFFFFF; a leading blank, an empty octet and a
    // fifth octet count as bad too.
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.0.0.1", "1.2.3.x", " 1.2.3.4", "1..2.3"})
        EXPECT_EQ(ParseDottedQuad(bad), 0xFFFFFFFFu) << bad;

    EXPECT_EQ(RangeLine("10.0.0.1", "10.0.0.9"), "From: 10.0.0.1 To: 10.0.0.9");
    EXPECT_EQ(ParseRangeLine("From: 10.0.0.1 To: 10.0.0.9"), (store::AddressRange{0x0A000001, 0x0A000009}));
    // The two ends are parsed separately, so a bad To leaves the From address intact.
    EXPECT_EQ(ParseRangeLine("From: 10.0.0.1 To: 300.0.0.9"), (store::AddressRange{0x0A000001, 0xFFFFFFFF}));
    EXPECT_EQ(ParseRangeLine("damaged"), (store::AddressRange{0xFFFFFFFF, 0xFFFFFFFF}));
    // The four From octets come first, then the four To octets, the order RangeOfOctets expects.
    EXPECT_THAT(RangeLineOctets("From: 192.168.0.1 To: 192.168.0.254"),
                ElementsAre("192", "168", "0", "1", "192", "168", "0", "254"));
    // Without addresses the result is an empty list, not eight empty texts, so a caller must check
    // its size before indexing.
    EXPECT_THAT(RangeLineOctets("From: To:"), IsEmpty());
}

TEST(GroupsRules, ARangeIsInOrderWhenFromIsNotAboveTo) {
    const struct {
        // The addresses must stay unsigned: as a signed number 0xFFFFFFFF would be -1 and fall
        // below 0, turning the fourth and fifth cases around.
        std::uint32_t from, to;
        bool inOrder;
    } cases[] = {
        {0x0A000001, 0x0A000009, true},
        {0x0A000001, 0x0A000001, true},
        {0x0A000009, 0x0A000001, false},
        {0x00000000, 0xFFFFFFFF, true},
        {0xFFFFFFFF, 0x00000000, false},
        {0x0A000100, 0x0A0000FF, false}, // 10.0.1.0 is above 10.0.0.255: the higher octets decide
    };
    for (const auto& c : cases)
        EXPECT_EQ(RangeInOrder({c.from, c.to}), c.inOrder) << DottedQuad(c.from) << " to " << DottedQuad(c.to);
}

TEST(GroupsRules, TypingAnOctetMovesOnOnceItIsComplete) {
    const struct {
        const char* kept; // the field's first three characters
        // The length of the whole text, which can exceed what kept holds: "12." with length 4 is a
        // longer entry cut to three characters.
        std::size_t length;
        // In order: the text to put back, if a "." was removed, whether to move to the next field,
        // and whether to check the value. "12." gives back "12" and moves on; "0." gives back "0",
        // stays and is checked; a lone "." is just emptied.
        OctetTyping typing;
    } cases[] = {
        {"", 0, {}},
        {"1", 1, {std::nullopt, false, true}},
        {"12", 2, {std::nullopt, false, true}},
        {"123", 3, {std::nullopt, true, false}},
        {"255", 3, {std::nullopt, true, false}},
        {"256", 3, {std::nullopt, false, true}}, // checked, so that the range is said
        {"000", 3, {std::nullopt, false, true}}, // 0 is no address octet to move on from
        {"1.", 2, {"1", true, false}},           // "." ends the octet and is taken out
        {"12.", 3, {"12", true, false}},
        {"0.", 2, {"0", false, true}},
        {".", 1, {"", false, false}},
        {"1.2", 3, {std::nullopt, true, false}}, // three characters, read as far as they are digits
        {"12.", 4, {std::nullopt, true, false}}, // longer than the field: the "." is not looked at
        {"12a", 3, {std::nullopt, true, false}},
        {"abc", 3, {std::nullopt, false, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OctetTyped(c.kept, c.length), c.typing) << "\"" << c.kept << "\" of " << c.length;
}

TEST(GroupsRules, TheAddButtonTheOctetsAndAFullList) {
    std::array<std::string, 8> texts{"10", "0", "0", "1", "10", "0", "0", "9"};
    EXPECT_TRUE(AddRangeEnabled(texts));
    // Empties one field at a time in a copy, so each of the eight is shown to be required on its
    // own.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::array<std::string, 8> one = texts;
        one[i].clear();
        EXPECT_FALSE(AddRangeEnabled(one)) << "field " << i << " empty";
    }
    EXPECT_EQ(RangeOfOctets({10, 1, 2, 3, 192, 168, 0, 254}), (store::AddressRange{0x0A010203, 0xC0A800FE}));
    // The ends are not sorted: a From above its To comes back as typed, and RangeInOrder is the
    // function that tells.
    EXPECT_EQ(RangeOfOctets({255, 255, 255, 255, 0, 0, 0, 0}), (store::AddressRange{0xFFFFFFFF, 0}));
    EXPECT_FALSE(RangeListFull(255));
    EXPECT_TRUE(RangeListFull(256));
    // The list counts as full from 256 ranges upward, not only at exactly 256, so a longer one
    // accepts no more either.
    EXPECT_TRUE(RangeListFull(300));
}

TEST(GroupsRules, SubnetLinesOfTheHostsAddresses) {
    EXPECT_THAT(SubnetLines({0x0A010203, 0x7F000001}),
                ElementsAre("From: 10.1.2.0 To: 10.1.2.255", "From: 127.0.0.0 To: 127.0.0.255"));
    // The 40 addresses are identical, so the 32 lines also show that duplicates are kept and not
    // merged.
    std::vector<std::uint32_t> many(40, 0x0A000001);
    EXPECT_EQ(SubnetLines(many).size(), 32u) << "at most 32 addresses are taken";
}

} // namespace
