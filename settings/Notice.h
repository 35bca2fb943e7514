#pragma once
// Notices: string-table messages shown in the notice dialog, optionally with "Never display this
// message.". The user's choice is remembered as a value named by the message number under
// "\Admin"; only its presence matters.

namespace admin {

/// Shows notice `messageId` unless it may be suppressed and the user suppressed it before.
/// Returns 1 when it was shown (and a requested suppression stored), 0 when it was suppressed
/// or storing the suppression failed.
int ShowNotice(int messageId, bool maySuppress);

} // namespace admin
