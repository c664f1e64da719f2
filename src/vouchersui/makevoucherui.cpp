#include "makevoucherui.h"

#include "frmzzpzvoucher.h"

#include "common/enginecontext.h"
#include "common/msgstyle.h"
#include "common/sessioncontext.h"
#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "kit/kderror.h"

int MakeVoucherNowUi(const QString &procStyle, const QString &cancelNo)
{
    EngineContext ctx = SessionEngineContext();
    try {
        if (HasVoucher(ctx, procStyle, cancelNo)) {
            ShowMsg(QStringLiteral("凭证已生成,不能重复制单。"), MsgStyle::Information);
            return 0;
        }
        const QString task = ctx.values().cFlag + QStringLiteral("0402");
        if (!TaskBegin(task, true))
            return 0;
        const TaskHold held(task);
        clsZDList list;
        list.Add(MakeNowRequest(ctx, procStyle, cancelNo));
        FrmZzPzVoucher window;
        MakeVouchers(ctx, list, window);
    } catch (const KdError &e) {
        ctx.messages.add(e.description(), MsgStyle::Stop);
    }
    ShowMessages(ctx.messages);
    return 0;
}

int MakeVouchersUi(const QString &procStyle, const QStringList &cancelNos)
{
    EngineContext ctx = SessionEngineContext();
    try {
        const QString task = ctx.values().cFlag + QStringLiteral("0402");
        if (!TaskBegin(task, true))
            return 0;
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
    return 0;
}

bool MakeRedPzUi(const QString &voucherId)
{
    EngineContext ctx = SessionEngineContext();
    bool saved = false;
    // A red voucher undoes a voucher's links: only who may make vouchers may make one.
    const QString task = ctx.values().cFlag + QStringLiteral("0402");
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
    return saved;
}
