#pragma once
// The socket layer's start-up and shut-down. The platform the product comes from needs its
// sockets library started, at version 1.1 or later, before any socket is made; this platform's
// sockets need nothing, so its layer always offers 1.1. Tests install a double to take the
// sheet's "no socket layer" path.

#include "platform/Current.h"

#include <cstdint>

namespace admin {

/// A version as the layer reports it: the major number in the low byte, the minor in the high.
using SocketVersion = std::uint16_t;
constexpr SocketVersion kSocketVersion11 = 0x0101;

class SocketLayer {
public:
    virtual ~SocketLayer() = default;
    /// 0 on success, with the version the layer offers in `*offered`.
    virtual int Startup(SocketVersion requested, SocketVersion* offered) = 0;
    virtual void Cleanup() = 0;
};

/// The installed double, else this platform's layer.
SocketLayer& CurrentSocketLayer();
using ScopedSocketLayer = platform::ScopedCurrent<SocketLayer>;

/// Whether a started layer is usable: version 1.1 or later (not major 0, not 1.0).
bool SocketVersionUsable(SocketVersion offered);

} // namespace admin
