/*
 * Runs work on separate threads while a modal dialog keeps the event loop turning. Start raises a
 * count and launches a thread, the thread posts WorkEnded once its work returns, and the box
 * closes when the count reaches zero. Start must come before RunModal, which returns at once when
 * nothing is counted.
 */
#include "admin/pages/CBusyBox.h"

#include "admin/DialogAccess.h"
#include "resources/Strings.h"

#include <QtCore/QMetaObject>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace admin {
namespace {

QString ToQt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

CBusyBox::CBusyBox(QWidget* owner, std::string_view text, std::function<void()> onCancel)
    : QDialog(owner), m_onCancel(std::move(onCancel)) {
    setObjectName(QStringLiteral("busyBox"));
    setWindowTitle(ToQt(resources::kApplicationTitle));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_text = new QLabel(ToQt(text), this);
    m_text->setObjectName(QStringLiteral("busyText"));
    m_text->setMinimumWidth(240);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("busyCancel"));
    m_cancel->setVisible(static_cast<bool>(m_onCancel));
    connect(m_cancel, &QPushButton::clicked, this, &CBusyBox::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(buttons);
    MakeAccessible(this, m_text->text());
}

// Joining before the QDialog part is destroyed keeps `this` valid for each thread's final
// invokeMethod call.
CBusyBox::~CBusyBox() {
    for (std::thread& thread : m_threads)
        thread.join();
}

void CBusyBox::SetText(std::string_view text) {
    m_text->setText(ToQt(text));
    setAccessibleDescription(m_text->text()); // tells a screen reader of the change
}

void CBusyBox::SetCancelEnabled(bool enabled) {
    m_cancel->setEnabled(enabled);
}

void CBusyBox::Start(std::function<void()> work) {
    // The count drops only when the event loop delivers WorkEnded, so work that finishes before
    // exec() starts still gets the box closed.
    ++m_running;
    m_threads.emplace_back([this, work = std::move(work)] {
        work();
        // Posted, so the count and the box are touched on the sheet's thread only.
        QMetaObject::invokeMethod(this, &CBusyBox::WorkEnded, Qt::QueuedConnection);
    });
}

void CBusyBox::RunModal() {
    if (m_running > 0)
        exec();
}

void CBusyBox::reject() {
    // The box goes only when its work has ended; Cancel asks the work to end sooner.
    if (m_onCancel && m_cancel->isEnabled()) {
        // Disabled before the callback runs, so a second click or Escape does not repeat it unless
        // SetCancelEnabled(true) is called.
        m_cancel->setEnabled(false);
        m_onCancel();
    }
}

// With two pieces started the count goes 2, 1, 0 and the second arrival closes the box; work
// started by the cancel callback raises it again.
void CBusyBox::WorkEnded() {
    if (--m_running == 0)
        done(QDialog::Accepted);
}

} // namespace admin
