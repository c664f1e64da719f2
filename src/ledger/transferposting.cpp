/*
 * Posts and undoes two kinds of ledger operation: transfers and merges (BZ). In a transfer on one
 * side (9K, 9L), the prepayments in CJSDList offset the items of CDJlist1; across the receivables
 * and payables sides (9I, 9J), CDJlist1 offsets CDJlist2. PostTransfer checks the request and,
 * inside RunPosting, rechecks open amounts, draws a cancel number and writes one bill per item. It
 * books a Remainder document when the cross-side totals differ, then cuts each balance through
 * UpdateRemain. PostMerge moves open balances to another counterparty as pairs of Ap_Detail rows.
 * The undo functions give the cuts back and delete the operation's rows and created documents.
 */
#include "ledger/transferposting.h"
#include "ledger/undo.h"

#include "ledger/ledgervalues.h"
#include "ledger/posting.h"
#include "ledger/redblueposting.h"

#include "common/archivelookups.h"
#include "common/currency.h"
#include "common/enginecontext.h"
#include "common/locklease.h"
#include "common/processnumbers.h"
#include "common/progress.h"
#include "common/sessioncontext.h"
#include "common/vouchkinds.h"
#include "kit/kdbillno.h"
#include "kit/kddatabase.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <cmath>

using LedgerValues::money2;
using LedgerValues::sideOf;
using LedgerValues::textOrNull;

namespace {


// The types beginning with 4 are settlements, which here means receipts (48) and payments (49).
bool isSettlement(const QString &type) { return type.startsWith(QLatin1Char('4')); }
// 9I and 9J cross between the receivables and payables sides, while 9K and 9L stay on one side.
bool crossSide(const QString &procStyle)
{
    return procStyle == QLatin1String("9I") || procStyle == QLatin1String("9J");
}


// A receipt booked against the payables side, or a payment against the
// receivables side, goes the other way: its cut is negated.
bool againstSide(const QString &type, const QString &flag)
{
    return (type == QLatin1String("48") && flag == QLatin1String("AP"))
           || (type == QLatin1String("49") && flag == QLatin1String("AR"));
}

// Supplies the digest an entry gets when its loaded document has none. Any style other than 9K, 9L
// and 9I gets the 9J text.
QString defaultDigest(const QString &procStyle)
{
    if (procStyle == QLatin1String("9K"))
        return QStringLiteral("预收冲应收");
    if (procStyle == QLatin1String("9L"))
        return QStringLiteral("预付冲应付");
    if (procStyle == QLatin1String("9I"))
        return QStringLiteral("应收冲应付");
    return QStringLiteral("应付冲应收");
}

// The kind of process number and the side whose counter it runs on.
std::pair<QString, QString> transferNumberKind(const QString &procStyle)
{
    // 9K and 9L pass an empty side. 9I counts on AP, and every other style counts on AR.
    if (procStyle == QLatin1String("9K"))
        return {QStringLiteral("YCY"), {}};
    if (procStyle == QLatin1String("9L"))
        return {QStringLiteral("FCF"), {}};
    if (procStyle == QLatin1String("9I"))
        return {QStringLiteral("YCF"), QStringLiteral("AP")};
    return {QStringLiteral("FCY"), QStringLiteral("AR")};
}

// Gives the entry the item's amounts: a line item's line takes them, the
// lines of a whole document are rounded and the difference goes to the
// first line.
void setAmounts(clsBill &bill, const clsDJ &dj, Money amount, Money amount_f)
{
    bill.iAmount = amount;
    bill.iAmount_f = amount_f;
    // Bill lists are indexed from 1.
    const long n = bill.InvList->Count();
    if (n == 0)
        return;
    // For a line item, the item's line is taken to be the first line of the list.
    if (!dj.cInvCode.isEmpty()) {
        bill.InvList->item(1).iAmount = amount;
        bill.InvList->item(1).iAmount_f = amount_f;
        return;
    }
    // For example, lines of 33.333, 33.333 and 33.334 round to 33.33 each, 99.99 in all, so
    // against an amount of 100 the first line becomes 33.34. Foreign line amounts are left as
    // loaded.
    Money sum;
    for (long i = 1; i <= n; ++i) {
        clsBillInv &line = bill.InvList->item(i);
        line.iAmount = line.iAmount.rounded(2);
        sum += line.iAmount;
    }
    if (sum != amount)
        bill.InvList->item(1).iAmount += amount - sum;
}

// Loads the document of one transfer item under the cancel number and stamps the transfer's date,
// period, process style and rate on it. The item's own counterparty replaces the loaded one when
// the item names one.
bool loadItem(EngineContext &ctx, const QString &procStyle, const QString &cancelNo, const clsZZ &zz,
              const clsDJ &dj, clsBill &bill, QString *errText)
{
    QString err;
    if (!LoadBill(ctx, cancelNo, dj, bill, zz.iexchrate, {}, &err)) {
        // A refusal the loader did not log itself reaches the caller one way.
        if (errText)
            *errText = err;
        else if (!err.isEmpty() && ctx.messages.lastText() != err)
            ctx.messages.add(err, MsgStyle::Stop);
        return false;
    }
    bill.dRegDate = zz.dDate;
    bill.iPeriod = PeriodOf(ctx, zz.dDate);
    if (!dj.cDwCode.isEmpty())
        bill.cDwCode = dj.cDwCode;
    bill.cProcStyle = procStyle;
    bill.iexchrate = zz.iexchrate;
    if (bill.cDigest.isEmpty())
        bill.cDigest = defaultDigest(procStyle);
    return true;
}

// Local and foreign sums of a list of items, on which the two sides of a transfer are compared.
struct Totals
{
    Money local, foreign;
    void add(const clsDJList &list)
    {
        for (long i = 1; i <= list.Count(); ++i) {
            local += list.item(i).iAmount;
            foreign += list.item(i).iAmount_f;
        }
    }
};

// The document left over when the two sides of a cross-side transfer
// differ, with its two ledger rows (one for a prepayment document).
class Remainder
{
public:
    Remainder(EngineContext &ctx, const QString &procStyle, const QString &cancelNo, const clsZZ &zz)
        : m_ctx(ctx), m_procStyle(procStyle), m_cancelNo(cancelNo), m_zz(zz)
    {
    }

    // Books nothing when both sides' local totals match in absolute value. Otherwise the side with
    // the smaller total gets the document. For example, in AR with receivables items of 300 and
    // payables items of 500, a receivables document of 200 is booked.
    bool make()
    {
        // In the AR module CDJlist1 holds the receivables items; in the AP module CDJlist2 does.
        const bool moduleAr = m_ctx.values().cFlag == QLatin1String("AR");
        Totals r, p;
        r.add(moduleAr ? m_zz.CDJlist1 : m_zz.CDJlist2);
        p.add(moduleAr ? m_zz.CDJlist2 : m_zz.CDJlist1);
        if (r.local.abs() == p.local.abs())
            return true;
        const bool receivables = r.local.abs() < p.local.abs();
        const bool rBelowP = r.local < p.local;
        const bool pre = m_zz.bPre;
        const QString flag = receivables ? QStringLiteral("AR") : QStringLiteral("AP");
        QString type, card, name;
        // With bPre, the remainder is an other-receivable or other-payable document (R0 or P0) in
        // Ap_Vouch. Otherwise it is a receipt 48 or a payment 49 in Ap_CloseBill, whose card is R
        // or P for the side followed by R or P for the kind.
        if (pre) {
            type = card = receivables ? QStringLiteral("R0") : QStringLiteral("P0");
            name = receivables ? QStringLiteral("其他应收单") : QStringLiteral("其他应付单");
        } else {
            // On receivables it is a receipt when the receivables total is below the payables
            // total; on payables it is a receipt when the payables total is not below the
            // receivables total. In the example, 300 is below 500, so the receivables document is
            // a receipt 48 with card RR.
            const bool receipt = receivables ? rBelowP : !(p.local < r.local);
            type = receipt ? QStringLiteral("48") : QStringLiteral("49");
            card = QString(receivables ? QLatin1Char('R') : QLatin1Char('P'))
                   + (receipt ? QLatin1Char('R') : QLatin1Char('P'));
            name = receipt ? QStringLiteral("收款单") : QStringLiteral("付款单");
        }
        const QString customer = moduleAr ? m_zz.cCustCode : m_zz.cVendCode;
        // In the AR module the receivables document goes to cCustCode and the payables one to
        // cVendCode; in the AP module the two codes swap roles.
        const QString vendor = moduleAr ? m_zz.cVendCode : m_zz.cCustCode;
        const QString dw = receivables ? customer : vendor;
        QString digest;
        if (pre)
            digest = QStringLiteral("%1冲%2形成%3")
                         .arg(moduleAr ? QStringLiteral("预收") : QStringLiteral("预付"),
                              moduleAr ? QStringLiteral("预付") : QStringLiteral("预收"),
                              receivables ? QStringLiteral("应收款") : QStringLiteral("应付款"));
        else
            digest = QStringLiteral("%1冲%2形成%3")
                         .arg(moduleAr ? QStringLiteral("应收") : QStringLiteral("应付"),
                              moduleAr ? QStringLiteral("应付") : QStringLiteral("应收"),
                              receivables ? QStringLiteral("预收款") : QStringLiteral("预付款"));
        // Signed: the receivables document books P - R, the payables one R - P.
        const Money diff = receivables ? p.local - r.local : r.local - p.local;
        // The foreign difference is rounded to cents, while the local one is used exactly as
        // summed.
        const Money diff_f = (receivables ? p.foreign - r.foreign : r.foreign - p.foreign).rounded(2);

        // Numbering always gets the session side's counterparty code, whichever side the document
        // lands on.
        const QString number = numberFor(card, customer);
        // A failed draw reports the document's name together with the numbering service's error
        // text, and stops the posting.
        if (number.isEmpty()) {
            m_ctx.messages.add(QStringLiteral("生成") + name + QStringLiteral("失败，") + m_errText);
            return false;
        }
        const QString user = m_ctx.values().cUserName;
        const int period = PeriodOf(m_ctx, m_zz.dDate);
        // A transfer with no currency books its remainder in local currency.
        const QString currency = m_zz.cexch_name.isEmpty() ? m_ctx.values().cLocalExchName : m_zz.cexch_name;
        // Both tables store the absolute differences, as the amount and again as the open remain.
        // The direction is kept in the ledger rows and, for the Ap_Vouch document, in bD_C, which
        // is 1 when the receivables total is below the payables total.
        if (pre) {
            m_ctx.db.Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode,"
                                            " cDeptCode, cPerson, cDigest, cexch_name, iExchRate, bD_C, iAmount_f,"
                                            " iAmount, iRAmount_f, iRAmount, cOperator, cCheckMan, cFlag, bStartFlag,"
                                            " cCoVouchType) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                                            " 0, ?)"),
                             {type + number, type, number, m_zz.dDate, dw, textOrNull(m_zz.cDeptCode),
                              textOrNull(m_zz.cPerson), digest, currency, m_zz.iexchrate, rBelowP ? 1 : 0,
                              money2(diff_f.abs()), money2(diff.abs()), money2(diff_f.abs()), money2(diff.abs()), user,
                              user, flag, m_procStyle});
        } else {
            // The receipt or payment is stored as an open prepayment that does not pay for others,
            // with source 'A' and cCancelMan set to the user.
            m_ctx.db.Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod,"
                                            " cDwCode, cDeptCode, cPerson, cDigest, cexch_name, iExchRate, iAmount,"
                                            " iAmount_f, iRAmount, iRAmount_f, cOperator, iPayForOther, bPrepay,"
                                            " cCancelMan, bStartFlag, cSrcFlag) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                                            " ?, ?, ?, ?, ?, 0, 1, ?, 0, 'A')"),
                             {type, number, flag, m_zz.dDate, period, dw, textOrNull(m_zz.cDeptCode),
                              textOrNull(m_zz.cPerson), digest, currency, m_zz.iexchrate, money2(diff.abs()),
                              money2(diff_f.abs()), money2(diff.abs()), money2(diff_f.abs()), user, user});
        }

        ClsDetailList rows;
        // Builds one ledger row of the remainder, with the signed differences in the debit or the
        // credit column.
        auto row = [&](bool debit, int iFlag, bool prepay) -> ClsDetail & {
            ClsDetail &d = rows.Add(ClsDetail());
            d.iPeriod = period;
            d.cVouchType = type;
            d.cVouchID = number;
            d.dVouchDate = d.dRegDate = m_zz.dDate;
            d.cDigest = digest;
            d.cDwCode = dw;
            d.cDeptCode = m_zz.cDeptCode;
            d.cPerson = m_zz.cPerson;
            d.cexch_name = currency;
            d.iexchrate = m_zz.iexchrate;
            (debit ? d.iDAmount : d.iCAmount) = diff;
            (debit ? d.iDAmount_f : d.iCAmount_f) = diff_f;
            d.cFlag = flag;
            d.cProcStyle = m_procStyle;
            d.cCancelNo = m_cancelNo;
            d.iFlag = iFlag;
            d.bPrepay = prepay;
            return d;
        };
        if (pre) {
            // The receivables document is a debit, the payables one a credit.
            ClsDetail &d = row(receivables, 0, false);
            // cSign is Z when the remainder side's own foreign total is the smaller one, and F
            // otherwise.
            const bool own = receivables ? r.foreign < p.foreign : p.foreign < r.foreign;
            d.cSign = own ? QStringLiteral("Z") : QStringLiteral("F");
        } else {
            // The advance left over is open like any payment's; its
            // settlement row is not.
            row(!receivables, 0, true);
            // On receivables, the open row is a credit and the iFlag 6 row a debit; on payables it
            // is the reverse.
            row(receivables, 6, false);
        }
        return WriteDetailList(m_ctx, rows);
    }

private:
    // Draws a number for the remainder card. It sets the numbering elements, takes the service's
    // proposal unless numbering is manual, checks that proposal, and falls back to the next free
    // number. When the result is empty, m_errText holds the service's error text.
    QString numberFor(const QString &card, const QString &customer)
    {
        KdBillNoDb service(m_ctx.db);
        const int mode = service.GetNumMode(card);
        const QDate date = m_zz.dDate;
        for (const auto &[element, value] :
             {std::pair{"dep", m_zz.cDeptCode}, std::pair{"pur", QString()}, std::pair{"dw", QString()},
              std::pair{"rp", QString()}, std::pair{"sal", QString()}, std::pair{"code", QString()},
              std::pair{"vdate", date.toString(QStringLiteral("yyyy-MM-dd"))}, std::pair{"ven", customer},
              std::pair{"cus", customer}, std::pair{"stype", firstSettleStyle()}, std::pair{"person", m_zz.cPerson},
              std::pair{"maker", m_ctx.values().cUserName},
              std::pair{"rdate", date.toString(QStringLiteral("yyyy-MM-dd"))}})
            service.SetElement(QLatin1String(element), value);
        QString number = mode == NumMode::Manual ? QString() : service.GetNumber(card);
        // Another session may take the proposal first: then draw the next.
        if (!number.isEmpty() && !service.CheckNumber(card, number, true))
            number.clear();
        if (number.isEmpty())
            number = service.GetNextNumber(card, true);
        m_errText = service.ErrText();
        return number;
    }

    // Returns the lowest settle style code, which numbering receives as its stype element. The
    // result is empty when no settle style exists.
    QString firstSettleStyle()
    {
        return m_ctx.db.Scalar(QStringLiteral("SELECT cSSCode FROM SettleStyle ORDER BY cSSCode LIMIT 1")).toString();
    }

    EngineContext &m_ctx;
    QString m_procStyle, m_cancelNo;
    // Held by reference, so the Remainder must not outlive the transfer data it was built from.
    const clsZZ &m_zz;
    QString m_errText;
};

// One ledger row of an operation, as the undo needs it.
struct TransferRow
{
    QString type, id, invCode, dwCode, flag;
    long iBVid = 0;
    Money sum, sum_f;
    bool prepay = false;
    int iFlag = 0;
};

// Reads the ledger rows written under one process style and cancel number, in write order, for the
// session's side or for both sides. Debit and credit are added into one amount, so a row booked in
// either column gives its amount.
QList<TransferRow> opRows(EngineContext &ctx, const QString &procStyle, const QString &cancelNo, bool bothSides)
{
    QList<TransferRow> rows;
    QString sql = QStringLiteral("SELECT cVouchType, cVouchID, cInvCode, iBVid, cDwCode, cFlag, bPrepay, iFlag,"
                                 " COALESCE(iDAmount, 0) + COALESCE(iCAmount, 0) AS iDAmount,"
                                 " COALESCE(iDAmount_f, 0) + COALESCE(iCAmount_f, 0) AS iDAmount_f"
                                 " FROM Ap_Detail WHERE cProcStyle = ? AND cCancelNo = ?");
    QVariantList params{procStyle, cancelNo};
    if (!bothSides) {
        sql += QStringLiteral(" AND cFlag = ?");
        params << ctx.values().cFlag;
    }
    for (KdReader r = ctx.db.Query(sql + QStringLiteral(" ORDER BY Auto_ID"), params); r.Next();)
        rows.append({r.Text(QStringLiteral("cVouchType")), r.Text(QStringLiteral("cVouchID")),
                     r.Text(QStringLiteral("cInvCode")), r.Text(QStringLiteral("cDwCode")),
                     r.Text(QStringLiteral("cFlag")), long(r.Int(QStringLiteral("iBVid"))),
                     r.Amount(QStringLiteral("iDAmount")), r.Amount(QStringLiteral("iDAmount_f")),
                     r.Bool(QStringLiteral("bPrepay")), r.Int(QStringLiteral("iFlag"))});
    return rows;
}

bool refuse(EngineContext &ctx, const QString &text, int style)
{
    ctx.messages.add(text, style);
    return false;
}

// One merge item's open lines at the old counterparty, summed per line.
struct OpenLine
{
    QString dep, person, invCode, code, itemClass, itemCode, orderNo, ssCode, sign, payCode, digest;
    Money price;
    QVariant bvid;
    Money d, d_f, c, c_f;
    double d_s = 0, c_s = 0;
    QVariant define[10];
};

// Sums the open ledger rows of a merge item's document at its old counterparty on this side,
// leaving out rows of iFlag 3 or above. Merging by product, the item's line id picks a single
// aggregate. Otherwise rows are grouped per line by case-insensitive item code and line id, only
// lines with a foreign balance are kept, and they come in the order first booked. Each text column
// takes the lowest value in its group.
QList<OpenLine> openLines(EngineContext &ctx, const ClsNewDJ &item, bool byProduct)
{
    QStringList defines;
    for (int i = 1; i <= 10; ++i)
        defines << QStringLiteral("MIN(cDefine%1) AS cDefine%1").arg(i);
    // cDig takes the largest digest among three kinds of row: those that booked the document
    // itself (process style equal to its type), earlier merges, and 9P rows against a settlement.
    QString sql = QStringLiteral(
                      "SELECT MIN(cDeptCode) AS cDep, MIN(cPerson) AS cPre, MIN(cInvCode) AS cInv, MIN(cCode) AS cCode,"
                      " MIN(cItem_Class) AS cItem_Class, MIN(cItemCode) AS cItemCode, MIN(iPrice) AS iPrice,"
                      " COALESCE(SUM(iDAmount), 0) AS iDAmount, COALESCE(SUM(iDAmount_f), 0) AS iDAmount_f,"
                      " COALESCE(SUM(iCAmount), 0) AS iCAmount, COALESCE(SUM(iCAmount_f), 0) AS iCAmount_f,"
                      " COUNT(*) AS nRows, MIN(cOrderNo) AS cOrd, MIN(cSSCode) AS cSSc, MIN(cSign) AS cZFSign,"
                      " MIN(cPayCode) AS cPay, MIN(iBVid) AS iBV, COALESCE(SUM(iCAmount_s), 0) AS imc_s,"
                      " COALESCE(SUM(iDAmount_s), 0) AS imd_s, %1,"
                      " MAX(CASE WHEN cProcStyle = cVouchType OR cProcStyle = 'BZ'"
                      " OR (cProcStyle = '9P' AND cCoVouchType LIKE '4%') THEN cDigest ELSE NULL END) AS cDig"
                      " FROM Ap_Detail WHERE cCoVouchType = ? AND cCoVouchID = ? AND cDwCode = ? AND cFlag = ?"
                      " AND iFlag < 3")
                      .arg(defines.join(QLatin1String(", ")));
    QVariantList params{item.cVouchType, item.cVouchID, item.cDwCode, ctx.values().cFlag};
    if (byProduct) {
        // Payments, prepayments and other documents have no line: their
        // rows carry NULL or 0, and the item 0.
        sql += QStringLiteral(" AND COALESCE(iBVid, 0) = ?");
        params << qlonglong(item.iBVid);
    } else {
        // A row without a line may carry iBVid 0 or NULL: one line either way.
        sql += QStringLiteral(" GROUP BY NoCase(COALESCE(cInvCode, '')), COALESCE(iBVid, 0) HAVING COALESCE(SUM(iDAmount_f), 0)"
                              " - COALESCE(SUM(iCAmount_f), 0) <> 0 ORDER BY MIN(Auto_ID)");
    }
    QList<OpenLine> lines;
    for (KdReader r = ctx.db.Query(sql, params); r.Next();) {
        // An aggregate without GROUP BY returns one row even when nothing matches, and nRows 0
        // marks that empty result.
        if (r.Int(QStringLiteral("nRows")) == 0)
            continue;
        OpenLine l;
        l.dep = r.Text(QStringLiteral("cDep"));
        l.person = r.Text(QStringLiteral("cPre"));
        l.invCode = r.Text(QStringLiteral("cInv"));
        l.code = r.Text(QStringLiteral("cCode"));
        l.itemClass = r.Text(QStringLiteral("cItem_Class"));
        l.itemCode = r.Text(QStringLiteral("cItemCode"));
        l.price = r.Amount(QStringLiteral("iPrice"));
        l.d = r.Amount(QStringLiteral("iDAmount"));
        l.d_f = r.Amount(QStringLiteral("iDAmount_f"));
        l.c = r.Amount(QStringLiteral("iCAmount"));
        l.c_f = r.Amount(QStringLiteral("iCAmount_f"));
        l.orderNo = r.Text(QStringLiteral("cOrd"));
        l.ssCode = r.Text(QStringLiteral("cSSc"));
        l.sign = r.Text(QStringLiteral("cZFSign"));
        l.payCode = r.Text(QStringLiteral("cPay"));
        l.bvid = r.Value(QStringLiteral("iBV"));
        l.c_s = r.Double(QStringLiteral("imc_s"));
        l.d_s = r.Double(QStringLiteral("imd_s"));
        for (int i = 0; i < 10; ++i)
            l.define[i] = r.Value(QStringLiteral("cDefine%1").arg(i + 1));
        l.digest = r.Text(QStringLiteral("cDig"));
        lines.append(l);
    }
    return lines;
}

// Rounds half away from zero at the given decimals: 1.23456 at 3 gives 1.235.
double roundQuantity(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// What a transfer's caller may not ask, whoever it is: "" or the refusal.
QString transferRefusal(EngineContext &ctx, const QString &procStyle, const clsZZ &zz)
{
    if (const QString rate = RateRefusal(zz.iexchrate); !rate.isEmpty())
        return rate;
    LedgerValues::NamedItems named;
    for (const clsDJList *items : {&zz.CJSDList, &zz.CDJlist1, &zz.CDJlist2}) {
        for (long i = 1; i <= items->Count(); ++i) {
            const clsDJ &dj = items->item(i);
            if (LedgerValues::belowCent(dj.iAmount, dj.iAmount_f))
                return PostText::BelowCent;
            // The two sides keep documents of the same type and number apart.
            const QString line = LedgerValues::NamedItems::line(dj.cInvCode, dj.iInvID);
            if (!named.add(sideOf(ctx, dj.cFlag) + dj.cVouchType, dj.cVouchID, line))
                return PostText::Repeated.arg(dj.cVouchType, dj.cVouchID);
        }
    }
    if (crossSide(procStyle))
        return {};
    // An offset on one side moves as much off the prepayments as off what
    // they pay: an item left at 0 would book one side alone.
    Totals prepaid, paid;
    prepaid.add(zz.CJSDList);
    paid.add(zz.CDJlist1);
    if (prepaid.local != paid.local || prepaid.foreign != paid.foreign)
        return ctx.isReceivables() ? TransferText::UnequalAr : TransferText::UnequalAp;
    return {};
}

// What a merge's caller may not ask: "" or the refusal.
QString mergeRefusal(EngineContext &ctx, const clsNewDJList &list, const QString &target, bool byProduct)
{
    // The lookup must return the target itself, ignoring case.
    if (GetDwNameEx(ctx, target, 1).compare(target, Qt::CaseInsensitive) != 0)
        return TransferText::UnknownTarget;
    LedgerValues::NamedItems named;
    for (long i = 1; i <= list.Count(); ++i) {
        const ClsNewDJ &item = list.item(i);
        if (item.cDwCode.compare(target, Qt::CaseInsensitive) == 0)
            return TransferText::SameTarget;
        if (const QString rate = RateRefusal(item.iexchrate); !rate.isEmpty())
            return rate;
        if (LedgerValues::belowCent(item.iAmount, item.iAmount_f))
            return PostText::BelowCent;
        const QString line = byProduct ? LedgerValues::NamedItems::line(item.cInvCode, item.iBVid) : QString();
        if (!named.add(item.cDwCode + QLatin1Char('\t') + item.cVouchType, item.cVouchID, line))
            return PostText::Repeated.arg(item.cVouchType, item.cVouchID);
    }
    return {};
}

} // namespace

// Only these four styles are transfers; PostTransfer does nothing for any other.
bool IsTransferCode(const QString &procStyle)
{
    return procStyle == QLatin1String("9I") || procStyle == QLatin1String("9J") || procStyle == QLatin1String("9K")
           || procStyle == QLatin1String("9L");
}

// Builds one bill per non-zero item and returns the cancel number, or an empty string after the
// first item that fails to load. Each bill is loaded, given its signed amounts, split by row kind,
// set to debit or credit, and copied into list.
QString BuildTransferBills(EngineContext &ctx, const QString &procStyle, const QString &cancelNo, const clsZZ &zz,
                           clsBillList &list, QString *errText)
{
    const bool ap = ctx.values().cFlag != QLatin1String("AR");
    LockLease lease(ctx);
    auto add = [&](const clsDJ &dj, bool debit, bool negate, bool prepay) {
        lease.check();
        clsBill bill;
        if (!loadItem(ctx, procStyle, cancelNo, zz, dj, bill, errText))
            return false;
        // The amounts are negated before the split, so the parts carry the negated amounts.
        setAmounts(bill, dj, negate ? -dj.iAmount : dj.iAmount, negate ? -dj.iAmount_f : dj.iAmount_f);
        // Each item of the document cut in its own row kind.
        SplitLinesByKind(ctx, bill);
        bill.bd_c = debit;
        if (prepay)
            bill.bPrepay = true;
        clsBill copy;
        CopyBill(ctx, bill, copy);
        list.Add(copy);
        return true;
    };
    // An item of local amount 0 books nothing and cuts nothing.
    auto each = [&](const clsDJList &items, bool debit, bool negate, bool prepay) {
        for (long i = 1; i <= items.Count(); ++i) {
            // An item of local amount 0 is skipped even when its foreign amount is not 0.
            if (items.item(i).iAmount.isZero())
                continue;
            if (!add(items.item(i), debit, negate, prepay))
                return false;
        }
        return true;
    };
    if (!crossSide(procStyle)) {
        // On one side, CJSDList items go negated and marked as prepayments, then CDJlist1 items
        // follow. Both lists take the debit column on AP and the credit column on AR.
        if (!each(zz.CJSDList, ap, true, true) || !each(zz.CDJlist1, ap, false, false))
            return {};
        return cancelNo;
    }
    // Across the sides, CDJlist1 is a debit on AP without bPre, or on AR with it, and CDJlist2
    // takes the other column. For example, AP with bPre false books CDJlist1 as debit and CDJlist2
    // as credit.
    const bool firstDebit = ap != zz.bPre;
    if (!each(zz.CDJlist1, firstDebit, false, false) || !each(zz.CDJlist2, !firstDebit, false, false))
        return {};
    return cancelNo;
}

// Lowers the balance of every item the transfer booked, in list order, counting each item in the
// progress. Items of local amount 0 are passed over, as in BuildTransferBills. The function fails
// with a stop message when no item was cut at all.
bool CutTransferBalances(EngineContext &ctx, const QString &procStyle, const clsZZ &zz)
{
    const long total = zz.CJSDList.Count() + zz.CDJlist1.Count() + zz.CDJlist2.Count();
    ProgressRun progress(ctx, int(total), QStringLiteral("转账"));
    LockLease lease(ctx);
    int done = 0, cuts = 0;
    // The request is taken by value, so each call fills a fresh copy. The item's code and line
    // fill it only when the caller has not already put a marker in cInvCode.
    auto cut = [&](const clsDJ &dj, RemainRequest req, int mode, double rate) {
        lease.check();
        // A progress step that returns false ends the cutting with false.
        if (!progress.step(++done))
            return false;
        if (dj.iAmount.isZero())
            return true;
        req.cVouchType = dj.cVouchType;
        req.cVouchID = dj.cVouchID;
        req.cDwCode = dj.cDwCode;
        req.cFlag = sideOf(ctx, dj.cFlag);
        if (req.cInvCode.isEmpty()) {
            req.cInvCode = dj.cInvCode;
            req.iInvID = dj.iInvID;
        }
        ++cuts;
        return UpdateRemain(ctx, req, mode, rate);
    };
    if (!crossSide(procStyle)) {
        // Prepayments are cut whole-document with the HXYS marker, by their absolute amounts, in
        // mode 0 with no rate, as cancellations. In updateCloseBill the marker keeps the row a
        // prepayment.
        for (long i = 1; i <= zz.CJSDList.Count(); ++i) {
            const clsDJ &dj = zz.CJSDList.item(i);
            RemainRequest req;
            req.cInvCode = QStringLiteral("HXYS");
            req.iAmount = dj.iAmount.abs();
            req.iAmount_f = dj.iAmount_f.abs();
            req.bPrepay = req.bCancel = true;
            if (!cut(dj, req, 0, 0))
                return false;
        }
        for (long i = 1; i <= zz.CDJlist1.Count(); ++i) {
            const clsDJ &dj = zz.CDJlist1.item(i);
            RemainRequest req;
            req.iAmount = dj.iAmount;
            req.iAmount_f = dj.iAmount_f;
            // Paid items are cut in mode 1. A whole document is converted at the transfer rate,
            // while a single line gets rate 0 and keeps its own local amounts.
            if (!cut(dj, req, 1, dj.cInvCode.isEmpty() ? zz.iexchrate : 0))
                return false;
        }
    } else {
        for (const clsDJList *items : {&zz.CDJlist1, &zz.CDJlist2}) {
            for (long i = 1; i <= items->Count(); ++i) {
                const clsDJ &dj = items->item(i);
                // The sign follows againstSide, the same test UndoTransferRows uses to give the
                // cut back.
                const bool negate = againstSide(dj.cVouchType, sideOf(ctx, dj.cFlag));
                RemainRequest req;
                req.iAmount = negate ? -dj.iAmount : dj.iAmount;
                req.iAmount_f = negate ? -dj.iAmount_f : dj.iAmount_f;
                req.bPrepay = req.bCancel = true;
                if (!cut(dj, req, 1, zz.iexchrate))
                    return false;
            }
        }
    }
    if (cuts == 0)
        ctx.messages.add(TransferText::NoCut, MsgStyle::Stop);
    return cuts > 0;
}

// Posts a transfer and returns its cancel number, or an empty string in three cases. A style that
// is not a transfer returns nothing and shows no message. A refusal goes into errText when one is
// given, and is otherwise shown as a stop message. The third case is a posting that fails.
QString PostTransfer(EngineContext &ctx, const QString &procStyle, const clsZZ &zz, bool showMsg, QString *errText)
{
    if (!IsTransferCode(procStyle))
        return {};
    if (const QString refusal = transferRefusal(ctx, procStyle, zz); !refusal.isEmpty()) {
        if (errText)
            *errText = refusal;
        else
            ctx.messages.add(refusal, MsgStyle::Stop);
        return {};
    }
    return RunPosting(
        ctx, {},
        [&](QString &cancelNo) {
            // Read again under the lock: another transfer may have taken a
            // balance since the window read it.
            for (const clsDJList *items : {&zz.CJSDList, &zz.CDJlist1, &zz.CDJlist2})
                for (long i = 1; i <= items->Count(); ++i)
                    if (!CheckOpenAmount(ctx, items->item(i)))
                        return false;
            // The number kind and side come from the style, and the cancel number is drawn only
            // after every item has passed the recheck.
            const auto [kind, flag] = transferNumberKind(procStyle);
            cancelNo = GetCancelNo(ctx, kind, flag);
            clsBillList list;
            if (BuildTransferBills(ctx, procStyle, cancelNo, zz, list, errText).isEmpty())
                return false;
            if (!WriteBillList(ctx, list))
                return false;
            if (crossSide(procStyle) && !Remainder(ctx, procStyle, cancelNo, zz).make())
                return false;
            return CutTransferBalances(ctx, procStyle, zz);
        },
        errText, showMsg, nullptr,
        [&] {
            // A transfer across the sides writes the other side's rows in its month too.
            const QString other = crossSide(procStyle) ? (ctx.isReceivables() ? QStringLiteral("AP") : QStringLiteral("AR"))
                                                       : QString();
            int period = 0;
            return OpenPeriodOf(ctx, zz.dDate, period, other);
        });
}

// Moves the open balances of the listed items from their own counterparties to target on the
// session's side, as pairs of BZ rows: a negated row at the old counterparty and a positive row at
// the target. *flag is set to true first. Refusals raised before the posting are shown as stop
// messages. Inside RunPosting, a document with nothing open or an amount beyond its open balance
// stops the whole merge.
QString PostMerge(EngineContext &ctx, clsNewDJList &list, const QString &target, bool *flag)
{
    if (flag)
        *flag = true;
    if (list.Count() == 0)
        return {};
    const bool ap = ctx.values().cFlag != QLatin1String("AR");
    // iVertStyle 3 merges by product, so each item names one line by iBVid.
    const bool byProduct = ctx.options().iVertStyle == 3;
    const int quanDec = ctx.values().iQuanDecDgt;
    if (const QString refusal = mergeRefusal(ctx, list, target, byProduct); !refusal.isEmpty()) {
        ctx.messages.add(refusal, MsgStyle::Stop);
        return {};
    }
    return RunPosting(ctx, {}, [&](QString &cancelNo) {
        int period = 0;
        // The period comes from the first item's registration date and serves every row.
        if (!OpenPeriodOf(ctx, list.item(1).dRegDate, period))
            return false;
        cancelNo = GetCancelNo(ctx, QStringLiteral("BZ"));
        LockLease lease(ctx);
        ProgressRun progress(ctx, int(list.Count()), QStringLiteral("并账"));
        ClsDetailList rows;
        for (long i = 1; i <= list.Count(); ++i) {
            lease.check();
            if (!progress.step(int(i)))
                return false;
            ClsNewDJ &item = list.item(i);
            const QList<OpenLine> lines = openLines(ctx, item, byProduct);
            // Nothing open at the old counterparty: booking the others alone
            // would report a merge that did not happen.
            if (lines.isEmpty()) {
                ctx.messages.add(TransferText::NothingToMerge.arg(item.cVouchType, item.cVouchID), MsgStyle::Stop);
                return false;
            }
            // rest is what the item still has to move, and it must reach 0 in both currencies.
            Money rest = item.iAmount, rest_f = item.iAmount_f;
            for (const OpenLine &l : lines) {
                // The side's open balance: credit - debit on payables.
                const Money b = ap ? l.c - l.d : l.d - l.c;
                const Money b_f = ap ? l.c_f - l.d_f : l.d_f - l.c_f;
                // The open quantity is taken in the same direction as the balance.
                const double openQty = ap ? l.c_s - l.d_s : l.d_s - l.c_s;
                Money t, t_f;
                if (isSettlement(item.cVouchType) || byProduct) {
                    // The whole amount on the first row; an advance moves
                    // no more than it holds open.
                    if (isSettlement(item.cVouchType) && rest_f.abs() > b_f.abs())
                        break;
                    t = rest;
                    t_f = rest_f;
                    rest = rest_f = Money();
                } else if ((rest_f.toDouble() * b_f.toDouble()) > 0) {
                    t = rest.abs() < b.abs() ? rest : b;
                    t_f = rest_f.abs() < b_f.abs() ? rest_f : b_f;
                    rest -= t;
                    rest_f -= t_f;
                }
                // A line whose balance has the opposite sign takes nothing and gets no rows.
                if (t.isZero() && t_f.isZero())
                    continue;
                double qty = 0;
                // The quantity moves in proportion to the foreign amount, with its sign turned.
                // For example, an open quantity of 10 on a balance of 100, moving 40, gives −4:
                // the old counterparty is booked −4 and the target 4.
                if (!isSettlement(item.cVouchType) && !b_f.isZero())
                    qty = roundQuantity(-t_f.toDouble() * openQty / b_f.toDouble(), quanDec);
                // Merging by product, the item records the moved quantity.
                if (byProduct)
                    item.iAmount_s = qty;
                // A settlement lies in the debit column on payables, every
                // other document in the credit column.
                const bool debit = isSettlement(item.cVouchType) == ap;
                // The first pass writes the row at the old counterparty and the second the row at
                // target. Both copy the line's texts, defines and line id.
                for (const bool incoming : {false, true}) {
                    ClsDetail &d = rows.Add(ClsDetail());
                    d.iPeriod = period;
                    d.cVouchType = item.cVouchType;
                    d.cVouchID = item.cVouchID;
                    d.cDwCode = incoming ? target : item.cDwCode;
                    d.cexch_name = item.cexch_name;
                    d.iexchrate = item.iexchrate;
                    d.dRegDate = item.dRegDate;
                    d.dVouchDate = item.dVouchDate;
                    d.cFlag = ctx.values().cFlag;
                    d.cProcStyle = QStringLiteral("BZ");
                    d.cCancelNo = cancelNo;
                    // A line without a digest takes the default merge text.
                    d.cDigest = l.digest.isEmpty() ? TransferText::MergeDigest : l.digest;
                    d.cDeptCode = l.dep;
                    d.cPerson = l.person;
                    d.cInvCode = l.invCode;
                    d.cOrderNo = l.orderNo;
                    d.cPayCode = l.payCode;
                    d.cSign = l.sign;
                    d.cCode = l.code;
                    d.cItem_Class = l.itemClass;
                    d.cItemCode = l.itemCode;
                    d.cSSCode = l.ssCode;
                    d.iPrice = l.price;
                    for (int k = 0; k < 10; ++k)
                        d.cDefine[k] = l.define[k];
                    // A line with no line id leaves the row's iBVid at its default.
                    if (!l.bvid.isNull())
                        d.iBVid = long(l.bvid.toLongLong());
                    d.bPrepay = isSettlement(item.cVouchType);
                    const Money sign = incoming ? t : -t, sign_f = incoming ? t_f : -t_f;
                    const double q = incoming ? -qty : qty;
                    if (debit) {
                        d.iDAmount = sign;
                        d.iDAmount_f = sign_f;
                        d.iDAmount_s = q;
                    } else {
                        d.iCAmount = sign;
                        d.iCAmount_f = sign_f;
                        d.iCAmount_s = q;
                    }
                }
            }
            if (!rest.isZero() || !rest_f.isZero()) {
                ctx.messages.add(TransferText::MergeTooMuch.arg(item.cVouchType, item.cVouchID), MsgStyle::Stop);
                return false;
            }
        }
        // The pairs of all items are written in one call, after every item has been checked.
        return WriteDetailList(ctx, rows);
    });
}

// Lists the documents that DeleteRemainders treats as created by an operation. These are documents
// whose ledger rows in this operation name themselves as co-document and include the first row of
// that co-document on its side.
QList<RemainderDocument> RemaindersOf(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    QList<RemainderDocument> docs;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT DISTINCT a.cVouchType, a.cVouchID, a.cDwCode, a.cFlag FROM Ap_Detail a"
                                                  " WHERE a.cProcStyle = ? AND a.cCancelNo = ? AND a.iFlag < 3"
                                                  " AND a.cCoVouchType = a.cVouchType AND a.cCoVouchID = a.cVouchID"
                                                  " AND NOT EXISTS (SELECT 1 FROM Ap_Detail b"
                                                  " WHERE b.cCoVouchType = a.cCoVouchType AND b.cCoVouchID = a.cCoVouchID"
                                                  " AND b.cFlag = a.cFlag AND b.Auto_ID < a.Auto_ID)"),
                                   {procStyle, cancelNo});
         r.Next();)
        docs.append({r.Text(QStringLiteral("cVouchType")), r.Text(QStringLiteral("cVouchID")),
                     r.Text(QStringLiteral("cDwCode")), r.Text(QStringLiteral("cFlag"))});
    return docs;
}

// Returns the type of the first created document that has any ledger row outside this operation,
// or an empty string when there is none.
QString UsedRemainderType(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    for (const RemainderDocument &d : RemaindersOf(ctx, procStyle, cancelNo))
        if (ctx.db
                .Scalar(QStringLiteral("SELECT 1 FROM Ap_Detail WHERE cCoVouchType = ? AND cCoVouchID = ?"
                                       " AND cFlag = ? AND NOT (cProcStyle = ? AND cCancelNo = ?) LIMIT 1"),
                        {d.type, d.id, d.flag, procStyle, cancelNo})
                .isValid())
            return d.type;
    return {};
}

// Deletes each created document from its table. Receipts and payments go from Ap_CloseBill by
// type, number, counterparty and side. Other documents go from Ap_Vouchs by cLink, then from
// Ap_Vouch. Only the head's delete count is checked, so a missing head stops the undo with a
// not-found message.
bool DeleteRemainders(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    for (const RemainderDocument &d : RemaindersOf(ctx, procStyle, cancelNo)) {
        int n = 0;
        if (isSettlement(d.type)) {
            n = ctx.db.Execute(QStringLiteral("DELETE FROM Ap_CloseBill WHERE cVouchType = ? AND cVouchID = ?"
                                              " AND cDwCode = ? AND cFlag = ?"),
                               {d.type, d.id, d.dwCode, d.flag});
        } else {
            ctx.db.Execute(QStringLiteral("DELETE FROM Ap_Vouchs WHERE cLink = ?"), {d.type + d.id});
            n = ctx.db.Execute(QStringLiteral("DELETE FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ? AND cFlag = ?"),
                               {d.type, d.id, d.flag});
        }
        if (n == 0) {
            ctx.messages.add(PostText::NotFound, MsgStyle::Stop);
            return false;
        }
    }
    return true;
}

// Splits an amount across a line's open row kinds (iFlag below 3, in ascending order) and appends
// one clsBillInv per kind to lines. Each kind takes at most its foreign open balance, and never
// less than 0. Returns what is left of amount plus tax: amount 100 against kind 0 open 60 and kind
// 1 open 30 leaves 10.
Money SplitLineBalance(EngineContext &ctx, clsBillInvList &lines, const QString &coType, const QString &coId,
                       const QString &invCode, long lineId, Money amount, Money tax, double rate)
{
    // Each sum runs in the side's direction: debit − credit on receivables, credit − debit on
    // payables.
    const QString dir = ctx.isReceivables() ? QStringLiteral("COALESCE(iDAmount%1, 0) - COALESCE(iCAmount%1, 0)")
                                            : QStringLiteral("COALESCE(iCAmount%1, 0) - COALESCE(iDAmount%1, 0)");
    // Open-item rows only: the copies of voucher lines and the settlement
    // sides are not part of a line's balance.
    const QString sql = QStringLiteral("SELECT SUM(%1) AS iSL, SUM(%2) AS iAmount_f, iFlag FROM Ap_Detail"
                                       " WHERE cCoVouchType = ? AND cCoVouchID = ? AND COALESCE(cInvCode, '') = ?"
                                       " AND COALESCE(iBVid, 0) = ? AND iFlag < 3 GROUP BY iFlag ORDER BY iFlag")
                            .arg(dir.arg(QStringLiteral("_s")), dir.arg(QStringLiteral("_f")));
    const bool taxGiven = !tax.isZero();
    for (KdReader r = ctx.db.Query(sql, {coType, coId, invCode, qlonglong(lineId)}); r.Next();) {
        const int kind = r.Int(QStringLiteral("iFlag"));
        const Money open_f = r.Amount(QStringLiteral("iAmount_f"));
        // Tax rows take from the tax amount; without one, from the amount.
        Money &pool = kind != 0 && taxGiven ? tax : amount;
        Money take = pool < open_f ? pool : open_f;
        if (take < Money())
            take = Money();
        pool -= take;
        clsBillInv line;
        line.cInvCode = invCode;
        line.iInvID = lineId;
        line.iFlag = kind;
        line.iAmount_f = take;
        // With rate 1.5, a take of 40 gives a local amount of 60.
        line.iAmount = rate == 0 ? take : take.multipliedBy(rate);
        // Only the kind 0 part carries quantity, in proportion to its take: 30 of an open 60 with
        // quantity 5 gives 2.5.
        if (kind == 0 && !open_f.isZero())
            line.iAmount_s = take.toDouble() / open_f.toDouble() * r.Double(QStringLiteral("iSL"));
        lines.Add(line);
    }
    return amount + tax;
}

namespace {

// The open balances of a document's lines by row kind, in its currency:
// line id -> kind -> balance (credit - debit on payables).
QHash<long, QMap<int, Money>> openByKind(EngineContext &ctx, const clsBill &bill)
{
    const QString dir = bill.cFlag == QLatin1String("AR") ? QStringLiteral("COALESCE(iDAmount_f, 0) - COALESCE(iCAmount_f, 0)")
                                                          : QStringLiteral("COALESCE(iCAmount_f, 0) - COALESCE(iDAmount_f, 0)");
    QHash<long, QMap<int, Money>> open;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT COALESCE(iBVid, 0) AS iBVid, iFlag, SUM(%1) AS iAmount_f"
                                                  " FROM Ap_Detail WHERE cCoVouchType = ? AND cCoVouchID = ? AND cDwCode = ?"
                                                  " AND cFlag = ? AND iFlag < 3 GROUP BY COALESCE(iBVid, 0), iFlag")
                                       .arg(dir),
                                   {bill.cVouchType, bill.cVouchID, bill.cDwCode, bill.cFlag});
         r.Next();)
        open[long(r.Long(QStringLiteral("iBVid")))][r.Int(QStringLiteral("iFlag"))] = r.Amount(QStringLiteral("iAmount_f"));
    return open;
}

// One line's parts by kind, as SplitLinesByKind describes.
QVector<clsBillInv> partsByKind(const clsBillInv &line, const QMap<int, Money> &kinds)
{
    // Visits the kinds in ascending order, passing over a kind whose balance is 0 or has the
    // opposite sign from the line. Each part copies the line and takes at most its kind's balance.
    // The first part carries the whole quantity and later ones 0, and whatever no kind could take
    // is added to the last part. With no matching kind the line comes back whole.
    QVector<clsBillInv> parts;
    const bool negative = line.iAmount_f < Money();
    Money rest = line.iAmount_f;
    for (auto it = kinds.cbegin(); it != kinds.cend() && !rest.isZero(); ++it) {
        const Money open = it.value();
        if (open.isZero() || (open < Money()) != negative)
            continue;
        // For example, a line of 100 against kind 0 open 60 and kind 1 open 50 gives parts of 60
        // and 40.
        const Money take = rest.abs() < open.abs() ? rest : open;
        clsBillInv part = line;
        part.iFlag = it.key();
        part.iAmount_f = take;
        part.iAmount_s = parts.isEmpty() ? line.iAmount_s : 0;
        parts.append(part);
        rest -= take;
    }
    if (parts.isEmpty())
        return {line};
    parts.last().iAmount_f += rest;
    // The local amounts at the line's ratio; the last part takes the rounding.
    Money local;
    // At a local amount of 700 for those 100, the first part gets 700 × 0.6 = 420 and the last
    // gets 700 − 420 = 280. A line whose local amount equals its foreign amount copies the foreign
    // parts.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        clsBillInv &part = parts[i];
        part.iAmount = line.iAmount == line.iAmount_f
                           ? part.iAmount_f
                           : line.iAmount.multipliedBy(part.iAmount_f.toDouble() / line.iAmount_f.toDouble(), 2);
        local += part.iAmount;
    }
    parts.last().iAmount = line.iAmount - local;
    return parts;
}

} // namespace

// Splits a bill's lines so that each part cuts one row kind of the document's open balance. The
// list is kept as it is when no line id has open balances in two kinds or more. Otherwise a new
// list replaces it, in which lines with a single kind or a zero foreign amount are copied
// unchanged.
void SplitLinesByKind(EngineContext &ctx, clsBill &bill)
{
    if (!bill.InvList || bill.InvList->Count() == 0)
        return;
    const QHash<long, QMap<int, Money>> open = openByKind(ctx, bill);
    const bool oneKind = std::all_of(open.cbegin(), open.cend(), [](const QMap<int, Money> &k) { return k.size() < 2; });
    if (oneKind)
        return;
    auto lines = std::make_shared<clsBillInvList>();
    for (long i = 1; i <= bill.InvList->Count(); ++i) {
        const clsBillInv &line = bill.InvList->item(i);
        const auto kinds = open.constFind(line.iInvID);
        if (kinds == open.cend() || kinds->size() < 2 || line.iAmount_f.isZero()) {
            lines->Add(line);
            continue;
        }
        for (const clsBillInv &part : partsByKind(line, *kinds))
            lines->Add(part);
    }
    bill.InvList = lines;
}

// A transfer on one side can always be undone. A cross-side transfer needs the other side's period
// open at minPeriod (AP for 9I, AR for 9J) and none of its created documents used by another
// operation. A refusal is shown as a plain message naming the side of the document used.
bool CanUndoTransfer(EngineContext &ctx, const QString &procStyle, const QString &cancelNo, int minPeriod)
{
    if (!crossSide(procStyle))
        return true;
    // The other side's rows lie in its month too.
    const bool otherAp = procStyle == QLatin1String("9I");
    if (!IsPeriodOpen(ctx, minPeriod, otherAp ? QStringLiteral("AP") : QStringLiteral("AR")))
        return refuse(ctx, otherAp ? UndoText::ApClosed : UndoText::ArClosed, MsgStyle::Plain);
    const QString used = UsedRemainderType(ctx, procStyle, cancelNo);
    if (used.isEmpty())
        return true;
    return refuse(ctx, used == QLatin1String("48") ? UndoText::AdvanceUsedAr : UndoText::AdvanceUsedAp,
                  MsgStyle::Plain);
}

// Gives back a transfer's cuts and deletes its rows. The created documents are listed and deleted,
// each remaining row's cut is reversed through UpdateRemain, and the operation's Ap_Detail rows
// are removed last, on this side or on both sides across them. RemaindersOf reads those rows, so
// it must run before that final delete.
bool UndoTransferRows(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    const bool cross = crossSide(procStyle);
    const QList<TransferRow> rows = opRows(ctx, procStyle, cancelNo, cross);
    const QList<RemainderDocument> made = RemaindersOf(ctx, procStyle, cancelNo);
    if (!DeleteRemainders(ctx, procStyle, cancelNo))
        return false;
    LockLease lease(ctx);
    for (const TransferRow &row : rows) {
        lease.check();
        // A row belongs to a created document when its type, number and side all match.
        const bool remainder = std::any_of(made.cbegin(), made.cend(), [&](const RemainderDocument &d) {
            return d.type == row.type && d.id == row.id && d.flag == row.flag;
        });
        // Rows of created documents are skipped, because their documents are gone and a cut would
        // find nothing.
        if (remainder || row.iFlag >= 3)
            continue;
        // The exact negation of the posting's cut. A settlement's cut was
        // its absolute amount ("9K", "9L") or the row's amount, negated for
        // a receipt or payment against its side ("9I", "9J"): taking -|sum|
        // for the latter as well would give that amount back twice.
        RemainRequest req;
        req.cVouchType = row.type;
        req.cVouchID = row.id;
        req.cInvCode = row.invCode;
        req.iInvID = row.iBVid;
        req.cDwCode = row.dwCode;
        req.cFlag = row.flag;
        req.bPrepay = row.prepay;
        req.bCancel = true;
        const bool settlement = isSettlement(row.type);
        if (settlement && !cross) {
            req.iAmount = -row.sum.abs();
            req.iAmount_f = -row.sum_f.abs();
        } else {
            const bool negate = cross && againstSide(row.type, row.flag);
            req.iAmount = negate ? row.sum : -row.sum;
            req.iAmount_f = negate ? row.sum_f : -row.sum_f;
        }
        if (req.iAmount.isZero() && req.iAmount_f.isZero())
            continue;   // 0 would ask for the whole document
        // Settlements go back in mode 0 and other documents in mode 1, with no rate, so the local
        // amounts return as the rows booked them.
        if (!UpdateRemain(ctx, req, settlement ? 0 : 1, 0))
            return false;
    }
    ctx.db.Execute(cross ? QStringLiteral("DELETE FROM Ap_Detail WHERE cProcStyle = ? AND cCancelNo = ?")
                         : QStringLiteral("DELETE FROM Ap_Detail WHERE cProcStyle = ? AND cCancelNo = ? AND cFlag = ?"),
                   cross ? QVariantList{procStyle, cancelNo} : QVariantList{procStyle, cancelNo, ctx.values().cFlag});
    return true;
}

// A merge can be undone only while no ledger row of another operation has been written after it
// for any co-document it touched on this side. Otherwise a warning refuses the undo.
bool CanUndoMerge(EngineContext &ctx, const QString &cancelNo)
{
    const QString side = ctx.values().cFlag;
    const bool later = ctx.db
                           .Scalar(QStringLiteral("SELECT 1 FROM Ap_Detail t1 INNER JOIN Ap_Detail t2"
                                                  " ON t1.cCoVouchType = t2.cCoVouchType"
                                                  " AND t1.cCoVouchID = t2.cCoVouchID AND t1.cFlag = t2.cFlag"
                                                  " WHERE t1.cProcStyle = 'BZ' AND t1.cCancelNo = ?"
                                                  " AND t2.cCancelNo <> ? AND t1.cFlag = ? AND t2.Auto_ID > t1.Auto_ID"
                                                  " LIMIT 1"),
                                   {cancelNo, cancelNo, side})
                           .isValid();
    if (later)
        return refuse(ctx, TransferText::MergedLater, MsgStyle::Warning);
    return true;
}

bool UndoMergeRows(EngineContext &ctx, const QString &cancelNo)
{
    // A merge moved no document balance: its rows are all there is.
    ctx.db.Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cProcStyle = 'BZ' AND cCancelNo = ? AND cFlag = ?"),
                   {cancelNo, ctx.values().cFlag});
    return true;
}
