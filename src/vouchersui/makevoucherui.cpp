/*
 * Runs the voucher-making engine from the interface, either for booked operations or for the red
 * reversal of a posted voucher. Each entry builds a context from the session and begins the side's
 * voucher-making task. It then drives the engine with a voucher window and finally shows the
 * messages the context collected. A KdError from the engine becomes a stop message shown with the
 * others instead of escaping to the caller.
 */
#include "makevoucherui.h"

#include "frmzzpzvoucher.h"

#include "common/enginecontext.h"
#include "common/msgstyle.h"
#include "common/sessioncontext.h"
#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "kit/kderror.h"

#include <functional>

namespace {

// Makes the vouchers of `cancelNos` in one run under the right to make
// vouchers; `already` refuses the run first when it says so.
void makeUnderRight(const QString &procStyle, const QStringList &cancelNos,
                    const std::function<bool(EngineContext &)> &already = {})
{
    EngineContext ctx = SessionEngineContext();
    try {
        // The already check runs before the task is begun, so a refused run never takes the task.
        if (already && already(ctx))
            return;
        const QString task = ctx.values().cFlag + QStringLiteral("0402");
        if (!TaskBegin(task, true))
            return;
        const TaskHold held(task);
        clsZDList list;
        for (const QString &cancelNo : cancelNos)
            list.Add(MakeNowRequest(ctx, procStyle, cancelNo));
        FrmZzPzVoucher window;
        MakeVouchers(ctx, list, window);
    } catch (const KdError &e) {
        ctx.messages.add(e.description(), MsgStyle::Stop);
    }
    ShowMessages(ctx.messages);
}

} // namespace

int MakeVoucherNowUi(const QString &procStyle, const QString &cancelNo)
{
    // A voucher already made for this operation refuses the run with an information message.
    makeUnderRight(procStyle, {cancelNo}, [&](EngineContext &ctx) {
        if (!HasVoucher(ctx, procStyle, cancelNo))
            return false;
        ShowMsg(QStringLiteral("凭证已生成,不能重复制单。"), MsgStyle::Information);
        return true;
    });
    return 0;
}

int MakeVouchersUi(const QString &procStyle, const QStringList &cancelNos)
{
    makeUnderRight(procStyle, cancelNos);
    return 0;
}

bool MakeRedPzUi(const QString &voucherId)
{
    EngineContext ctx = SessionEngineContext();
    bool saved = false;
    // A red voucher undoes a voucher's links: only who may make vouchers may make one.
    const QString task = ctx.values().cFlag + QStringLiteral("0402");
    // The task is begun outside the try, and TaskEnd is reached whether or not the engine threw.
    if (!TaskBegin(task, true))
        return false;
    try {
        FrmZzPzVoucher window;
        MakeRedPz(ctx, voucherId, window, &saved);
    } catch (const KdError &e) {
        ctx.messages.add(e.description(), MsgStyle::Stop);
    }
    TaskEnd(task);
    ShowMessages(ctx.messages);
    // saved is set only through MakeRedPz; it stays false when the task was refused or an error
    // was caught.
    return saved;
}
