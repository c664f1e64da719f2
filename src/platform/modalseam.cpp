/*
 * Routes every message box, modal dialog and progress dialog through one switch. Outside test mode
 * it shows the real widget; in test mode it answers from queues held in one function-local
 * SeamState and records what would have been shown. For a message box, the style code picks the
 * icon, buttons and default, and showRealBox builds its own buttons so that the click maps back to
 * an Answer code. A progress dialog keeps its test-mode cancel step on the dialog itself, so
 * beginProgress must come before stepProgress for that step to apply.
 */
#include "platform/modalseam.h"

#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QQueue>
#include <limits>

namespace {

struct SeamState
{
    bool testMode = false;
    // Queues are consumed first in, first out; the messages and dialogs lists grow until reset.
    QQueue<std::pair<int, std::function<void()>>> answers;
    QQueue<std::function<int(QDialog &)>> dialogHandlers;
    QQueue<int> progressCancels;
    QVector<ModalSeam::ShownMessage> messages;
    QStringList dialogs;
};

SeamState &state()
{
    static SeamState s;
    return s;
}

// Example: style 292 is 4 + 32 + 256, Yes/No with the second button as default, so the answer is
// No.
int defaultAnswer(int style)
{
    const int buttons = style & 0xF;
    const bool second = style & 256;
    switch (buttons) {
    case 1: return second ? ModalSeam::Cancel : ModalSeam::Ok;
    case 3: return second ? ModalSeam::No : ModalSeam::Yes;
    case 4: return second ? ModalSeam::No : ModalSeam::Yes;
    default: return ModalSeam::Ok;
    }
}

QMessageBox::Icon iconOf(int style)
{
    // Only the values 16, 32, 48 and 64 in these bits give an icon; any other combination gives
    // none.
    switch (style & 0x70) {
    case 16: return QMessageBox::Critical;
    case 32: return QMessageBox::Question;
    case 48: return QMessageBox::Warning;
    case 64: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

int showRealBox(QWidget *parent, const QString &title, const QString &text, int style)
{
    QMessageBox box(iconOf(style), title, text, QMessageBox::NoButton, parent);
    struct Choice { int answer; QString caption; QMessageBox::ButtonRole role; };
    QVector<Choice> choices;
    switch (style & 0xF) {
    case 1:
        choices = {{ModalSeam::Ok, QStringLiteral("确定"), QMessageBox::AcceptRole},
                   {ModalSeam::Cancel, QStringLiteral("取消"), QMessageBox::RejectRole}};
        break;
    case 3:
        choices = {{ModalSeam::Yes, QStringLiteral("是(&Y)"), QMessageBox::YesRole},
                   {ModalSeam::No, QStringLiteral("否(&N)"), QMessageBox::NoRole},
                   {ModalSeam::Cancel, QStringLiteral("取消"), QMessageBox::RejectRole}};
        break;
    case 4:
        choices = {{ModalSeam::Yes, QStringLiteral("是(&Y)"), QMessageBox::YesRole},
                   {ModalSeam::No, QStringLiteral("否(&N)"), QMessageBox::NoRole}};
        break;
    default:
        choices = {{ModalSeam::Ok, QStringLiteral("确定"), QMessageBox::AcceptRole}};
    }
    QVector<QAbstractButton *> buttons;
    for (const Choice &c : choices)
        buttons << box.addButton(c.caption, c.role);
    // The 256 flag moves the default to the second button only when there is one; a lone OK stays
    // the default.
    const int defaultIndex = (style & 256) && buttons.size() > 1 ? 1 : 0;
    box.setDefaultButton(qobject_cast<QPushButton *>(buttons[defaultIndex]));
    if (style & 4096)
        box.setWindowModality(Qt::ApplicationModal);
    ModalSeam::fitToTitle(box);
    box.exec();
    // clickedButton is none of ours when the box was closed without a button, so indexOf gives -1.
    const qsizetype pressed = buttons.indexOf(box.clickedButton());
    if (pressed < 0) // closed by Esc or the close box
        return (style & 0xF) == 4 ? ModalSeam::No : ((style & 0xF) ? ModalSeam::Cancel : ModalSeam::Ok);
    return choices[pressed].answer;
}

} // namespace

namespace ModalSeam {

void fitToTitle(QMessageBox &box)
{
    // The title bar also holds the window's icon and buttons, in a font
    // often wider than the box's own.
    constexpr int kTitleBarExtra = 160;
    constexpr int kMinimum = 300;
    const QFontMetrics metrics(box.font());
    // Example: a title 200 pixels wide gives 200 * 5 / 4 + 160 = 410, above the 300 minimum.
    const int title = metrics.horizontalAdvance(box.windowTitle()) * 5 / 4 + kTitleBarExtra;
    const int width = std::max(kMinimum, title);
    // QMessageBox sizes itself from its text; a spacer across its grid is
    // the one width it keeps.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

int messageBox(QWidget *parent, const QString &title, const QString &text, int style)
{
    SeamState &s = state();
    if (!s.testMode)
        return showRealBox(parent, title, text, style);
    // The message is recorded before the answer is chosen, so boxes answered by their default
    // button are listed too.
    s.messages.append({title, text, style});
    if (s.answers.isEmpty())
        return defaultAnswer(style);
    // whileShown runs before the answer is returned, so its changes are already in place when the
    // caller acts on that answer.
    const auto [answer, whileShown] = s.answers.dequeue();
    if (whileShown)
        whileShown();
    return answer;
}

int execDialog(QDialog *dialog)
{
    SeamState &s = state();
    if (!s.testMode)
        return dialog->exec();
    s.dialogs << dialog->objectName();
    if (s.dialogHandlers.isEmpty()) {
        dialog->reject();
        return QDialog::Rejected;
    }
    // The handler's return value becomes the dialog's result code, so result() agrees with what
    // execDialog returned.
    const int result = s.dialogHandlers.dequeue()(*dialog);
    dialog->setResult(result);
    return result;
}

// In test mode the step at which the user cancels rides on the dialog.
const char *const kCancelAt = "qelmarSeamCancelAt";

void beginProgress(QProgressDialog *dialog)
{
    SeamState &s = state();
    if (!s.testMode) {
        // stepping it runs the event loop: no other window may write through
        // the connection while the posting's transaction is open on it
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setValue(dialog->minimum());
        return;
    }
    s.dialogs << dialog->objectName();
    dialog->setMinimumDuration(std::numeric_limits<int>::max());   // never on screen
    // With no cancel queued, the property is an invalid QVariant, which stepProgress reads as
    // never cancel.
    dialog->setProperty(kCancelAt, s.progressCancels.isEmpty() ? QVariant() : QVariant(s.progressCancels.dequeue()));
}

bool stepProgress(QProgressDialog *dialog, int done)
{
    dialog->setValue(done);
    if (!state().testMode)
        return !dialog->wasCanceled();
    const QVariant cancelAt = dialog->property(kCancelAt);
    // Example: with 3 queued, steps 1 and 2 return true, step 3 cancels and returns false, and
    // every later step stays false because the dialog remains cancelled.
    if (cancelAt.isValid() && done >= cancelAt.toInt())
        dialog->cancel();
    return !dialog->wasCanceled();
}

void endProgress(QProgressDialog *dialog)
{
    // Runs the same in both modes; nothing here reads the seam state.
    dialog->reset();
    dialog->hide();
}

void setTestMode(bool on) { state().testMode = on; }
bool testMode() { return state().testMode; }
void queueAnswer(int answer) { state().answers.enqueue({answer, {}}); }
void queueAnswer(int answer, std::function<void()> whileShown) { state().answers.enqueue({answer, std::move(whileShown)}); }
void queueDialog(std::function<int(QDialog &)> handler) { state().dialogHandlers.enqueue(std::move(handler)); }
void queueProgressCancel(int atStep) { state().progressCancels.enqueue(atStep); }
const QVector<ShownMessage> &shownMessages() { return state().messages; }
QStringList shownDialogs() { return state().dialogs; }

// Leaves test mode on or off as it was; a test calls setTestMode on its own.
void reset()
{
    SeamState &s = state();
    s.answers.clear();
    s.dialogHandlers.clear();
    s.progressCancels.clear();
    s.messages.clear();
    s.dialogs.clear();
}

} // namespace ModalSeam
