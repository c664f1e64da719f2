/*
 * Reads the module's vouchers from the general ledger for the voucher list, and guards changes to
 * one voucher. LoadVoucherList turns a VoucherQueryConditions into SQL fragments through
 * conditionsOf, queries the detail rows joined to the ledger once per voucher id, and maps each
 * result row with rowOf. On the receivables side with no kind chosen, a second query adds the
 * bad-debt provision vouchers. The refusal functions read the voucher's ledger lines and return a
 * message, or empty text when the action may go ahead. The lock helpers build one key from a
 * head's period, word and number, so lock, unlock and hold must be given the same head.
 */
#include "voucherquery.h"

#include "voucherrun.h"
#include "writeback.h"
#include "zdcandidates.h"

#include "common/enginecontext.h"
#include "common/launchchecks.h"
#include "common/msgstyle.h"
#include "common/sessioncontext.h"
#include "common/vouchlocks.h"
#include "kit/kddatabase.h"
#include "kit/kdretry.h"
#include "kit/kderror.h"

#include <QVariantList>
#include <algorithm>

// Takes the text after the last comma of clue, which rowOf builds as side, period, coutsign and
// cPZID: "AR,3,X,P1" gives "P1". With no comma, lastIndexOf gives -1 and the whole clue is
// returned.
QString VoucherListRow::voucherId() const
{
    return clue.mid(clue.lastIndexOf(QLatin1Char(',')) + 1);
}

namespace {

// Two WHERE fragments with their positional parameters: main for the Ap_Detail query, provision
// for the Ar_BadPara query. Each fragment's "?" marks must stay in the order of its own parameter
// list.
struct Conditions
{
    QString main, provision;
    QVariantList mainParams, provisionParams;

    // For a condition on a ledger column that both queries share: appended to both fragments and
    // both lists, which keeps each pair in step.
    void both(const QString &clause, const QVariant &value)
    {
        main += clause;
        provision += clause;
        mainParams << value;
        provisionParams << value;
    }
};

// Maps the kind entry to a filter on the detail's processing code; entries 0, 1 and 4 differ by
// side and also pin cFlag. Any entry outside 0 to 7, including the -1 for every kind, adds
// nothing.
QString kindCondition(int entry, bool ar)
{
    switch (entry) {
    case 0:
        return ar ? QStringLiteral(" AND a.cProcStyle IN ('26', '27', '28', '29') AND a.cFlag = 'AR'")
                  : QStringLiteral(" AND a.cProcStyle IN ('01', '02', '03', '04', '05', '06') AND a.cFlag = 'AP'");
    case 1:
        return ar ? QStringLiteral(" AND a.cProcStyle LIKE 'R%' AND a.cFlag = 'AR'")
                  : QStringLiteral(" AND a.cProcStyle LIKE 'P%' AND a.cFlag = 'AP'");
    case 2: return QStringLiteral(" AND a.cProcStyle = '9P'");
    case 3: return QStringLiteral(" AND a.cProcStyle = '9M'");
    case 4:
        return ar ? QStringLiteral(" AND a.cProcStyle IN ('9K', '9I', '9N') AND a.cFlag = 'AR'")
                  : QStringLiteral(" AND a.cProcStyle IN ('9L', '9J', '9N') AND a.cFlag = 'AP'");
    case 5: return QStringLiteral(" AND a.cProcStyle = 'BZ'");
    case 6: return QStringLiteral(" AND a.cProcStyle = 'XJ'");
    case 7: return QStringLiteral(" AND a.cProcStyle IN ('9A', '9B', '9C', '9D', '9E', 'TP')");
    default: return {};
    }
}

Conditions conditionsOf(const VoucherQueryConditions &c, bool ar)
{
    Conditions f;
    // Only main gets the kind filter; the provision query runs only when kindEntry is negative,
    // where the filter is empty anyway.
    f.main = kindCondition(c.kindEntry, ar);
    if (!c.cSign.isEmpty())
        f.both(QStringLiteral(" AND b.cSign = ?"), c.cSign);
    // The number bounds compare cVouchID in the main query but cCancelNo in the provision query.
    if (!c.number1.isEmpty()) {
        f.main += QStringLiteral(" AND a.cVouchID >= ?");
        f.mainParams << c.number1;
        f.provision += QStringLiteral(" AND a.cCancelNo >= ?");
        f.provisionParams << c.number1;
    }
    if (!c.number2.isEmpty()) {
        f.main += QStringLiteral(" AND a.cVouchID <= ?");
        f.mainParams << c.number2;
        f.provision += QStringLiteral(" AND a.cCancelNo <= ?");
        f.provisionParams << c.number2;
    }
    if (c.date1.isValid())
        f.both(QStringLiteral(" AND b.doutbilldate >= ?"), c.date1);
    if (c.date2.isValid())
        f.both(QStringLiteral(" AND b.doutbilldate <= ?"), c.date2);
    // A voucher number of zero or less leaves that bound open.
    if (c.voucherNo1 > 0)
        f.both(QStringLiteral(" AND b.ino_id >= ?"), c.voucherNo1);
    if (c.voucherNo2 > 0)
        f.both(QStringLiteral(" AND b.ino_id <= ?"), c.voucherNo2);
    // The unit code compares a.cDwCode in the main query but the ledger's b.ccus_id in the
    // provision query.
    if (!c.cDwCode.isEmpty()) {
        f.main += QStringLiteral(" AND a.cDwCode = ?");
        f.mainParams << c.cDwCode;
        f.provision += QStringLiteral(" AND b.ccus_id = ?");
        f.provisionParams << c.cDwCode;
    }
    if (!c.cBill.isEmpty())
        f.both(QStringLiteral(" AND b.cBill = ?"), c.cBill);
    return f;
}

// Ledger columns shared by both list queries, each wrapped in MAX() because the queries group by
// voucher id. With b.inid = 1 in the WHERE clause, each group joins a single ledger line, so MAX
// only picks that line's value.
const QString kVoucherColumns = QStringLiteral(
    "MAX(b.ibook) AS ibook, MAX(b.cbook) AS cbook, MAX(b.cCheck) AS cCheck, MAX(b.iperiod) AS iPeriod,"
    " MAX(b.cSign) AS cSign, MAX(b.ino_id) AS ino_id, MAX(b.cBill) AS cBill, MAX(b.doutbilldate) AS doutbilldate,"
    " MAX(b.coutsign) AS coutsign, MAX(b.isignseq) AS isignseq");

// Builds a list row from either query's columns. An empty typeName takes the cProcStyle column,
// which the main query fills with the type's name.
VoucherListRow rowOf(KdReader &r, const QString &side, const QString &typeName)
{
    VoucherListRow row;
    row.dRegDate = r.Date(QStringLiteral("dRegDate"));
    row.typeName = typeName.isEmpty() ? r.Text(QStringLiteral("cProcStyle")) : typeName;
    row.businessNo = r.Text(QStringLiteral("cVouchID"));
    row.cBill = r.Text(QStringLiteral("cBill"));
    row.voucherDate = r.Date(QStringLiteral("doutbilldate"));
    // Pads the number to four digits: word "J" and ino_id 7 give "J-0007".
    row.voucherNo = r.Text(QStringLiteral("cSign")) + QLatin1Char('-')
                    + QStringLiteral("%1").arg(r.Int(QStringLiteral("ino_id")), 4, 10, QLatin1Char('0'));
    // Posted is tested before audited, so a voucher that is both shows only the posted state; when
    // neither holds, state stays empty.
    if (IsPostedVoucher(r.Value(QStringLiteral("ibook")), r.Value(QStringLiteral("cbook"))))
        row.state = QStringLiteral("已记账");
    else if (!r.IsNull(QStringLiteral("cCheck")))
        row.state = QStringLiteral("已审核");
    // The parts are joined in the order voucherId depends on, with the voucher id last.
    row.clue = QStringList{side, r.Text(QStringLiteral("iPeriod")), r.Text(QStringLiteral("coutsign")),
                           r.Text(QStringLiteral("cPZID"))}
                   .join(QLatin1Char(','));
    return row;
}

} // namespace

QVector<VoucherListRow> LoadVoucherList(EngineContext &ctx, const VoucherQueryConditions &conditions)
{
    const QString side = ctx.values().cFlag;
    const bool ar = ctx.isReceivables();
    const Conditions f = conditionsOf(conditions, ar);
    QVector<VoucherListRow> rows;
    // Only the first line of each voucher is joined: one row per voucher.
    QVariantList params{side};
    params << f.mainParams;
    for (KdReader r = ctx.db.Query(
             QStringLiteral("SELECT a.cPZID AS cPZID, %1, MAX(a.dRegDate) AS dRegDate, MAX(c.cTypeName) AS cProcStyle,"
                            " MIN(c.cTypeName) AS cTypeName1, MAX(a.cVouchID) AS cVouchID, MAX(a.iSignSeq) AS iSignSeq1,"
                            " MIN(a.cCancelNo) AS cCancelNo1, MAX(a.cCancelNo) AS cCancelNo2"
                            " FROM Ap_Detail a JOIN GL_accvouch b ON a.cPZID = b.coutno_id"
                            " LEFT JOIN Ap_VouchType c ON a.cProcStyle = c.cTypeCode"
                            " WHERE (b.iflag IS NULL OR b.iflag = 2) AND b.coutsysname = ?%2 AND b.inid = 1"
                            " GROUP BY a.cPZID ORDER BY MAX(a.iSignSeq), MAX(b.cSign), MAX(b.ino_id)")
                 .arg(kVoucherColumns, f.main),
             params);
         r.Next();) {
        VoucherListRow row = rowOf(r, side, {});
        // A voucher of several operations has no one type and number.
        if (r.Text(QStringLiteral("cCancelNo1")) != r.Text(QStringLiteral("cCancelNo2"))) {
            row.businessNo = VoucherListRow::Several;
            if (r.Text(QStringLiteral("cTypeName1")) != row.typeName)
                row.typeName = VoucherListRow::Several;
        }
        rows << row;
    }
    // Provision vouchers are appended after the main rows and are not merged into that query's
    // ordering.
    if (ar && conditions.kindEntry < 0) {
        QVariantList provisionParams{side};
        provisionParams << f.provisionParams;
        for (KdReader r = ctx.db.Query(
                 QStringLiteral("SELECT a.cPZID AS cPZID, %1, MAX(a.dJtDate) AS dRegDate, MAX(a.cCancelNo) AS cVouchID"
                                " FROM Ar_BadPara a JOIN GL_accvouch b ON a.cPZID = b.coutno_id"
                                " WHERE (b.iflag IS NULL OR b.iflag = 2) AND b.coutsysname = ?%2 AND b.inid = 1"
                                " GROUP BY a.cPZID")
                     .arg(kVoucherColumns, f.provision),
                 provisionParams);
             r.Next();)
            rows << rowOf(r, side, QStringLiteral("计提坏账"));
    }
    return rows;
}

namespace {

// The voucher's word, number and period from its first line (its first
// posted line when `postedOnly`).
GlVoucherHead readHead(EngineContext &ctx, const QString &voucherId, const QDate &date, bool postedOnly)
{
    GlVoucherHead head;
    KdReader r = ctx.db.Query(QStringLiteral("SELECT iperiod, cSign, ino_id, ibook, cbook FROM GL_accvouch"
                                             " WHERE coutno_id = ? AND dbill_date = ? ORDER BY inid"),
                              {voucherId, date});
    // Walks the lines in inid order and keeps the first one that qualifies. found stays false when
    // the voucher has no line on that date or, with postedOnly, no posted line.
    while (r.Next()) {
        if (postedOnly && !IsPostedVoucher(r.Value(QStringLiteral("ibook")), r.Value(QStringLiteral("cbook"))))
            continue;
        head.found = true;
        head.iPeriod = r.Int(QStringLiteral("iperiod"));
        head.cSign = r.Text(QStringLiteral("cSign"));
        head.ino_id = r.Int(QStringLiteral("ino_id"));
        break;
    }
    return head;
}

} // namespace

GlVoucherHead ReadGlVoucherHead(EngineContext &ctx, const QString &voucherId, const QDate &date)
{
    return readHead(ctx, voucherId, date, false);
}

QString YearClosedRefusal(EngineContext &ctx, const QString &action)
{
    // Any last closed period of 12 or more refuses; the action text goes into the message.
    if (ctx.values().iLastClosedPeriod < 12)
        return {};
    return QStringLiteral("本年度十二月份已经结账,不能%1！").arg(action);
}

QString VoucherChangeRefusal(EngineContext &ctx, const QString &voucherId, const QDate &date, const QString &action)
{
    // Only the first line by inid is tested, in this order: missing, posted, audited,
    // cashier-signed, period closed, iflag 2. The first match is returned, so a posted and audited
    // voucher reports posting.
    KdReader r = ctx.db.Query(QStringLiteral("SELECT ibook, cbook, cCheck, ccashier, iflag, iperiod FROM GL_accvouch"
                                             " WHERE coutno_id = ? AND dbill_date = ? ORDER BY inid"),
                              {voucherId, date});
    if (!r.Next())
        return QStringLiteral("数据库中已查不到此凭证,%1失败").arg(action);
    if (IsPostedVoucher(r.Value(QStringLiteral("ibook")), r.Value(QStringLiteral("cbook"))))
        return QStringLiteral("此凭证已记账,不能") + action;
    if (!r.IsNull(QStringLiteral("cCheck")))
        return QStringLiteral("此凭证已审核，不能") + action;
    if (!r.Text(QStringLiteral("ccashier")).isEmpty())
        return QStringLiteral("此凭证已经出纳签字,不能") + action;
    if (IsIAClosed(ctx, r.Int(QStringLiteral("iperiod"))))
        return QStringLiteral("此凭证所在期间已结账,不能") + action;
    if (r.Int(QStringLiteral("iflag")) == 2)
        return QStringLiteral("此凭证为标错凭证,请去掉标错后再") + action;
    return {};
}

bool EditGlVoucher(EngineContext &ctx, const QString &voucherId, VoucherWindow &window)
{
    // The year check runs before ModifyPz, so no lock is taken when the year is closed.
    if (const QString refusal = YearClosedRefusal(ctx, QStringLiteral("凭证修改功能")); !refusal.isEmpty()) {
        ctx.messages.add(refusal, MsgStyle::Information);
        return false;
    }
    // The voucher's own refusals are ModifyPz's, under the voucher's lock.
    return ModifyPz(ctx, voucherId, window);
}

bool DeleteModuleVoucher(EngineContext &ctx, const QString &voucherId, const QDate &date)
{
    try {
        // KdRetried may run the lambda more than once, each run in its own transaction. A refusal
        // returns before commit, so nothing of that attempt is committed.
        const QString refused = KdRetried(ctx.db, [&] {
            KdTransaction transaction(ctx.db);
            // The lines taken, then checked again: a general-ledger audit or
            // signature made since the list's check keeps the voucher.
            ctx.db.Execute(QStringLiteral("UPDATE GL_accvouch SET iflag = iflag WHERE coutno_id = ?"), {voucherId});
            if (QString refusal = VoucherChangeRefusal(ctx, voucherId, date, QStringLiteral("删除")); !refusal.isEmpty())
                return refusal;
            // Voiding sets iflag to 1 on the lines of that date. The list query keeps only null or
            // 2, and IsReversedVoucher skips iflag 1, so a voided voucher drops out of both.
            ctx.db.Execute(QStringLiteral("UPDATE GL_accvouch SET iflag = 1 WHERE coutno_id = ? AND dbill_date = ?"),
                           {voucherId, date});
            if (ctx.isReceivables())
                // The invoice rows get the invoice's memo back as their digest;
                // other rows of the voucher keep theirs.
                ctx.db.Execute(QStringLiteral("UPDATE Ap_Detail SET cDigest = (SELECT MAX(s.cMemo) FROM SaleBillVouch s"
                                              " WHERE s.cVouchType = Ap_Detail.cVouchType AND s.cSBVCode = Ap_Detail.cVouchID)"
                                              " WHERE cPZID = ? AND EXISTS (SELECT 1 FROM SaleBillVouch s WHERE"
                                              " s.cVouchType = Ap_Detail.cVouchType AND s.cSBVCode = Ap_Detail.cVouchID)"),
                               {voucherId});
            // Unlinking runs inside the same transaction, so the void and the unlinking commit
            // together.
            UnlinkVoucher(ctx, voucherId);
            transaction.commit();
            return QString();
        });
        // An empty result means the lambda committed. A KdError that escapes KdRetried ends in the
        // catch with a generic message.
        if (refused.isEmpty())
            return true;
        ctx.messages.add(refused, MsgStyle::Information);
        return false;
    } catch (const KdError &) {
        ctx.messages.add(QStringLiteral("凭证删除失败，请稍侯再试"), MsgStyle::Information);
        return false;
    }
}

namespace {

QString lockId(const GlVoucherHead &head)
{
    // The key shared by lock, unlock and hold: period 3, word "J" and number 12 give "3|J|12".
    return QStringLiteral("%1|%2|%3").arg(head.iPeriod).arg(head.cSign).arg(head.ino_id);
}

} // namespace

bool LockGlVoucher(EngineContext &ctx, const GlVoucherHead &head, const QString &task)
{
    // Counts the messages before locking. When LockVouchID fails without adding its own reason,
    // the busy text from GlVoucherTexts is added, so a failure leaves a reason in the messages
    // either way.
    const int reported = int(ctx.messages.all().size());
    if (LockVouchID(ctx, QStringLiteral("PZ"), task, ctx.values().cUserName, GetStationName(), lockId(head)))
        return true;
    if (ctx.messages.all().size() == reported)
        ctx.messages.add(VouchLockRefusal(ctx, GlVoucherTexts().busy, QStringLiteral("PZ"), lockId(head)),
                         MsgStyle::Information);
    return false;
}

void UnlockGlVoucher(EngineContext &ctx, const GlVoucherHead &head)
{
    UnLockVouchID(ctx, QStringLiteral("PZ"), lockId(head));
}

HeldDocument GlVoucherHold(const GlVoucherHead &head)
{
    return HeldDocument(QStringLiteral("PZ"), lockId(head));
}

const HeldDocument::Texts &GlVoucherTexts()
{
    // Built on the first call and returned by reference to every later caller; the middle text
    // comes from HeldDocument's own document texts.
    static const HeldDocument::Texts texts{QStringLiteral("此凭证正被其他用户使用，请稍候再试！"),
                                           HeldDocument::documentTexts().changed,
                                           QStringLiteral("数据库中已查不到此凭证,修改失败")};
    return texts;
}

GlVoucherHead ReadPostedVoucher(EngineContext &ctx, const QString &voucherId, const QDate &date)
{
    // Reads the same way as ReadGlVoucherHead but skips unposted lines, so found is false when no
    // line of that date is posted.
    return readHead(ctx, voucherId, date, true);
}
