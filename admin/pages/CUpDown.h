#pragma once
// An up-down (spin) control beside an edit field, its buddy: the arrows step the number in the
// buddy's text within a range and write it back in decimal. The buddy stays a plain text field,
// so it can also hold a service name such as "FTP". The arrows are read out after the buddy's name
// ("Increase From port"), so a page names the field only.

#include <QtWidgets/QWidget>

class QLineEdit;
class QToolButton;

namespace admin {

class CUpDown : public QWidget {
    Q_OBJECT

public:
    explicit CUpDown(QWidget* parent = nullptr);

    void SetBuddy(QLineEdit* buddy);
    QLineEdit* Buddy() const { return m_buddy; }
    void SetRange(int minimum, int maximum);
    int Minimum() const { return m_min; }
    int Maximum() const { return m_max; }

    /// One step up (+1) or down (-1), as a click on an arrow does.
    void Step(int delta);

    QToolButton* UpArrow() const { return m_up; }
    QToolButton* DownArrow() const { return m_down; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    /// Names the arrows after the buddy as it is named now.
    void NameArrows();

    QLineEdit* m_buddy = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    int m_min = 0;
    int m_max = 100;
};

} // namespace admin
