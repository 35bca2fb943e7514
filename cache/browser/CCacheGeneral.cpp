/*
 * Shows a cached document's stored header in a modal sheet of read-only fields.
 * ShowCacheFileProperties copies the header's values into the page's public strings and then calls
 * UpdateFields, which converts them for display. The fields do not follow later changes to the
 * strings, so UpdateFields has to run after the strings are set.
 */
#include "cache/browser/CCacheGeneral.h"

#include "platform/TextEncoding.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

namespace cache {
namespace {

QString FromStored(const std::string& text) {
    return QString::fromStdString(platform::Utf8FromWindows1252(text));
}

} // namespace

CCacheGeneral::CCacheGeneral(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cacheGeneralPage"));
    setProperty("dialogId", 130);
    auto* form = new QFormLayout(this);
    // Adds one labelled row to the form; the order of the calls below is the order of the rows.
    // Read-only fields still let the user select and copy the text.
    auto field = [this, form](const char* name, int id, const QString& label) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setProperty("controlId", id);
        edit->setReadOnly(true);
        edit->setMinimumWidth(320);
        form->addRow(label, edit);
        return edit;
    };
    m_date = field("cacheGeneralDate", 1009, tr("Date:"));
    m_mimeType = field("cacheGeneralMimeType", 1008, tr("MIME Type:"));
    m_url = field("cacheGeneralUrl", 1007, tr("URL:"));
    m_size = field("cacheGeneralSize", 1010, tr("Size:"));
}

void CCacheGeneral::UpdateFields() {
    m_date->setText(FromStored(date));
    m_mimeType->setText(FromStored(mimeType));
    m_url->setText(FromStored(url));
    m_size->setText(FromStored(size));
    // Setting a text leaves the cursor at its end, so a long address would show its tail; moving
    // it to 0 shows the start.
    for (QLineEdit* edit : {m_date, m_mimeType, m_url, m_size})
        edit->setCursorPosition(0);
}

void ShowCacheFileProperties(QWidget* parent, const std::string& url, const CacheFileHeader& header) {
    QDialog sheet(parent);
    sheet.setObjectName(QStringLiteral("cacheFileProperties"));
    sheet.setWindowTitle(QObject::tr("Cache File Properties"));
    auto* tabs = new QTabWidget(&sheet);
    auto* page = new CCacheGeneral(tabs);
    page->url = url;
    page->date = header.date;
    page->mimeType = header.mimeType;
    page->size = header.size;
    page->UpdateFields();
    tabs->addTab(page, QObject::tr("General"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &sheet);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    auto* layout = new QVBoxLayout(&sheet);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    // Blocks until the sheet closes. OK and Cancel have the same effect, as the result is not
    // used, and the sheet with its children is destroyed on return.
    sheet.exec(); // nothing is written back
}

} // namespace cache
