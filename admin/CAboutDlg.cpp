#include "admin/CAboutDlg.h"

#include "admin/Artwork.h"
#include "admin/DataExchange.h"
#include "admin/DialogAccess.h"
#include "resources/AccessibleNames.h"
#include "resources/Strings.h"
#include "settings/AboutInfo.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace admin {
namespace {

// The parent owns the returned label, so the caller keeps a plain pointer and must not delete it.
// The label starts without text; the minimum width holds its room in the layout until one is set.
QLabel* Field(QWidget* parent, const char* name, int id) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setProperty("controlId", id);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(190);
    return label;
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutBox"));
    setWindowTitle(QStringLiteral("About Norvo Gateway Server 3.0"));

    auto* picture = new QLabel(this);
    picture->setPixmap(Bitmap129());
    picture->setFrameShape(QFrame::Panel);
    picture->setFrameShadow(QFrame::Sunken);
    picture->setAccessibleName(QtFromStoredText(resources::kNameAboutPicture));

    m_freeDiskSpace = Field(this, "aboutFreeDiskSpace", 1023);
    m_physicalMemory = Field(this, "aboutPhysicalMemory", 1022);
    auto* figures = new QGridLayout;
    // Each figure is labelled by its caption, so a screen reader reads them together.
    auto* diskCaption = new QLabel(QStringLiteral("Free Disk Space:"), this);
    diskCaption->setBuddy(m_freeDiskSpace);
    auto* memoryCaption = new QLabel(QStringLiteral("Physical Memory:"), this);
    memoryCaption->setBuddy(m_physicalMemory);
    figures->addWidget(diskCaption, 0, 0);
    figures->addWidget(m_freeDiskSpace, 0, 1);
    figures->addWidget(memoryCaption, 1, 0);
    figures->addWidget(m_physicalMemory, 1, 1);

    auto* product = new QLabel(QStringLiteral("<b>Norvo Gateway Server</b>"), this);
    auto* version = new QLabel(QStringLiteral("Version 3.1"), this);
    auto* maker = new QLabel(QStringLiteral("Copyright © Norvo Software"), this);
    auto* site =
        new QLabel(QString::fromUtf8(kNorvoWebAddress.data(), static_cast<qsizetype>(kNorvoWebAddress.size())), this);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("aboutOk"));
    ok->setProperty("controlId", 1);
    ok->setDefault(true);
    auto* goToNorvo = new QPushButton(QStringLiteral("Go to Norvo..."), this);
    goToNorvo->setObjectName(QStringLiteral("aboutGoToNorvo"));
    goToNorvo->setProperty("controlId", 1042);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(goToNorvo, &QPushButton::clicked, this, [] { OpenNorvoWebSite(); });

    auto* text = new QVBoxLayout;
    text->addWidget(product);
    text->addWidget(version);
    text->addWidget(maker);
    text->addWidget(site);
    text->addSpacing(12);
    text->addLayout(figures);
    text->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(goToNorvo);
    buttons->addWidget(ok);
    text->addLayout(buttons);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(picture, 0, Qt::AlignTop);
    layout->addLayout(text, 1);
    // Said when the box opens: what the text beside the picture says.
    MakeAccessible(
        this,
        QStringList{QtFromStoredText(resources::kApplicationTitle), version->text(), maker->text(), site->text()}.join(
            QLatin1Char('\n')));
}

void CAboutDlg::showEvent(QShowEvent* event) {
    // Set before the base handler runs, so the labels already hold their texts when it does.
    m_physicalMemory->setText(QString::fromStdString(PhysicalMemoryText()));
    m_freeDiskSpace->setText(QString::fromStdString(FreeDiskSpaceText()));
    QDialog::showEvent(event);
}

} // namespace admin
