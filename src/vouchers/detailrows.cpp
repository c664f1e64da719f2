/*
 * Reads ledger rows from a KdReader into forms the voucher builders use, and fills voucher lines
 * (clsFL) from them. RowMaps turns each row into a map keyed by lower-case names, caching the
 * sorted column list from the first reader it sees. DetailRow copies a row's values and shares one
 * DetailColumns, made from the first row, with every later row of the same query, so name lookups
 * and the cdefine1-10 positions are resolved once per query. LoadOperationRows builds such rows
 * for one operation, and FillFromRow, SetRowWriteBack and SetLineDefines copy their columns onto a
 * line.
 */
#include "detailrows.h"
#include "keptsql.h"

#include "common/bytestring.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "linebuilders.h"
#include "kit/variants.h"

#include <algorithm>
#include <array>
#include <map>

namespace {

// cdefine1-10: every line of a run reads them.
const std::array<QString, 10> &defineColumns()
{
    // Built on first use and reused: "cdefine1" to "cdefine10", with index 0 holding "cdefine1".
    static const std::array<QString, 10> columns = [] {
        std::array<QString, 10> c;
        for (size_t i = 0; i < c.size(); ++i)
            c[i] = QStringLiteral("cdefine%1").arg(i + 1);
        return c;
    }();
    return columns;
}

} // namespace

QVariantMap RowMaps::of(const KdReader &r, bool skipNull)
{
    // The column list is taken from the first reader passed and kept, so every later call must
    // pass a reader with the same columns in the same order.
    if (m_columns.isEmpty()) {
        for (int i = 0; i < r.FieldCount(); ++i)
            m_columns.append({r.FieldName(i).toLower(), i});
        // A stable sort keeps equal names in reader order: fields "B", "a", "A" become a(1), a(2),
        // b(0), and only a(2) is marked repeated.
        std::stable_sort(m_columns.begin(), m_columns.end(),
                         [](const Column &a, const Column &b) { return a.name < b.name; });
        for (qsizetype i = 1; i < m_columns.size(); ++i)
            m_columns[i].repeated = m_columns.at(i).name == m_columns.at(i - 1).name;
    }
    std::map<QString, QVariant> line;
    // Names arrive in ascending order, so the end hint makes each insert constant time, and
    // insert_or_assign lets a repeated name overwrite the earlier one, keeping the last column.
    for (const Column &c : std::as_const(m_columns)) {
        QVariant value = r.Value(c.index);
        if (skipNull && Variants::isAbsent(value)) {
            // A skipped null under a repeated name also drops the earlier column's value, so the
            // name ends up absent instead of holding the earlier value.
            if (c.repeated)
                line.erase(c.name);
        } else {
            line.insert_or_assign(line.end(), c.name, std::move(value));
        }
    }
    return QVariantMap(std::move(line));
}

DetailColumns::DetailColumns(const KdReader &r)
{
    m_defines.fill(-1);
    // If two fields match the same cdefine name, the later field's index wins.
    for (int i = 0; i < r.FieldCount(); ++i) {
        const QString name = r.FieldName(i);
        m_columns.append(name);
        // found here rather than asked of m_columns, whose first names
        // asked are searched fastest: the builders' own
        for (size_t d = 0; d < m_defines.size(); ++d)
            if (name.compare(defineColumns().at(d), Qt::CaseInsensitive) == 0)
                m_defines[d] = i;
    }
}

int DetailColumns::indexOf(const QString &field) const
{
    return m_columns.indexOf(field);
}

DetailRow DetailRow::of(const KdReader &r, DetailColumns::Shared &columns)
{
    // The first row creates the shared columns and later rows reuse them through the same
    // `columns` argument, so it must start empty for each new query.
    if (!columns)
        columns.reset(new DetailColumns(r));
    DetailRow row;
    row.m_columns = columns;
    row.m_values.reserve(columns->count());
    for (int i = 0; i < columns->count(); ++i)
        row.m_values.append(r.Value(i));
    return row;
}

QVariant DetailRow::Value(const QString &field) const
{
    // A default-built row has no columns and gives -1, which Value(int) turns into a null
    // QVariant.
    return Value(m_columns ? m_columns->indexOf(field) : -1);
}

QVariantMap DetailRow::map() const
{
    QVariantMap v;
    // A plain insert overwrites, so a name present twice keeps the later column's value.
    for (int i = 0; i < m_values.size(); ++i)
        v.insert(m_columns->name(i).toLower(), m_values.at(i));
    return v;
}

QString DetailRow::text(const char *column) const
{
    return NullToEmpty(Value(QString::fromLatin1(column)));
}

Money DetailRow::amount(const char *column) const
{
    return Money::fromVariant(Value(QString::fromLatin1(column)));
}

double DetailRow::number(const char *column) const
{
    return Value(QString::fromLatin1(column)).toDouble();
}

QDate DetailRow::date(const char *column) const
{
    return Value(QString::fromLatin1(column)).toDate();
}

int DetailRow::flag() const
{
    return Value(QStringLiteral("iFlag")).toInt();
}

bool DetailRow::prepay() const
{
    return Value(QStringLiteral("bPrepay")).toInt() != 0;
}

bool DetailRow::receivables() const
{
    // The comparison is exact, so any other cFlag, including a null one, counts as not
    // receivables.
    return text("cFlag") == QLatin1String("AR");
}

QList<DetailRow> LoadOperationRows(EngineContext &ctx, const QString &code, const QString &cancelNo,
                                   bool sessionSideOnly, bool withoutVoucher)
{
    // Placeholders are bound in the order code, cancelNo, then cFlag only when its clause is
    // appended; the cPZID clause takes no parameter, so the order holds in all four combinations.
    QString sql = QStringLiteral("SELECT * FROM Ap_Detail WHERE cProcStyle = ? AND cCancelNo = ?");
    QVariantList params{code, cancelNo};
    if (withoutVoucher)
        sql += QStringLiteral(" AND cPZID IS NULL");
    if (sessionSideOnly) {
        sql += QStringLiteral(" AND cFlag = ?");
        params << ctx.values().cFlag;
    }
    sql += QStringLiteral(" ORDER BY Auto_ID");
    QList<DetailRow> rows;
    // Starts empty and is filled by the first row, so all rows of this query share one column set.
    DetailColumns::Shared columns;
    for (KdReader r = KeptQuery(ctx, sql, params); r.Next();)
        rows << DetailRow::of(r, columns);
    return rows;
}

void SetRowWriteBack(clsFL &line, const DetailRow &row)
{
    const QString source = row.text("cCoVouchType");
    // Rows on a receipt or payment (co-voucher type 48 or 49) write back to the settlement: the
    // table is AP_CloseBill, the field name carries the type itself, and the id is cCoVouchID.
    if (source == QLatin1String("48") || source == QLatin1String("49")) {
        line.cTableName = QStringLiteral("AP_CloseBill");
        line.cFieldName = source;
        line.iBillno_id = row.text("cCoVouchID");
    } else {
        line.cTableName = QStringLiteral("AP_Detail");
        line.cFieldName = QStringLiteral("Auto_ID");
        line.iBillno_id = row.text("Auto_ID");
    }
}

QString LineNoteNumber(const QString &orderNo)
{
    // Length and cut are measured in bytes, not characters, by ByteLen and ByteLeft.
    return ByteLen(orderNo) > 10 ? ByteLeft(orderNo, 10) : orderNo;
}

void FillFromRow(const EngineContext &ctx, clsFL &line, const DetailRow &row)
{
    line.idoc = 0;
    line.coutbillsign = row.text("cVouchType");
    line.coutid = row.text("cVouchID");
    line.cDigest = row.text("cDigest");
    line.cdept_id = row.text("cDeptCode");
    line.cperson_id = row.text("cPerson");
    (row.receivables() ? line.ccus_id : line.csup_id) = row.text("cDwCode");
    line.nfrat = LineRate(ctx, row.text("cexch_name"), row.number("iExchRate"));
    // The write-back target here is the ledger row itself even for settlement rows;
    // SetRowWriteBack is what applies the settlement rule.
    line.cTableName = QStringLiteral("AP_Detail");
    line.cFieldName = QStringLiteral("Auto_ID");
    line.iBillno_id = row.text("Auto_ID");
    line.iLink = row.flag();
    SetLineDefines(line, row);
}

void SetLineDefines(clsFL &line, const KdReader &r)
{
    for (size_t i = 0; i < line.cDefine.size(); ++i) {
        const QString &field = defineColumns().at(i);
        // A field the reader lacks leaves a null QVariant, not the previous line's value.
        line.cDefine[i] = r.HasField(field) ? r.Value(field) : QVariant();
    }
}

void SetLineDefines(clsFL &line, const DetailRow &row)
{
    // define takes 1-based numbers, so slot i reads cdefine(i+1).
    for (size_t i = 0; i < line.cDefine.size(); ++i)
        line.cDefine[i] = row.define(int(i + 1));
}
