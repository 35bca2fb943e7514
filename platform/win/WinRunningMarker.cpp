// The running marker on Windows: a named section backed by the page file. The kernel tells
// whether the name existed and drops it with the last handle, however its holders end.

#include "platform/RunningMarker.h"

#include <windows.h>

namespace platform {
namespace {

class SectionMarker final : public HeldMarker {
public:
    explicit SectionMarker(HANDLE section) : m_section(section) {}
    ~SectionMarker() override { CloseHandle(m_section); }

private:
    HANDLE m_section;
};

class NamedSections final : public MarkerSpace {
public:
    MarkerStatus Create(std::string_view name, std::unique_ptr<HeldMarker>* held) override {
        if (name.empty())
            return MarkerStatus::Failed;
        HANDLE section =
            CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1, std::string(name).c_str());
        if (!section)
            return MarkerStatus::Failed;
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(section);
            return MarkerStatus::AlreadyExists;
        }
        *held = std::make_unique<SectionMarker>(section);
        return MarkerStatus::Created;
    }
};

} // namespace

MarkerSpace& CurrentMarkerSpace() {
    static NamedSections markers;
    return Current<MarkerSpace>::Get(markers);
}

// A named mutex does not tell which process holds it.
std::optional<std::time_t> MarkerHolderStartTime(const std::string&) {
    return std::nullopt;
}

} // namespace platform
