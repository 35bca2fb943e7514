#pragma once
// The About box (dialog 101): the product picture, the free disk space and physical memory
// (filled when it opens), the version, and "Go to Norvo...".

#include <QtWidgets/QDialog>

class QLabel;

namespace admin {

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_freeDiskSpace;
    QLabel* m_physicalMemory;
};

} // namespace admin
