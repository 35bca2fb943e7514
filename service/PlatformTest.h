#pragma once
// The platform test that chooses between the Windows NT paths (service control manager, event
// source, console registration, account listing) and the paths of every other platform.

namespace service {

/// True when the version query's platform is not Windows NT: on the Windows 95 family, and on
/// every other system, this one included.
bool IsWindows95();

} // namespace service
