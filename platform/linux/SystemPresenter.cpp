#include "platform/Presenter.h"

namespace platform {

Presenter& SystemPresenter() {
    static ConsolePresenter console;
    return console;
}

} // namespace platform
