#pragma once

#include "common/progress.h"

#include <QPointer>

class QProgressDialog;
class QWidget;

// The progress of a long engine run in a window: a progress dialog with a
// cancel button, through the modal seam. A window sets it as its engine
// context's progress for the call.
class DialogProgress : public ProgressSink
{
public:
    // `parent` defaults to the active window.
    explicit DialogProgress(QWidget *parent = nullptr);
    ~DialogProgress() override;

    void begin(int total, const QString &caption) override;
    bool step(int done) override;
    void end() override;

    QProgressDialog *dialog() const { return m_dialog; }   // while a run is on

private:
    QPointer<QWidget> m_parent;
    QPointer<QProgressDialog> m_dialog;
};
