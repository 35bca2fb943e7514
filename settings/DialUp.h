#pragma once
// The Internet Connection page's use of the dial-up library "rasapi32.dll", without a window:
// loading it by name (each use loads and frees it again, so a library installed while the sheet is
// open is found), listing the default phone book, the test dial's calls, and the texts shown when
// the library is missing or incomplete.

#include "platform/SystemLibrary.h"
#include "platform/ras/RasApi.h"

#include <string>
#include <string_view>
#include <vector>

namespace admin {

enum class DialUpAvailability { Installed, Incomplete, Missing };

/// "DUN Not Installed." or "DUN Not Installed Correctly." on the Windows 95 family (this
/// platform included), "RAS Not Installed." or "RAS Not Installed Correctly." on Windows NT.
/// Empty for an installed library.
std::string DialUpUnavailableText(DialUpAvailability availability);

/// The dial-up library for the length of one operation; freed with the object.
class DialUpLibrary {
public:
    /// Loads "rasapi32.dll" and looks up its six functions ("RasGetConnectStatusA" and
    /// "RasEnumConnectionsA" must be there although they are not called).
    DialUpAvailability Load();

    /// The entry names of the default phone book, in the order returned. A phone book of more
    /// than 32 entries is listed whole: the call is made again with the room the first one asked
    /// for (up to kMaxPhonebookEntries). False when the listing fails.
    bool ListEntries(std::vector<std::string>* names) const;

    /// Dials synchronously (no extensions, default phone book, no notifier). The library writes
    /// `*connection` as soon as it has a handle, so another thread may read it with
    /// PublishedHandle and hang up while the dial runs.
    ras::DWORD Dial(ras::RASDIALPARAMSA* params, ras::HRASCONN* connection) const;
    ras::DWORD HangUp(ras::HRASCONN connection) const;
    /// The library's text for an error number (at most 255 characters); empty when it has none.
    std::string ErrorText(ras::DWORD error) const;

    static constexpr std::size_t kFirstListingRoom = 32;
    static constexpr std::size_t kMaxPhonebookEntries = 4096;

private:
    platform::SystemLibrary m_library;
    ras::RasEnumEntriesFn m_enumEntries = nullptr;
    ras::RasDialFn m_dial = nullptr;
    ras::RasHangUpFn m_hangUp = nullptr;
    ras::RasGetErrorStringFn m_errorString = nullptr;
};

/// The handle a dial running on another thread has handed out so far (0 while none).
ras::HRASCONN PublishedHandle(ras::HRASCONN& connection);

/// The test dial's parameters: the entry, and the user name and password unless the default
/// account is used (then both empty), each cut to 256 characters; phone and callback numbers
/// empty; domain "*".
ras::RASDIALPARAMSA TestDialParameters(std::string_view entry, std::string_view userName, std::string_view password,
                                       bool useDefaultAccount);

} // namespace admin
