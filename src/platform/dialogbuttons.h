#pragma once

class QDialog;
class QDialogButtonBox;

// The "确认" (cmdOK, the default) and "取消" (cmdCancel) buttons of a
// dialog, wired to accept and reject.
QDialogButtonBox *AddOkCancelButtons(QDialog *dialog);
