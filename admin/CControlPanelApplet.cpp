/*
 * Keeps one process-wide pointer to the current applet and routes Control Panel messages through
 * it to the applet's virtual methods. Construction sets the pointer and destruction clears it, so
 * an applet object must exist before a message can reach a handler. The base handlers give default
 * answers for a derived class to override. Two helpers write text and numbers into byte records.
 */
#include "admin/CControlPanelApplet.h"

#include "admin/AppletRecord.h"
#include "admin/ZeltaExports.h"

#include <cstring>

namespace admin {
namespace {

CControlPanelApplet*& Current() {
    static CControlPanelApplet* current = nullptr;
    return current;
}

} // namespace

CControlPanelApplet::CControlPanelApplet() {
    Current() = this;
}

CControlPanelApplet::~CControlPanelApplet() {
    // A newer applet may have taken the pointer, and destroying an older one must not clear it.
    if (Current() == this)
        Current() = nullptr;
}

std::int32_t CControlPanelApplet::OnDoubleClick(void*, std::intptr_t, std::intptr_t) {
    return 0;
}
std::int32_t CControlPanelApplet::OnExit() {
    return 0;
}
std::int32_t CControlPanelApplet::GetCount() {
    return 1;
}
std::int32_t CControlPanelApplet::OnInit() {
    return 1;
}

std::int32_t CControlPanelApplet::OnNewInquire(std::intptr_t, std::uint8_t* info) {
    if (info == nullptr)
        return 0;
    ClearAppletRecord(info);
    return 0;
}

std::int32_t CControlPanelApplet::OnSelect(std::intptr_t, std::intptr_t) {
    return 1;
}
std::int32_t CControlPanelApplet::OnStop(std::intptr_t, std::intptr_t) {
    return 1;
}

CControlPanelApplet* CurrentApplet() {
    return Current();
}

std::int32_t DispatchAppletMessage(void* owner, unsigned message, std::intptr_t param1, std::intptr_t param2) {
    CControlPanelApplet* applet = CurrentApplet();
    if (applet == nullptr)
        return 1;
    switch (message) {
    case zelta::CPL_INIT:
        return applet->OnInit();
    case zelta::CPL_GETCOUNT:
        return applet->GetCount();
    case zelta::CPL_INQUIRE:
        return 0;
    case zelta::CPL_SELECT:
        return applet->OnSelect(param1, param2);
    case zelta::CPL_DBLCLK:
        return applet->OnDoubleClick(owner, param1, param2);
    case zelta::CPL_STOP:
        return applet->OnStop(param1, param2);
    case zelta::CPL_EXIT:
        return applet->OnExit();
    case zelta::CPL_NEWINQUIRE:
        // For this message the second parameter carries the record's address as an integer.
        return applet->OnNewInquire(param1, reinterpret_cast<std::uint8_t*>(param2));
    default:
        return 1;
    }
}

void PutFieldText(std::uint8_t* record, std::size_t offset, std::size_t fieldChars, const char* text) {
    std::size_t n = std::strlen(text);
    // fieldChars must be at least 1, as 0 would wrap round to a huge limit. With 32, a
    // 40-character text is cut to 31 and the zero goes at offset + 31.
    if (n > fieldChars - 1)
        n = fieldChars - 1;
    std::memcpy(record + offset, text, n);
    record[offset + n] = 0;
}

void PutLe32(std::uint8_t* record, std::size_t offset, std::uint32_t value) {
    // Shifting puts the low byte first on any host: 244 becomes F4 00 00 00.
    for (int i = 0; i < 4; ++i)
        record[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace admin
