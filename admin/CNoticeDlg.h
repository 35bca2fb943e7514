#pragma once
// The notice dialog (dialog 140): an icon, a message and OK, with "Never display this message."
// when the notice may be suppressed.

#include <QtWidgets/QDialog>

class QCheckBox;

namespace admin {

class CNoticeDlg : public QDialog {
    Q_OBJECT

public:
    CNoticeDlg(const QString& title, const QString& message, bool maySuppress, QWidget* parent = nullptr);

    /// Whether the user ticked "Never display this message." (0 until then).
    bool NeverDisplay() const;

private:
    bool m_maySuppress;
    QCheckBox* m_neverDisplay;
};

} // namespace admin
