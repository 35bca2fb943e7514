#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/// Opens every document file below `root` and reads its first line; returns the lines found,
/// or -1 when the root cannot be listed.
long BareWalk(const char* root);

#ifdef __cplusplus
}
#endif
