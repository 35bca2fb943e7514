#include "store/ResourceList.h"

#include "platform/Presenter.h"
#include "platform/Text.h"
#include "resources/Strings.h"
#include "store/ConfigStore.h"

#include <algorithm>

namespace store {

using namespace platform;

namespace {

void ShowMessageWith(int id, std::string_view arg) {
    CurrentPresenter().ShowMessage(resources::kApplicationTitle, FormatMessageText(resources::LoadMessage(id), {arg}),
                                   Buttons::Ok, Icon::None);
}

void ShowFixedMessage(std::string_view text) {
    CurrentPresenter().ShowMessage(resources::kApplicationTitle, text, Buttons::Ok, Icon::None);
}
} // namespace

// Ports compare as text, not as numbers: "110" comes before "25", and "25" before "80".
bool ResourceList::RowLess(const std::string& a, const std::string& b) {
    return CompareNoCase(a, b) < 0;
}

void ResourceList::LoadResources(std::string_view valueName, ResourceLoadNote* note) {
    ResourceLoadNote ignored;
    if (note == nullptr)
        note = &ignored;
    ConfigKey key;
    if (key.Open(KEY_READ, kResourcesSuffix)) {
        std::vector<std::uint8_t> bytes;
        if (ReadConfigBinary(key.Get(), valueName, &bytes)) {
            note->valueRead = true;
            note->storedBytes = bytes.size();
            // Decoding appends, so a second load adds to the records already held, while the
            // defaults below replace them.
            DecodeResourceRecords(bytes, &m_records);
        }
        key.Close();
    } else {
        note->keyMissing = true;
        if (valueName == kResourcesValue)
            m_records = DefaultResourceRecords();
    }
    if (m_listShown)
        RecordsToList();
}

bool ResourceList::SaveResources(std::string_view valueName) {
    // Checked before the key is opened, so an oversized list never reaches the store.
    if (EncodedResourceSize(m_records) > kMaxValueBytes)
        return false;
    SilentConfigKey key;
    if (!key.Open(KEY_WRITE, kResourcesSuffix))
        return false;
    for (auto& r : m_records)
        r.hostLength = static_cast<std::int32_t>(r.hostText.size() + 1);
    bool written = WriteConfigBinary(key.Get(), valueName, EncodeResourceRecords(m_records));
    // The key is closed after a failed write too, and a failed close also makes the save fail.
    bool closed = key.Close();
    return written && closed;
}

void ResourceList::PrepareList() {
    if (m_listShown)
        return;
    m_listShown = true;
    RecordsToList();
}

void ResourceList::RecordsToList() {
    m_rows.clear();
    for (const auto& r : m_records)
        InsertRow({std::to_string(r.fromPort), r.kind, r.hostText, std::to_string(r.toPort), r.timeoutSeconds});
}

void ResourceList::ListToRecords() {
    m_records.clear();
    for (const auto& row : m_rows) {
        // hostLength stays 0 here; SaveResources fills it in from the text.
        ResourceRecord r;
        r.kind = row.icon;
        r.fromPort = DecimalValue(row.itemText);
        r.hostText = row.host.substr(0, kMaxHostTextLength);
        r.toPort = DecimalValue(row.toText);
        r.timeoutSeconds = row.itemData;
        m_records.push_back(std::move(r));
    }
}

int ResourceList::AddResource(std::string_view fromText, std::string_view hostText, std::string_view toText,
                              std::int32_t kind, std::int32_t timeoutSeconds) {
    PrepareList(); // a row is added to what the list shows; never rebuild records from an unshown list
    auto from = ResolvePort(fromText);
    if (!from) {
        ShowMessageWith(resources::kIdNoAssignedNumber, fromText);
        return 0;
    }
    auto to = ResolvePort(toText);
    if (!to) {
        ShowMessageWith(resources::kIdNoAssignedNumber, toText);
        return 0;
    }
    for (const auto& r : m_records) {
        if (r.fromPort == *from) {
            ShowMessageWith(resources::kIdPortInUse, fromText);
            return 0;
        }
    }
    // Limits of the stored list, which the gateway reads whole.
    if (hostText.size() > kMaxHostTextLength) {
        ShowFixedMessage(resources::kServerNameTooLong);
        return 0;
    }
    if (m_records.size() >= kMaxResources ||
        EncodedResourceSize(m_records) + kResourceHeaderBytes + hostText.size() + 1 > kMaxValueBytes) {
        ShowFixedMessage(resources::kResourceListFull);
        return 0;
    }
    InsertRow({std::to_string(*from), kind, std::string(hostText), std::to_string(*to), timeoutSeconds});
    ListToRecords();
    return 1;
}

void ResourceList::RemoveRow(std::size_t index) {
    if (index >= m_rows.size())
        return;
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(index));
    ListToRecords();
}

void ResourceList::InsertRow(Row row) {
    // upper_bound places a row after those with equal text, so loaded records that share a From
    // port keep their relative order.
    auto at = std::upper_bound(m_rows.begin(), m_rows.end(), row,
                               [](const Row& a, const Row& b) { return RowLess(a.itemText, b.itemText); });
    m_rows.insert(at, std::move(row));
}

} // namespace store
