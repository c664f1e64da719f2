/*
 * Answers single questions about stored documents, each with one or a few bound queries on ctx.db.
 * Invoice and other types are found through DocumentKindOf and read from their kind's head and
 * line tables. Receipts and payments (48, 49), notes (50, 51) and opening estimates (80) are read
 * from the side tables chosen by sideTableOf and filtered by the session's side flag
 * ctx.values().cFlag, except type 80 in GetDjAutoID. The functions keep no state of their own and
 * may be called in any order.
 */
#include "documents/documentlookups.h"

#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "documents/documentkinds.h"
#include "kit/kderror.h"

#include <QRegularExpression>

namespace {

// Appends LIMIT 1 so that at most one row is read; a row counts as found when the scalar comes
// back valid, and the queries select the constant 1 for that.
bool rowExists(const EngineContext &ctx, const QString &sql, const QVariantList &params)
{
    return ctx.db.Scalar(sql + QStringLiteral(" LIMIT 1"), params).isValid();
}

// NullToZero turns an empty result into 0, the "none" of GetDjAutoID; the callers' ORDER BY
// Auto_ID makes LIMIT 1 give the lowest id.
qint64 firstId(const EngineContext &ctx, const QString &sql, const QVariantList &params)
{
    return NullToZero(ctx.db.Scalar(sql + QStringLiteral(" LIMIT 1"), params)).toLongLong();
}

// The settlement tables of the side: receipts and payments, notes and
// opening estimates, each with the side flag.
QString sideTableOf(const QString &type)
{
    // An empty result means the type has no side table, so IsVouchCodeExist answers false without
    // a query.
    if (type == QLatin1String("48") || type == QLatin1String("49"))
        return QStringLiteral("Ap_CloseBill");
    if (type == QLatin1String("50") || type == QLatin1String("51"))
        return QStringLiteral("Ap_Note");
    if (type == QLatin1String("80"))
        return QStringLiteral("Ap_Detail");
    return {};
}

} // namespace

bool IsVouchCodeExist(const EngineContext &ctx, const QString &code, const QString &type)
{
    // Upper case once, so that the kind lookup and the bound type agree: "p1" finds the P1 kind
    // and matches a stored "P1".
    const QString t = type.toUpper();
    if (const DocumentKind &kind = DocumentKindOf(t); kind.isValid()) {
        // Invoice and other heads are not filtered by cFlag, so a number of either side counts.
        return rowExists(ctx,
                         QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? AND %3 = ?")
                             .arg(kind.headTable, kind.numberColumn, kind.typeColumn),
                         {code, t});
    }
    const QString table = sideTableOf(t);
    if (table.isEmpty())
        return false;
    // Side tables also bind the session's cFlag, so the same number on the other side does not
    // count.
    return rowExists(ctx,
                     QStringLiteral("SELECT 1 FROM %1 WHERE cVouchID = ? AND cVouchType = ? AND cFlag = ?").arg(table),
                     {code, t, ctx.values().cFlag});
}

qint64 GetDjAutoID(const EngineContext &ctx, const QString &type, const QString &code, bool splitRow)
{
    const QString t = type.toUpper();
    if (DocumentKindOf(t).isValid())
        return GetVouchAutoID(ctx, t, code);
    // The bound value is the iPayForOther to skip. Take a parent row 10 (iPayForOther 1) with
    // split rows 11 and 12 (2): without splitRow, 2 is excluded and 10 is returned; with it, 1 is
    // excluded and 11 is returned.
    if (t == QLatin1String("48") || t == QLatin1String("49")) {
        // Split rows of a payment made for other units are 2, their parent 1.
        return firstId(ctx,
                       QStringLiteral("SELECT Auto_ID FROM Ap_CloseBill WHERE cVouchType = ? AND cVouchID = ?"
                                      " AND cFlag = ? AND COALESCE(iPayForOther, 0) <> ? ORDER BY Auto_ID"),
                       {t, code, ctx.values().cFlag, splitRow ? 1 : 2});
    }
    if (t == QLatin1String("50") || t == QLatin1String("51")) {
        // A note's key is side flag, type and number joined, e.g. "AR" + "50" + "0001" gives
        // "AR500001".
        return firstId(ctx, QStringLiteral("SELECT Auto_ID FROM Ap_Note WHERE cLink = ? ORDER BY Auto_ID"),
                       {ctx.values().cFlag + t + code});
    }
    if (t == QLatin1String("80")) {
        return firstId(ctx,
                       QStringLiteral("SELECT Auto_ID FROM Ap_Detail WHERE cVouchType = '80' AND cVouchID = ?"
                                      " ORDER BY Auto_ID"),
                       {code});
    }
    // Any type not handled above has no id.
    return 0;
}

bool IsVouchAudited(const EngineContext &ctx, const QString &type, const QString &code)
{
    const DocumentKind &kind = DocumentKindOf(type);
    if (!kind.isValid())
        return false;
    const KdRecordsetPtr rs = ctx.db.OpenRecordset(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND %4 = ? LIMIT 1")
            .arg(kind.verifierColumn, kind.headTable, kind.typeColumn, kind.numberColumn),
        {type.toUpper(), code});
    // The verifier column decides: no row or a Null verifier is unaudited, while any other value,
    // empty text included, is audited.
    return !rs->IsEmpty() && !rs->IsNull(kind.verifierColumn);
}

bool IsVouchBalanced(const EngineContext &ctx, qint64 autoId)
{
    const KdRecordsetPtr head = ctx.db.OpenRecordset(
        QStringLiteral("SELECT cLink, bD_C, iAmount FROM Ap_Vouch WHERE Auto_ID = ?"), {autoId});
    // A missing head has nothing to balance.
    if (head->IsEmpty())
        return true;
    // Debit adds and credit subtracts: a debit head of 100 with credit lines of 60 and 40 sums to
    // 0.
    const auto signedAmount = [](const KdRecordset &rs) {
        const Money amount = rs.Amount(QStringLiteral("iAmount"));
        return rs.Bool(QStringLiteral("bD_C")) ? amount : -amount;
    };
    Money s = signedAmount(*head);
    const KdRecordsetPtr lines = ctx.db.OpenRecordset(
        QStringLiteral("SELECT bD_C, iAmount FROM Ap_Vouchs WHERE cLink = ?"), {head->Text(QStringLiteral("cLink"))});
    for (; !lines->IsEOF(); lines->MoveNext())
        s += signedAmount(*lines);
    // The sum is rounded to cents before the test, so 0.004 left over still counts as balanced.
    return s.rounded(2).isZero();
}

QString GetVouchCtrlCode(const EngineContext &ctx, const QString &code)
{
    const int basis = ctx.options().iSetBasis;
    DwInfo info;
    // The receivables side reads customer info, every other side vendor info, into the same
    // DwInfo.
    if (ctx.isReceivables())
        GetCusInfo(ctx, code, info);
    else
        GetVenInfo2(ctx, code, info);
    QString key;
    // iSetBasis 1 keys by the class code, 2 by the counterparty's own code, 3 by the district
    // code; any other value leaves the key empty.
    switch (basis) {
    case 1: key = info.cDwCCode; break;
    case 2: key = code; break;
    case 3: key = info.cDwDCode; break;
    default: break;
    }
    const KdRecordsetPtr rs = ctx.db.OpenRecordset(
        QStringLiteral("SELECT cCtrlCode FROM Ap_CtrlCode WHERE iTag = ? AND NoCase(COALESCE(cKeyCode, '')) = ? AND cFlag = ?"
                       " LIMIT 1"),
        {basis, key, ctx.values().cFlag});
    // A found row with a Null control code falls through to the default, as no row does.
    if (!rs->IsEmpty() && !rs->IsNull(QStringLiteral("cCtrlCode")))
        return rs->Text(QStringLiteral("cCtrlCode"));
    // The side's default is row '31' of Ap_InputCode, and "" when that row or its value is absent.
    return NullToEmpty(ctx.db.Scalar(
        ctx.isReceivables() ? QStringLiteral("SELECT cArCode FROM Ap_InputCode WHERE cNum = '31'")
                            : QStringLiteral("SELECT cApCode FROM Ap_InputCode WHERE cNum = '31'")));
}

Money GetCusCreUsed(const EngineContext &ctx, const QString &customer, const QString &department,
                    const QString &excludeId)
{
    // The side is fixed to receivables whatever the session's side, and is bound as cFlag in
    // queries b to d.
    const QString side = QStringLiteral("AR");

    // a. sales invoices not yet verified, their lines' local sums less what later processing took
    QString sqlA = QStringLiteral("SELECT COALESCE(SUM(l.iNatSum), 0) - COALESCE(SUM(l.iMoneySum), 0) AS iNatSum"
                                  " FROM SaleBillVouchs l INNER JOIN SaleBillVouch h ON l.SBVID = h.SBVID"
                                  " WHERE h.cCusCode = ? AND COALESCE(h.cInvalider, '') = ''"
                                  " AND COALESCE(h.cVerifier, '') = ''");
    QVariantList paramsA{customer};
    bool idOk = false;
    // Only a numeric id excludes an invoice: " 42 " excludes SBVID 42, while "" or text leaves
    // every unverified invoice counted.
    const qint64 excluded = excludeId.trimmed().toLongLong(&idOk);
    if (idOk) {
        sqlA += QStringLiteral(" AND h.SBVID <> ?");
        paramsA << excluded;
    }
    // Invoice heads use cDepCode; the other three tables use cDeptCode.
    if (!department.isEmpty()) {
        sqlA += QStringLiteral(" AND h.cDepCode = ?");
        paramsA << department;
    }

    // b. receivable documents not yet audited
    QString sqlB = QStringLiteral("SELECT SUM(CASE WHEN bD_C <> 0 THEN iRAmount ELSE -iRAmount END) AS iRAmount"
                                  " FROM Ap_Vouch WHERE cDwCode = ? AND COALESCE(cCheckMan, '') = '' AND cFlag = ?");
    // c. the ledger's open balance
    QString sqlC = QStringLiteral("SELECT SUM(COALESCE(iDAmount, 0) - COALESCE(iCAmount, 0)) AS iDAmount"
                                  " FROM Ap_Detail WHERE cDwCode = ? AND NoCase(COALESCE(cProcStyle, '')) <> '9H'"
                                  " AND iFlag < 3 AND cFlag = ?");
    // d. receipts and payments not yet written off
    QString sqlD = QStringLiteral("SELECT SUM(CASE WHEN cVouchType = '48' THEN -iRAmount ELSE iRAmount END)"
                                  " AS iRAmount FROM Ap_CloseBill WHERE cDwCode = ? AND COALESCE(cCancelMan, '') = ''"
                                  " AND COALESCE(iPayForOther, 0) <> 1 AND cFlag = ?");
    // Each list binds customer then side, in the order of its placeholders; the department is
    // appended last to match the clause appended last.
    QVariantList paramsB{customer, side};
    QVariantList paramsC{customer, side};
    QVariantList paramsD{customer, side};
    if (!department.isEmpty()) {
        for (QString *sql : {&sqlB, &sqlC, &sqlD})
            *sql += QStringLiteral(" AND cDeptCode = ?");
        paramsB << department;
        paramsC << department;
        paramsD << department;
    }
    Money used;
    // Each of the four parts is added in Money, whatever its sign.
    used += Money::fromVariant(ctx.db.Scalar(sqlA, paramsA));
    used += Money::fromVariant(ctx.db.Scalar(sqlB, paramsB));
    used += Money::fromVariant(ctx.db.Scalar(sqlC, paramsC));
    used += Money::fromVariant(ctx.db.Scalar(sqlD, paramsD));
    return used;
}

QString GroupedAmountText(Money amount)
{
    // Two decimals with group separators, as the card shows amounts.
    return amount.toGroupedString(2);
}

QString ItemCodeName(const EngineContext &ctx, const QString &itemClass, const QString &text, int mode)
{
    // An empty class or text gives "" without a query.
    if (itemClass.isEmpty() || text.isEmpty())
        return {};
    QString table, codeColumn, nameColumn;
    if (itemClass.compare(QLatin1String("ch"), Qt::CaseInsensitive) == 0) {
        table = QStringLiteral("Inventory");
        codeColumn = QStringLiteral("cInvCode");
        nameColumn = QStringLiteral("cInvName");
    } else {
        // The class becomes part of a table name, so it must be letters, digits or underscores;
        // "01" names fitemss01, and "a-b" gives "".
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
        if (!plain.match(itemClass).hasMatch())
            return {};
        table = QStringLiteral("fitemss") + itemClass;
        if (!ctx.db.TableExists(table))
            return {};
        table = KdDatabase::checkedName(table, {table});
        codeColumn = QStringLiteral("cItemCode");
        nameColumn = QStringLiteral("cItemName");
    }
    // A row found by its code wins over one found by its name.
    const KdRecordsetPtr rs = ctx.db.OpenRecordset(
        QStringLiteral("SELECT %2, %3 FROM %1 WHERE %2 = ? OR %3 = ? ORDER BY CASE WHEN %2 = ? THEN 0 ELSE 1 END, %2")
            .arg(table, codeColumn, nameColumn),
        {text, text, text});
    // mode 0 returns the code; any other mode returns the name.
    if (rs->IsEmpty())
        return {};
    return NullToEmpty(rs->Value(mode == 0 ? codeColumn : nameColumn));
}

QString SubjectItemClass(const EngineContext &ctx, const QString &code)
{
    // A blank code gives "" without a query; both the code and the stored class are trimmed.
    if (code.trimmed().isEmpty())
        return {};
    return NullToEmpty(ctx.db.Scalar(QStringLiteral("SELECT cass_item FROM Code WHERE ccode = ?"), {code.trimmed()}))
        .trimmed();
}

SubjectFacts SubjectFactsOf(const EngineContext &ctx, const QString &code)
{
    SubjectFacts facts;
    if (code.trimmed().isEmpty())
        return facts;
    const KdRecordsetPtr rs = ctx.db.OpenRecordset(
        QStringLiteral("SELECT bdept, cass_item FROM Code WHERE ccode = ?"), {code.trimmed()});
    // An unknown subject keeps the defaults: no department and no item class.
    if (!rs->IsEmpty()) {
        facts.deptSubj = rs->Bool(QStringLiteral("bdept"));
        facts.itemClass = rs->Text(QStringLiteral("cass_item")).trimmed();
    }
    return facts;
}

QString SubjectCodeOf(const EngineContext &ctx, const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // A code match sorts before a name match, and several name matches are taken in code order.
    const KdRecordsetPtr rs = ctx.db.OpenRecordset(
        QStringLiteral("SELECT ccode FROM Code WHERE ccode = ? OR ccode_name = ?"
                       " ORDER BY CASE WHEN ccode = ? THEN 0 ELSE 1 END, ccode"),
        {t, t, t});
    return rs->IsEmpty() ? QString() : rs->Text(QStringLiteral("ccode"));
}
