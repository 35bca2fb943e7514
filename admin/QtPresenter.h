#pragma once
// The presenter of the windowed product: message boxes, the notice dialog, the folder picker and
// the user's web browser, all in Qt.

#include "platform/Presenter.h"

namespace admin {

class QtPresenter : public platform::Presenter {
public:
    platform::Answer ShowMessage(std::string_view title, std::string_view text, platform::Buttons buttons,
                                 platform::Icon icon) override;
    bool ShowNotice(std::string_view title, std::string_view text, bool offerNeverAgain) override;
    bool PickFolder(std::string_view title, std::string* folder) override;
    /// Only "http://" and "ftp://" addresses are opened; anything else is refused.
    bool OpenAddress(std::string_view address) override;
};

/// Whether an address may be opened: it begins with "http://" or "ftp://" (letter case ignored).
bool IsOpenableAddress(std::string_view address);

} // namespace admin
