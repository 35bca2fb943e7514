#pragma once
// The page base of the administration sheet. A page is a widget over its settings object: its
// constructor builds the controls and wires their handlers; `DoDataExchange` names which control
// shows which setting; the notifications below are where its behaviour goes. The sheet drives
// the notifications in the platform's order:
//   first activation: OnInitDialog (controls filled from the settings), then OnSetActive;
//   later activations: OnSetActive (whose base fills the controls again);
//   leaving the page, Apply and OK: OnKillActive (settings taken from the controls, validated;
//     false keeps the user on the page);
//   Apply and OK, to every page shown at least once: PrepareSave; then the sheet saves all those
//     pages' settings in one go (settings/SheetSave.h) and, once they are written, OnApply
//     (base: OnOK);
//   Cancel or the close box: OnQueryCancel on the visible page, then OnCancel on every shown page.

#include <QtWidgets/QWidget>
#include <initializer_list>
#include <optional>
#include <utility>

class QPushButton;

namespace admin {

class DataExchange;

class CAdminPage : public QWidget {
    Q_OBJECT

public:
    CAdminPage(int dialogId, const QString& title, QWidget* parent = nullptr);

    int DialogId() const { return m_dialogId; }
    const QString& Title() const { return m_title; }

    virtual bool OnSetActive();
    virtual bool OnKillActive();
    /// Before the sheet saves the page's settings: what the page keeps in its controls alone
    /// until it is applied goes into them.
    virtual void PrepareSave() {}
    /// After the page's settings were saved with the others: what else applying does.
    virtual bool OnApply();
    /// The sheet loaded the page's settings anew (the user kept another program's values): the
    /// controls show them. The base fills the controls from the settings.
    virtual void SettingsReloaded();
    virtual void OnOK() {}
    virtual bool OnQueryCancel() { return true; }
    virtual void OnCancel() {}

    /// The button Enter presses while this page is shown; none leaves the sheet's OK.
    virtual QPushButton* DefaultButton() { return nullptr; }

    /// Marks the page changed (or not), which enables (or lets the sheet disable) Apply.
    void SetModified(bool modified = true);
    bool IsModified() const { return m_modified; }
    /// Whether the page has been shown at least once (only such pages are applied).
    bool HasBeenShown() const { return m_initialised; }

    /// Runs the data exchange: with `saveAndValidate` from the controls into the settings
    /// (false when a value was refused), otherwise from the settings into the controls.
    bool UpdateData(bool saveAndValidate = true);

    /// Called by the sheet when the page becomes the visible one.
    bool Activate();

signals:
    void modifiedChanged(bool modified);

protected:
    virtual void DoDataExchange(DataExchange& dx) = 0;
    /// Once, before the first activation. The base fills the controls from the settings.
    virtual void OnInitDialog();

private:
    int m_dialogId;
    QString m_title;
    bool m_initialised = false;
    bool m_firstSetActive = true;
    bool m_modified = false;
};

/// Enables or disables each control as a page's rules computed; an empty value leaves it as it is.
void SetEnabled(std::initializer_list<std::pair<QWidget*, std::optional<bool>>> controls);

} // namespace admin
