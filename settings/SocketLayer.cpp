/*
 * Supplies a do-nothing socket layer for when no double is installed, and judges the version a
 * layer offers.
 */
#include "settings/SocketLayer.h"

namespace admin {
namespace {

class PosixSocketLayer final : public SocketLayer {
public:
    int Startup(SocketVersion, SocketVersion* offered) override {
        *offered = kSocketVersion11;
        return 0;
    }
    void Cleanup() override {}
};

} // namespace

SocketLayer& CurrentSocketLayer() {
    static PosixSocketLayer posix;
    return platform::Current<SocketLayer>::Get(posix);
}

bool SocketVersionUsable(SocketVersion offered) {
    // 0x0001 is version 1.0 and fails; 0x0002 is 2.0 and passes.
    unsigned major = offered & 0xFFu;
    unsigned minor = offered >> 8;
    return major > 1 || (major == 1 && minor >= 1);
}

} // namespace admin
