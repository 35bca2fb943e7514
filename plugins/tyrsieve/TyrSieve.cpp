// The sample URL filter plug-in: `FilterConfig` shows a dialog that keeps the list of blocked
// host patterns below the registry key the product passes. It runs inside the product's process
// and uses its window toolkit; it keeps a settings store of its own, opened for each call from
// the place NORVO_REGISTRY names (the hosts hand their store over that way).

#include "plugins/tyrsieve/SieveList.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr const char* kTitle = "UrlSieve";

// Lets the user edit a copy of the list. The list widget's items are the only working copy: the
// constructor fills them, Add and the Remove button change them, and Patterns reads them back
// after Run. Nothing here touches the registry, so leaving with Cancel discards the edits.
class SieveDialog {
public:
    explicit SieveDialog(const std::vector<std::string>& patterns) {
        m_dialog.setObjectName(QStringLiteral("sieveDialog"));
        m_dialog.setWindowTitle(QString::fromLatin1(kTitle));
        auto* intro = new QLabel(QStringLiteral("Pages of these hosts are blocked. A \"*\" stands for any part of a "
                                                "name, as in *.example.com."));
        intro->setWordWrap(true);
        // Created without a parent, like the other widgets; adding them to m_dialog's layout makes
        // it their parent, and it deletes them.
        m_list = new QListWidget;
        m_list->setObjectName(QStringLiteral("sieveList"));
        // Items stay in sorted order, so Patterns returns them sorted and an accepted list is
        // stored that way, whatever order it was loaded in.
        m_list->setSortingEnabled(true);
        for (const std::string& p : patterns)
            m_list->addItem(QString::fromStdString(p));
        m_pattern = new QLineEdit;
        m_pattern->setObjectName(QStringLiteral("sievePattern"));
        // Counts UTF-16 units, where CheckPattern counts UTF-8 bytes: 200 typed "é" fit here but
        // make 400 bytes there, so that check is still needed.
        m_pattern->setMaxLength(static_cast<int>(tyrsieve::kMaxPatternLength));
        auto* add = new QPushButton(QStringLiteral("&Add"));
        add->setObjectName(QStringLiteral("sieveAdd"));
        auto* remove = new QPushButton(QStringLiteral("&Remove"));
        remove->setObjectName(QStringLiteral("sieveRemove"));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("sieveOk"));
        buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("sieveCancel"));

        auto* entry = new QHBoxLayout;
        entry->addWidget(m_pattern, 1);
        entry->addWidget(add);
        entry->addWidget(remove);
        auto* layout = new QVBoxLayout(&m_dialog);
        layout->addWidget(intro);
        layout->addWidget(m_list, 1);
        layout->addLayout(entry);
        layout->addWidget(buttons);
        m_dialog.resize(360, 300);

        QObject::connect(add, &QPushButton::clicked, &m_dialog, [this] { Add(); });
        QObject::connect(m_pattern, &QLineEdit::returnPressed, &m_dialog, [this] { Add(); });
        // Deleting an item also takes it out of the widget; with no current item the pointer is
        // null and delete does nothing.
        QObject::connect(remove, &QPushButton::clicked, &m_dialog, [this] { delete m_list->currentItem(); });
        QObject::connect(buttons, &QDialogButtonBox::accepted, &m_dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &m_dialog, &QDialog::reject);
        add->setAutoDefault(false);
        buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    }

    // Blocks until the dialog closes; Escape counts as Cancel.
    bool Run() { return m_dialog.exec() == QDialog::Accepted; }

    std::vector<std::string> Patterns() const {
        std::vector<std::string> out;
        for (int i = 0; i < m_list->count(); ++i)
            out.push_back(m_list->item(i)->text().toStdString());
        return out;
    }

private:
    void Add() {
        std::string pattern = m_pattern->text().trimmed().toStdString();
        // Checked against the items now shown, not the stored list: a pattern removed in this
        // dialog can be added again, one added a moment ago cannot. When refused, the text stays
        // in the field to be corrected.
        std::string problem = tyrsieve::CheckPattern(pattern, Patterns());
        if (!problem.empty()) {
            QMessageBox::warning(&m_dialog, QString::fromLatin1(kTitle), QString::fromStdString(problem));
            return;
        }
        m_list->addItem(QString::fromStdString(pattern));
        m_pattern->clear();
    }

    QDialog m_dialog;
    QListWidget* m_list = nullptr;
    QLineEdit* m_pattern = nullptr;
};

} // namespace

/// Shows the filter's configuration for the key HKEY_LOCAL_MACHINE\`keyPath`. 1 when the list
/// was stored, 0 when the dialog was cancelled or nothing could be stored.
extern "C" __attribute__((visibility("default"))) int FilterConfig(const char* keyPath) {
    // Widgets need an existing QApplication, and the plug-in relies on the host's instead of
    // creating one.
    if (keyPath == nullptr || QApplication::instance() == nullptr)
        return 0;
    std::string error;
    auto registry = platform::OpenSqliteRegistry(platform::DefaultRegistryPath(), &error);
    if (!registry) {
        QMessageBox::warning(QApplication::activeWindow(), QString::fromLatin1(kTitle),
                             QStringLiteral("The settings cannot be opened: %1").arg(QString::fromStdString(error)));
        return 0;
    }
    // A missing key or value gives an empty list and the dialog opens all the same; SavePatterns
    // creates the key later if the user accepts.
    SieveDialog dialog(tyrsieve::LoadPatterns(*registry, keyPath));
    if (!dialog.Run())
        return 0;
    // Replaces the whole value with the dialog's items, so an emptied list is stored as an empty
    // text, not left unchanged.
    if (!tyrsieve::SavePatterns(*registry, keyPath, dialog.Patterns())) {
        QMessageBox::warning(QApplication::activeWindow(), QString::fromLatin1(kTitle),
                             QStringLiteral("The list could not be stored."));
        return 0;
    }
    return 1;
}
