/*
 * Lists the operations that still wait for a voucher (no cPZID, a period above zero) for one
 * voucher-making kind, and maps the kinds' entries to their codes and captions for either side.
 * Kinds read from the ledger alone are grouped from Ap_Detail by ledgerForm, with names joined
 * once per operation by the codes of its rows; operations whose rows name more than one code are
 * named again by a second read of the side's view, in batches, in nameFromView. Cash settlements
 * and note steps are read straight from their views by otherKindSql. The amount range is applied
 * in memory, the list is ordered by each operation's last ledger row, and "ZZ" operations stay
 * only when IsPzNeeded says a voucher is needed.
 */
#include "zdcandidates.h"

#include "common/enginecontext.h"
#include "kit/kddatabase.h"
#include "ledger/monthclose.h"
#include "ledger/openitems.h"

#include <QStringList>
#include <algorithm>
#include <optional>
#include <QVariantList>

namespace VoucherKindCodes {

namespace {

// A kind's code and caption for each side; kKinds holds them by entry.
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

// An entry outside 0..Count-1 gives an empty code.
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

// Either side's code finds the entry; an unknown code gives -1.
int entryOf(const QString &kindCode)
{
    for (int i = 0; i < Count; ++i)
        if (kindCode == QLatin1String(kKinds[i].codeAp) || kindCode == QLatin1String(kKinds[i].codeAr))
            return i;
    return -1;
}

// Entry 0 has a side-specific title; the others use their caption.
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
    // The conditions as SQL, each with one "?" per value, added in the order the values are bound.
    QString sql;
    QVariantList params;

    // Text and value grow together, so the placeholders and params never fall out of step.
    void add(const QString &clause, const QVariant &value)
    {
        sql += clause;
        params << value;
    }
};

// Each condition is added only when the user gave it; an empty text or an invalid date adds
// nothing.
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
    // Profit and loss and transfers ("SY", "ZZ") bound their number range on the operation's
    // cancel number; the other kinds on the document number.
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
    // The settlement code narrows only "HX" and "XJ"; other kinds ignore it.
    if (!c.cSSCode.isEmpty() && (kind == QLatin1String("HX") || kind == QLatin1String("XJ")))
        f.add(QStringLiteral(" AND a.cSSCode = ?"), c.cSSCode);
    return f;
}

// The number and date an operation shows: its rows' largest.
const QString kNumberAndDate = QStringLiteral("MAX(a.cVouchID) AS cVouchID1, MAX(a.dRegDate) AS dVouchDate1");

const QString kNames = kNumberAndDate + QStringLiteral(
    ", MAX(a.cDwName) AS cDwCode1, MAX(a.cDepName) AS cDeptCode1, MAX(a.cPersonName) AS cPerson1");

// The grouping of one kind's ledger rows: its own columns, its rows and
// its groups; the numbers, dates and names every kind shows are added by
// the form it is read in (`viewForm`, `ledgerForm`).
struct KindQuery
{
    // Selected columns of the kind that do not depend on the form.
    QString columns;        // the kind's own columns
    bool typeName;          // cProcStyle1 is the name of the rows' document type
    QString where;          // its rows, before the conditions
    QString group;
};

// The kinds read from the side's ledger rows alone; the others (cash
// settlements, note steps) are read by `otherKindSql`.
std::optional<KindQuery> ledgerKind(const QString &kind, bool ar, bool counterpartyGiven)
{
    // The rows of an operation that waits for a voucher: no voucher id and a period above zero.
    const QString open = QStringLiteral(" AND a.cPZID IS NULL AND a.iPeriod > 0");
    if (kind == QLatin1String("PU") || kind == QLatin1String("SA") || kind == QLatin1String("AP")
        || kind == QLatin1String("AR")) {
        // Document kinds pick their process styles by first character: "PU" gives LIKE '0%', "SA"
        // '2%', "AP" 'P%' and "AR" 'R%'.
        const QString prefix = kind == QLatin1String("PU")   ? QStringLiteral("0")
                               : kind == QLatin1String("SA") ? QStringLiteral("2")
                               : kind == QLatin1String("AP") ? QStringLiteral("P")
                                                             : QStringLiteral("R");
        // typeName is true only here: the caption comes from the document type's name, not from a
        // fixed text.
        return KindQuery{QStringLiteral("a.cProcStyle AS cProcStyle, a.cCancelNo AS cCancelNo1, a.cProcStyle AS cVouchType1,"
                                        " SUM(a.iDAmount + a.iCAmount) AS iDAmount"),
                         true, QStringLiteral("a.cProcStyle LIKE '%1%'%2").arg(prefix, open),
                         QStringLiteral("a.cProcStyle, a.cCancelNo")};
    }
    // Only the iFlag 6 rows of "9P" operations are summed.
    if (kind == QLatin1String("HX"))
        return KindQuery{QStringLiteral("'9P' AS cProcStyle, '核销' AS cProcStyle1, a.cCancelNo AS cCancelNo1,"
                                        " MAX(a.cVouchType) AS cVouchType1, SUM(a.iDAmount + a.iCAmount) AS iDAmount"),
                         false, QStringLiteral("a.cProcStyle = '9P' AND a.iFlag = 6") + open, QStringLiteral("a.cCancelNo")};
    if (kind == QLatin1String("SY"))
        // A gain on the payables side is a credit: the sign shows it as positive.
        return KindQuery{QStringLiteral("'9M' AS cProcStyle, '汇兑损益' AS cProcStyle1, a.cCancelNo AS cCancelNo1,"
                                        " MAX(a.cVouchType) AS cVouchType1, %1SUM(a.iDAmount - a.iCAmount) AS iDAmount")
                             .arg(ar ? QString() : QStringLiteral("-")),
                         false, QStringLiteral("a.cProcStyle = '9M'") + open, QStringLiteral("a.cCancelNo")};
    // Each side counts its own two process codes plus "9N", and sums only selected rows: "9K"/"9L"
    // rows on types starting with "4" negated, "9I"/"9J" rows as they stand, "9N" rows signed "F";
    // every other row adds 0.
    if (kind == QLatin1String("ZZ")) {
        const QString codes = ar ? QStringLiteral("'9I', '9K', '9N'") : QStringLiteral("'9J', '9L', '9N'");
        const QString name = ar ? QStringLiteral("CASE WHEN a.cProcStyle = '9I' THEN '应收冲应付' WHEN a.cProcStyle = '9K'"
                                                 " THEN '预收冲应收' ELSE '红票对冲' END")
                                : QStringLiteral("CASE WHEN a.cProcStyle = '9J' THEN '应付冲应收' WHEN a.cProcStyle = '9L'"
                                                 " THEN '预付冲应付' ELSE '红票对冲' END");
        return KindQuery{
            QStringLiteral("a.cProcStyle AS cProcStyle, MAX(%1) AS cProcStyle1, a.cCancelNo AS cCancelNo1,"
                           " MAX(a.cVouchType) AS cVouchType1,"
                           " SUM(CASE WHEN a.cProcStyle IN ('9K', '9L') AND a.cVouchType LIKE '4%' THEN -a.iDAmount - a.iCAmount"
                           " WHEN a.cProcStyle IN ('9I', '9J') THEN a.iDAmount + a.iCAmount"
                           " WHEN a.cProcStyle = '9N' AND a.cSign = 'F' THEN a.iDAmount + a.iCAmount ELSE 0 END) AS iDAmount")
                .arg(name),
            false, QStringLiteral("a.cProcStyle IN (%1) AND a.iFlag < 3%2").arg(codes, open),
            QStringLiteral("a.cProcStyle, a.cCancelNo")};
    }
    // With a counterparty given every row is summed; otherwise only rows with a positive amount
    // count, those signed "Z" or of the side's settlement type positively and the rest negated.
    if (kind == QLatin1String("BZ")) {
        const QString amount = counterpartyGiven
                                   ? QStringLiteral("SUM(a.iDAmount + a.iCAmount)")
                                   : QStringLiteral("SUM(CASE WHEN a.iDAmount + a.iCAmount > 0 THEN CASE WHEN a.cSign = 'Z'"
                                                    " OR (a.cFlag = 'AR' AND a.cVouchType = '48') OR (a.cFlag = 'AP' AND"
                                                    " a.cVouchType = '49') THEN a.iDAmount + a.iCAmount ELSE -a.iDAmount -"
                                                    " a.iCAmount END ELSE 0 END)");
        return KindQuery{QStringLiteral("'BZ' AS cProcStyle, '并账' AS cProcStyle1, a.cCancelNo AS cCancelNo1,"
                                        " MAX(a.cVouchType) AS cVouchType1, %1 AS iDAmount")
                             .arg(amount),
                         false, QStringLiteral("a.cProcStyle = 'BZ'") + open, QStringLiteral("a.cProcStyle, a.cCancelNo")};
    }
    // Any other kind is not read from the ledger alone.
    return std::nullopt;
}

QString ledgerView(bool ar)
{
    return ar ? QStringLiteral("Ap_DetailCust") : QStringLiteral("Ap_DetailVend");
}

// The kind read from the side's ledger view, each row joined to its
// names: the largest name of the operation's rows is shown. Unordered, as
// the caller orders the operations by their last row.
QString viewForm(const KindQuery &k, bool ar)
{
    // For a type-named kind the caption is the largest type name of the operation's rows.
    const QString typeName = k.typeName ? QStringLiteral("MAX(a.cTypeName) AS cProcStyle1, ") : QString();
    // "{conditions}" follows the kind's rows directly and is replaced by the caller; the filter's
    // text starts with " AND" so it joins them.
    return QStringLiteral("SELECT %1%2, %3, MAX(a.Auto_ID) AS lastRow FROM %4 a WHERE %5{conditions} GROUP BY %6")
        .arg(typeName, k.columns, kNames, ledgerView(ar), k.where, k.group);
}

// The same from the ledger rows alone, the names looked up once per
// operation by the codes of its rows. `mixed` marks an operation whose
// rows name more than one counterparty, department, person or type: only
// the view can tell which of their names is the largest.
QString ledgerForm(const KindQuery &k, bool ar)
{
    // A column counts as one value when its smallest equals its largest, or all are null; nulls
    // are skipped by MIN and MAX, so a group holding "X" and null is not mixed.
    QStringList same{QStringLiteral("cDwCode"), QStringLiteral("cDeptCode"), QStringLiteral("cPerson")};
    if (k.typeName)
        same << QStringLiteral("cVouchType");
    for (QString &column : same)
        column = QStringLiteral("(MIN(a.%1) = MAX(a.%1) OR MAX(a.%1) IS NULL)").arg(column);
    // The grouping reads Ap_Detail of the side only, keeping one code of each kind (the largest)
    // for the outer joins.
    const QString inner =
        QStringLiteral("SELECT %1, %7, MAX(a.cDwCode) AS dwCode,"
                       " MAX(a.cDeptCode) AS deptCode, MAX(a.cPerson) AS personCode,%2 MAX(a.Auto_ID) AS lastRow,"
                       " CASE WHEN %3 THEN 0 ELSE 1 END AS mixed"
                       " FROM Ap_Detail a WHERE a.cFlag = '%4' AND %5{conditions} GROUP BY %6")
            .arg(k.columns, k.typeName ? QStringLiteral(" MAX(a.cVouchType) AS typeCode,") : QString(),
                 same.join(QLatin1String(" AND ")), ar ? QStringLiteral("AR") : QStringLiteral("AP"), k.where, k.group,
                 kNumberAndDate);
    const QString archive = ar ? QStringLiteral("Customer d ON d.cCusCode") : QStringLiteral("Vendor d ON d.cVenCode");
    const QString abbName = ar ? QStringLiteral("d.cCusAbbName") : QStringLiteral("d.cVenAbbName");
    // Every kind names its columns alike; the codes stay inside.
    return QStringLiteral("SELECT g.cProcStyle, %2, g.cCancelNo1, g.cVouchType1, g.iDAmount, g.cVouchID1, g.dVouchDate1,"
                          " g.lastRow, g.mixed, %1 AS cDwCode1, e.cDepName AS cDeptCode1, f.cPersonName AS cPerson1 FROM (%3) g"
                          " LEFT JOIN %4 = g.dwCode LEFT JOIN Department e ON e.cDepCode = g.deptCode"
                          " LEFT JOIN Person f ON f.cPersonCode = g.personCode%5")
        .arg(abbName, k.typeName ? QStringLiteral("b.cTypeName AS cProcStyle1") : QStringLiteral("g.cProcStyle1"), inner, archive,
             k.typeName ? QStringLiteral(" LEFT JOIN (%1) b ON b.cTypeCode = g.typeCode").arg(OpenItems::typeNamesSql())
                   : QString());
}

// Cash settlements and note steps, read from their views.
QString otherKindSql(const QString &kind, bool ar)
{
    const QString open = QStringLiteral(" AND a.cPZID IS NULL AND a.iPeriod > 0");
    // Cash settlements are the iFlag 5 "XJ" rows; receivables sum credits and payables debits.
    // Each also shows the largest name and id of its co-document.
    if (kind == QLatin1String("XJ")) {
        // A receivables cash settlement counts once its invoice is audited.
        const QString from = ar ? QStringLiteral("Ap_DetailCust a JOIN SaleBillVouch s ON a.cCoVouchType = s.cVouchType"
                                                 " AND a.cCoVouchID = s.cSBVCode AND COALESCE(s.cVerifier, '') <> ''")
                                : QStringLiteral("Ap_DetailVend a");
        return QStringLiteral("SELECT 'XJ' AS cProcStyle, '现结' AS cProcStyle1, a.cCancelNo AS cCancelNo1,"
                              " MAX(a.cTypeName) AS cVouchType1, %1, SUM(a.%2) AS iDAmount,"
                              " MAX(t.cTypeName) AS cCoVouchType, MAX(a.cCoVouchID) AS cCoVouchID, MAX(a.Auto_ID) AS lastRow"
                              " FROM %3 LEFT JOIN Ap_VouchType t ON a.cCoVouchType = t.cTypeCode"
                              " WHERE a.iFlag = 5 AND a.cProcStyle = 'XJ'%4{conditions}"
                              " GROUP BY a.cCancelNo ORDER BY MAX(a.Auto_ID)")
            .arg(kNames, ar ? QStringLiteral("iCAmount") : QStringLiteral("iDAmount"), from, open);
    }
    // Note steps come from the side's note view; the group's last row is MAX(ID) there, not
    // Auto_ID.
    if (kind == QLatin1String("PJ")) {
        // The steps of the side's notes; an interest step books its interest.
        return QStringLiteral("SELECT a.cProcStyle AS cProcStyle, MAX(COALESCE(a.cProcName, a.cProcStyle)) AS cProcStyle1,"
                              " a.cCancelNo AS cCancelNo1, a.cProcStyle AS cVouchType1, MAX(a.cVouchID) AS cVouchID1,"
                              " MAX(a.dDate) AS dVouchDate1, MAX(a.cDwName) AS cDwCode1, MAX(a.cDepName) AS cDeptCode1,"
                              " MAX(a.cPersonName) AS cPerson1,"
                              " SUM(CASE WHEN a.cProcStyle = '9B' THEN a.iIntrest ELSE a.iAmount2 END) AS iDAmount, MAX(a.ID) AS lastRow"
                              " FROM %1 a WHERE a.cCancelNo IS NOT NULL AND a.cPzID IS NULL{conditions}"
                              " GROUP BY a.cProcStyle, a.cCancelNo ORDER BY MAX(a.ID)")
            .arg(ar ? QStringLiteral("Ap_NoteCust") : QStringLiteral("Ap_NoteVend"));
    }
    // An unknown kind gives no statement, and LoadZdCandidates then returns an empty list.
    return {};
}

// Both bounds are inclusive and a bound that is empty or does not parse is ignored: with amount1
// "100" an amount of 99.99 is left out, one of 100 is kept.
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

namespace {

// Where a list row's values stand in the statement, found once per statement.
struct CandidateColumns
{
    // Each column is looked up by name once per statement, not once per row.
    explicit CandidateColumns(const KdReader &r)
        : procStyle(r.FieldIndex(QStringLiteral("cProcStyle"))), typeName(r.FieldIndex(QStringLiteral("cProcStyle1"))),
          cancelNo(r.FieldIndex(QStringLiteral("cCancelNo1"))), vouchType(r.FieldIndex(QStringLiteral("cVouchType1"))),
          vouchId(r.FieldIndex(QStringLiteral("cVouchID1"))), date(r.FieldIndex(QStringLiteral("dVouchDate1"))),
          dwName(r.FieldIndex(QStringLiteral("cDwCode1"))), depName(r.FieldIndex(QStringLiteral("cDeptCode1"))),
          personName(r.FieldIndex(QStringLiteral("cPerson1"))), amount(r.FieldIndex(QStringLiteral("iDAmount"))),
          lastRow(r.FieldIndex(QStringLiteral("lastRow")))
    {
    }
    int procStyle, typeName, cancelNo, vouchType, vouchId, date, dwName, depName, personName, amount, lastRow;
};

ZdCandidate readCandidate(const KdReader &r, const CandidateColumns &c, const QString &kind)
{
    ZdCandidate row;
    row.kind = kind;
    row.cProcStyle = r.Text(c.procStyle);
    row.cProcStyle1 = r.Text(c.typeName);
    row.cCancelNo = r.Text(c.cancelNo);
    // Only "BZ" reads its document type from the statement; every other kind shows its process
    // style there.
    row.cVouchType = kind == QLatin1String("BZ") ? r.Text(c.vouchType) : row.cProcStyle;
    row.cVouchID = r.Text(c.vouchId);
    row.dVouchDate = r.Date(c.date);
    row.cDwName = r.Text(c.dwName);
    row.cDepName = r.Text(c.depName);
    row.cPersonName = r.Text(c.personName);
    row.amount = r.Amount(c.amount);
    // Only the cash settlement statement selects the co-document columns.
    if (kind == QLatin1String("XJ")) {
        row.cCoVouchType = r.Text(QStringLiteral("cCoVouchType"));
        row.cCoVouchID = r.Text(QStringLiteral("cCoVouchID"));
    }
    return row;
}

// A list row with the last ledger row of its operation, which orders the list.
struct Listed
{
    // The operation's largest Auto_ID (ID for notes), used both to order the list and to match
    // view rows back to it.
    qint64 lastRow;
    ZdCandidate row;
};
} // namespace
// Declared outside the anonymous namespace, since the macro specializes Qt's QTypeInfo; it lets
// QList move Listed entries as raw memory.
Q_DECLARE_TYPEINFO(Listed, Q_RELOCATABLE_TYPE);
namespace {

// Ids per statement: well within both engines' count of parameters.
constexpr qsizetype kOperationsPerQuery = 500;

// The names of the operations (by their last ledger row) whose rows name
// more than one code, as the view gives them.
void nameFromView(EngineContext &ctx, const KindQuery &kind, const Filter &filter, const QHash<qint64, qsizetype> &mixed,
                  QList<Listed> &rows)
{
    // The cancel numbers of the mixed operations, in the hash's order; each becomes one bound
    // value.
    QStringList cancelNos;
    for (auto it = mixed.cbegin(); it != mixed.cend(); ++it)
        cancelNos << rows.at(it.value()).row.cCancelNo;
    const QString sql = viewForm(kind, ctx.isReceivables());
    for (qsizetype first = 0; first < cancelNos.size(); first += kOperationsPerQuery) {
        const QStringList batch = cancelNos.mid(first, kOperationsPerQuery);
        QVariantList params = filter.params;
        for (const QString &cancelNo : batch)
            params << cancelNo;
        // The user's conditions apply again, so the view's groups are the same as the ledger's;
        // the view statement must keep its "{conditions}" after the kind's rows.
        const QString conditions = filter.sql + QStringLiteral(" AND a.cCancelNo IN (%1)").arg(KdPlaceholders(batch.size()));
        KdReader r = ctx.db.Query(QString(sql).replace(QStringLiteral("{conditions}"), conditions), params);
        const CandidateColumns c(r);
        while (r.Next()) {
            // A view row is matched to its list row by its last row; view rows whose last row is
            // not a mixed entry (other operations sharing a cancel number) are skipped.
            const auto at = mixed.constFind(r.Value(c.lastRow).toLongLong());
            if (at == mixed.cend())
                continue;
            ZdCandidate &row = rows[at.value()].row;
            row.cDwName = r.Text(c.dwName);
            row.cDepName = r.Text(c.depName);
            row.cPersonName = r.Text(c.personName);
            // Only type-named kinds take their caption again from the view.
            if (kind.typeName)
                row.cProcStyle1 = r.Text(c.typeName);
        }
    }
}

} // namespace

// The operations of one kind that wait for a voucher, filtered by the user's conditions, in order
// of their last ledger row.
QVector<ZdCandidate> LoadZdCandidates(EngineContext &ctx, const QString &kind, const ZdConditions &conditions)
{
    const bool ar = ctx.isReceivables();
    // Whether a counterparty was given changes how "BZ" sums its amount.
    const std::optional<KindQuery> ledger = ledgerKind(kind, ar, !conditions.cDwCode.isEmpty());
    const QString sql = ledger ? ledgerForm(*ledger, ar) : otherKindSql(kind, ar);
    // An unknown kind: no statement run, an empty list.
    if (sql.isEmpty())
        return {};
    const Filter filter = conditionsOf(kind, conditions);
    QList<Listed> listed;
    QHash<qint64, qsizetype> mixed;     // last ledger row -> list row
    KdReader r = ctx.db.Query(QString(sql).replace(QStringLiteral("{conditions}"), filter.sql), filter.params);
    const CandidateColumns c(r);
    // Only the ledger form has a mixed column; view statements give -1 and never mark a row.
    const int mixedAt = ledger ? r.FieldIndex(QStringLiteral("mixed")) : -1;
    while (r.Next()) {
        ZdCandidate row = readCandidate(r, c, kind);
        // The amount range is checked before a row is listed, so operations out of range are never
        // named from the view.
        if (!inAmountRange(row.amount, conditions))
            continue;
        const qint64 lastRow = r.Value(c.lastRow).toLongLong();
        // Keyed by the last ledger row, with the index the row is about to take in the list.
        if (mixedAt >= 0 && r.Int(mixedAt) != 0)
            mixed.insert(lastRow, listed.size());
        listed.append({lastRow, std::move(row)});
    }
    if (!mixed.isEmpty())
        nameFromView(ctx, *ledger, filter, mixed, listed);
    // The ledger form is unordered, so the list is ordered here; the view forms' own order is the
    // same.
    std::sort(listed.begin(), listed.end(), [](const Listed &x, const Listed &y) { return x.lastRow < y.lastRow; });
    QVector<ZdCandidate> rows;
    rows.reserve(listed.size());
    for (Listed &l : listed)
        rows << std::move(l.row);
    // Transfer operations stay only when IsPzNeeded asks for a voucher, one call per listed row.
    if (kind == QLatin1String("ZZ"))
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](const ZdCandidate &row) { return !IsPzNeeded(ctx, row.cProcStyle, row.cCancelNo); }),
                   rows.end());
    return rows;
}
