/*
 * Builds a small modal-style box in its constructor: the widgets first, then the layouts, then the
 * keyboard and screen reader set-up. The widgets are children of the dialog, which deletes them.
 * After the box closes, the caller asks for the state of the check box while the dialog object
 * still exists.
 */
#include "admin/CNoticeDlg.h"

#include "admin/Artwork.h"
#include "admin/DataExchange.h"
#include "admin/DialogAccess.h"
#include "resources/AccessibleNames.h"
#include "resources/Strings.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace admin {

CNoticeDlg::CNoticeDlg(const QString& title, const QString& message, bool maySuppress, QWidget* parent)
    : QDialog(parent), m_maySuppress(maySuppress) {
    setObjectName(QStringLiteral("noticeDialog"));
    setWindowTitle(title);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("noticeIcon"));
    icon->setProperty("controlId", 1047);
    icon->setPixmap(Icon128Pixmap(32));
    icon->setAccessibleName(QtFromStoredText(resources::kNameNoticePicture));
    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("noticeText"));
    text->setProperty("controlId", 1046);
    // Plain text keeps Qt from reading markup into a message that happens to contain angle
    // brackets.
    text->setTextFormat(Qt::PlainText);
    m_neverDisplay = new QCheckBox(QtFromStoredText(resources::kNeverDisplay), this);
    m_neverDisplay->setObjectName(QStringLiteral("noticeNeverDisplay"));
    m_neverDisplay->setProperty("controlId", 1030);
    // The box is created even when it is not offered, so m_neverDisplay is never null.
    m_neverDisplay->setVisible(maySuppress);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("noticeOk"));
    ok->setProperty("controlId", 1);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addWidget(text, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_neverDisplay);
    bottom->addStretch(1);
    bottom->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(bottom);
    // This has to follow the creation of the buttons, because mnemonics go only to buttons that
    // are already children of the dialog.
    MakeAccessible(this, message);
}

bool CNoticeDlg::NeverDisplay() const {
    // A notice that may not be suppressed reports false whatever the hidden box holds.
    return m_maySuppress && m_neverDisplay->isChecked();
}

} // namespace admin
