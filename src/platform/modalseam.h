#pragma once

#include <QString>
#include <QVector>
#include <functional>

class QDialog;
class QMessageBox;
class QProgressDialog;
class QWidget;

// Every message box and every modal dialog of the program goes through
// here, so that a test can answer them without a modal loop.
//
// Message-box styles are the usual codes: buttons 0 OK, 1 OK/Cancel,
// 3 Yes/No/Cancel, 4 Yes/No; icons 16 stop, 32 question, 48 warning,
// 64 information; 256 makes the second button the default; 4096 system
// modal. Answers: 1 OK, 2 Cancel, 6 Yes, 7 No.
namespace ModalSeam {

enum Answer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

int messageBox(QWidget *parent, const QString &title, const QString &text, int style);
// Widens a message box so that its title bar shows the whole title, and a
// short text does not make a sliver of a box.
void fitToTitle(QMessageBox &box);
// Shows the dialog modally and returns its result code.
int execDialog(QDialog *dialog);

// The progress dialog of a long call runs no modal loop of its own: the
// call goes on and moves the bar between its units, and the user's cancel
// is read there. It shows only when the run lasts (the dialog's minimum
// duration).
void beginProgress(QProgressDialog *dialog);
// Moves the bar; false once the user cancelled.
bool stepProgress(QProgressDialog *dialog, int done);
void endProgress(QProgressDialog *dialog);

// ---- test side -------------------------------------------------------
struct ShownMessage
{
    QString title;
    QString text;
    int style = 0;
};

// In test mode nothing modal is ever shown: message boxes take the next
// queued answer (or their default button), dialogs the next queued handler
// (or are rejected).
void setTestMode(bool on);
bool testMode();
void queueAnswer(int answer);
// The same, and `whileShown` runs before the box takes the answer: what
// others do while the user reads the question.
void queueAnswer(int answer, std::function<void()> whileShown);
void queueDialog(std::function<int(QDialog &)> handler);
// The next progress dialog begun is cancelled by the user once a step
// reaches `atStep`; with none queued a progress dialog is never cancelled. Progress dialogs are listed
// in shownDialogs().
void queueProgressCancel(int atStep);
const QVector<ShownMessage> &shownMessages();
QStringList shownDialogs();          // objectNames of the dialogs shown
void reset();                         // clears queues and records

} // namespace ModalSeam
