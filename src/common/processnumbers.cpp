/*
 * Draws process numbers for a kind and side from counters in Ap_CancelNo and keeps those counters
 * above numbers entered by hand. GetCancelNos advances the counter with one upsert, retries a few
 * times with growing waits, and builds each number as kind + cRemoteID + ten padded digits.
 * SaveCancelNo and RaiseCancelNo only raise a counter, never lower it. SetVouchNumber fills a
 * voucher's number field through KdBillNo when the control is being edited.
 */
#include "common/processnumbers.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kdbillno.h"
#include "kit/kderror.h"

#include <QThread>

namespace {

// Tries outside a transaction: a busy database or a lost race gets a few
// more chances, never an endless loop.
constexpr int kDrawAttempts = 3;

QString sideOf(const EngineContext &ctx, const QString &flag)
{
    // An empty flag means the session's own side.
    return flag.isEmpty() ? ctx.values().cFlag : flag;
}

// The kind's counter moved on by `count`, or an invalid QVariant.
QVariant drawCounter(EngineContext &ctx, const QString &kind, const QString &flag, int count)
{
    // The first draw inserts `count`. Later draws add `count` and return the new top: a counter at
    // 7 with count 3 returns 10.
    return ctx.db.Scalar(QStringLiteral("INSERT INTO Ap_CancelNo (iCancelNo, cType, cFlag) VALUES (?, ?, ?)"
                                        " ON CONFLICT (cType, cFlag) DO UPDATE"
                                        " SET iCancelNo = COALESCE(Ap_CancelNo.iCancelNo, 0) + excluded.iCancelNo"
                                        " RETURNING iCancelNo"),
                         {count, kind, flag});
}

} // namespace

QString GetCancelNo(EngineContext &ctx, const QString &kind, const QString &flag)
{
    // With count 1 the list holds exactly one number, or the call has thrown.
    return GetCancelNos(ctx, kind, 1, flag).constFirst();
}

QStringList GetCancelNos(EngineContext &ctx, const QString &kind, int count, const QString &flag)
{
    const QString side = sideOf(ctx, flag);
    // Taken before the loop, so the first failure's effect on the caller's transaction decides
    // whether to retry.
    const bool inTransaction = ctx.db.TransLevel() > 0;
    QString why;
    for (int attempt = 1; attempt <= kDrawAttempts; ++attempt) {
        try {
            const QVariant counter = drawCounter(ctx, kind, side, count);
            // An invalid or NULL counter is retried with no error text kept.
            if (counter.isValid() && !counter.isNull()) {
                QStringList numbers;
                // Top 10 and count 3 give 8, 9, 10. Each is padded to ten digits, so 9 becomes
                // 0000000009 after the kind and remote id.
                for (qint64 n = counter.toLongLong() - count + 1; n <= counter.toLongLong(); ++n)
                    numbers << kind + ctx.values().cRemoteID + QStringLiteral("%1").arg(n, 10, 10, QLatin1Char('0'));
                return numbers;
            }
            why.clear();
        } catch (const KdError &e) {
            why = e.description();
            // the failure doomed the caller's transaction: another try cannot help
            if (inTransaction)
                break;
        }
        // Waits 50, 100, then 150 ms.
        QThread::msleep(50 * attempt);
    }
    // The message names the kind and adds the last error text when there is one.
    QString message = QStringLiteral("取不到“%1”类的处理号，请稍候再试。").arg(kind);
    if (!why.isEmpty())
        message += QStringLiteral("（%1）").arg(why);
    throw KdError(message);
}

bool IsTenDigitNumber(const QString &number)
{
    // Exactly ten characters, all ASCII digits.
    if (number.size() != 10)
        return false;
    for (const QChar c : number)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

void RaiseCancelNo(EngineContext &ctx, qint64 value, const QString &kind, const QString &flag)
{
    // Inserts when the row is absent. Otherwise it writes only over a NULL or lower counter, so a
    // smaller value leaves it unchanged.
    ctx.db.Execute(QStringLiteral("INSERT INTO Ap_CancelNo (iCancelNo, cType, cFlag) VALUES (?, ?, ?)"
                                  " ON CONFLICT (cType, cFlag) DO UPDATE SET iCancelNo = excluded.iCancelNo"
                                  " WHERE Ap_CancelNo.iCancelNo IS NULL OR Ap_CancelNo.iCancelNo < excluded.iCancelNo"),
                   {value, kind, flag});
}

void SaveCancelNo(EngineContext &ctx, const QString &number, const QString &kind, QString &flag)
{
    // Numbers in any other form leave the counter alone.
    if (!IsTenDigitNumber(number))
        return;
    try {
        // `flag` is written back, so the caller sees the side actually used.
        flag = sideOf(ctx, flag);
        RaiseCancelNo(ctx, number.toLongLong(), kind, flag);
    } catch (const KdError &) {
        // only a high-water mark: the document itself is saved
    }
}

QString SetVouchNumber(EngineContext &ctx, KdBillNo &service, const QString &card, VouchNumberControl &control,
                       int preview, KdDatabase *db)
{
    // The control's field is the service's number field name with "T" appended.
    const QString field = service.NumberField(card) + QStringLiteral("T");
    service.SetElement(QStringLiteral("rdate"), ctx.values().dLoginDate.toString(QStringLiteral("yyyy-MM-dd")));
    // With edit state 0 nothing is set and the current text is returned.
    if (control.EditState() != 0) {
        // A given connection is used for numbering instead of the context's.
        KdDatabase *numberDb = db ? db : &ctx.db;
        const int mode = service.GetNumMode(card, numberDb);
        // The field is locked unless the mode is Manual or Changeable.
        control.SetItemLocked(field, mode != NumMode::Manual && mode != NumMode::Changeable);
        if (preview != 0)
            control.SetItemText(field, service.PreviewNumber(card, 0, numberDb));
        // The field ends with GetNumberFromVouch's number, whether or not a preview was set first.
        control.SetItemText(field, service.GetNumberFromVouch(card, control, numberDb));
    }
    return control.ItemText(field);
}
