#pragma once
// Numbers of the string-table messages the settings objects show while loading.

namespace admin {

constexpr int kMsgReadFailed = 104;      // "Error reading Registry value"
constexpr int kMsgCloseFailed = 105;     // "Error closing Registry key"
constexpr int kMsgDirectoryFailed = 108; // "Cache directory does not exist and could be not created."

} // namespace admin
