#include "ledger/monthclose.h"

#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "common/launchchecks.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/vouchkinds.h"
#include "common/vouchlocks.h"
#include "ledger/posting.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/zzpubfun.h"

#include <functional>
#include <optional>

namespace {

const QStringList kSideFlags = {QStringLiteral("bFlag_AP"), QStringLiteral("bFlag_AR")};

const char *const kMonthNames[] = {"一月", "二月", "三月", "四月", "五月", "六月",
                                   "七月", "八月", "九月", "十月", "十一月", "十二月"};

// Captions per check: list and detail, for the December close and otherwise.
struct Caption
{
    const char *listYear, *list, *detailYear, *detail;
};
const Caption kCaptions[6] = {
    {"本年单据全部记账", "截止到本月单据全部记账", "本年未记账单据", "截止到本月未记账单据"},
    {"本年结算单全部核销", "截止到本月结算单全部核销", "本年未核销结算单", "截止到本月未核销结算单"},
    {"本年单据全部制单", "截止到本月单据全部制单", "本年未制单单据", "截止到本月未制单单据"},
    {"本年核销全部制单", "截止到本月核销全部制单", "本年未制单核销", "截止到本月未制单核销"},
    {"本年票据处理全部制单", "截止到本月票据处理全部制单", "本年未制单票据处理", "截止到本月未制单票据处理"},
    {"本年其他处理全部制单", "截止到本月其他处理全部制单", "本年未制单其他处理", "截止到本月未制单其他处理"},
};

// The values every query of the checks and lists works with.
struct Scope
{
    bool ar = false;
    QString side;
    int month = 0;
    QDate first, last;
    bool upToEnd = false;    // postings by business date: everything up to the month end counts

    // The date condition of unposted documents on `column`, with its values.
    QString dateCond(const QString &column, QVariantList &params) const
    {
        params << last;
        if (upToEnd)
            return QStringLiteral(" %1 <= ?").arg(column);
        params << first;
        return QStringLiteral(" %1 <= ? AND %1 >= ?").arg(column);
    }
};

Scope scopeOf(EngineContext &ctx, int month)
{
    // a month outside the year has no bounds: its checks would find nothing
    if (month < 1 || month > 12)
        throw KdError(QStringLiteral("会计月份不合法"));
    Scope s;
    s.ar = ctx.isReceivables();
    s.side = s.ar ? QStringLiteral("AR") : QStringLiteral("AP");
    s.month = month;
    MonthBounds(ctx, month, s.first, s.last);
    s.upToEnd = ctx.options().iRegDateStyle != 0;
    return s;
}

bool exists(EngineContext &ctx, const QString &sql, const QVariantList &params)
{
    return ctx.db.Query(sql + QStringLiteral(" LIMIT 1"), params).Next();
}

// Processing codes of each check; the receivables side has its own.
QString ownPostingCond(const Scope &s, const QString &alias = {})
{
    return s.ar ? QStringLiteral("(%1cProcStyle LIKE '2%' OR %1cProcStyle LIKE 'R%')").arg(alias)
                : QStringLiteral("(%1cProcStyle LIKE '0%' OR %1cProcStyle LIKE 'P%')").arg(alias);
}
const QString kOtherCodes = QStringLiteral("('9F', '9G', '9H', '9M', '9O', 'XJ', 'BZ')");
QString transferCodes(const Scope &s)
{
    return s.ar ? QStringLiteral("('9I', '9K', '9L', '9N')") : QStringLiteral("('9J', '9K', '9L', '9N')");
}
const QString kNoVoucher = QStringLiteral(" AND COALESCE(cPZID, '') = ''");

// An invoice (alias a, lines b) not yet audited that still has a
// balance: its WHERE part, and the HAVING of its group by invoice.
QString unauditedInvoiceCond(const Scope &s)
{
    return s.ar ? QStringLiteral(" AND COALESCE(a.cVerifier, '') = '' AND a.cInvalider IS NULL AND a.cChecker IS NOT NULL")
                : QStringLiteral(" AND COALESCE(a.cPBVVerifier, '') = '' AND COALESCE(a.iNetlock, 0) = 0");
}
QString invoiceBalanceHaving(const Scope &s)
{
    return s.ar ? QStringLiteral(" HAVING SUM(b.iSum) <> 0") : QStringLiteral(" HAVING SUM(b.iOriSum) <> 0");
}

bool unauditedDocuments(EngineContext &ctx, const Scope &s)
{
    QVariantList p{s.side};
    const QString cond = s.dateCond(QStringLiteral("dVouchDate"), p);
    if (exists(ctx, QStringLiteral("SELECT 1 FROM Ap_Vouch WHERE cFlag = ? AND") + cond +
                        QStringLiteral(" AND COALESCE(cCheckMan, '') = ''"),
               p))
        return true;
    QVariantList q;
    if (s.ar) {
        const QString c = s.dateCond(QStringLiteral("a.dDate"), q);
        return exists(ctx,
                      QStringLiteral("SELECT a.SBVID FROM SaleBillVouch a INNER JOIN SaleBillVouchs b ON a.SBVID = b.SBVID"
                                     " WHERE") + c +
                          unauditedInvoiceCond(s) + QStringLiteral(" GROUP BY a.SBVID") + invoiceBalanceHaving(s),
                      q);
    }
    const QString c = s.dateCond(QStringLiteral("a.dPBVDate"), q);
    return exists(ctx,
                  QStringLiteral("SELECT a.PBVID FROM PurBillVouch a INNER JOIN PurBillVouchs b ON a.PBVID = b.PBVID"
                                 " WHERE") + c +
                      unauditedInvoiceCond(s) + QStringLiteral(" GROUP BY a.PBVID") + invoiceBalanceHaving(s),
                  q);
}

// Settlements made from invoices are written off with their invoice.
QString openSettlementCond()
{
    return QStringLiteral(" COALESCE(a.iPayForOther, 0) < 2 AND COALESCE(a.cCancelMan, '') = '' AND a.cFlag = ?"
                          " AND COALESCE(a.cCoVouchType, '') NOT LIKE ? AND a.iPeriod <= ?");
}
QVariantList openSettlementParams(const Scope &s)
{
    return {s.side, s.ar ? QStringLiteral("2%") : QStringLiteral("0%"), s.month};
}

bool transfersWithoutVoucher(EngineContext &ctx, const Scope &s)
{
    QVector<std::pair<QString, QString>> ops;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT DISTINCT cProcStyle, cCancelNo FROM Ap_Detail WHERE cProcStyle IN ") +
                                       transferCodes(s) + QStringLiteral(" AND iPeriod <= ? AND cFlag = ?") + kNoVoucher +
                                       QStringLiteral(" ORDER BY cProcStyle, cCancelNo"),
                                   {s.month, s.side});
         r.Next();)
        ops.append({r.Text(QStringLiteral("cProcStyle")), r.Text(QStringLiteral("cCancelNo"))});
    for (const auto &[style, number] : ops) {
        if (IsPzNeeded(ctx, style, number))
            return true;
    }
    return false;
}

} // namespace

QString MonthName(int month)
{
    return month >= 1 && month <= 12 ? QString::fromUtf8(kMonthNames[month - 1]) : QString();
}

int ClosingMonth(const SessionContext &s)
{
    return qMax(s.iLastClosedPeriod + 1, s.iStartMonth);
}

void MonthBounds(const EngineContext &ctx, int month, QDate &first, QDate &last)
{
    if (ctx.pubFun && ctx.pubFun->Periods().Count() >= month) {
        first = ctx.pubFun->Periods().PeriodDate(month - 1, 0);
        last = ctx.pubFun->Periods().PeriodDate(month - 1, 1);
        return;
    }
    first = QDate(ctx.values().iYear, month, 1);
    last = first.addMonths(1).addDays(-1);
}

QString CheckCaption(int check, int lastClosed, bool detail)
{
    if (check < 1 || check > 6)
        return {};
    const Caption &c = kCaptions[check - 1];
    const bool year = lastClosed == 11;
    return QString::fromUtf8(detail ? (year ? c.detailYear : c.detail) : (year ? c.listYear : c.list));
}

MonthEndChecks RunMonthEndChecks(EngineContext &ctx, int month)
{
    const Scope s = scopeOf(ctx, month);
    MonthEndChecks ok{};
    ok[0] = !unauditedDocuments(ctx, s);
    ok[1] = !exists(ctx, QStringLiteral("SELECT 1 FROM Ap_CloseBill a WHERE") + openSettlementCond(),
                    openSettlementParams(s));
    ok[2] = !exists(ctx, QStringLiteral("SELECT 1 FROM Ap_Detail WHERE ") + ownPostingCond(s) +
                             QStringLiteral(" AND iPeriod <= ? AND iPeriod > 0 AND cFlag = ?") + kNoVoucher,
                    {s.month, s.side});
    ok[3] = !exists(ctx, QStringLiteral("SELECT 1 FROM Ap_Detail WHERE cProcStyle = '9P' AND iFlag = 6 AND iPeriod <= ?"
                                        " AND cFlag = ?") + kNoVoucher,
                    {s.month, s.side});
    ok[4] = !exists(ctx, QStringLiteral("SELECT 1 FROM Ap_Note a INNER JOIN Ap_Note_Sub b ON a.cLink = b.cLink"
                                        " WHERE b.dDate <= ? AND a.cFlag = ? AND COALESCE(b.cPZID, '') = ''"),
                    {s.last, s.side});
    ok[5] = !exists(ctx, QStringLiteral("SELECT 1 FROM Ap_Detail WHERE cProcStyle IN ") + kOtherCodes +
                             QStringLiteral(" AND iPeriod <= ? AND cFlag = ?") + kNoVoucher,
                    {s.month, s.side});
    if (ok[5])
        ok[5] = !transfersWithoutVoucher(ctx, s);
    if (ok[5] && s.ar)
        ok[5] = !exists(ctx, QStringLiteral("SELECT 1 FROM Ar_BadPara WHERE dJtDate <= ?") + kNoVoucher, {s.last});
    return ok;
}

bool VouchersBeforeClose(EngineContext &ctx)
{
    const QVariant value = ctx.db.Scalar(
        QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = 'AR' AND cName = 'bZDMonth'"));
    return value.toString().trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

bool CloseAllowed(const MonthEndChecks &checks, int regDateStyle, bool vouchersFirst)
{
    // Unaudited documents hold the close up only when postings take the
    // document's own date.
    const bool documents = checks[0] || regDateStyle != 0;
    if (!vouchersFirst)
        return checks[1] && documents;
    for (int i = 1; i < 6; ++i) {
        if (!checks[i])
            return false;
    }
    return documents;
}

QString CloseRefusal(const MonthEndChecks &checks, int regDateStyle, bool vouchersFirst, int lastClosed)
{
    if (CloseAllowed(checks, regDateStyle, vouchersFirst))
        return {};
    const auto refused = [&](int check) {
        QString text = CheckCaption(check, lastClosed, false) + QStringLiteral("：") + MonthCloseText::No;
        if (check > 2)
            text += QStringLiteral("（选项要求结账前全部制单）");
        return text;
    };
    const int last = vouchersFirst ? 6 : 2;
    for (int check = 2; check <= last; ++check) {
        if (!checks[check - 1])
            return refused(check);
    }
    return refused(1);
}

QVector<QStringList> MonthEndDetails(EngineContext &ctx, int kind, int month)
{
    const Scope s = scopeOf(ctx, month);
    QVector<QStringList> rows;
    const auto dw = [&](const QString &code) { return code + QLatin1Char(' ') + GetDwName(ctx, code, 1); };
    const auto day = [](const QVariant &v) { return v.toDate().toString(QStringLiteral("yyyy-MM-dd")); };
    // Rows of type name, number, date and counterparty code from a query
    // that names them so.
    const auto add = [&](const QString &sql, const QVariantList &params) {
        for (KdReader r = ctx.db.Query(sql, params); r.Next();)
            rows.append({r.Text(QStringLiteral("cTypeName")), r.Text(QStringLiteral("cVouchID")),
                         day(r.Value(QStringLiteral("dVouchDate"))), dw(r.Text(QStringLiteral("cDwCode"))), QString()});
    };
    const QString typeJoin = QStringLiteral(" LEFT JOIN Ap_VouchType t ON t.cTypeCode = ");
    switch (kind) {
    case 1: {
        QVariantList p{s.side};
        const QString c = s.dateCond(QStringLiteral("a.dVouchDate"), p);
        add(QStringLiteral("SELECT t.cTypeName, a.cVouchID, a.dVouchDate, a.cDwCode FROM Ap_Vouch a") + typeJoin +
                QStringLiteral("a.cVouchType WHERE a.cFlag = ? AND") + c +
                QStringLiteral(" AND COALESCE(a.cCheckMan, '') = '' ORDER BY a.dVouchDate, a.cVouchID"),
            p);
        QVariantList q;
        if (s.ar) {
            const QString d = s.dateCond(QStringLiteral("a.dDate"), q);
            add(QStringLiteral("SELECT t.cTypeName, a.cSBVCode AS cVouchID, a.dDate AS dVouchDate, a.cCusCode AS cDwCode"
                               " FROM SaleBillVouch a INNER JOIN SaleBillVouchs b ON a.SBVID = b.SBVID") +
                    typeJoin + QStringLiteral("a.cVouchType WHERE") + d +
                    unauditedInvoiceCond(s) +
                    QStringLiteral(" GROUP BY a.SBVID, t.cTypeName, a.cSBVCode, a.dDate, a.cCusCode") +
                    invoiceBalanceHaving(s) + QStringLiteral(" ORDER BY a.dDate, a.cSBVCode"),
                q);
        } else {
            const QString d = s.dateCond(QStringLiteral("a.dPBVDate"), q);
            add(QStringLiteral("SELECT t.cTypeName, a.cPBVCode AS cVouchID, a.dPBVDate AS dVouchDate, a.cVenCode AS cDwCode"
                               " FROM PurBillVouch a INNER JOIN PurBillVouchs b ON a.PBVID = b.PBVID") +
                    typeJoin + QStringLiteral("a.cPBVBillType WHERE") + d +
                    unauditedInvoiceCond(s) +
                    QStringLiteral(" GROUP BY a.PBVID, t.cTypeName, a.cPBVCode, a.dPBVDate, a.cVenCode") +
                    invoiceBalanceHaving(s) + QStringLiteral(" ORDER BY a.dPBVDate, a.cPBVCode"),
                q);
        }
        break;
    }
    case 2:
        add(QStringLiteral("SELECT t.cTypeName, a.cVouchID, a.dVouchDate, a.cDwCode FROM Ap_CloseBill a") + typeJoin +
                QStringLiteral("a.cVouchType WHERE") + openSettlementCond() +
                QStringLiteral(" ORDER BY a.dVouchDate, a.cVouchID"),
            openSettlementParams(s));
        break;
    case 3:
    case 4:
        add(QStringLiteral("SELECT DISTINCT t.cTypeName, a.cVouchID, a.dVouchDate, a.cDwCode FROM Ap_Detail a") + typeJoin +
                QStringLiteral("a.cVouchType WHERE ") +
                (kind == 3 ? ownPostingCond(s, QStringLiteral("a.")) + QStringLiteral(" AND a.iPeriod > 0")
                           : QStringLiteral("a.cProcStyle = '9P' AND a.iFlag = 6")) +
                QStringLiteral(" AND a.iPeriod <= ? AND a.cFlag = ? AND COALESCE(a.cPZID, '') = ''"
                               " ORDER BY a.dVouchDate, a.cVouchID"),
            {s.month, s.side});
        break;
    case 5:
        add(QStringLiteral("SELECT t.cTypeName, a.cVouchID, a.dReceiptDate AS dVouchDate, a.cDwCode FROM Ap_Note a"
                           " INNER JOIN Ap_Note_Sub b ON a.cLink = b.cLink") +
                typeJoin +
                QStringLiteral("a.cVouchType WHERE b.dDate <= ? AND a.cFlag = ? AND COALESCE(b.cPZID, '') = ''"
                               " ORDER BY b.dDate, a.cVouchID"),
            {s.last, s.side});
        break;
    case 6: {
        // The type name is that of the processing code; no number is shown.
        const auto addOps = [&](const QString &codes, bool transfers) {
            QVector<std::pair<QStringList, std::pair<QString, QString>>> found;
            for (KdReader r = ctx.db.Query(
                     QStringLiteral("SELECT DISTINCT t.cTypeName, a.cProcStyle, a.cCancelNo, a.dVouchDate, a.cDwCode"
                                    " FROM Ap_Detail a") + typeJoin +
                         QStringLiteral("a.cProcStyle WHERE a.cProcStyle IN ") + codes +
                         QStringLiteral(" AND a.iPeriod <= ? AND a.cFlag = ? AND COALESCE(a.cPZID, '') = ''"
                                        " ORDER BY a.cProcStyle, a.cCancelNo, a.dVouchDate"),
                     {s.month, s.side});
                 r.Next();)
                found.append({{r.Text(QStringLiteral("cTypeName")), QString(), day(r.Value(QStringLiteral("dVouchDate"))),
                               dw(r.Text(QStringLiteral("cDwCode"))), QString()},
                              {r.Text(QStringLiteral("cProcStyle")), r.Text(QStringLiteral("cCancelNo"))}});
            for (const auto &[row, op] : found) {
                if (!transfers || IsPzNeeded(ctx, op.first, op.second))
                    rows.append(row);
            }
        };
        addOps(QStringLiteral("('9F', '9G', '9H', '9M', '9O', 'XJ')"), false);
        addOps(transferCodes(s), true);
        QVector<std::pair<QDate, QString>> merges;
        for (KdReader r = ctx.db.Query(QStringLiteral("SELECT MAX(dVouchDate) AS dVouchDate, MAX(cDwCode) AS cDwCode"
                                                      " FROM Ap_Detail WHERE cProcStyle = 'BZ' AND iPeriod <= ? AND cFlag = ?") +
                                           kNoVoucher + QStringLiteral(" GROUP BY cCancelNo ORDER BY cCancelNo"),
                                       {s.month, s.side});
             r.Next();)
            merges.append({r.Value(QStringLiteral("dVouchDate")).toDate(), r.Text(QStringLiteral("cDwCode"))});
        for (const auto &[date, code] : merges)
            rows.append({QStringLiteral("并账"), QString(), date.toString(QStringLiteral("yyyy-MM-dd")), dw(code), QString()});
        if (s.ar) {
            for (KdReader r = ctx.db.Query(QStringLiteral("SELECT dJtDate FROM Ar_BadPara WHERE dJtDate <= ?") + kNoVoucher,
                                           {s.last});
                 r.Next();)
                rows.append({QStringLiteral("坏账计提"), QString(), day(r.Value(QStringLiteral("dJtDate"))), QString(),
                             QString()});
        }
        break;
    }
    default:
        break;
    }
    return rows;
}

namespace {

// Sets the side's flag of one month and records the new last closed month
// with the login object, as one unit under the posting lock. A login
// record made before a commit that then failed is put back.
bool switchMonth(EngineContext &ctx, int period, bool closed, int recordMonth, int previousRecord,
                 MonthEndRecord &record, const QString &failure, const std::function<bool()> &recheck)
{
    const QString column = KdDatabase::checkedName(QStringLiteral("bFlag_") + ctx.values().cFlag, kSideFlags);
    bool recorded = false;
    QString error;
    const int reported = ctx.messages.all().size();
    const QString done = RunPosting(
        ctx, QStringLiteral("GL_mend"),
        [&](QString &) {
            if (recheck && !recheck())
                return false;
            // A month without its row would stay open while the login
            // object took it for closed.
            if (ctx.db.Execute(QStringLiteral("UPDATE GL_mend SET %1 = ? WHERE iPeriod = ?").arg(column),
                               {closed ? 1 : 0, period})
                != 1) {
                ctx.messages.add(failure, MsgStyle::Warning);
                return false;
            }
            if (!record.recordLastClosed(recordMonth)) {
                ctx.messages.add(closed ? MonthCloseText::RecordFailed : failure, MsgStyle::Warning);
                return false;
            }
            recorded = true;
            return true;
        },
        &error);
    if (!done.isEmpty())
        return true;
    if (recorded)
        record.recordLastClosed(previousRecord);
    if (!error.isEmpty())
        ctx.messages.add(error, MsgStyle::Stop);
    // The posting lock refused (another user is posting) says nothing itself.
    if (ctx.messages.all().size() == reported || !error.isEmpty())
        ctx.messages.add(failure, MsgStyle::Warning);
    return false;
}

QString closedText(int month)
{
    return MonthName(month) + QStringLiteral("已结账");
}

QString openText(int month)
{
    return MonthName(month) + QStringLiteral("未结账");
}

// Why `month` cannot close now: it is closed already ("三月已结账"), the
// month before it is open ("二月未结账"), or the partner module has not
// closed it; "" when it may. Read again under the close's locks, as
// another user may have closed or reopened a month meanwhile.
QString closeOrderRefusal(EngineContext &ctx, int month)
{
    const SessionContext &s = ctx.values();
    const bool ar = ctx.isReceivables();
    const int next = qMax(SessionLastClosedPeriod(ctx) + 1, s.iStartMonth);
    if (month < 1 || month > 12 || month < next)
        return closedText(month);
    if (month > next)
        return openText(month - 1);
    const bool partnerStarted = ar ? s.bSAStarted : s.bPUStarted;
    if (partnerStarted && LastClosedPeriod(ctx, ar ? QStringLiteral("SA") : QStringLiteral("PU")) < month)
        return ar ? MonthCloseText::SalesOpen : MonthCloseText::PurchasingOpen;
    return {};
}

// Why `month` cannot be reopened now: another user closed a later month
// ("四月已结账") or reopened this one ("三月未结账") since the window showed
// the months; "" when it is still the last closed month. `lastClosed` is
// the side's last closed month as it now stands.
QString reopenOrderRefusal(EngineContext &ctx, int month, int &lastClosed)
{
    lastClosed = SessionLastClosedPeriod(ctx);
    if (lastClosed > month)
        return closedText(lastClosed);
    if (lastClosed < month && month >= ctx.values().iStartMonth)
        return openText(month);
    return {};
}

// The locks a close and its cancel hold: the posting lock, then the
// settlement-saving lock, in the order payment selection takes them. A
// settlement checks its date and is written under the second: holding it
// too, a close cannot fall between one's check and its commit.
class CloseLocks
{
public:
    explicit CloseLocks(EngineContext &ctx) : m_posting(ctx, TaskLock::Posting)
    {
        if (m_posting.granted())
            m_settlements.emplace(ctx, TaskLock::SettleSaving);
    }

    // True when both are held; else the refused one's holder, then
    // `failure`, in ctx.messages.
    bool held(EngineContext &ctx, const QString &failure) const
    {
        const NamedTaskLock &refused = m_settlements ? *m_settlements : m_posting;
        if (refused.granted())
            return true;
        ctx.messages.add(refused.refusal(PostText::LockBusy),
                         refused.error().isEmpty() ? MsgStyle::Information : MsgStyle::Stop);
        ctx.messages.add(failure, MsgStyle::Warning);
        return false;
    }

private:
    NamedTaskLock m_posting;
    std::optional<NamedTaskLock> m_settlements;
};

} // namespace

bool CloseMonth(EngineContext &ctx, int month, MonthEndRecord &record, int &newLastClosed)
{
    try {
        // Another user may have closed or reopened a month meanwhile: only the next month closes.
        const int lastClosed = SessionLastClosedPeriod(ctx);
        if (const QString refusal = closeOrderRefusal(ctx, month); !refusal.isEmpty()) {
            ctx.messages.add(refusal, MsgStyle::Warning);
            return false;
        }
        // The checks run again under the lock: a posting made since the
        // user saw them must not slip into a closed month, nor this month
        // close after another user reopened the month before it.
        const auto recheck = [&] {
            QString refusal = closeOrderRefusal(ctx, month);
            if (refusal.isEmpty())
                refusal = CloseRefusal(RunMonthEndChecks(ctx, month), ctx.options().iRegDateStyle,
                                       VouchersBeforeClose(ctx), month - 1);
            if (refusal.isEmpty())
                return true;
            ctx.messages.add(refusal, MsgStyle::Warning);
            ctx.messages.add(MonthCloseText::CloseFailed, MsgStyle::Warning);
            return false;
        };
        const CloseLocks locks(ctx);
        if (!locks.held(ctx, MonthCloseText::CloseFailed))
            return false;
        if (!switchMonth(ctx, month, true, month, lastClosed, record, MonthCloseText::CloseFailed, recheck))
            return false;
    } catch (const KdError &e) {
        ctx.messages.add(e.description(), MsgStyle::Stop);
        ctx.messages.add(MonthCloseText::CloseFailed, MsgStyle::Warning);
        return false;
    }
    newLastClosed = month;
    ctx.messages.add(MonthCloseText::Closed, MsgStyle::Information);
    return true;
}

bool CancelClose(EngineContext &ctx, int month, MonthEndRecord &record, int &lastClosed)
{
    const SessionContext &s = ctx.values();
    const bool ar = ctx.isReceivables();
    const auto refusal = [&]() -> QString {
        if (QString order = reopenOrderRefusal(ctx, month, lastClosed); !order.isEmpty())
            return order;
        // The months before the start month are closed by the first start
        // and stay so.
        if (month < s.iStartMonth)
            return MonthCloseText::NothingClosed;
        if (s.bGLStarted && LastClosedPeriod(ctx, QStringLiteral("GL")) >= month)
            return ar ? MonthCloseText::GlClosedAr : MonthCloseText::GlClosedAp;
        if (record.yearCarriedForward(s.cFlag, s.iYear))
            return MonthCloseText::YearCarried;
        return {};
    };
    try {
        const CloseLocks locks(ctx);
        if (!locks.held(ctx, MonthCloseText::ReopenFailed))
            return false;
        // Asked in the transaction that reopens the month, under the
        // close's locks: another user may have closed or reopened a month
        // since the window showed them.
        const auto allowed = [&] {
            const QString refused = refusal();
            if (!refused.isEmpty())
                ctx.messages.add(refused, MsgStyle::Warning);
            return refused.isEmpty();
        };
        if (!switchMonth(ctx, month, false, month - 1, month, record, MonthCloseText::ReopenFailed, allowed))
            return false;
    } catch (const KdError &e) {
        ctx.messages.add(e.description(), MsgStyle::Stop);
        ctx.messages.add(MonthCloseText::ReopenFailed, MsgStyle::Warning);
        return false;
    }
    lastClosed = month - 1;
    ctx.messages.add(MonthCloseText::Reopened, MsgStyle::Information);
    return true;
}
