#include "admin/pages/CDialing.h"

#include "admin/Accessibility.h"
#include "admin/DataExchange.h"
#include "admin/pages/CBusyBox.h"
#include "platform/Presenter.h"
#include "resources/AccessibleNames.h"
#include "resources/Strings.h"
#include "settings/DialUp.h"
#include "settings/TestDial.h"
#include "ui_CDialing.h"

namespace admin {
namespace {

void Show(std::string_view text, platform::Icon icon = platform::Icon::Warning) {
    platform::CurrentPresenter().ShowMessage(resources::kApplicationTitle, text, platform::Buttons::Ok, icon);
}

/// Hangs up what the dial left, on a thread of its own behind a box (the hang-up command may
/// take its time).
void HangUpBehindBox(QWidget* owner, TestDial& dial) {
    if (!dial.HangUpPending())
        return;
    CBusyBox box(owner, resources::kHangingUp);
    box.Start([&dial] { dial.HangUp(); });
    box.RunModal();
}

} // namespace

CDialing::CDialing(DialingSettings& settings, QWidget* parent)
    : CAdminPage(300, QStringLiteral("Internet Connection"), parent), m_settings(settings),
      m_ui(std::make_unique<Ui::DialingPageForm>()) {
    m_ui->setupUi(this);
    SetAccessibleNames({{m_ui->dialingSeconds, resources::kNameHangUpSeconds}});
    connect(m_ui->dialingConnect, &QCheckBox::clicked, this, &CDialing::OnConnectClicked);
    connect(m_ui->dialingHangUp, &QCheckBox::clicked, this, &CDialing::OnHangUpClicked);
    connect(m_ui->dialingUseDefault, &QCheckBox::clicked, this, &CDialing::OnUseDefaultClicked);
    connect(m_ui->dialingKeepOpen, &QCheckBox::clicked, this, [this] { SetModified(); });
    for (QLineEdit* edit : {m_ui->dialingSeconds, m_ui->dialingUserName, m_ui->dialingPassword})
        connect(edit, &QLineEdit::textEdited, this, [this] { SetModified(); });
    connect(m_ui->dialingConnectionList, &QComboBox::activated, this, &CDialing::OnConnectionChosen);
    connect(m_ui->dialingTest, &QPushButton::clicked, this, &CDialing::OnTest);
}

CDialing::~CDialing() = default;

void CDialing::DoDataExchange(DataExchange& dx) {
    dx.Check(m_ui->dialingConnect, m_settings.connectUsingRas);
    // The list's selection is made by the activation's search; only its text is taken back, and
    // never the "not installed" text that stands in for the phone book.
    if (dx.SaveAndValidate() && m_list.TextIsConnectionName() && !dx.Failed())
        StoredTextFromQt(m_ui->dialingConnectionList->currentText(), &m_settings.connectionName);
    dx.Check(m_ui->dialingHangUp, m_settings.hangUpAfterTimeout);
    std::int32_t seconds = static_cast<std::int32_t>(m_settings.hangUpSeconds);
    dx.Int(m_ui->dialingSeconds, seconds, kHangUpSecondsRange.min, kHangUpSecondsRange.max);
    m_settings.hangUpSeconds = static_cast<std::uint32_t>(seconds);
    dx.Check(m_ui->dialingKeepOpen, m_settings.keepConnectionOpen);
    dx.Check(m_ui->dialingUseDefault, m_settings.useDefaultAccount);
    dx.Text(m_ui->dialingUserName, m_settings.userName);
    dx.Text(m_ui->dialingPassword, m_settings.password);
}

bool CDialing::OnSetActive() {
    FillConnectionList();
    SelectConnection();
    m_settings.ApplyStoredTimeout();
    Enable(ActivationEnables(m_settings, m_list.holdsEntries));
    SetModified(false);
    UpdateData(false);
    m_listText = m_ui->dialingConnectionList->currentText();
    return true;
}

void CDialing::FillConnectionList() {
    QComboBox* list = m_ui->dialingConnectionList;
    list->clear();
    DialUpLibrary library;
    DialUpAvailability availability = library.Load();
    m_list = {availability == DialUpAvailability::Installed, false};
    if (!m_list.holdsEntries) {
        list->addItem(QString::fromStdString(DialUpUnavailableText(availability)));
        return;
    }
    std::vector<std::string> names;
    // A failed listing leaves the list empty; it says nothing about the stored name, which stays.
    m_list.phoneBookListed = library.ListEntries(&names);
    for (const std::string& name : names)
        list->addItem(QtFromStoredText(name)); // the dial-up library's names are 8-bit, as stored text is
}

void CDialing::SelectConnection() {
    QComboBox* list = m_ui->dialingConnectionList;
    std::vector<std::string> items;
    if (m_list.holdsEntries) {
        for (int i = 0; i < list->count(); ++i)
            StoredTextFromQt(list->itemText(i), &items.emplace_back());
    }
    const ConnectionChoice choice =
        ChooseConnection(m_list, items, m_settings.connectionName, m_settings.connectUsingRas != 0);
    if (choice.switchOff)
        m_settings.connectUsingRas = 0;
    list->setCurrentIndex(choice.index);
    if (!choice.message.empty())
        Show(choice.message);
}

void CDialing::Enable(const DialingEnables& e) {
    SetEnabled({{m_ui->dialingConnect, e.connect},
                {m_ui->dialingConnectionList, e.connectionList},
                {m_ui->dialingSeconds, e.seconds},
                {m_ui->dialingKeepOpen, e.keepOpen},
                {m_ui->dialingUseDefault, e.useDefault},
                {m_ui->dialingHangUp, e.hangUp},
                {m_ui->dialingTest, e.test},
                {m_ui->dialingUserName, e.userName},
                {m_ui->dialingPassword, e.password}});
}

void CDialing::OnConnectClicked() {
    Enable(ConnectClickedEnables(m_ui->dialingConnect->isChecked(), m_ui->dialingHangUp->isChecked(),
                                 m_ui->dialingUseDefault->isChecked()));
    SetModified();
}

void CDialing::OnHangUpClicked() {
    Enable(HangUpClickedEnables(m_ui->dialingHangUp->isChecked()));
    SetModified();
}

void CDialing::OnUseDefaultClicked() {
    Enable(UseDefaultClickedEnables(m_ui->dialingUseDefault->isChecked()));
    SetModified();
}

void CDialing::OnConnectionChosen(int index) {
    QString chosen = m_ui->dialingConnectionList->itemText(index);
    if (chosen != m_listText)
        SetModified();
    m_listText = chosen;
}

void CDialing::OnTest() {
    DialUpLibrary library;
    if (DialUpAvailability availability = library.Load(); availability != DialUpAvailability::Installed) {
        Show(DialUpUnavailableText(availability));
        return;
    }
    // The dial-up library takes 8-bit text: a user name or password it cannot hold is refused first.
    std::string entry, userName, password;
    StoredTextFromQt(m_ui->dialingConnectionList->currentText(), &entry);
    DataExchange exchange(true);
    exchange.Text(m_ui->dialingUserName, userName);
    exchange.Text(m_ui->dialingPassword, password);
    if (exchange.Failed())
        return;
    TestDial dial(library, TestDialParameters(entry, userName, password, m_ui->dialingUseDefault->isChecked()));

    // The dial runs on a thread of its own behind a modal box, so the sheet keeps repainting;
    // Cancel hangs up, which ends a dial still in progress.
    {
        CBusyBox* box = nullptr;
        CBusyBox dialing(this, resources::kDialing, [&box, &dial] {
            box->SetText(resources::kHangingUp);
            box->Start([&dial] { dial.Cancel(); });
        });
        box = &dialing;
        dialing.Start([&dial] { dial.Dial(); });
        dialing.RunModal();
    } // every thread has ended here
    const TestDialResult result = dial.Result();
    // A connection stays up while its message shows; a failed dial is hung up before its text.
    if (result.outcome == TestDialOutcome::Connected)
        Show(resources::kDialSucceeded, platform::Icon::Information);
    HangUpBehindBox(this, dial);
    if (result.outcome == TestDialOutcome::Failed)
        Show(result.text);
}

} // namespace admin
