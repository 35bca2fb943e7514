#pragma once
// The local host name the sheet records when it is built, and the computer name it shows.

#include <string>

namespace admin {

/// Set by the sheet's constructor, read by the Allowed Connections and Resources pages, emptied
/// when a sheet is destroyed.
std::string& LocalHostName();

/// The socket layer's host name (at most 1023 characters), or empty when it cannot be had.
std::string QueryLocalHostName();
/// The computer's name; on this platform the same host name.
std::string QueryComputerName();

} // namespace admin
