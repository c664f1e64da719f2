/*
 * Shows a long engine run's progress in a QProgressDialog that is driven through ModalSeam. begin
 * makes the dialog, step reports progress and tells the run whether to go on, and end tears the
 * dialog down. The destructor ends any run still open.
 */
#include "commonui/progressdialog.h"

#include "common/sessioncontext.h"
#include "platform/modalseam.h"

#include <QApplication>
#include <QProgressDialog>

DialogProgress::DialogProgress(QWidget *parent)
    : m_parent(parent)
{
}

DialogProgress::~DialogProgress()
{
    end();
}

void DialogProgress::begin(int total, const QString &caption)
{
    // A second begin replaces the earlier dialog, so at most one is ever alive.
    end();
    QWidget *parent = m_parent ? m_parent.data() : QApplication::activeWindow();
    m_dialog = new QProgressDialog(caption, QStringLiteral("取消"), 0, qMax(total, 0), parent);
    m_dialog->setObjectName(QStringLiteral("frmProgress"));
    m_dialog->setWindowTitle(gAppInfo.cTitle);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    ModalSeam::beginProgress(m_dialog);
}

bool DialogProgress::step(int done)
{
    // With no dialog open, a run is told to carry on.
    return !m_dialog || ModalSeam::stepProgress(m_dialog, done);
}

void DialogProgress::end()
{
    if (!m_dialog)
        return;
    ModalSeam::endProgress(m_dialog);
    delete m_dialog.data();
}
