#include "admin/pages/CUpDown.h"

#include "admin/Accessibility.h"
#include "platform/Text.h"
#include "resources/AccessibleNames.h"

#include <QtGui/QAccessible>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace admin {

CUpDown::CUpDown(QWidget* parent) : QWidget(parent) {
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        // Clicking an arrow leaves the keyboard focus in the edit field.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(16, 12);
        b->setIconSize(QSize(7, 5));
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CUpDown::SetBuddy(QLineEdit* buddy) {
    if (m_buddy)
        m_buddy->removeEventFilter(this);
    m_buddy = buddy;
    if (m_buddy)
        m_buddy->installEventFilter(this);
    NameArrows();
}

void CUpDown::showEvent(QShowEvent* event) {
    NameArrows(); // the page may have named the buddy after pairing them
    QWidget::showEvent(event);
}

void CUpDown::NameArrows() {
    QAccessibleInterface* buddy = m_buddy ? QAccessible::queryAccessibleInterface(m_buddy) : nullptr;
    QString field = buddy ? buddy->text(QAccessible::Name) : QString();
    if (field.endsWith(QLatin1Char(':')))
        field.chop(1); // a label's colon
    m_up->setAccessibleName(field.isEmpty() ? QString() : AccessibleText(resources::kNameIncrease, field));
    m_down->setAccessibleName(field.isEmpty() ? QString() : AccessibleText(resources::kNameDecrease, field));
}

void CUpDown::SetRange(int minimum, int maximum) {
    // The buddy's text is not touched; a number outside the new range is pulled in at the next
    // step.
    m_min = minimum;
    m_max = maximum;
}

void CUpDown::Step(int delta) {
    if (!m_buddy || !isEnabled())
        return;
    // A text that is no number (a service name) counts as the bottom of the range.
    std::int64_t value = platform::DecimalValue(m_buddy->text().toStdString());
    // The sum is clamped, not the old value: with the range 0 to 100, "250" stepped down gives 249
    // and then 100. The 64-bit sum cannot overflow at the ends of the int range.
    value = std::clamp<std::int64_t>(value + delta, m_min, m_max);
    m_buddy->setText(QString::number(value));
}

bool CUpDown::eventFilter(QObject* watched, QEvent* event) {
    // The arrow keys in the buddy step as the arrows do.
    if (watched == m_buddy && event->type() == QEvent::KeyPress && isEnabled() && !m_buddy->isReadOnly()) {
        int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            // The key is used up here, so the field does not handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace admin
