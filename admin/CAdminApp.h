#pragma once
// The library's application object: one per loaded library, created when it is loaded, owning
// the one applet. Qt's own application object is not this: it needs a display and is made only
// while a sheet runs (see RunSheet.h), so loading the library never touches the window system.

#include "admin/CGatewayApplet.h"

namespace admin {

class CAdminApp {
public:
    /// The start-up hook: nothing to do.
    bool InitInstance() { return true; }
    CGatewayApplet& Applet() { return m_applet; }

private:
    CGatewayApplet m_applet;
};

} // namespace admin
