#include "settings/DialUp.h"

#include "service/PlatformTest.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace admin {

std::string DialUpUnavailableText(DialUpAvailability availability) {
    const char* family = service::IsWindows95() ? "DUN" : "RAS";
    switch (availability) {
    case DialUpAvailability::Missing:
        return std::string(family) + " Not Installed.";
    case DialUpAvailability::Incomplete:
        return std::string(family) + " Not Installed Correctly.";
    case DialUpAvailability::Installed:
        break;
    }
    return {};
}

DialUpAvailability DialUpLibrary::Load() {
    if (!m_library.Load(ras::kLibraryName, reinterpret_cast<const void*>(&DialUpUnavailableText)))
        return DialUpAvailability::Missing;
    m_enumEntries = m_library.Find<ras::RasEnumEntriesFn>(ras::kRasEnumEntries);
    m_dial = m_library.Find<ras::RasDialFn>(ras::kRasDial);
    m_hangUp = m_library.Find<ras::RasHangUpFn>(ras::kRasHangUp);
    m_errorString = m_library.Find<ras::RasGetErrorStringFn>(ras::kRasGetErrorString);
    bool complete = m_enumEntries && m_dial && m_hangUp && m_errorString &&
                    m_library.Find<ras::RasGetConnectStatusFn>(ras::kRasGetConnectStatus) &&
                    m_library.Find<ras::RasEnumConnectionsFn>(ras::kRasEnumConnections);
    return complete ? DialUpAvailability::Installed : DialUpAvailability::Incomplete;
}

bool DialUpLibrary::ListEntries(std::vector<std::string>* names) const {
    names->clear();
    if (!m_enumEntries)
        return false;
    std::size_t room = kFirstListingRoom;
    // The phone book may grow between the calls; a few rounds are enough.
    for (int round = 0; round < 3; ++round) {
        std::vector<ras::RASENTRYNAMEA> entries(room);
        for (auto& entry : entries)
            entry.dwSize = sizeof(ras::RASENTRYNAMEA);
        auto bytes = static_cast<ras::DWORD>(entries.size() * sizeof(ras::RASENTRYNAMEA));
        ras::DWORD count = 0;
        ras::DWORD result = m_enumEntries(nullptr, nullptr, entries.data(), &bytes, &count);
        if (result == ras::kSuccess) {
            count = std::min<ras::DWORD>(count, static_cast<ras::DWORD>(entries.size()));
            for (ras::DWORD i = 0; i < count; ++i)
                names->emplace_back(entries[i].szEntryName,
                                    strnlen(entries[i].szEntryName, sizeof entries[i].szEntryName));
            return true;
        }
        std::size_t asked = bytes / sizeof(ras::RASENTRYNAMEA) + (bytes % sizeof(ras::RASENTRYNAMEA) ? 1 : 0);
        if (result != ras::ERROR_BUFFER_TOO_SMALL || asked <= room || asked > kMaxPhonebookEntries)
            return false;
        room = asked;
    }
    return false;
}

ras::DWORD DialUpLibrary::Dial(ras::RASDIALPARAMSA* params, ras::HRASCONN* connection) const {
    return m_dial(nullptr, nullptr, params, 0, nullptr, connection);
}

ras::DWORD DialUpLibrary::HangUp(ras::HRASCONN connection) const {
    return m_hangUp(connection);
}

std::string DialUpLibrary::ErrorText(ras::DWORD error) const {
    char buffer[256] = {};
    if (m_errorString(error, buffer, 255) != ras::kSuccess)
        return {};
    return std::string(buffer, strnlen(buffer, sizeof buffer - 1));
}

ras::HRASCONN PublishedHandle(ras::HRASCONN& connection) {
    return std::atomic_ref<ras::HRASCONN>(connection).load(std::memory_order_acquire);
}

namespace {

template <std::size_t N> void CopyField(char (&field)[N], std::string_view text) {
    std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

} // namespace

ras::RASDIALPARAMSA TestDialParameters(std::string_view entry, std::string_view userName, std::string_view password,
                                       bool useDefaultAccount) {
    ras::RASDIALPARAMSA params{};
    params.dwSize = sizeof params;
    CopyField(params.szEntryName, entry);
    if (!useDefaultAccount) {
        CopyField(params.szUserName, userName);
        CopyField(params.szPassword, password);
    }
    CopyField(params.szDomain, "*");
    return params;
}

} // namespace admin
