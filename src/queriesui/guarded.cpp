/*
 * Catches only KdError, shows its description as a warning, and lets any other exception through.
 */
#include "queriesui/guarded.h"

#include "commonui/msgbox.h"
#include "kit/kderror.h"

void RunGuarded(const std::function<void()> &command)
{
    try {
        command();
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
    }
}
