#include "remote/basedatamerge.h"

#include "common/enginecontext.h"
#include "common/refkinds.h"
#include "common/values.h"
#include "db/schematable.h"
#include "kit/kderror.h"
#include "remote/transferfile.h"

#include <functional>

using TransferFile::Row;
using TransferFile::textOf;

namespace {

// Leaf-test kinds of the coded archives.
constexpr int kCustomerClassKind = 3;
constexpr int kVendorClassKind = 4;
constexpr int kDistrictKind = 5;

class Merger
{
public:
    Merger(EngineContext &ctx, KdDatabase &file) : m_ctx(ctx), m_file(file) {}

    using AfterAdd = std::function<void(const Row &)>;
    using Accept = std::function<bool(const Row &)>;

    // Adds the file rows of `table` whose key the account lacks.
    void merge(const QString &table, const QString &key, const AfterAdd &after = {}, const Accept &accept = {},
               const QString &fileTable = {});
    // The ancestors of an added tree entry are no leaves any more.
    AfterAdd clearParentLeaf(const QString &table, const QString &code, const QString &leaf, const QString &grade);
    bool counterpartyAccepted(const Row &row, bool receivables);
    bool subjectAccepted(const Row &row);
    void mergeItemClasses();

private:
    QStringList accountColumns(const QString &table, const QStringList &fileColumns);
    void createItemTables(const QString &itemClass);
    void mergeStructure(const QString &itemClass);

    EngineContext &m_ctx;
    KdDatabase &m_file;
};

QStringList Merger::accountColumns(const QString &table, const QStringList &fileColumns)
{
    const QStringList own = TransferFile::columnsOf(m_ctx.db, table);
    QStringList columns;
    for (const QString &column : fileColumns) {
        const auto it = std::find_if(own.cbegin(), own.cend(),
                                     [&column](const QString &o) { return o.compare(column, Qt::CaseInsensitive) == 0; });
        if (it == own.cend())
            throw KdError(QStringLiteral("表%1没有字段%2").arg(table, column));
        columns << *it;
    }
    return columns;
}

void Merger::merge(const QString &table, const QString &key, const AfterAdd &after, const Accept &accept,
                   const QString &fileTable)
{
    const QString source = fileTable.isEmpty() ? table : fileTable;
    const QStringList fileColumns = TransferFile::columnsOf(m_file, source);
    if (fileColumns.isEmpty())
        throw KdError(QStringLiteral("传输文件中没有表%1").arg(source));
    const QStringList columns = accountColumns(table, fileColumns);
    const QString fileKey = KdDatabase::checkedName(key, fileColumns);
    QVector<Row> rows;
    for (KdReader r = m_file.Query(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(source, fileKey)); r.Next();)
        rows << TransferFile::rowOf(r);
    for (const Row &row : rows) {
        const QString code = textOf(row, key);
        if (code.isEmpty())
            continue;
        if (m_ctx.db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(table, key), {code}).isValid())
            continue;
        if (accept && !accept(row))
            continue;
        TransferFile::insertRow(m_ctx.db, table, columns, row);
        if (after)
            after(row);
    }
}

Merger::AfterAdd Merger::clearParentLeaf(const QString &table, const QString &code, const QString &leaf,
                                         const QString &grade)
{
    return [this, table, code, leaf, grade](const Row &row) {
        m_ctx.db.Execute(QStringLiteral("UPDATE %1 SET %3 = 0 WHERE left(?, length(%2)) = %2 AND %4 < ?")
                             .arg(table, code, leaf, grade),
                         {textOf(row, code), row.value(grade.toLower())});
    };
}

// A counterparty comes in only under a leaf class and district of this
// account (or none).
bool Merger::counterpartyAccepted(const Row &row, bool receivables)
{
    const QString dwClass = textOf(row, receivables ? QStringLiteral("cCCCode") : QStringLiteral("cVCCode"));
    const QString district = textOf(row, QStringLiteral("cDCCode"));
    return (dwClass.isEmpty() || IsLeafCode(m_ctx, dwClass, receivables ? kCustomerClassKind : kVendorClassKind))
           && (district.isEmpty() || IsLeafCode(m_ctx, district, kDistrictKind));
}

// Tables whose rows carry amounts on a subject: documents, ledger rows,
// vouchers and balances.
const struct { const char *table, *column; } kSubjectUses[] = {
    {"Ap_Detail", "cCode"}, {"Ap_CloseBill", "cCode"}, {"Ap_Vouch", "cCode"},  {"Ap_Vouchs", "cCode"},
    {"Ap_Note", "cCode"},   {"Ap_Note_Sub", "cCode"},  {"GL_accvouch", "ccode"}, {"GL_accsum", "cCode"},
    {"GL_accass", "ccode"},
};

// A subject added under a leaf makes that leaf a parent, as in every tree;
// under a leaf that already carries amounts it would leave them on a
// parent, so the file's subject stays out and the result says why.
bool Merger::subjectAccepted(const Row &row)
{
    const QString code = textOf(row, QStringLiteral("ccode"));
    for (KdReader r = m_ctx.db.Query(QStringLiteral("SELECT ccode FROM Code WHERE bend = 1 AND length(ccode) < length(?)"
                                                    " AND left(?, length(ccode)) = ccode"),
                                     {code, code});
         r.Next();) {
        const QString leaf = r.Text(QStringLiteral("ccode"));
        for (const auto &use : kSubjectUses) {
            if (m_ctx.db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1")
                                    .arg(QLatin1String(use.table), QLatin1String(use.column)),
                                {leaf})
                    .isValid()) {
                m_ctx.messages.add(QStringLiteral("科目%1已有数据，不能增加其下级科目%2，该科目未导入。").arg(leaf, code),
                                   MsgStyle::Information);
                return false;
            }
        }
    }
    return true;
}

void Merger::mergeItemClasses()
{
    QVector<Row> rows;
    for (KdReader r = m_file.Query(QStringLiteral("SELECT * FROM fitem ORDER BY citem_class")); r.Next();)
        rows << TransferFile::rowOf(r);
    const QStringList columns = accountColumns(QStringLiteral("fitem"), TransferFile::columnsOf(m_file, QStringLiteral("fitem")));
    for (const Row &row : rows) {
        const QString itemClass = textOf(row, QStringLiteral("citem_class"));
        if (!TransferFile::isItemClassCode(itemClass))
            throw KdError(QStringLiteral("项目大类编码“%1”不合法").arg(itemClass));
        const bool isNew =
            !m_ctx.db.Scalar(QStringLiteral("SELECT 1 FROM fitem WHERE citem_class = ? LIMIT 1"), {itemClass}).isValid();
        if (isNew)
            TransferFile::insertRow(m_ctx.db, QStringLiteral("fitem"), columns, row);
        if (textOf(row, QStringLiteral("ctable")).compare(QLatin1String("inventory"), Qt::CaseInsensitive) == 0)
            continue;
        if (isNew) {
            createItemTables(itemClass);
            mergeStructure(itemClass);
        }
        merge(TransferFile::itemCategoryTable(itemClass), QStringLiteral("cItemCcode"));
        merge(TransferFile::itemTable(itemClass), QStringLiteral("citemcode"));
    }
}

// Tables left over from a class that fitem forgot are kept: their rows
// are the account's own.
void Merger::createItemTables(const QString &itemClass)
{
    const SqlEngine engine = m_ctx.db.Engine();
    const QList<Schema::Table> tables{
        Schema::table(TransferFile::itemCategoryTable(itemClass),
                      QStringLiteral("i_id id, cItemCcode text(22), cItemCname text(20), iItemCgrade byte, bItemCend flag"),
                      {}, {QStringLiteral("unique cItemCcode")}),
        Schema::table(TransferFile::itemTable(itemClass),
                      QStringLiteral("I_id id, citemcode text(20), citemname text(60), bclose flag, citemccode text(22),"
                                     " iotherused int"),
                      {}, {QStringLiteral("unique citemcode"), QStringLiteral("citemccode"), QStringLiteral("citemname")}),
    };
    for (const Schema::Table &table : tables) {
        if (m_ctx.db.TableExists(table.name))
            continue;
        m_ctx.db.Execute(Schema::createTableSql(table, engine));
        for (const Schema::Index &index : table.indexes)
            m_ctx.db.Execute(Schema::createIndexSql(table, index));
    }
}

// The column list of a new class replaces what the account kept of it;
// each user column of a known type is added to the item table unless
// the table has it.
void Merger::mergeStructure(const QString &itemClass)
{
    const QString itemTable = TransferFile::itemTable(itemClass);
    const QStringList columns =
        accountColumns(QStringLiteral("fitemstructure"), TransferFile::columnsOf(m_file, QStringLiteral("fitemstructure")));
    m_ctx.db.Execute(QStringLiteral("DELETE FROM fitemstructure WHERE citem_class = ?"), {itemClass});
    QVector<Row> rows;
    for (KdReader r = m_file.Query(QStringLiteral("SELECT * FROM fitemstructure WHERE citem_class = ? ORDER BY citem_sqr"),
                                   {itemClass});
         r.Next();)
        rows << TransferFile::rowOf(r);
    for (const Row &row : rows) {
        const QString type = TransferFile::userColumnType(row.value(QStringLiteral("itype")).toInt(), m_ctx.db.Engine(),
                                                          row.value(QStringLiteral("ilength")).toInt());
        const QString column = textOf(row, QStringLiteral("cfield_name"));
        if (row.value(QStringLiteral("imode")).toInt() >= 6 && !type.isEmpty()) {
            if (!TransferFile::isColumnName(column))
                throw KdError(QStringLiteral("项目大类“%1”的栏目名“%2”不合法").arg(itemClass, column));
            if (!m_ctx.db.ColumnExists(itemTable, column))
                m_ctx.db.Execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(itemTable, column, type));
        }
        TransferFile::insertRow(m_ctx.db, QStringLiteral("fitemstructure"), columns, row);
    }
}

} // namespace

void MergeBaseData(EngineContext &ctx, KdDatabase &file)
{
    Merger m(ctx, file);
    const bool receivables = ctx.isReceivables();
    if (receivables)
        m.merge(QStringLiteral("CustomerClass"), QStringLiteral("cCCCode"),
                m.clearParentLeaf(QStringLiteral("CustomerClass"), QStringLiteral("cCCCode"), QStringLiteral("bCCEnd"),
                                  QStringLiteral("iCCGrade")));
    else
        m.merge(QStringLiteral("VendorClass"), QStringLiteral("cVCCode"),
                m.clearParentLeaf(QStringLiteral("VendorClass"), QStringLiteral("cVCCode"), QStringLiteral("bVCEnd"),
                                  QStringLiteral("iVCGrade")));
    m.merge(QStringLiteral("DistrictClass"), QStringLiteral("cDCCode"),
            m.clearParentLeaf(QStringLiteral("DistrictClass"), QStringLiteral("cDCCode"), QStringLiteral("bDCEnd"),
                              QStringLiteral("iDCGrade")));
    const auto accept = [&m, receivables](const Row &row) { return m.counterpartyAccepted(row, receivables); };
    if (receivables)
        m.merge(QStringLiteral("Customer"), QStringLiteral("cCusCode"), {}, accept);
    else
        m.merge(QStringLiteral("Vendor"), QStringLiteral("cVenCode"), {}, accept);
    m.merge(QStringLiteral("Department"), QStringLiteral("cDepCode"),
            m.clearParentLeaf(QStringLiteral("Department"), QStringLiteral("cDepCode"), QStringLiteral("bDepEnd"),
                              QStringLiteral("iDepGrade")));
    m.merge(QStringLiteral("Person"), QStringLiteral("cPersonCode"));
    m.merge(QStringLiteral("Code"), QStringLiteral("ccode"),
            m.clearParentLeaf(QStringLiteral("Code"), QStringLiteral("ccode"), QStringLiteral("bend"), QStringLiteral("igrade")),
            [&m](const Row &row) { return m.subjectAccepted(row); });
    m.merge(QStringLiteral("SettleStyle"), QStringLiteral("cSSCode"),
            m.clearParentLeaf(QStringLiteral("SettleStyle"), QStringLiteral("cSSCode"), QStringLiteral("bSSEnd"),
                              QStringLiteral("iSSGrade")));
    m.mergeItemClasses();
    m.merge(QStringLiteral("foreigncurrency"), QStringLiteral("cexch_name"));
}
