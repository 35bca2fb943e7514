#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/// Opens every document file below `root` and reads its first line; returns the lines found,
/// or -1 when the root cannot be listed.
long BareWalk(const char* root);

/// The same work shared by `threads` threads, each taking the next host directory in turn: what
/// more cores give on this work, with nothing kept in order.
long BareWalkThreads(const char* root, int threads);

#ifdef __cplusplus
}
#endif
