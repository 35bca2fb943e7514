#pragma once
// How the sheet writes its pages on Apply and OK, and what it says about a store it cannot write
// (or read).
//
// One Apply works out every shown page's bytes without writing them, compares each value a page
// owns with the bytes it loaded, asks about what another program (a script, `norvo reg`) changed
// meanwhile, and only then writes the pages in order, under the store's hold and in one
// transaction where the store has them: there every page is written or none is. The Windows
// registry has none: a page whose write fails stops the pages after it, and the pages before it
// stay written. A failure is said once, naming the page that failed.

#include "settings/PageSettings.h"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace admin {

/// A page that Apply writes: its settings and the title the sheet shows for it.
struct PageToSave {
    PageSettings* settings;
    std::string title;
};

struct SaveResult {
    /// Everything was written.
    bool saved = false;
    /// The pages (indexes into those given) where the user kept another program's values: what
    /// they show is no longer what is stored, so the sheet loads them again unless it closes.
    std::vector<std::size_t> kept;
};

/// Writes the pages' settings with their `SaveSettings`, in order. Their saves run first against a
/// plan that reads the store and writes nothing. A value that another program changed since the
/// page loaded it, and that the save would change again, is named (by its page) in one Yes/No
/// question: Yes overwrites it, No keeps the other program's value while the page's other values
/// are written. The comparison, the writes and the bytes each page remembers for the next Apply
/// are one step under the store's hold; a change that slips in while the question is open is asked
/// about in turn. When a page's write fails, the pages after it are not written and one message
/// names the store and the page.
SaveResult SavePagesTogether(std::span<const PageToSave> pages);

/// Says once that the store cannot be written, when it cannot; true when it can.
bool WarnWhenStoreReadOnly();

/// Says that the store cannot be read, and `why`.
void SayStoreUnreadable(std::string_view why);

/// The store's file as the sheet's messages name it.
std::string StoreNameForMessages();

} // namespace admin
