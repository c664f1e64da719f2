/*
 * Asks whether to save an edited card and reports whether the card may close.
 */
#include "commonui/cardclosing.h"

#include "common/sessioncontext.h"
#include "commonui/msgbox.h"

#include <QWidget>

bool CardMayClose(QWidget &card, const std::function<void()> &cancel, const std::function<bool()> &save)
{
    card.raise();
    const int answer = ShowMsg(QStringLiteral("保存单据修改吗？"), 3 + 32);
    // Per ShowMsg's return codes, 7 is No, which drops the edit through `cancel` and lets the card
    // go.
    if (answer == 7) {
        cancel();
        return true;
    }
    if (answer != 2 && save())
        return true;
    // Clearing gbExitOK is what stops a log-off in progress when the user chose Cancel or the save
    // failed.
    gbExitOK = false;
    return false;
}
