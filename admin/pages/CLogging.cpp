#include "admin/pages/CLogging.h"

#include "admin/Accessibility.h"
#include "admin/DataExchange.h"
#include "platform/Presenter.h"
#include "resources/AccessibleNames.h"
#include "ui_CLogging.h"

namespace admin {

CLogging::CLogging(LoggingSettings& settings, QWidget* parent)
    : CAdminPage(141, QStringLiteral("Logging"), parent), m_settings(settings),
      m_ui(std::make_unique<Ui::LoggingPageForm>()), m_periods{nullptr, nullptr, nullptr, nullptr} {
    m_ui->setupUi(this);
    SetAccessibleNames(
        {{m_ui->loggingBrowse, resources::kNameLogFolderBrowse}, {m_ui->loggingSize, resources::kNameLogSize}});
    m_periods[0] = m_ui->loggingDaily;
    m_periods[1] = m_ui->loggingWeekly;
    m_periods[2] = m_ui->loggingMonthly;
    m_periods[3] = m_ui->loggingAfterSize;
    m_ui->loggingFormat->model()->sort(0); // a sorted list, whatever order its items come in
    // Only these three mark the page changed; the other controls are saved by OK all the same.
    connect(m_ui->loggingToFile, &QCheckBox::clicked, this, [this] {
        EnableFileControls();
        EnablePeriodControls();
        SetModified();
    });
    connect(m_ui->loggingNewFiles, &QCheckBox::clicked, this, [this] {
        EnablePeriodControls();
        SetModified();
    });
    connect(m_ui->loggingBrowse, &QPushButton::clicked, this, &CLogging::OnBrowse);
}

CLogging::~CLogging() = default;

void CLogging::DoDataExchange(DataExchange& dx) {
    dx.Check(m_ui->loggingToFile, m_settings.enable);
    if (dx.SaveAndValidate())
        m_settings.logFormat = m_ui->loggingFormat->currentIndex();
    else
        m_ui->loggingFormat->setCurrentIndex(m_settings.logFormat);
    dx.Text(m_ui->loggingDirectory, m_settings.directory);
    dx.Check(m_ui->loggingNewFiles, m_settings.fileRecycle);
    dx.Int(m_ui->loggingSize, m_settings.maxSize, kLogSizeRange.min, kLogSizeRange.max);
    dx.Check(m_ui->loggingStatusWindow, m_settings.statusWnd);
    dx.Check(m_ui->loggingStatusEvent, m_settings.statusEvent);
    dx.Check(m_ui->loggingErrorWindow, m_settings.errorWnd);
    dx.Check(m_ui->loggingErrorEvent, m_settings.errorEvent);
    dx.Check(m_ui->loggingConnWindow, m_settings.connWnd);
    dx.Check(m_ui->loggingConnEvent, m_settings.connEvent);
}

// This reads the boxes as they show now, so it has to run again whenever one of them changes, by a
// click or by code.
void CLogging::EnableFileControls() {
    LoggingEnables e = LoggingControlEnables(m_ui->loggingToFile->isChecked(), m_ui->loggingNewFiles->isChecked());
    for (QWidget* w : {static_cast<QWidget*>(m_ui->loggingFormat), static_cast<QWidget*>(m_ui->loggingDirectory),
                       static_cast<QWidget*>(m_ui->loggingBrowse), static_cast<QWidget*>(m_ui->loggingNewFiles)})
        w->setEnabled(e.fileControls);
}

void CLogging::EnablePeriodControls() {
    LoggingEnables e = LoggingControlEnables(m_ui->loggingToFile->isChecked(), m_ui->loggingNewFiles->isChecked());
    for (QRadioButton* period : m_periods)
        period->setEnabled(e.periodControls);
    m_ui->loggingSize->setEnabled(e.periodControls);
}

// A choice of 2 checks the monthly button and clears the other three; an index that matches no
// button leaves all four clear.
void CLogging::CheckRecycleButton() {
    int checked = RecycleButton(m_settings.recycle);
    for (int i = 0; i < kRecycleChoices; ++i) {
        // Exclusive buttons cannot all be cleared; for a moment they are not.
        m_periods[i]->setAutoExclusive(false);
        m_periods[i]->setChecked(i == checked);
    }
    for (QRadioButton* period : m_periods)
        period->setAutoExclusive(true);
}

bool CLogging::OnSetActive() {
    EnableFileControls();
    EnablePeriodControls();
    CheckRecycleButton();
    return CAdminPage::OnSetActive();
}

void CLogging::SettingsReloaded() {
    CAdminPage::SettingsReloaded();
    // The period buttons are what the next apply takes the period from, shown or not.
    CheckRecycleButton();
    EnableFileControls();
    EnablePeriodControls();
}

// No handler follows clicks on the period buttons, so a new choice reaches the settings only here.
// The stored value is passed along too, because four clear buttons name no period.
void CLogging::PrepareSave() {
    bool checked[kRecycleChoices];
    for (int i = 0; i < kRecycleChoices; ++i)
        checked[i] = m_periods[i]->isChecked();
    m_settings.recycle = RecycleFromButtons(checked, m_settings.recycle);
}

void CLogging::OnBrowse() {
    std::string folder;
    // A false return leaves the settings, the field and the modified state as they were.
    if (!platform::CurrentPresenter().PickFolder(kLogFolderPickerTitle, &folder))
        return;
    // Taken as the picker gives it: no separator added, the directory not checked.
    m_settings.directory = folder;
    // The field must show the folder as well, since the next saving exchange copies the field's
    // text over m_settings.directory.
    m_ui->loggingDirectory->setText(QtFromStoredText(folder));
    // The directory field has no change handler here, so setText alone would not mark the page.
    SetModified();
}

} // namespace admin
