#include "documents/vouchlistquery.h"

#include "common/enginecontext.h"
#include "common/invoicelines.h"
#include "common/sessioncontext.h"
#include "common/vouchkinds.h"
#include "kit/kderror.h"
#include "kit/kdvalues.h"

#include <QStringList>

#include <optional>
#include <utility>

namespace {

// An invoice's amounts and what is open of them, from the sums of its lines
// that its head keeps.
QString headAmounts()
{
    using namespace InvoiceHeadTotals;
    return QStringLiteral("h.%1 AS iAmount_f, h.%2 AS iAmount, h.%1 - h.%3 AS iRAmount_f, h.%2 - h.%4 AS iRAmount")
        .arg(QLatin1String(iAmount_f), QLatin1String(iAmount), QLatin1String(paid_f), QLatin1String(paid));
}

// Invoices of a side, one row per head: the source is a plain scan of the
// heads that a filter, an order and a limit reach through the heads' index,
// no line read. The flag of the side is the one parameter. The opening flag
// is tested as two plain conditions, whose share of the rows the planner
// knows, not as COALESCE.
QString purchaseInvoices()
{
    return QStringLiteral(
               "SELECT h.PBVID AS nHeadID, h.cPBVBillType AS cVouchType, h.cPBVCode AS cVouchID, h.dPBVDate AS dVouchDate,"
               " NoCase(COALESCE(h.cUnitCode, h.cVenCode)) AS cDwCode, h.cDepCode AS cDepCode, h.cPersonCode AS cPersonCode,"
               " h.cexch_name AS cexch_name, %1, h.cPBVVerifier AS cCheckMan, h.dSDate AS dSDate,"
               " CASE WHEN h.bNegative <> 0 THEN 1 ELSE 0 END AS bRed, h.cPBVMemo AS cDigest, 1 AS bInvoice,"
               " CASE WHEN EXISTS (SELECT 1 FROM Ap_CloseBill c WHERE c.cCoVouchType = h.cPBVBillType"
               " AND c.cCoVouchID = h.cPBVCode AND c.cFlag = ?) THEN 1 ELSE 0 END AS bCash"
               " FROM PurBillVouch h WHERE (h.bFirst = 0 OR h.bFirst IS NULL)")
        .arg(headAmounts());
}

QString salesInvoices()
{
    return QStringLiteral(
               "SELECT h.SBVID AS nHeadID, h.cVouchType AS cVouchType, h.cSBVCode AS cVouchID, h.dDate AS dVouchDate,"
               " h.cCusCode AS cDwCode, h.cDepCode AS cDepCode, h.cPersonCode AS cPersonCode,"
               " h.cexch_name AS cexch_name, %1, h.cVerifier AS cCheckMan, CAST(NULL AS DATE) AS dSDate,"
               " CASE WHEN h.bReturnFlag <> 0 THEN 1 ELSE 0 END AS bRed, h.cMemo AS cDigest, 1 AS bInvoice,"
               " CASE WHEN EXISTS (SELECT 1 FROM Ap_CloseBill c WHERE c.cCoVouchType = h.cVouchType"
               " AND c.cCoVouchID = h.cSBVCode AND c.cFlag = ?) THEN 1 ELSE 0 END AS bCash"
               " FROM SaleBillVouch h WHERE (h.bFirst = 0 OR h.bFirst IS NULL)")
        .arg(headAmounts());
}

// Other documents entered through the card (opening ones have their own
// list). A payable document is red when it stands on the debit side, a
// receivable one when it stands on the credit side. Their amounts are kept
// unsigned; the list shows a red one negative, as it shows red invoices,
// so that its totals add up and the card opens it as red.
QString otherDocuments(bool receivables)
{
    const QString red = QStringLiteral("a.bD_C %1 0").arg(receivables ? QStringLiteral("=") : QStringLiteral("<>"));
    const auto signedAmount = [&red](const char *column) {
        return QStringLiteral("CASE WHEN %1 THEN -a.%2 ELSE a.%2 END AS %2").arg(red, QLatin1String(column));
    };
    return QStringLiteral(
               "SELECT a.Auto_ID AS nHeadID, a.cVouchType AS cVouchType, a.cVouchID AS cVouchID, a.dVouchDate AS dVouchDate,"
               " a.cDwCode AS cDwCode, a.cDeptCode AS cDepCode, a.cPerson AS cPersonCode,"
               " a.cexch_name AS cexch_name, %2, %3, %4, %5, a.cCheckMan AS cCheckMan,"
               " CAST(NULL AS DATE) AS dSDate, CASE WHEN %1 THEN 1 ELSE 0 END AS bRed,"
               " a.cDigest AS cDigest, 0 AS bInvoice, 0 AS bCash"
               " FROM Ap_Vouch a WHERE a.cFlag = ? AND (a.bStartFlag = 0 OR a.bStartFlag IS NULL)")
        .arg(red, signedAmount("iAmount_f"), signedAmount("iAmount"), signedAmount("iRAmount_f"),
             signedAmount("iRAmount"));
}

Money typedAmount(const QString &text)
{
    bool ok = false;
    const Money amount = ListAmountValue(text, &ok);
    if (!ok)
        throw KdError(QStringLiteral("金额不合法！"));
    return amount;
}

class Conditions
{
public:
    void add(const QString &condition, const QVariant &value = {})
    {
        m_text += QStringLiteral(" AND ") + condition;
        if (value.isValid())
            m_params.append(value);
    }
    const QString &text() const { return m_text; }
    const QVariantList &params() const { return m_params; }

private:
    QString m_text;
    QVariantList m_params;
};

QVariant moneyValue(const QString &text)
{
    return QVariant::fromValue(typedAmount(text));
}

} // namespace

namespace {

// The filter as conditions on the columns of a source "v", and the two
// sources of the side (its invoices, its other documents) with the
// parameters each needs before the conditions.
struct ListSource
{
    QString invoices, others;
    QVariantList invoiceParams, otherParams;
    Conditions where;
};

ListSource listSource(const EngineContext &ctx, const VouchListFilter &f)
{
    const QString side = ctx.values().cFlag;
    const bool receivables = ctx.isReceivables();

    ListSource source;
    source.invoices = receivables ? salesInvoices() : purchaseInvoices();
    source.others = otherDocuments(receivables);
    source.invoiceParams = {side};
    source.otherParams = {side};
    if (!f.cVouchType.isEmpty()) {
        // A type alone holds most of the documents: SQLite, which keeps no
        // figures of how many, would still take the index of type and
        // number and sort every one of them. The unary plus keeps the
        // column's collation but not its index, so the list's order comes
        // from the date index. With numbers the number's index is the narrow one.
        const bool typeAlone = ctx.db.Engine() == SqlEngine::SQLite && f.cVouchID1.isEmpty() && f.cVouchID2.isEmpty();
        source.where.add(typeAlone ? QStringLiteral("+v.cVouchType = ?") : QStringLiteral("v.cVouchType = ?"),
                         f.cVouchType);
    }
    if (!f.cDwCode1.isEmpty() && f.cDwCode2.isEmpty()) {
        source.where.add(QStringLiteral("v.cDwCode = ?"), f.cDwCode1);
    } else {
        if (!f.cDwCode1.isEmpty())
            source.where.add(QStringLiteral("v.cDwCode >= ?"), f.cDwCode1);
        if (!f.cDwCode2.isEmpty())
            source.where.add(QStringLiteral("v.cDwCode <= ?"), f.cDwCode2);
    }
    if (!f.cVouchID1.isEmpty())
        source.where.add(QStringLiteral("v.cVouchID >= ?"), f.cVouchID1);
    if (!f.cVouchID2.isEmpty())
        source.where.add(QStringLiteral("v.cVouchID <= ?"), f.cVouchID2);
    for (const std::optional<QDate> &date : {f.dVouchDate1, f.dVouchDate2})
        if (date && !date->isValid())
            throw KdError(QStringLiteral("日期非法!"));
    if (f.dVouchDate1)
        source.where.add(QStringLiteral("v.dVouchDate >= ?"), *f.dVouchDate1);
    if (f.dVouchDate2)
        source.where.add(QStringLiteral("v.dVouchDate <= ?"), *f.dVouchDate2);
    if (!f.cExchName.isEmpty())
        source.where.add(QStringLiteral("v.cexch_name = ?"), f.cExchName);
    if (!f.bDir.isNull() && f.bDir.isValid())
        source.where.add(f.bDir.toInt() != 0 ? QStringLiteral("v.bRed = 0") : QStringLiteral("v.bRed = 1"));
    if (!f.iAmount_f1.trimmed().isEmpty())
        source.where.add(QStringLiteral("v.iAmount_f >= ?"), moneyValue(f.iAmount_f1));
    if (!f.iAmount_f2.trimmed().isEmpty())
        source.where.add(QStringLiteral("v.iAmount_f <= ?"), moneyValue(f.iAmount_f2));
    if (!f.iAmount1.trimmed().isEmpty())
        source.where.add(QStringLiteral("v.iAmount >= ?"), moneyValue(f.iAmount1));
    if (!f.iAmount2.trimmed().isEmpty())
        source.where.add(QStringLiteral("v.iAmount <= ?"), moneyValue(f.iAmount2));
    if (!f.cDepCode.isEmpty())
        source.where.add(QStringLiteral("v.cDepCode = ?"), f.cDepCode);
    if (!f.cPersonCode.isEmpty())
        source.where.add(QStringLiteral("v.cPersonCode = ?"), f.cPersonCode);
    if (f.iCheck == 1)
        source.where.add(QStringLiteral("v.cCheckMan IS NOT NULL"));
    else if (f.iCheck == 2)
        source.where.add(QStringLiteral("v.cCheckMan IS NULL"));
    // Reimbursement is a purchase invoice's state; other documents pass.
    if (!receivables && f.iSettle == 1)
        source.where.add(QStringLiteral("(v.bInvoice = 0 OR v.dSDate IS NOT NULL)"));
    else if (!receivables && f.iSettle == 2)
        source.where.add(QStringLiteral("(v.bInvoice = 0 OR v.dSDate IS NULL)"));
    if (!f.bPayment.isNull() && f.bPayment.isValid())
        source.where.add(QStringLiteral("v.bCash = 0"));
    if (!f.cDigest.isEmpty())
        source.where.add(QStringLiteral("InStr(COALESCE(v.cDigest, ''), ?) > 0"), f.cDigest);

    return source;
}

const QString kListOrder = QStringLiteral(" ORDER BY v.dVouchDate, v.cVouchType, v.cVouchID");

// The joins of the names.
QString nameJoins(bool receivables)
{
    return (receivables ? QStringLiteral(" LEFT JOIN Customer d ON d.cCusCode = v.cDwCode")
                        : QStringLiteral(" LEFT JOIN Vendor d ON d.cVenCode = v.cDwCode"))
           + QStringLiteral(" LEFT JOIN Ap_VouchType t ON t.cTypeCode = v.cVouchType"
                            " LEFT JOIN Department dep ON dep.cDepCode = v.cDepCode"
                            " LEFT JOIN Person p ON p.cPersonCode = v.cPersonCode");
}

enum ListColumn { LcType, LcTypeName, LcID, LcDate, LcDw, LcDwName, LcExch, LcAmount_f, LcAmount, LcRAmount_f,
                  LcRAmount, LcDepName, LcPersonName, LcCheckMan, LcSDate, LcRed, LcCount };
const char *const kListColumns[LcCount] = {"cVouchType", "cTypeName", "cVouchID", "dVouchDate", "cDwCode",
                                           "cDwName", "cexch_name", "iAmount_f", "iAmount", "iRAmount_f",
                                           "iRAmount", "cDepName", "cPersonName", "cCheckMan", "dSDate", "bRed"};

// Rows a page of the reader holds.
constexpr int kReaderPage = 500;

} // namespace

namespace {

// The list's page statement for a filter: its first page (no key) or the
// page after a row's key.
KeysetPages::PageStatement listPages(const EngineContext &ctx, const VouchListFilter &f)
{
    const ListSource source = listSource(ctx, f);
    const bool receivables = ctx.isReceivables();
    const QString dwName = receivables ? QStringLiteral("NoCase(COALESCE(d.cCusAbbName, d.cCusName))")
                                       : QStringLiteral("NoCase(COALESCE(d.cVenAbbName, d.cVenName))");
    // Each half is read in the list's order from its own index and stops
    // at a page; the page is the first rows of the two merged.
    const auto half = [&](const QString &select) {
        return QStringLiteral("SELECT * FROM (SELECT v.* FROM (%1) v WHERE 1 = 1%2%3")
                   .arg(select, source.where.text(), QStringLiteral("%1"))
               + kListOrder + QStringLiteral(" LIMIT ?)");
    };
    const QString afterKey = QStringLiteral(" AND (v.dVouchDate, v.cVouchType, v.cVouchID) > (?, ?, ?)");
    const QString first = half(source.invoices) + QStringLiteral(" a UNION ALL ") + half(source.others)
                          + QStringLiteral(" b");
    const QString head = QStringLiteral("SELECT v.cVouchType, t.cTypeName AS cTypeName, v.cVouchID, v.dVouchDate, v.cDwCode,"
                                        " %1 AS cDwName, v.cexch_name, v.iAmount_f, v.iAmount, v.iRAmount_f, v.iRAmount,"
                                        " dep.cDepName AS cDepName, p.cPersonName AS cPersonName, v.cCheckMan, v.dSDate,"
                                        " v.bRed FROM (")
                             .arg(dwName);
    const QString tail = QStringLiteral(") v") + nameJoins(receivables) + kListOrder + QStringLiteral(" LIMIT ?");
    const QString firstSql = head + QString(first).arg(QString()) + tail;
    const QString nextSql = head + QString(first).arg(afterKey) + tail;
    const QVariantList invoiceParams = source.invoiceParams + source.where.params();
    const QVariantList otherParams = source.otherParams + source.where.params();
    return [=](const QVariantList &key, int limit) {
        const QVariantList rows{limit};
        return KeysetPages::Statement{key.isEmpty() ? firstSql : nextSql,
                                      invoiceParams + key + rows + otherParams + key + rows + rows};
    };
}

// The filter of one document's list row.
VouchListFilter oneDocument(const QString &type, const QString &number)
{
    VouchListFilter f;
    f.cVouchType = type;
    f.cVouchID1 = f.cVouchID2 = number;
    f.iCheck = f.iSettle = 3;
    return f;
}

} // namespace

VouchListReader::VouchListReader(const EngineContext &ctx, const VouchListFilter &f, std::optional<VouchListKey> after)
    : m_after(std::move(after))
{
    const QVariantList start = m_after ? QVariantList{m_after->dVouchDate, m_after->cVouchType, m_after->cVouchID}
                                       : QVariantList{};
    m_pages = std::make_unique<KeysetPages>(
        ctx.db, listPages(ctx, f),
        QStringList{QStringLiteral("dVouchDate"), QStringLiteral("cVouchType"), QStringLiteral("cVouchID")}, kReaderPage,
        start);
}

VouchListReader::~VouchListReader() = default;

bool VouchListReader::next(VouchListRow &row)
{
    if (!m_pages->next())
        return false;
    const KdReader &r = m_pages->row();
    if (!m_resolved) {
        // Looked up once, not for every field of every row.
        for (int i = 0; i < LcCount; ++i) {
            m_columns[i] = -1;
            for (int c = 0; c < r.FieldCount(); ++c)
                if (r.FieldName(c).compare(QLatin1String(kListColumns[i]), Qt::CaseInsensitive) == 0)
                    m_columns[i] = c;
            if (m_columns[i] < 0)
                throw KdError(QStringLiteral("单据列表缺少列 %1").arg(QLatin1String(kListColumns[i])));
        }
        m_resolved = true;
    }
    const auto value = [&](int column) { return r.Value(m_columns[column]); };
    row.cVouchType = KdValues::text(value(LcType));
    row.cTypeName = KdValues::text(value(LcTypeName));
    row.cVouchID = KdValues::text(value(LcID));
    row.dVouchDate = KdValues::date(value(LcDate));
    row.cDwCode = KdValues::text(value(LcDw));
    row.cDwName = KdValues::text(value(LcDwName));
    row.cexch_name = KdValues::text(value(LcExch));
    row.iAmount_f = KdValues::amount(value(LcAmount_f), QStringLiteral("iAmount_f"));
    row.iAmount = KdValues::amount(value(LcAmount), QStringLiteral("iAmount"));
    row.iRAmount_f = KdValues::amount(value(LcRAmount_f), QStringLiteral("iRAmount_f"));
    row.iRAmount = KdValues::amount(value(LcRAmount), QStringLiteral("iRAmount"));
    row.cDepName = KdValues::text(value(LcDepName));
    row.cPersonName = KdValues::text(value(LcPersonName));
    row.cCheckMan = value(LcCheckMan);
    row.dSDate = KdValues::date(value(LcSDate));
    row.bRed = KdValues::whole(value(LcRed)) != 0;
    HeldDocument::Stamp stamp;
    stamp.addRow(r);
    row.shown = stamp.result();
    m_after = VouchListKey{row.dVouchDate, row.cVouchType, row.cVouchID};
    return true;
}

QList<VouchListRow> Ap_Proc_Vouch(const EngineContext &ctx, const VouchListFilter &filter)
{
    QList<VouchListRow> rows;
    VouchListReader reader(ctx, filter);
    for (VouchListRow row; reader.next(row);)
        rows.append(row);
    return rows;
}

namespace {

// The sums of the totals by the columns a totals statement names them.
const std::pair<const char *, Money VouchListTotals::*> kSums[] = {{"iAmount_f", &VouchListTotals::iAmount_f},
                                                                   {"iAmount", &VouchListTotals::iAmount},
                                                                   {"iRAmount_f", &VouchListTotals::iRAmount_f},
                                                                   {"iRAmount", &VouchListTotals::iRAmount}};

VouchListTotals &operator+=(VouchListTotals &totals, const VouchListTotals &part)
{
    totals.count += part.count;
    for (const auto &[column, sum] : kSums)
        totals.*sum += part.*sum;
    return totals;
}

// A totals statement's row: nCount and the sums.
VouchListTotals readTotals(KdDatabase &db, const QString &sql, const QVariantList &params)
{
    VouchListTotals totals;
    KdReader r = db.Query(sql, params);
    if (!r.Next())
        return totals;
    totals.count = KdValues::whole(r.Value(QStringLiteral("nCount")));
    for (const auto &[column, sum] : kSums) {
        const QVariant value = r.Value(QLatin1String(column));
        if (!value.isNull())
            totals.*sum = KdValues::amount(value, QLatin1String(column));
    }
    return totals;
}

// The currencies of the documents that pass, at most two: the first one
// met and another when there is one, which is all the list asks (more
// than one: no 原币 total). Each read stops at its first row, where a
// minimum and maximum would compare the currency of every document.
QStringList listCurrencies(const EngineContext &ctx, const ListSource &source)
{
    const auto first = [&](const QString &extra, const QVariantList &extraParams) {
        const QString where = QStringLiteral(" WHERE v.cexch_name <> ''") + source.where.text() + extra;
        return ctx.db.Scalar(QStringLiteral("SELECT u.cexch_name FROM (SELECT v.cexch_name FROM (%1) v%3 UNION ALL"
                                            " SELECT v.cexch_name FROM (%2) v%3) u LIMIT 1")
                                 .arg(source.invoices, source.others, where),
                             source.invoiceParams + source.where.params() + extraParams + source.otherParams
                                 + source.where.params() + extraParams);
    };
    const QVariant one = first(QString(), {});
    if (one.isNull() || !one.isValid())
        return {};
    const QVariant other = first(QStringLiteral(" AND v.cexch_name <> ?"), {one});
    QStringList currencies{one.toString()};
    if (!other.isNull() && other.isValid())
        currencies << other.toString();
    return currencies;
}

} // namespace

VouchListTotals Ap_Proc_VouchTotals(const EngineContext &ctx, const VouchListFilter &filter)
{
    const ListSource source = listSource(ctx, filter);
    const QString where = QStringLiteral(" WHERE 1 = 1") + source.where.text();
    const QString sums = QStringLiteral("SELECT COUNT(*) AS nCount, SUM(v.iAmount_f) AS iAmount_f, SUM(v.iAmount) AS iAmount,"
                                        " SUM(v.iRAmount_f) AS iRAmount_f, SUM(v.iRAmount) AS iRAmount FROM (%1) v%2");
    VouchListTotals totals = readTotals(ctx.db, sums.arg(source.invoices, where), source.invoiceParams + source.where.params());
    totals += readTotals(ctx.db, sums.arg(source.others, where), source.otherParams + source.where.params());
    if (totals.count > 0)
        totals.currencies = listCurrencies(ctx, source);
    return totals;
}

bool ListedVouchExists(const EngineContext &ctx, const QString &type, const QString &number)
{
    const QString invoices = ctx.isReceivables()
        ? QStringLiteral("SELECT 1 FROM SaleBillVouch WHERE cVouchType = ? AND cSBVCode = ?")
        : QStringLiteral("SELECT 1 FROM PurBillVouch WHERE cPBVBillType = ? AND cPBVCode = ?");
    if (ctx.db.Scalar(invoices, {type, number}).isValid())
        return true;
    return ctx.db
        .Scalar(QStringLiteral("SELECT 1 FROM Ap_Vouch WHERE cFlag = ? AND cVouchType = ? AND cVouchID = ?"),
                {ctx.values().cFlag, type, number})
        .isValid();
}

std::optional<VouchListRow> ListedVouchRow(const EngineContext &ctx, const QString &type, const QString &number)
{
    const QList<VouchListRow> rows = Ap_Proc_Vouch(ctx, oneDocument(type, number));
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

HeldDocument WatchListedVouch(const EngineContext &ctx, const QString &type, const QVariant &id, const QString &number,
                              const QByteArray &shown)
{
    HeldDocument held(type, id);
    // two rows at most: a second one of the same key would read as a change
    const KeysetPages::Statement one = listPages(ctx, oneDocument(type, number))({}, 2);
    held.watchAsShown(one.sql, one.params, shown);
    return held;
}

QStringList FilterVouchTypes(const EngineContext &ctx)
{
    QStringList types;
    const QString letter = ctx.values().cFlag.right(1);
    const auto add = [&](const QString &sql, const QVariantList &params) {
        for (KdReader r = ctx.db.Query(sql, params); r.Next();)
            types.append(r.Text(QStringLiteral("cTypeCode")) + QLatin1Char(' ') + r.Text(QStringLiteral("cTypeName")));
    };
    add(QStringLiteral("SELECT cTypeCode, cTypeName FROM Ap_VouchType WHERE cTypeCode LIKE ? ORDER BY cTypeCode"),
        {letter + QLatin1Char('%')});
    // The side's invoices follow, so that they too can be listed and audited.
    add(QStringLiteral("SELECT cTypeCode, cTypeName FROM Ap_VouchType WHERE cTypeClass = '1' AND cFlag = ?"
                       " ORDER BY cTypeCode"),
        {letter});
    return types;
}

QString ListAmountText(Money amount)
{
    return amount.toGroupedString(2);
}

Money ListAmountValue(const QString &text, bool *ok)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        if (ok)
            *ok = true;
        return {};
    }
    return Money::fromString(trimmed, ok);
}
