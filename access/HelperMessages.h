#pragma once
// The library's message boxes: no owner window, an OK button.

#include "platform/Presenter.h"

#include <string_view>

namespace hlp {

/// A message with the library's title "Norvo Tamble".
void ShowHelperMessage(std::string_view text, platform::Icon icon = platform::Icon::None);
/// A message with a title of its own.
void ShowTitledMessage(std::string_view title, std::string_view text);

} // namespace hlp
