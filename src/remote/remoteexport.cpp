/*
 * Copies chosen settlement documents, and the base data they refer to, from the account database
 * into a transfer file. ExportBills runs everything inside one transaction on the file and one on
 * the account. Within them, Exporter first creates the file's tables and copies the compared
 * options, then calls exportBill for each marked list row. exportBill marks the document sent,
 * copies its row, and then copies the counterparty, department, person, subject, settle style,
 * item and currency that BaseDataKinds asks for. Each piece of base data is skipped when the file
 * already holds its code, so shared ancestors and repeat references are copied once. The file's
 * column list per table is cached in m_columns; exportItem drops a table's entry once user columns
 * have been added to it.
 */
#include "remote/remoteexport.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "documents/documentlookups.h"
#include "kit/kderror.h"
#include "remote/closebills.h"
#include "remote/transferfile.h"

using TransferFile::Row;
using TransferFile::textOf;

namespace {

// The columns of a settlement that travel, taken from the account's row.
const QStringList &documentColumns()
{
    // Passed to TransferFile::insertRow as the column list for the file's Ap_CloseBill row, in
    // place of the file's own column list that copy uses. Only these columns of the view row reach
    // the file.
    static const QStringList columns{
        "cVouchType", "cVouchID", "dVouchDate", "iPeriod", "cDwCode", "cDwName", "cDeptCode", "cDepName",
        "cPerson", "cPersonName", "cSSCode", "cSSName", "cNoteNo", "cCoVouchType", "cCoVouchID", "cDigest",
        "cBankAccount", "cexch_name", "iExchRate", "iAmount", "iAmount_f", "cOperator", "cCode", "csItemCode",
        "cItemName", "cFlag"};
    return columns;
}

// A class whose ctable is inventory brings only its fitem row. No item tables, structure or items
// are exported for it.
bool isInventoryTable(const QString &ctable)
{
    return ctable.compare(QLatin1String("inventory"), Qt::CaseInsensitive) == 0;
}

// Holds the two databases and the chosen kinds for one export. Each export method checks the file
// first, so it may be called any number of times for the same code.
class Exporter
{
public:
    Exporter(EngineContext &ctx, KdDatabase &file, const BaseDataKinds &kinds)
        : m_ctx(ctx), m_file(file), m_kinds(kinds), m_receivables(ctx.isReceivables())
    {
    }

    void createTransferTables();
    void exportBill(const QString &type, const QString &number);

private:
    QStringList fileColumns(const QString &table);
    bool fileHas(const QString &table, const QString &key, const QString &code);
    Row accountRow(const QString &table, const QString &key, const QString &code);
    // Every base-data row goes through this, using the file table's own columns as found on first
    // use.
    void copy(const QString &table, const Row &row) { TransferFile::insertRow(m_file, table, fileColumns(table), row); }

    void exportCounterparty(const QString &code);
    void exportTree(const QString &table, const QString &key, const QString &code);
    void exportPerson(const QString &code);
    void exportCurrency(const QString &name);
    void exportItem(const QString &itemClass, const QString &code);
    void exportItemStructure(const QString &itemClass);
    QString subjectItemClass(const QString &subject);

    EngineContext &m_ctx;
    KdDatabase &m_file;
    const BaseDataKinds &m_kinds;
    // Read once from the context; picks Customer or Vendor, and the matching column names,
    // throughout.
    const bool m_receivables;
    // Table name to the file's column list, filled lazily by fileColumns. An entry goes stale once
    // ALTER TABLE adds columns, so it must be removed after that.
    QHash<QString, QStringList> m_columns;
};

QStringList Exporter::fileColumns(const QString &table)
{
    // The first call per table asks the file for its columns; later calls reuse the cached list,
    // even if the table has changed since.
    auto it = m_columns.find(table);
    if (it == m_columns.end())
        it = m_columns.insert(table, TransferFile::columnsOf(m_file, table));
    return it.value();
}

bool Exporter::fileHas(const QString &table, const QString &key, const QString &code)
{
    // The table and key are spliced into the SQL text and only the code is bound. An invalid
    // scalar means no row, so false.
    return m_file.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(table, key), {code}).isValid();
}

// The account's record of a code; a missing one fails the export.
Row Exporter::accountRow(const QString &table, const QString &key, const QString &code)
{
    // SELECT * without LIMIT; firstRow takes the first row returned. The thrown error rolls back
    // both transactions in ExportBills.
    const Row row = TransferFile::firstRow(m_ctx.db, QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, key), {code});
    if (row.isEmpty())
        throw KdError(QStringLiteral("%1中没有编码为“%2”的记录").arg(table, code));
    return row;
}

void Exporter::createTransferTables()
{
    // Must run before any exportBill, because every copy writes into the tables created here.
    TransferFile::createTables(m_file);
    QVariantList names;
    QStringList marks;
    // One placeholder per option name, so the IN list matches the bound values; five names give
    // "?, ?, ?, ?, ?".
    for (const QString &name : ComparedOptions(m_receivables)) {
        names << name;
        marks << QStringLiteral("?");
    }
    // Options missing from the account produce no row. CheckAccOption on the receiving side then
    // throws for that name.
    for (KdReader r = m_ctx.db.Query(QStringLiteral("SELECT * FROM AccInformation WHERE cSysID = 'AA' AND cName IN (%1)")
                                         .arg(marks.join(QStringLiteral(", "))),
                                     names);
         r.Next();)
        copy(QStringLiteral("AccInformation"), TransferFile::rowOf(r));
    // The local currency is not an AccInformation row here, so it is written from the session
    // values. The receiver compares it with its own local currency.
    m_file.Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cName, cCaption, cValue)"
                                  " VALUES ('AA', 'cBaseExch', '本位币', ?)"),
                   {m_ctx.values().cLocalExchName});
}

void Exporter::exportBill(const QString &type, const QString &number)
{
    // Marked before it is read: the mark takes the row, so a change saved
    // meanwhile waits for the export and the file carries the copy marked sent.
    m_ctx.db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET bSend = 1 WHERE cFlag = ? AND cVouchType = ? AND cVouchID = ?"),
                     {m_ctx.values().cFlag, type, number});
    // Documents paid for others, or with no counterparty name, return no row. The export then
    // fails as a whole, which also rolls back the bSend mark set just above.
    Row row = TransferFile::firstRow(
        m_ctx.db,
        QStringLiteral("SELECT * FROM %1 v WHERE v.cVouchType = ? AND v.cVouchID = ? AND COALESCE(v.iPayForOther, 0) = 0"
                       " AND COALESCE(v.cDwName, '') <> '' LIMIT 1")
            .arg(CloseBillView(m_receivables)),
        {m_ctx.values().cFlag, type, number});
    if (row.isEmpty())
        throw KdError(QStringLiteral("%1%2不能发送").arg(CloseBillTypeName(type), number));
    const QString subject = textOf(row, "cCode");
    const QString item = textOf(row, "csItemCode");
    // The item class is looked up only when the document has an item code. With no item, both the
    // class and citemname stay empty.
    const QString itemClass = item.isEmpty() ? QString() : subjectItemClass(subject);
    // The row's keys are lower case, so citemname fills the cItemName column of documentColumns.
    row.insert(QStringLiteral("citemname"),
               item.isEmpty() ? QVariant() : QVariant(ItemCodeName(m_ctx, itemClass, item, 1)));
    TransferFile::insertRow(m_file, QStringLiteral("Ap_CloseBill"), documentColumns(), row);

    // Either flag brings the counterparty, but exportCounterparty picks the table by the account's
    // side.
    if (m_kinds.bCustomer || m_kinds.bVendor)
        exportCounterparty(textOf(row, "cDwCode"));
    if (m_kinds.bDepartment)
        exportTree(QStringLiteral("Department"), QStringLiteral("cDepCode"), textOf(row, "cDeptCode"));
    if (m_kinds.bPerson)
        exportPerson(textOf(row, "cPerson"));
    // The subject is exported as a coded tree, together with its ancestors.
    if (m_kinds.bCode)
        exportTree(QStringLiteral("Code"), QStringLiteral("ccode"), subject);
    if (m_kinds.bSettleStyle)
        exportTree(QStringLiteral("SettleStyle"), QStringLiteral("cSSCode"), textOf(row, "cSSCode"));
    if (m_kinds.bItem && !item.isEmpty())
        exportItem(itemClass, item);
    if (m_kinds.bForeigncurrency)
        exportCurrency(textOf(row, "cexch_name"));
}

// A counterparty of the side with its class, district, department,
// person and head office; a chain of head offices ends at the first
// one the file holds.
void Exporter::exportCounterparty(const QString &code)
{
    // One side's table only: a receivables account exports customers, a payables account exports
    // vendors.
    const QString table = m_receivables ? QStringLiteral("Customer") : QStringLiteral("Vendor");
    const QString key = m_receivables ? QStringLiteral("cCusCode") : QStringLiteral("cVenCode");
    if (code.isEmpty() || fileHas(table, key, code))
        return;
    const Row row = accountRow(table, key, code);
    // Copied before its head office is followed. A chain that loops back to this code therefore
    // stops at fileHas instead of recursing forever.
    copy(table, row);
    if (m_receivables ? m_kinds.bCustomerClass : m_kinds.bVendorClass) {
        if (m_receivables)
            exportTree(QStringLiteral("CustomerClass"), QStringLiteral("cCCCode"), textOf(row, "cCCCode"));
        else
            exportTree(QStringLiteral("VendorClass"), QStringLiteral("cVCCode"), textOf(row, "cVCCode"));
    }
    if (m_kinds.bDistrictClass)
        exportTree(QStringLiteral("DistrictClass"), QStringLiteral("cDCCode"), textOf(row, "cDCCode"));
    if (m_kinds.bDepartment)
        exportTree(QStringLiteral("Department"), QStringLiteral("cDepCode"),
                   textOf(row, m_receivables ? "cCusDepart" : "cVenDepart"));
    if (m_kinds.bPerson)
        exportPerson(textOf(row, m_receivables ? "cCusPPerson" : "cVenPPerson"));
    // The recursion ends at an empty head-office code or at one the file already holds.
    exportCounterparty(textOf(row, m_receivables ? "cCusHeadCode" : "cVenHeadCode"));
}

// An entry of a prefix-coded tree with every ancestor the account holds;
// a missing entry copies nothing.
void Exporter::exportTree(const QString &table, const QString &key, const QString &code)
{
    if (code.isEmpty() || fileHas(table, key, code))
        return;
    QVector<Row> rows;
    // Selects every row whose code is a prefix of `code`. For "0102", this matches "01" and "0102"
    // if both exist, sorted so shorter prefixes come first.
    for (KdReader r = m_ctx.db.Query(QStringLiteral("SELECT * FROM %1 WHERE left(?, length(%2)) = %2 ORDER BY %2")
                                         .arg(table, key),
                                     {code});
         r.Next();)
        rows << TransferFile::rowOf(r);
    // Rows are read fully before the loop, so the nested queries of the recursion run after the
    // reader is done. Each ancestor recurses to bring its own ancestors, then the entry itself is
    // copied last.
    for (const Row &row : rows) {
        // Row keys are read in lower case. The code comparison here ignores case.
        const QString rowCode = row.value(key.toLower()).toString();
        if (rowCode.compare(code, Qt::CaseInsensitive) == 0)
            copy(table, row);
        else
            exportTree(table, key, rowCode);
    }
}

void Exporter::exportPerson(const QString &code)
{
    if (code.isEmpty() || fileHas(QStringLiteral("Person"), QStringLiteral("cPersonCode"), code))
        return;
    // An unknown person fails the export, unlike an unknown tree entry.
    const Row row = accountRow(QStringLiteral("Person"), QStringLiteral("cPersonCode"), code);
    copy(QStringLiteral("Person"), row);
    // The person's own department follows under the same flag as the document's department.
    if (m_kinds.bDepartment)
        exportTree(QStringLiteral("Department"), QStringLiteral("cDepCode"), textOf(row, "cDepCode"));
}

// The local currency stays home: the receiver keeps the same one, or
// refuses the file before it reads any currency.
void Exporter::exportCurrency(const QString &name)
{
    // Empty names and the local currency's name are never copied. A currency already in the file
    // is not copied again.
    if (name.isEmpty() || name == m_ctx.values().cLocalExchName || fileHas(QStringLiteral("foreigncurrency"), QStringLiteral("cexch_name"), name))
        return;
    copy(QStringLiteral("foreigncurrency"), accountRow(QStringLiteral("foreigncurrency"), QStringLiteral("cexch_name"), name));
}

QString Exporter::subjectItemClass(const QString &subject)
{
    // Empty when the subject has no item class, including when the subject itself is missing.
    // exportItem then throws.
    return NullToEmpty(m_ctx.db.Scalar(QStringLiteral("SELECT cass_item FROM Code WHERE ccode = ?"), {subject})).trimmed();
}

// An item with its category and ancestors; the first item of a class
// brings the class row, its two tables and its column list.
void Exporter::exportItem(const QString &itemClass, const QString &code)
{
    // A document carries an item code whose subject has no item class; the whole export fails.
    if (itemClass.isEmpty())
        throw KdError(QStringLiteral("项目“%1”的科目没有项目核算").arg(code));
    const QString itemTable = TransferFile::itemTable(itemClass);
    const Row known = TransferFile::firstRow(m_file, QStringLiteral("SELECT * FROM fitem WHERE citem_class = ?"), {itemClass});
    // The file has no row for this class yet, so this is the class's first item in this file.
    if (known.isEmpty()) {
        const Row classRow = accountRow(QStringLiteral("fitem"), QStringLiteral("citem_class"), itemClass);
        copy(QStringLiteral("fitem"), classRow);
        // An inventory class stops after its fitem row, even on its first item.
        if (isInventoryTable(textOf(classRow, "ctable")))
            return;
        TransferFile::createItemTables(m_file, itemClass);
        // Runs before the item is copied, so the user columns exist when the item row is inserted.
        exportItemStructure(itemClass);
    } else if (isInventoryTable(textOf(known, "ctable")) || fileHas(itemTable, QStringLiteral("citemcode"), code)) {
        return;
    }
    // Checked on the account side; a class without its table fails the export.
    if (!m_ctx.db.TableExists(itemTable))
        throw KdError(QStringLiteral("项目大类“%1”没有项目表").arg(itemClass));
    const Row item = accountRow(itemTable, QStringLiteral("citemcode"), code);
    m_columns.remove(itemTable);   // its user columns were just added
    copy(itemTable, item);
    const QString category = textOf(item, "citemccode");
    if (!category.isEmpty())
        exportTree(TransferFile::itemCategoryTable(itemClass), QStringLiteral("cItemCcode"), category);
}

void Exporter::exportItemStructure(const QString &itemClass)
{
    if (fileHas(QStringLiteral("fitemstructure"), QStringLiteral("citem_class"), itemClass))
        return;
    QVector<Row> rows;
    // Read fully before any ALTER TABLE, ordered by citem_sqr so the columns are added in that
    // order.
    for (KdReader r = m_ctx.db.Query(QStringLiteral("SELECT * FROM fitemstructure WHERE citem_class = ? ORDER BY citem_sqr"),
                                     {itemClass});
         r.Next();)
        rows << TransferFile::rowOf(r);
    for (const Row &row : rows) {
        // Every structure row is copied, whatever its imode.
        copy(QStringLiteral("fitemstructure"), row);
        // Rows with imode below 6 add no column to the file's item table.
        if (row.value(QStringLiteral("imode")).toInt() < 6)
            continue;
        const QString type = TransferFile::userColumnType(row.value(QStringLiteral("itype")).toInt(), SqlEngine::SQLite,
                                                          row.value(QStringLiteral("ilength")).toInt());
        const QString column = textOf(row, "cfield_name");
        // A type the SQLite mapping does not cover adds no column, although the structure row is
        // still copied.
        if (type.isEmpty())
            continue;
        // The name is checked before it is spliced into the ALTER TABLE text.
        if (!TransferFile::isColumnName(column))
            throw KdError(QStringLiteral("项目大类“%1”的栏目名“%2”不合法").arg(itemClass, column));
        m_file.Execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(TransferFile::itemTable(itemClass), column, type));
    }
}

} // namespace

const QStringList &ComparedOptions(bool receivables)
{
    // The two sides differ only in their first option name.
    static const QStringList ap{"cProvClass", "cAreaClass", "cDepLevel", "cSettleLevel", "cGradeLevel"};
    static const QStringList ar{"cCustClass", "cAreaClass", "cDepLevel", "cSettleLevel", "cGradeLevel"};
    // Used by the export to choose which AccInformation rows travel, and by the import to choose
    // which ones it compares.
    return receivables ? ar : ap;
}

bool ExportBills(EngineContext &ctx, KdDatabase &file, const QVector<TransferListRow> &rows,
                 const BaseDataKinds &kinds, const std::function<void(int)> &progress)
{
    // Nothing is written and no message is added.
    if (rows.isEmpty())
        return false;
    bool fileCommitted = false;
    try {
        // Both transactions roll back on leaving the block without a commit, so a KdError anywhere
        // undoes the bSend marks and the file's rows alike.
        KdTransaction fileTransaction(file);
        KdTransaction accountTransaction(ctx.db);
        Exporter exporter(ctx, file, kinds);
        exporter.createTransferTables();
        // Progress hears i + 1 for every row, marked or not. Three rows give 1, 2, 3.
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].marked)
                exporter.exportBill(rows[i].cVouchType, rows[i].cVouchID);
            if (progress)
                progress(i + 1);
        }
        // The file commits first. A failure there still rolls back the account's marks.
        fileTransaction.commit();
        fileCommitted = true;
        accountTransaction.commit();
        return true;
    } catch (const KdError &e) {
        // The file is already kept but the account's commit failed, so the tables are created
        // again over what it holds; a failure there is ignored.
        if (fileCommitted) {
            // the documents stay unsent: a file that claims them must not go
            try {
                TransferFile::createTables(file);
            } catch (const KdError &) {
            }
        }
        ctx.messages.add(QStringLiteral("数据导出未成功,原因是[") + e.description() + QLatin1Char(']'), MsgStyle::Information);
        return false;
    }
}
