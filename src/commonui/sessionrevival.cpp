/*
 * When a revived session still holds locks, frees them and warns the user once. A KdError leaves
 * the locks for the next timer call.
 */
#include "commonui/sessionrevival.h"

#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "common/helddocument.h"
#include "kit/kderror.h"

const char *const kSessionRevivedText =
    "本机与数据库的联系曾中断过长，登录已被其他用户作为失效会话清除，您锁定的单据已全部解锁。"
    "正在修改或删除的单据不会保存，请退出后重新打开。";

void NoticeSessionRevival()
{
    EngineContext ctx = SessionEngineContext();
    if (!ctx.session || !SessionRevivalPending(ctx))
        return;
    try {
        if (DropLocksOfRevivedSession(ctx))
            ShowMsg(QString::fromUtf8(kSessionRevivedText), MsgStyle::Warning);
    } catch (const KdError &) {
        // the server is away again: the next round frees them
    }
}
