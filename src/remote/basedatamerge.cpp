/*
 * Merges base data from a received transfer file into the account through a Merger that holds both
 * databases and gathers refused rows. MergeBaseData calls merge for each archive in a fixed order,
 * then the item classes and the foreign currencies, and reports every refusal last in one message.
 * Each merge maps the file's columns onto the account table's own names and reads the file rows in
 * key order. It skips keys the account already holds, checks the rest and inserts the accepted
 * ones, clearing the leaf flag of their ancestors. An item class new here also gets its tables and
 * its column structure.
 */
#include "remote/basedatamerge.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "db/archiverules.h"
#include "db/schematable.h"
#include "kit/kderror.h"
#include "remote/transferfile.h"

#include <functional>

using TransferFile::Row;
using TransferFile::textOf;

namespace {

// Refused rows named in the one message of the merge, at most this many.
constexpr int kRefusalsShown = 30;

// Holds the context and the file for one run; m_refused gathers refusal lines across every merge
// call until reportRefusals.
class Merger
{
public:
    Merger(EngineContext &ctx, KdDatabase &file) : m_ctx(ctx), m_file(file) {}

    // Adds the file rows of `table` whose key the account lacks, each
    // checked first as the archive's editor checks it; a row refused is
    // named with its reason.
    void merge(const QString &table, const QString &key, const QString &fileTable = {});
    // Inserts the fitem rows of classes the account lacks, and for each class not bound to
    // inventory merges its categories and items.
    void mergeItemClasses();
    // One message naming every refused row.
    void reportRefusals();

private:
    QString refusal(const QString &table, const QString &code, ArchiveRules::Row &row);
    void clearParentLeaf(const QString &table, const QString &key, const ArchiveRules::Row &row);
    QStringList accountColumns(const QString &table, const QStringList &fileColumns);
    void createItemTables(const QString &itemClass);
    void mergeStructure(const QString &itemClass);

    EngineContext &m_ctx;
    KdDatabase &m_file;
    // Lines of the form archive name[code]：reason, in the order they were found.
    QStringList m_refused;
};

// Maps each file column to the account column of the same name, ignoring case, and keeps the
// account's spelling, so only names the account table has reach the SQL. A file column CCUSCODE
// becomes cCusCode when the account table spells it that way; a column the account lacks throws.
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

// The local currency is the account's own, never a foreign one.
QString Merger::refusal(const QString &table, const QString &code, ArchiveRules::Row &row)
{
    // Only the foreigncurrency table gets this extra test, which compares the trimmed local
    // currency name ignoring case and runs before the archive rules.
    if (table.compare(QLatin1String("foreigncurrency"), Qt::CaseInsensitive) == 0
        && code.compare(m_ctx.values().cLocalExchName.trimmed(), Qt::CaseInsensitive) == 0)
        return QStringLiteral("本位币不能作为外币！");
    // An empty string from the rules means the row may be added.
    return ArchiveRules::Check(m_ctx.db, table, row);
}

void Merger::merge(const QString &table, const QString &key, const QString &fileTable)
{
    // With no separate file table name, the file is read under the account table's name.
    const QString source = fileTable.isEmpty() ? table : fileTable;
    const QStringList fileColumns = TransferFile::columnsOf(m_file, source);
    // A file table with no columns counts as absent and aborts the whole merge by exception.
    if (fileColumns.isEmpty())
        throw KdError(QStringLiteral("传输文件中没有表%1").arg(source));
    const QStringList columns = accountColumns(table, fileColumns);
    // The key passes through checkedName against the file's columns before it enters the ORDER BY
    // text.
    const QString fileKey = KdDatabase::checkedName(key, fileColumns);
    QVector<Row> rows;
    // All rows are read before any insert, in key order, so a parent code such as 01 sorts before
    // its child 0101 and is already in place when the child is checked.
    for (KdReader r = m_file.Query(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(source, fileKey)); r.Next();)
        rows << TransferFile::rowOf(r);
    for (Row &row : rows) {
        const QString code = textOf(row, key);
        // Rows with an empty key are skipped silently: they are neither added nor refused.
        if (code.isEmpty())
            continue;
        // A key the account already holds leaves the account row untouched, and the file's version
        // of that row is ignored.
        if (m_ctx.db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(table, key), {code}).isValid())
            continue;
        // The check comes before the insert, so a refused row leaves nothing behind but its
        // message line.
        if (const QString why = refusal(table, code, row); !why.isEmpty()) {
            m_refused << QStringLiteral("%1[%2]：%3").arg(ArchiveRules::ArchiveName(table), code, why);
            continue;
        }
        TransferFile::insertRow(m_ctx.db, table, columns, row);
        // Clearing right after each insert keeps the leaf flags current for the rows checked after
        // it.
        clearParentLeaf(table, key, row);
    }
}

// The ancestors of an added tree entry are no leaves any more.
void Merger::clearParentLeaf(const QString &table, const QString &key, const ArchiveRules::Row &row)
{
    const QString end = ArchiveRules::EndColumn(table);
    const QString grade = ArchiveRules::GradeColumn(table);
    // Tables without an end column are not coded trees and are left alone.
    if (end.isEmpty())
        return;
    // A row whose key is a prefix of the new code and whose grade is lower is an ancestor: for
    // code 010203 at grade 3, rows 01 and 0102 get their end flag set to 0. The grade is read from
    // the row under its lowercased column name.
    m_ctx.db.Execute(QStringLiteral("UPDATE %1 SET %3 = 0 WHERE left(?, length(%2)) = %2 AND %4 < ?").arg(table, key, end, grade),
                     {textOf(row, key), row.value(grade.toLower())});
}

void Merger::reportRefusals()
{
    if (m_refused.isEmpty())
        return;
    // At most 30 refusals are named, with a count line after them: 45 refusals show 30 lines and
    // then the total of 45.
    QStringList shown = m_refused.mid(0, kRefusalsShown);
    if (m_refused.size() > kRefusalsShown)
        shown << QStringLiteral("……共%1条").arg(m_refused.size());
    // The message is added as information, so refused rows do not make the merge fail.
    m_ctx.messages.add(QStringLiteral("以下基础数据未导入：\n") + shown.join(QLatin1Char('\n')), MsgStyle::Information);
}

void Merger::mergeItemClasses()
{
    QVector<Row> rows;
    // All fitem rows are read first, in class code order.
    for (KdReader r = m_file.Query(QStringLiteral("SELECT * FROM fitem ORDER BY citem_class")); r.Next();)
        rows << TransferFile::rowOf(r);
    const QStringList columns = accountColumns(QStringLiteral("fitem"), TransferFile::columnsOf(m_file, QStringLiteral("fitem")));
    for (const Row &row : rows) {
        const QString itemClass = textOf(row, QStringLiteral("citem_class"));
        // The class code goes into table names, so a code that fails isItemClassCode aborts the
        // merge.
        if (!TransferFile::isItemClassCode(itemClass))
            throw KdError(QStringLiteral("项目大类编码“%1”不合法").arg(itemClass));
        // A class is new when fitem has no row for its code; only then are its fitem row, tables
        // and structure added.
        const bool isNew =
            !m_ctx.db.Scalar(QStringLiteral("SELECT 1 FROM fitem WHERE citem_class = ? LIMIT 1"), {itemClass}).isValid();
        if (isNew)
            TransferFile::insertRow(m_ctx.db, QStringLiteral("fitem"), columns, row);
        // A class whose ctable is inventory keeps its inserted fitem row but gets no item tables,
        // structure or rows.
        if (textOf(row, QStringLiteral("ctable")).compare(QLatin1String("inventory"), Qt::CaseInsensitive) == 0)
            continue;
        // A known class keeps its tables and structure but still receives the categories and items
        // it lacks.
        if (isNew) {
            createItemTables(itemClass);
            mergeStructure(itemClass);
        }
        // Categories go before items, each through the same checked merge as the other archives.
        merge(TransferFile::itemCategoryTable(itemClass), QStringLiteral("cItemCcode"));
        merge(TransferFile::itemTable(itemClass), QStringLiteral("citemcode"));
    }
}

// Tables left over from a class that fitem forgot are kept: their rows
// are the account's own.
void Merger::createItemTables(const QString &itemClass)
{
    // The engine picks the SQL dialect of the CREATE statements.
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
        // An existing table is left as it is, and no index is built on it.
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
    // The account's structure rows for this class are deleted before the file's rows are inserted,
    // so the file's list replaces them whole.
    m_ctx.db.Execute(QStringLiteral("DELETE FROM fitemstructure WHERE citem_class = ?"), {itemClass});
    QVector<Row> rows;
    for (KdReader r = m_file.Query(QStringLiteral("SELECT * FROM fitemstructure WHERE citem_class = ? ORDER BY citem_sqr"),
                                   {itemClass});
         r.Next();)
        rows << TransferFile::rowOf(r);
    for (const Row &row : rows) {
        // An empty type means the row adds no column, though its structure row is still inserted.
        const QString type = TransferFile::userColumnType(row.value(QStringLiteral("itype")).toInt(), m_ctx.db.Engine(),
                                                          row.value(QStringLiteral("ilength")).toInt());
        const QString column = textOf(row, QStringLiteral("cfield_name"));
        // Only rows with imode 6 or above and a type add a column to the item table.
        if (row.value(QStringLiteral("imode")).toInt() >= 6 && !type.isEmpty()) {
            // The column name goes into the ALTER TABLE text, so it must first pass as a plain
            // name.
            if (!TransferFile::isColumnName(column))
                throw KdError(QStringLiteral("项目大类“%1”的栏目名“%2”不合法").arg(itemClass, column));
            // A column the item table already has keeps its existing type.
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
    // The side decides between customers and vendors, together with their classes.
    const bool receivables = ctx.isReceivables();
    // Each class archive is merged ahead of the archive it classifies: customer or vendor classes
    // before customers or vendors.
    m.merge(receivables ? QStringLiteral("CustomerClass") : QStringLiteral("VendorClass"),
            receivables ? QStringLiteral("cCCCode") : QStringLiteral("cVCCode"));
    m.merge(QStringLiteral("DistrictClass"), QStringLiteral("cDCCode"));
    m.merge(receivables ? QStringLiteral("Customer") : QStringLiteral("Vendor"),
            receivables ? QStringLiteral("cCusCode") : QStringLiteral("cVenCode"));
    m.merge(QStringLiteral("Department"), QStringLiteral("cDepCode"));
    m.merge(QStringLiteral("Person"), QStringLiteral("cPersonCode"));
    m.merge(QStringLiteral("Code"), QStringLiteral("ccode"));
    m.merge(QStringLiteral("SettleStyle"), QStringLiteral("cSSCode"));
    m.mergeItemClasses();
    m.merge(QStringLiteral("foreigncurrency"), QStringLiteral("cexch_name"));
    // Refusals are reported once, after every archive; an exception thrown earlier skips the
    // report.
    m.reportRefusals();
}
