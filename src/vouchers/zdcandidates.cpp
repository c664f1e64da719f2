#include "zdcandidates.h"

#include "common/enginecontext.h"
#include "kit/kddatabase.h"
#include "ledger/monthclose.h"

#include <QStringList>
#include <algorithm>
#include <QVariantList>

namespace VoucherKindCodes {

namespace {

struct Kind
{
    const char *codeAp, *codeAr;
    const char *captionAp, *captionAr;
};

// The document kind's caption depends on the side; the others do not.
const Kind kKinds[Count] = {
    {"PU", "SA", "发票制单", "发票制单"},
    {"AP", "AR", "应付单制单", "应收单制单"},
    {"HX", "HX", "核销制单", "核销制单"},
    {"SY", "SY", "汇兑损益制单", "汇兑损益制单"},
    {"ZZ", "ZZ", "转账制单", "转账制单"},
    {"BZ", "BZ", "并账制单", "并账制单"},
    {"XJ", "XJ", "现结制单", "现结制单"},
    {"PJ", "PJ", "票据制单", "票据制单"},
};

} // namespace

QString code(int entry, bool receivables)
{
    if (entry < 0 || entry >= Count)
        return {};
    return QLatin1String(receivables ? kKinds[entry].codeAr : kKinds[entry].codeAp);
}

QString caption(int entry, bool receivables)
{
    if (entry < 0 || entry >= Count)
        return {};
    return QString::fromUtf8(receivables ? kKinds[entry].captionAr : kKinds[entry].captionAp);
}

int entryOf(const QString &kindCode)
{
    for (int i = 0; i < Count; ++i)
        if (kindCode == QLatin1String(kKinds[i].codeAp) || kindCode == QLatin1String(kKinds[i].codeAr))
            return i;
    return -1;
}

QString title(int entry, bool receivables)
{
    if (entry == 0)
        return receivables ? QStringLiteral("销售发票制单") : QStringLiteral("采购发票制单");
    return caption(entry, receivables);
}

QString invoicesAndDocumentsTitle(bool receivables)
{
    return receivables ? QStringLiteral("发票,应收单制单") : QStringLiteral("发票,应付单制单");
}

} // namespace VoucherKindCodes

namespace {

// The conditions on the ledger row `a`, each value bound.
struct Filter
{
    QString sql;
    QVariantList params;

    void add(const QString &clause, const QVariant &value)
    {
        sql += clause;
        params << value;
    }
};

Filter conditionsOf(const QString &kind, const ZdConditions &c)
{
    Filter f;
    if (!c.cDwCode.isEmpty())
        f.add(QStringLiteral(" AND a.cDwCode = ?"), c.cDwCode);
    if (!c.cDeptCode.isEmpty())
        f.add(QStringLiteral(" AND a.cDeptCode = ?"), c.cDeptCode);
    if (!c.cPerson.isEmpty())
        f.add(QStringLiteral(" AND a.cPerson = ?"), c.cPerson);
    const bool notes = kind == QLatin1String("PJ");
    // Exchange gain or loss is always in the local currency; a note keeps
    // no currency of its own.
    if (!c.cExchName.isEmpty() && kind != QLatin1String("SY") && !notes)
        f.add(QStringLiteral(" AND a.cexch_name = ?"), c.cExchName);
    const bool byProcess = kind == QLatin1String("SY") || kind == QLatin1String("ZZ");
    const QString number = byProcess ? QStringLiteral("a.cCancelNo") : QStringLiteral("a.cVouchID");
    if (!c.number1.isEmpty())
        f.add(QStringLiteral(" AND %1 >= ?").arg(number), c.number1);
    if (!c.number2.isEmpty())
        f.add(QStringLiteral(" AND %1 <= ?").arg(number), c.number2);
    // A note step is dated by the step.
    const QString date = notes ? QStringLiteral("a.dDate") : QStringLiteral("a.dRegDate");
    if (c.date1.isValid())
        f.add(QStringLiteral(" AND %1 >= ?").arg(date), c.date1);
    if (c.date2.isValid())
        f.add(QStringLiteral(" AND %1 <= ?").arg(date), c.date2);
    if (!c.cSSCode.isEmpty() && (kind == QLatin1String("HX") || kind == QLatin1String("XJ")))
        f.add(QStringLiteral(" AND a.cSSCode = ?"), c.cSSCode);
    return f;
}

const QString kNames = QStringLiteral(
    "MAX(a.cVouchID) AS cVouchID1, MAX(a.dRegDate) AS dVouchDate1, MAX(a.cDwName) AS cDwCode1,"
    " MAX(a.cDepName) AS cDeptCode1, MAX(a.cPersonName) AS cPerson1");

// The SELECT of one kind with "{conditions}" where the conditions go.
QString kindSql(const QString &kind, bool ar, bool counterpartyGiven)
{
    const QString view = ar ? QStringLiteral("Ap_DetailCust") : QStringLiteral("Ap_DetailVend");
    const QString open = QStringLiteral(" AND a.cPZID IS NULL AND a.iPeriod > 0");
    if (kind == QLatin1String("PU") || kind == QLatin1String("SA") || kind == QLatin1String("AP")
        || kind == QLatin1String("AR")) {
        const QString prefix = kind == QLatin1String("PU")   ? QStringLiteral("0")
                               : kind == QLatin1String("SA") ? QStringLiteral("2")
                               : kind == QLatin1String("AP") ? QStringLiteral("P")
                                                             : QStringLiteral("R");
        return QStringLiteral("SELECT a.cProcStyle AS cProcStyle, MAX(a.cTypeName) AS cProcStyle1, a.cCancelNo AS cCancelNo1,"
                              " a.cProcStyle AS cVouchType1, %1, SUM(a.iDAmount + a.iCAmount) AS iDAmount"
                              " FROM %2 a WHERE a.cProcStyle LIKE '%3%'%4{conditions}"
                              " GROUP BY a.cProcStyle, a.cCancelNo ORDER BY MAX(a.Auto_ID)")
            .arg(kNames, view, prefix, open);
    }
    if (kind == QLatin1String("HX"))
        return QStringLiteral("SELECT '9P' AS cProcStyle, '核销' AS cProcStyle1, a.cCancelNo AS cCancelNo1,"
                              " MAX(a.cVouchType) AS cVouchType1, %1, SUM(a.iDAmount + a.iCAmount) AS iDAmount"
                              " FROM %2 a WHERE a.cProcStyle = '9P' AND a.iFlag = 6%3{conditions}"
                              " GROUP BY a.cCancelNo ORDER BY MAX(a.Auto_ID)")
            .arg(kNames, view, open);
    if (kind == QLatin1String("SY"))
        // A gain on the payables side is a credit: the sign shows it as positive.
        return QStringLiteral("SELECT '9M' AS cProcStyle, '汇兑损益' AS cProcStyle1, a.cCancelNo AS cCancelNo1,"
                              " MAX(a.cVouchType) AS cVouchType1, %1, %2SUM(a.iDAmount - a.iCAmount) AS iDAmount"
                              " FROM %3 a WHERE a.cProcStyle = '9M'%4{conditions}"
                              " GROUP BY a.cCancelNo ORDER BY MAX(a.Auto_ID)")
            .arg(kNames, ar ? QString() : QStringLiteral("-"), view, open);
    if (kind == QLatin1String("ZZ")) {
        const QString codes = ar ? QStringLiteral("'9I', '9K', '9N'") : QStringLiteral("'9J', '9L', '9N'");
        const QString name = ar ? QStringLiteral("CASE WHEN a.cProcStyle = '9I' THEN '应收冲应付' WHEN a.cProcStyle = '9K'"
                                                 " THEN '预收冲应收' ELSE '红票对冲' END")
                                : QStringLiteral("CASE WHEN a.cProcStyle = '9J' THEN '应付冲应收' WHEN a.cProcStyle = '9L'"
                                                 " THEN '预付冲应付' ELSE '红票对冲' END");
        return QStringLiteral(
                   "SELECT a.cProcStyle AS cProcStyle, MAX(%1) AS cProcStyle1, a.cCancelNo AS cCancelNo1,"
                   " MAX(a.cVouchType) AS cVouchType1, %2,"
                   " SUM(CASE WHEN a.cProcStyle IN ('9K', '9L') AND a.cVouchType LIKE '4%' THEN -a.iDAmount - a.iCAmount"
                   " WHEN a.cProcStyle IN ('9I', '9J') THEN a.iDAmount + a.iCAmount"
                   " WHEN a.cProcStyle = '9N' AND a.cSign = 'F' THEN a.iDAmount + a.iCAmount ELSE 0 END) AS iDAmount"
                   " FROM %3 a WHERE a.cProcStyle IN (%4) AND a.iFlag < 3%5{conditions}"
                   " GROUP BY a.cProcStyle, a.cCancelNo ORDER BY MAX(a.Auto_ID)")
            .arg(name, kNames, view, codes, open);
    }
    if (kind == QLatin1String("BZ")) {
        const QString amount = counterpartyGiven
                                   ? QStringLiteral("SUM(a.iDAmount + a.iCAmount)")
                                   : QStringLiteral("SUM(CASE WHEN a.iDAmount + a.iCAmount > 0 THEN CASE WHEN a.cSign = 'Z'"
                                                    " OR (a.cFlag = 'AR' AND a.cVouchType = '48') OR (a.cFlag = 'AP' AND"
                                                    " a.cVouchType = '49') THEN a.iDAmount + a.iCAmount ELSE -a.iDAmount -"
                                                    " a.iCAmount END ELSE 0 END)");
        return QStringLiteral("SELECT 'BZ' AS cProcStyle, '并账' AS cProcStyle1, a.cCancelNo AS cCancelNo1,"
                              " MAX(a.cVouchType) AS cVouchType1, %1, %2 AS iDAmount"
                              " FROM %3 a WHERE a.cProcStyle = 'BZ'%4{conditions}"
                              " GROUP BY a.cProcStyle, a.cCancelNo ORDER BY MAX(a.Auto_ID)")
            .arg(kNames, amount, view, open);
    }
    if (kind == QLatin1String("XJ")) {
        // A receivables cash settlement counts once its invoice is audited.
        const QString from = ar ? QStringLiteral("Ap_DetailCust a JOIN SaleBillVouch s ON a.cCoVouchType = s.cVouchType"
                                                 " AND a.cCoVouchID = s.cSBVCode AND COALESCE(s.cVerifier, '') <> ''")
                                : QStringLiteral("Ap_DetailVend a");
        return QStringLiteral("SELECT 'XJ' AS cProcStyle, '现结' AS cProcStyle1, a.cCancelNo AS cCancelNo1,"
                              " MAX(a.cTypeName) AS cVouchType1, %1, SUM(a.%2) AS iDAmount,"
                              " MAX(t.cTypeName) AS cCoVouchType, MAX(a.cCoVouchID) AS cCoVouchID"
                              " FROM %3 LEFT JOIN Ap_VouchType t ON a.cCoVouchType = t.cTypeCode"
                              " WHERE a.iFlag = 5 AND a.cProcStyle = 'XJ'%4{conditions}"
                              " GROUP BY a.cCancelNo ORDER BY MAX(a.Auto_ID)")
            .arg(kNames, ar ? QStringLiteral("iCAmount") : QStringLiteral("iDAmount"), from, open);
    }
    if (kind == QLatin1String("PJ")) {
        // The steps of the side's notes; an interest step books its interest.
        return QStringLiteral("SELECT a.cProcStyle AS cProcStyle, MAX(COALESCE(a.cProcName, a.cProcStyle)) AS cProcStyle1,"
                              " a.cCancelNo AS cCancelNo1, a.cProcStyle AS cVouchType1, MAX(a.cVouchID) AS cVouchID1,"
                              " MAX(a.dDate) AS dVouchDate1, MAX(a.cDwName) AS cDwCode1, MAX(a.cDepName) AS cDeptCode1,"
                              " MAX(a.cPersonName) AS cPerson1,"
                              " SUM(CASE WHEN a.cProcStyle = '9B' THEN a.iIntrest ELSE a.iAmount2 END) AS iDAmount"
                              " FROM %1 a WHERE a.cCancelNo IS NOT NULL AND a.cPzID IS NULL{conditions}"
                              " GROUP BY a.cProcStyle, a.cCancelNo ORDER BY MAX(a.ID)")
            .arg(ar ? QStringLiteral("Ap_NoteCust") : QStringLiteral("Ap_NoteVend"));
    }
    return {};
}

bool inAmountRange(const Money &amount, const ZdConditions &c)
{
    bool ok = false;
    if (!c.amount1.isEmpty()) {
        const Money from = Money::fromString(c.amount1, &ok);
        if (ok && amount < from)
            return false;
    }
    if (!c.amount2.isEmpty()) {
        const Money to = Money::fromString(c.amount2, &ok);
        if (ok && amount > to)
            return false;
    }
    return true;
}

} // namespace

QVector<ZdCandidate> LoadZdCandidates(EngineContext &ctx, const QString &kind, const ZdConditions &conditions)
{
    QVector<ZdCandidate> rows;
    const QString sql = kindSql(kind, ctx.isReceivables(), !conditions.cDwCode.isEmpty());
    if (sql.isEmpty())
        return rows;
    const Filter filter = conditionsOf(kind, conditions);
    const bool cash = kind == QLatin1String("XJ");
    for (KdReader r = ctx.db.Query(QString(sql).replace(QStringLiteral("{conditions}"), filter.sql), filter.params); r.Next();) {
        ZdCandidate row;
        row.kind = kind;
        row.cProcStyle = r.Text(QStringLiteral("cProcStyle"));
        row.cProcStyle1 = r.Text(QStringLiteral("cProcStyle1"));
        row.cCancelNo = r.Text(QStringLiteral("cCancelNo1"));
        row.cVouchType = kind == QLatin1String("BZ") ? r.Text(QStringLiteral("cVouchType1")) : row.cProcStyle;
        row.cVouchID = r.Text(QStringLiteral("cVouchID1"));
        row.dVouchDate = r.Date(QStringLiteral("dVouchDate1"));
        row.cDwName = r.Text(QStringLiteral("cDwCode1"));
        row.cDepName = r.Text(QStringLiteral("cDeptCode1"));
        row.cPersonName = r.Text(QStringLiteral("cPerson1"));
        row.amount = r.Amount(QStringLiteral("iDAmount"));
        if (cash) {
            row.cCoVouchType = r.Text(QStringLiteral("cCoVouchType"));
            row.cCoVouchID = r.Text(QStringLiteral("cCoVouchID"));
        }
        if (inAmountRange(row.amount, conditions))
            rows << row;
    }
    if (kind == QLatin1String("ZZ"))
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](const ZdCandidate &row) { return !IsPzNeeded(ctx, row.cProcStyle, row.cCancelNo); }),
                   rows.end());
    return rows;
}
