#pragma once
// The applet base class of the Control Panel protocol, and the one switch that forwards the
// protocol's messages to the current applet. The base class's constructor makes the object the
// current applet; `CPlApplet` reaches the applet only through it.

#include <cstdint>

namespace admin {

class CControlPanelApplet {
public:
    CControlPanelApplet();
    CControlPanelApplet(const CControlPanelApplet&) = delete;
    CControlPanelApplet& operator=(const CControlPanelApplet&) = delete;

    // The operations in slot order, with the base behaviour.
    virtual ~CControlPanelApplet();
    /// Does nothing; 0.
    virtual std::int32_t OnDoubleClick(void* owner, std::intptr_t appletNumber, std::intptr_t appletData);
    /// 0.
    virtual std::int32_t OnExit();
    /// 1: one applet.
    virtual std::int32_t GetCount();
    /// 1.
    virtual std::int32_t OnInit();
    /// Fills a generic record (its size, everything else zero); 0.
    virtual std::int32_t OnNewInquire(std::intptr_t appletNumber, std::uint8_t* info);
    /// 1.
    virtual std::int32_t OnSelect(std::intptr_t appletNumber, std::intptr_t appletData);
    /// 1.
    virtual std::int32_t OnStop(std::intptr_t appletNumber, std::intptr_t appletData);
};

/// The applet constructed last and not yet destroyed, or null.
CControlPanelApplet* CurrentApplet();

/// What `CPlApplet` does: forwards the message to the current applet by its number. CPL_INQUIRE
/// is answered with 0 and fills nothing; an unlisted message (and any with no applet) gives 1.
std::int32_t DispatchAppletMessage(void* owner, unsigned message, std::intptr_t param1, std::intptr_t param2);

/// Writes a text into a fixed single-byte field, cut to the field's size less one, then a zero.
void PutFieldText(std::uint8_t* record, std::size_t offset, std::size_t fieldChars, const char* text);
void PutLe32(std::uint8_t* record, std::size_t offset, std::uint32_t value);

} // namespace admin
