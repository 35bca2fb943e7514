#include "access/HelperMessages.h"

#include "resources/Strings.h"

namespace hlp {

void ShowHelperMessage(std::string_view text, platform::Icon icon) {
    platform::CurrentPresenter().ShowMessage(resources::kHelperTitle, text, platform::Buttons::Ok, icon);
}

void ShowTitledMessage(std::string_view title, std::string_view text) {
    platform::CurrentPresenter().ShowMessage(title, text, platform::Buttons::Ok, platform::Icon::None);
}

} // namespace hlp
