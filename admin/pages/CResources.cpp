#include "admin/pages/CResources.h"

#include "admin/Accessibility.h"
#include "admin/Artwork.h"
#include "admin/DataExchange.h"
#include "platform/Presenter.h"
#include "platform/Text.h"
#include "resources/AccessibleNames.h"
#include "resources/Strings.h"
#include "settings/LocalHostName.h"
#include "settings/UrlFilter.h"
#include "store/ProtocolKind.h"
#include "ui_CResources.h"

#include <QtCore/QEvent>
#include <QtGui/QKeyEvent>
#include <limits>

namespace admin {
namespace {

// "Properties..." and "UrlSieve..." share the mnemonic of the one button that shows them.
constexpr QChar kUrlFilterKey = QLatin1Char('E');

bool& PluginPresentFlag() {
    // One flag for the whole process, since PluginPresent is static and can be asked without a
    // page.
    static bool present = false;
    return present;
}

QString FromText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void SetTextIf(QLineEdit* field, const std::optional<std::string>& text) {
    // No value leaves the field as the user has it, whereas an empty string that is present clears
    // it.
    if (text)
        field->setText(FromText(*text));
}

// An empty text clears the field as editing does, keeping what it can undo.
void ShowEditorText(QLineEdit* field, const std::string& text) {
    if (text.empty())
        field->clear();
    else
        field->setText(FromText(text));
}

// A field's text as the rule of ">" counts it: as stored text, one byte a character. A character
// the store cannot hold counts as one all the same; ">" then refuses it by name.
std::string RuleText(const QString& shown) {
    std::string stored;
    if (StoredTextFromQt(shown, &stored))
        return stored;
    // Counting in UCS-4 makes a character outside the basic plane one "?"; QString's own size
    // would count its two surrogates.
    return std::string(static_cast<std::size_t>(shown.toUcs4().size()), '?');
}

} // namespace

CResources::CResources(ResourcesSettings& settings, QWidget* parent)
    : CAdminPage(700, QStringLiteral("Resources"), parent), m_settings(settings),
      m_ui(std::make_unique<Ui::ResourcesPageForm>()) {
    m_ui->setupUi(this);
    m_ui->resourcesList->SetList(&m_settings.list);
    // Each group holds a server and a port: the port's label alone would not tell the two apart.
    SetAccessibleNames({{m_ui->resourcesFromHost, resources::kNameFromServer},
                        {m_ui->resourcesFromPort, resources::kNameFromPort},
                        {m_ui->resourcesToServer, resources::kNameToServer},
                        {m_ui->resourcesToPort, resources::kNameToPort},
                        {m_ui->resourcesAdd, resources::kNameAddResource},
                        {m_ui->resourcesTakeBack, resources::kNameTakeBackResource}});
    // A list is not named by its label as a field is: it takes the label's text.
    m_ui->resourcesList->setAccessibleName(CaptionText(m_ui->resourcesListLabel->text()));
    m_ui->resourcesFromPortSpin->SetBuddy(m_ui->resourcesFromPort);
    m_ui->resourcesToPortSpin->SetBuddy(m_ui->resourcesToPort);
    m_ui->resourcesTimeoutSpin->SetBuddy(m_ui->resourcesTimeout);
    // The sheet takes its size from its pages as built: the selector holds its names from the
    // start, and the plug-in's button keeps its room while hidden.
    FillSelector();
    QSizePolicy keepRoom = m_ui->resourcesUrlFilter->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_ui->resourcesUrlFilter->setSizePolicy(keepRoom);

    connect(m_ui->resourcesProtocol, &QComboBox::activated, this, [this] {
        m_heldKind = -1;
        ShowProtocolDefaults();
    });
    connect(m_ui->resourcesFromPort, &QLineEdit::textChanged, this, [this](const QString& text) {
        ShowPortIcon(m_ui->resourcesFromIcon, text);
        UpdateAddButton();
    });
    connect(m_ui->resourcesToServer, &QLineEdit::textChanged, this, [this] { UpdateAddButton(); });
    connect(m_ui->resourcesToPort, &QLineEdit::textChanged, this, [this](const QString& text) {
        ShowPortIcon(m_ui->resourcesToIcon, text);
        UpdateAddButton();
    });
    connect(m_ui->resourcesList, &QTreeWidget::itemSelectionChanged, this, &CResources::UpdateTakeBackButton);
    // A click counts even when it leaves the selection as it was: the row still selected when the
    // page is shown again enables "<" once it is clicked.
    m_ui->resourcesList->viewport()->installEventFilter(this);
    m_ui->resourcesList->installEventFilter(this);
    connect(m_ui->resourcesAdd, &QPushButton::clicked, this, &CResources::AddFromEditor);
    connect(m_ui->resourcesTakeBack, &QPushButton::clicked, this, &CResources::TakeBackSelected);
    connect(m_ui->resourcesUrlFilter, &QPushButton::clicked, this, &CResources::ConfigureUrlFilter);
}

CResources::~CResources() = default;

bool CResources::PluginPresent() {
    return PluginPresentFlag();
}

CResourceList* CResources::List() const {
    return m_ui->resourcesList;
}

void CResources::DoDataExchange(DataExchange& dx) {
    dx.Text(m_ui->resourcesFromPort, m_fromPortText);
    dx.Int(m_ui->resourcesTimeout, m_timeoutSeconds, std::numeric_limits<std::int32_t>::min(),
           std::numeric_limits<std::int32_t>::max());
}

bool CResources::OnSetActive() {
    PluginPresentFlag() = UrlFilterPresent();

    m_heldKind = -1;
    FillSelector();
    m_ui->resourcesProtocol->setCurrentIndex(0);
    ShowProtocolDefaults();

    m_ui->resourcesAdd->setEnabled(false);
    m_ui->resourcesTakeBack->setEnabled(false);
    m_ui->resourcesList->PrepareList();
    UpdateData(false);
    m_ui->resourcesFromHost->setText(QString::fromStdString(LocalHostName()));
    m_ui->resourcesTimeoutSpin->SetRange(kTimeoutSpinRange.min, kTimeoutSpinRange.max);
    m_ui->resourcesFromPortSpin->SetRange(kPortSpinRange.min, kPortSpinRange.max);
    m_ui->resourcesToPortSpin->SetRange(kPortSpinRange.min, kPortSpinRange.max);
    return CAdminPage::OnSetActive();
}

void CResources::PrepareSave() {
    // Brings the records up to date from the list's rows before they are saved.
    m_ui->resourcesList->ListToRecords();
}

void CResources::SettingsReloaded() {
    m_ui->resourcesList->RecordsToList();
    CAdminPage::SettingsReloaded();
}

void CResources::FillSelector() {
    QComboBox* selector = m_ui->resourcesProtocol;
    selector->clear();
    // Items go in by code, so an item's index is its kind; SelectedKind and TakeBackSelected rely
    // on this. The lookup's result is used unchecked, so each code below kSelectableKindCount
    // needs an entry in the kind table.
    for (int code = 0; code < store::kSelectableKindCount; ++code)
        selector->addItem(FromText(store::FindProtocolKind(code)->displayName));
}

std::int32_t CResources::SelectedKind() const {
    return EditorKind(m_ui->resourcesProtocol->currentIndex(), m_heldKind);
}

void CResources::ShowProtocolDefaults() {
    const std::int32_t kind = SelectedKind();
    QLineEdit* from = m_ui->resourcesFromPort;
    QLineEdit* host = m_ui->resourcesToServer;
    QLineEdit* to = m_ui->resourcesToPort;
    const EditorState s = EditorStateFor(
        kind, {from->text().toStdString(), host->text().toStdString(), to->text().toStdString()}, PluginPresent());
    m_ui->resourcesTimeout->setText(QString::number(s.defaults.timeoutSeconds));
    m_ui->resourcesShortName->setText(FromText(s.defaults.shortName));
    m_ui->resourcesSuggestedPort->setText(FromText(s.defaults.suggestedPort));
    m_ui->resourcesProtocolIcon->setPixmap(ProtocolIconPixmap(kind));
    m_ui->resourcesProtocolIcon->setProperty("iconIndex", kind);
    SetTextIf(from, s.fromPort);
    SetTextIf(to, s.toPort);
    SetTextIf(host, s.toServer);
    host->setReadOnly(s.toLocked);
    to->setReadOnly(s.toLocked);
    m_ui->resourcesToPortSpin->setEnabled(!s.toLocked);

    QPushButton* filter = m_ui->resourcesUrlFilter;
    if (s.filterCaption)
        filter->setText(WithMnemonic(*s.filterCaption, kUrlFilterKey));
    if (s.filterVisible)
        filter->setVisible(*s.filterVisible);
    filter->setEnabled(s.filterEnabled);
}

void CResources::UpdateAddButton() {
    m_ui->resourcesAdd->setEnabled(AddEnabled(RuleText(m_ui->resourcesFromPort->text()),
                                              RuleText(m_ui->resourcesToServer->text()),
                                              RuleText(m_ui->resourcesToPort->text())));
}

void CResources::UpdateTakeBackButton() {
    m_ui->resourcesTakeBack->setEnabled(TakeBackEnabled(m_ui->resourcesList->SelectedRow()));
}

bool CResources::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->resourcesList->viewport() && event->type() == QEvent::MouseButtonRelease)
        UpdateTakeBackButton();
    // Space on a row is the keyboard's click.
    if (watched == m_ui->resourcesList && event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
        UpdateTakeBackButton();
    return CAdminPage::eventFilter(watched, event);
}

void CResources::ShowPortIcon(QLabel* icon, const QString& portText) {
    // Works from the port text alone, so the icon beside a port can differ from that of the
    // protocol chosen in the selector.
    store::ProtocolKind kind = store::KindForPortText(portText.toStdString());
    icon->setPixmap(ProtocolIconPixmap(kind));
    icon->setProperty("iconIndex", static_cast<int>(kind));
}

void CResources::AddFromEditor() {
    const std::int32_t kind = KindToAdd(SelectedKind());
    // The three texts are stored as they are typed: a character the store cannot hold is refused.
    std::string fromText, hostText, toText;
    DataExchange exchange(true);
    exchange.Text(m_ui->resourcesFromPort, fromText);
    exchange.Text(m_ui->resourcesToServer, hostText);
    exchange.Text(m_ui->resourcesToPort, toText);
    if (exchange.Failed())
        return;
    std::int32_t timeout = platform::DecimalValue(m_ui->resourcesTimeout->text().toStdString());
    if (ServerNameRefused(kind, hostText)) {
        platform::CurrentPresenter().ShowMessage(resources::kApplicationTitle, resources::kNeedServerName,
                                                 platform::Buttons::Ok, platform::Icon::None);
        return;
    }
    if (!m_ui->resourcesList->AddResource(fromText, hostText, toText, kind, timeout))
        return;
    const EditorContents cleared = EditorAfterAdd();
    ShowEditorText(m_ui->resourcesFromPort, cleared.texts.fromPort);
    ShowEditorText(m_ui->resourcesToServer, cleared.texts.toServer);
    ShowEditorText(m_ui->resourcesToPort, cleared.texts.toPort);
    m_ui->resourcesTimeout->setText(QString::number(cleared.timeoutSeconds));
    m_ui->resourcesAdd->setEnabled(AddEnabled(cleared.texts.fromPort, cleared.texts.toServer, cleared.texts.toPort));
    SetModified();
}

void CResources::TakeBackSelected() {
    CResourceList* list = m_ui->resourcesList;
    int row = list->SelectedRow();
    if (row < 0)
        return;
    store::ResourceList::Row r = list->RowAt(row);
    const TakenBackKind taken = TakeBackKind(r.icon);
    m_heldKind = taken.heldKind;
    m_ui->resourcesProtocol->setCurrentIndex(taken.selectorIndex);
    m_ui->resourcesToServer->setText(QtFromStoredText(r.host));
    m_ui->resourcesToPort->setText(QtFromStoredText(r.toText));
    ShowProtocolDefaults();
    m_ui->resourcesTimeout->setText(QString::number(r.itemData));
    m_ui->resourcesFromPort->setText(QtFromStoredText(r.itemText));
    list->DeleteRow(row);
    m_ui->resourcesTakeBack->setEnabled(false);
    SetModified();
}

void CResources::ConfigureUrlFilter() {
    if (!UrlFilterKind(m_ui->resourcesProtocol->currentIndex()))
        return;
    admin::ConfigureUrlFilter();
}

} // namespace admin
