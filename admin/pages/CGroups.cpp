#include "admin/pages/CGroups.h"

#include "admin/Accessibility.h"
#include "admin/DataExchange.h"
#include "platform/Presenter.h"
#include "resources/AccessibleNames.h"
#include "resources/Strings.h"
#include "settings/LocalHostName.h"
#include "ui_CGroups.h"

namespace admin {
namespace {

void ShowFixedMessage(std::string_view text) {
    platform::CurrentPresenter().ShowMessage(resources::kApplicationTitle, text, platform::Buttons::Ok,
                                             platform::Icon::Warning);
}

} // namespace

CGroups::CGroups(GroupsSettings& settings, QWidget* parent)
    : CAdminPage(500, QStringLiteral("Allowed Connections"), parent), m_settings(settings),
      m_ui(std::make_unique<Ui::GroupsPageForm>()) {
    m_ui->setupUi(this);
    m_fields = {m_ui->groupsFromOctet1, m_ui->groupsFromOctet2, m_ui->groupsFromOctet3, m_ui->groupsFromOctet4,
                m_ui->groupsToOctet1,   m_ui->groupsToOctet2,   m_ui->groupsToOctet3,   m_ui->groupsToOctet4};
    for (int i = 0; i < 8; ++i) {
        connect(m_fields[i], &QLineEdit::textChanged, this, [this, i] { OnOctetChanged(i); });
        // One label stands over four fields: each is named by its address and place.
        m_fields[i]->setAccessibleName(
            AccessibleText(i < 4 ? resources::kNameFromOctet : resources::kNameToOctet, QString::number(i % 4 + 1)));
    }
    SetAccessibleNames({{m_ui->groupsAdd, resources::kNameAddRange},
                        {m_ui->groupsTakeBack, resources::kNameTakeBackRange},
                        {m_ui->groupsList, resources::kNameRangeList}});
    connect(m_ui->groupsAdd, &QPushButton::clicked, this, &CGroups::AddRange);
    connect(m_ui->groupsTakeBack, &QPushButton::clicked, this, &CGroups::TakeBackRange);
    connect(m_ui->groupsGenerate, &QPushButton::clicked, this, &CGroups::GenerateSubnets);
    connect(m_ui->groupsList, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_ui->groupsList->selectedItems().isEmpty())
            m_ui->groupsTakeBack->setEnabled(true);
    });
}

CGroups::~CGroups() = default;

void CGroups::DoDataExchange(DataExchange& dx) {
    // Filling the fields is the page's own doing: the octet handler only follows ">" then.
    m_filling = !dx.SaveAndValidate();
    for (int i = 0; i < 8; ++i)
        dx.Byte(m_fields[i], m_octets[i]);
    m_filling = false;
}

bool CGroups::OnSetActive() {
    for (QLineEdit* field : m_fields)
        field->setMaxLength(kOctetLength);
    ShowFirstGroup();
    return CAdminPage::OnSetActive();
}

void CGroups::ShowFirstGroup() {
    m_settings.EnsureFirstGroup();
    m_current = 0;
    ShowCurrentGroup();
}

void CGroups::SettingsReloaded() {
    // The list is what the next apply takes back into the table, shown or not.
    ShowFirstGroup();
    CAdminPage::SettingsReloaded();
}

bool CGroups::OnKillActive() {
    CommitCurrentGroup();
    return CAdminPage::OnKillActive();
}

void CGroups::PrepareSave() {
    CommitCurrentGroup();
}

void CGroups::CommitCurrentGroup() {
    store::GroupList& groups = m_settings.groups;
    // m_current is -1 until a group has been shown. Going on then would store the still empty list
    // as a count of 0 and drop the group's ranges.
    if (m_current < 0 || static_cast<std::size_t>(m_current) >= groups.Count())
        return;
    store::AccessGroup& group = groups.Group(static_cast<std::size_t>(m_current));
    QListWidget* list = m_ui->groupsList;
    int count = std::min(list->count(), static_cast<int>(store::kMaxRanges));
    for (int i = 0; i < count; ++i) {
        store::AddressRange range = ParseRangeLine(list->item(i)->text().toStdString());
        group.rangeFrom[i] = range.from;
        group.rangeTo[i] = range.to;
    }
    // Slots past the new count keep their old addresses; the count alone says how many are in use.
    group.rangeCount = count;
    group.logonFlag = 0;
    ShowCurrentGroup();
}

void CGroups::ShowCurrentGroup() {
    const store::AccessGroup& group = m_settings.groups.Group(static_cast<std::size_t>(m_current));
    QListWidget* list = m_ui->groupsList;
    list->clear();
    // The stored count is bounded before it drives the loop: -1 shows no lines, and anything above
    // kMaxRanges shows kMaxRanges.
    int count = std::clamp<std::int32_t>(group.rangeCount, 0, static_cast<std::int32_t>(store::kMaxRanges));
    for (int i = 0; i < count; ++i)
        list->addItem(QString::fromStdString(RangeLine(DottedQuad(group.rangeFrom[i]), DottedQuad(group.rangeTo[i]))));
    list->setEnabled(true);
    for (QLineEdit* field : m_fields)
        field->setEnabled(true);
    m_ui->groupsGenerate->setEnabled(true);
    m_ui->groupsAdd->setEnabled(false);
    m_ui->groupsTakeBack->setEnabled(false);
}

void CGroups::OnOctetChanged(int index) {
    QLineEdit* field = m_fields[index];
    if (m_filling) {
        UpdateAddButton();
        return;
    }
    const OctetTyping typing =
        OctetTyped(field->text().left(kOctetLength).toStdString(), static_cast<std::size_t>(field->text().size()));
    if (typing.text) {
        QSignalBlocker quiet(field);
        field->setText(QString::fromStdString(*typing.text));
    }
    UpdateAddButton();
    if (typing.advance) {
        if (index < 7) {
            QLineEdit* next = m_fields[index + 1];
            next->setFocus(Qt::TabFocusReason);
            next->selectAll();
        } else {
            m_ui->groupsAdd->setFocus(Qt::TabFocusReason);
        }
    } else if (typing.validate) {
        UpdateData(true);
    }
}

void CGroups::UpdateAddButton() {
    std::array<std::string, 8> texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = m_fields[i]->text().toStdString();
    m_ui->groupsAdd->setEnabled(AddRangeEnabled(texts));
}

bool CGroups::AddLine(const std::string& line) {
    if (RangeListFull(static_cast<std::size_t>(m_ui->groupsList->count()))) {
        ShowFixedMessage(resources::kRangeListFull);
        return false;
    }
    m_ui->groupsList->addItem(QString::fromStdString(line));
    return true;
}

void CGroups::AddRange() {
    // A range is only taken whole and in order: an octet outside 0 to 255 would be stored as
    // 255.255.255.255 without a word.
    if (!UpdateData(true))
        return;
    const store::AddressRange range = RangeOfOctets(m_octets);
    if (!RangeInOrder(range)) {
        ShowFixedMessage(resources::kRangeOutOfOrder);
        m_fields[4]->setFocus(Qt::OtherFocusReason);
        m_fields[4]->selectAll();
        return;
    }
    if (!AddLine(RangeLine(DottedQuad(range.from), DottedQuad(range.to))))
        return;
    for (QLineEdit* field : m_fields)
        field->setText(QStringLiteral("0"));
    m_ui->groupsAdd->setEnabled(false);
    SetModified();
}

void CGroups::TakeBackRange() {
    QListWidget* list = m_ui->groupsList;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return;
    std::string line = selected.first()->text().toStdString();
    // takeItem hands the item over to the caller, so it is deleted here; its text had to be copied
    // first.
    delete list->takeItem(list->row(selected.first()));
    std::vector<std::string> octets = RangeLineOctets(line);
    for (std::size_t i = 0; i < octets.size(); ++i)
        m_fields[i]->setText(QString::fromStdString(octets[i]));
    m_ui->groupsTakeBack->setEnabled(false);
    SetModified();
}

void CGroups::GenerateSubnets() {
    std::vector<std::uint32_t> addresses;
    if (!CurrentHostLookup().Addresses(LocalHostName(), &addresses))
        return;
    for (const std::string& line : SubnetLines(addresses)) {
        // A full list refuses every further line, so going on would repeat the message for each
        // one.
        if (!AddLine(line))
            break;
    }
    SetModified();
}

} // namespace admin
