#pragma once
// The administration sheet "Norvo Gateway Server Properties": a modal tabbed dialog over the
// seven pages' settings, with OK, Cancel and Apply. Building it loads every page's settings
// (first-run setup included) and adds the pages whose controls exist, in the order of the page
// table in CAdminSheet.cpp. A store that cannot be read is said and leaves the sheet empty.

#include "settings/SheetSettings.h"

#include <QtWidgets/QDialog>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace admin {

class CAdminPage;

/// One slot of the sheet: a page of the product, whether or not its controls are built yet.
struct PageSlot {
    int dialogId;
    const char* title;
    /// The file name (without ".png") of the page's picture in screenshot mode.
    const char* pictureName;
    /// Builds the page's controls over its settings; null while they are not built.
    CAdminPage* (*create)(SheetSettings& settings);
};

/// The seven slots in the sheet's order.
const std::vector<PageSlot>& PageTable();

class CAdminSheet : public QDialog {
    Q_OBJECT

public:
    /// The system-menu command of the About item.
    static constexpr int kAboutCommand = 16;
    // The sheet's buttons, with the platform's ids.
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;
    static constexpr int kIdApply = 0x3021;

    CAdminSheet();
    ~CAdminSheet() override;

    /// Shows the sheet modally and returns how it was closed; -1, without showing anything, when
    /// the sheet has no pages: the socket layer was unavailable, or the store could not be read.
    int RunModal();

    /// The pages' settings; there are none when the store could not be read.
    bool HasSettings() const { return m_settings.has_value(); }
    SheetSettings& Settings() { return *m_settings; }
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    CAdminPage* Page(int index) const { return m_pages.at(index).page; }
    /// The table slot (0 to 6) of an added page.
    const PageSlot& SlotOf(int index) const { return *m_pages.at(index).slot; }
    int ActiveIndex() const { return m_active; }
    CAdminPage* ActivePage() const { return m_active >= 0 ? Page(m_active) : nullptr; }

    /// Makes page `index` the visible one, as a click on its tab does. False when the visible
    /// page refused to be left (its values did not validate).
    bool SetActivePage(int index);
    /// The Apply button: false when the visible page refused to be left.
    bool Apply();
    /// The system menu stand-in: one separator and "&About Norvo Gateway Server..." (command 16).
    QMenu* SystemMenu() const { return m_systemMenu; }
    void OnSysCommand(int command);

public slots:
    void accept() override;
    /// Cancel, Escape and the close box.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    struct AddedPage {
        const PageSlot* slot;
        CAdminPage* page;
    };

    bool ApplyPages(bool closing);
    /// The settings of added page `index`.
    PageSettings& SettingsOf(int index);
    void OnTabChanged(int index);
    void UpdateApplyButton();
    void UpdateDefaultButton();
    void OnInitDialog();
    void ShutDownSockets();

    std::optional<SheetSettings> m_settings;
    std::vector<AddedPage> m_pages;
    bool m_socketsStarted = false;
    bool m_initialised = false;
    bool m_switching = false;
    int m_active = -1;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
    QMenu* m_systemMenu = nullptr;
};

} // namespace admin
