/*
 * Builds, opens and reads the transfer file, a SQLite database whose fixed tables are described in
 * kTables as column-name/type text. createSql turns that text into DDL, and receivedBillsSql turns
 * it into the document query. A file being sent is opened with open and filled through
 * createTables and createItemTables. A received file goes through openReceived: stale copies are
 * removed, a file with a log beside it is refused, at most kMaxReceivedBytes is copied into a
 * private temporary file, and that copy is opened as untrusted and must hold only plain tables.
 * After the import marks the copy, keepMarks puts it in place of the received file and removeCopy
 * deletes it; the Row helpers move rows between databases by lower-case column name.
 */
#include "remote/transferfile.h"

#include "kit/connectinfo.h"
#include "kit/kderror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace TransferFile {

namespace {

// A fixed table of the file: its name and its columns as comma-separated "name type" entries,
// where each type is one of those listed below and is parsed by createSql and receivedBillsSql.
struct FileTable
{
    const char *name;
    const char *columns;   // "name type, ..." in the file's column order
};

// Types: text, byte, int, single, double, money, date, bit.
const FileTable kTables[] = {
    {"Ap_CloseBill",
     "cVouchType text, cVouchID text, dVouchDate date, iPeriod byte, cDwCode text, cDwName text, cDeptCode text,"
     " cDepName text, cPerson text, cPersonName text, cSSCode text, cSSName text, cNoteNo text, cCoVouchType text,"
     " cCoVouchID text, cDigest text, cBankAccount text, cexch_name text, iExchRate single, iAmount money,"
     " iAmount_f money, cOperator text, cCode text, cSrcFlag text, csItemCode text, cItemName text, cFlag text,"
     " iImported byte, cMsg text"},
    {"Customer",
     "cCusCode text, cCusName text, cCusAbbName text, cCCCode text, cDCCode text, cTrade text, cCusAddress text,"
     " cCusPostCode text, cCusRegCode text, cCusBank text, cCusAccount text, dCusDevDate date, cCusLPerson text,"
     " cCusEmail text, cCusPerson text, cCusPhone text, cCusFax text, cCusBP text, cCusHand text,"
     " cCusPPerson text, iCusDisRate double, cCusCreGrade text, iCusCreLine double, iCusCreDate byte,"
     " cCusPayCond text, cCusOAddress text, cCusOType text, cCusHeadCode text, cCusWhCode text, cCusDepart text,"
     " iARMoney double, dLastDate date, iLastMoney double, dLRDate date, iLRMoney double, dEndDate date,"
     " iFrequency int, cCusDefine1 text, cCusDefine2 text, cCusDefine3 text"},
    {"Vendor",
     "cVenCode text, cVenName text, cVenAbbName text, cVCCode text, cDCCode text, cTrade text, cVenAddress text,"
     " cVenPostCode text, cVenRegCode text, cVenBank text, cVenAccount text, dVenDevDate date, cVenLPerson text,"
     " cVenEmail text, cVenPerson text, cVenPhone text, cVenFax text, cVenBP text, cVenHand text,"
     " cVenPPerson text, iVenDisRate double, iVenCreGrade text, iVenCreLine double, iVenCreDate byte,"
     " cVenPayCond text, cVenIAddress text, cVenIType text, cVenHeadCode text, cVenWhCode text, cVenDepart text,"
     " iAPMoney double, dLastDate date, iLastMoney double, dLRDate date, iLRMoney double, dEndDate date,"
     " iFrequency int, bVenTax bit, cVenDefine1 text, cVenDefine2 text, cVenDefine3 text"},
    {"CustomerClass", "cCCCode text, cCCName text, iCCGrade byte, bCCEnd bit"},
    {"VendorClass", "cVCCode text, cVCName text, iVCGrade byte, bVCEnd bit"},
    {"Department",
     "cDepCode text, bDepEnd bit, cDepName text, iDepGrade byte, cDepPerson text, cDepProp text, cDepPhone text,"
     " cDepAddress text, cDepMemo text"},
    {"Person", "cPersonCode text, cPersonName text, cDepCode text, cPersonProp text"},
    {"Code",
     "cclass text, cclass_engl text, cclassany text, cclassany_engl text, ccode text, ccode_name text,"
     " ccode_engl text, igrade byte, bproperty bit, cbook_type text, cbook_type_engl text, chelp text,"
     " cexch_name text, cmeasure text, bperson bit, bcus bit, bsup bit, bdept bit, bitem bit, cass_item text,"
     " br bit, be bit, cgather text, bend bit, bexchange bit, bcash bit, bbank bit, bused bit, bd_c bit,"
     " dbegin date, dend date, itrans byte, bclose bit, cother text, iotherused int, bcDefine1 bit,"
     " bcDefine2 bit, bcDefine3 bit, bcDefine4 bit, bcDefine5 bit, bcDefine6 bit, bcDefine7 bit, bcDefine8 bit,"
     " bcDefine9 bit, bcDefine10 bit"},
    {"SettleStyle", "cSSCode text, cSSName text, bSSFlag bit, iSSGrade byte, bSSEnd bit"},
    {"fitem", "citem_class text, citem_name text, citem_text text, crule text, ctable text, cClasstable text"},
    {"fitemstructure",
     "citem_class text, citem_sqr byte, cfield_name text, ctext text, imode byte, itype byte, ilength byte,"
     " iscale byte, blist bit, bsum bit, bRef bit"},
    {"foreigncurrency", "cexch_name text, cexch_code text, bcal bit, idec byte, nerror single, iotherused int"},
    {"DistrictClass", "cDCCode text, cDCName text, iDCGrade byte, bDCEnd bit"},
    {"AccInformation", "cSysID text, cName text, cCaption text, cValue text"},
};

// SQLite column types; money is held as whole ten-thousandths, as in the
// account, so amounts travel exactly.
QString sqliteType(const QString &type)
{
    if (type == QLatin1String("text") || type == QLatin1String("date"))
        return QStringLiteral("TEXT");
    if (type == QLatin1String("single") || type == QLatin1String("double"))
        return QStringLiteral("REAL");
    if (type == QLatin1String("money"))
        return QStringLiteral("KDMONEY");
    // Any other type (byte, int, bit) becomes INTEGER.
    return QStringLiteral("INTEGER");
}

// Each comma-separated entry is trimmed and split on a space; the first word is the name and the
// second is mapped by sqliteType, so "iPeriod byte" becomes "iPeriod INTEGER". Every entry
// therefore has to be a name, one space, then a type.
QString createSql(const QString &table, const QString &columns)
{
    QStringList defs;
    for (const QString &column : columns.split(QLatin1Char(','))) {
        const QStringList parts = column.trimmed().split(QLatin1Char(' '));
        defs << parts.at(0) + QLatin1Char(' ') + sqliteType(parts.at(1));
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table, defs.join(QStringLiteral(", ")));
}

} // namespace

namespace {

// Read and write for the owner and nobody else; it is set on the opened file and on the file
// keepMarks leaves in place.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A transfer file travels as one file: its changes go into it at each
// commit, never into a log beside it that a copy would leave behind.
void singleFile(KdDatabase &db)
{
    // DELETE mode removes the rollback journal at each commit, whereas WAL mode would keep
    // committed changes in a -wal file beside the database.
    db.Execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
}

} // namespace

// Builds a SQLite connection string naming path, opens it, switches to the single-file journal and
// then narrows the file's permissions.
KdDatabase open(const QString &path)
{
    ConnectInfo info = ConnectInfo::parse(QStringLiteral("Driver=SQLite"));
    info.setValue(QStringLiteral("Database"), path);
    KdDatabase db;
    db.Open(info.toString());
    singleFile(db);
    // it holds the vendors' bank accounts and addresses
    QFile::setPermissions(path, kOwnerOnly);
    return db;
}

namespace {

// Far above what the documents of one exchange and their base data take.
constexpr qint64 kMaxReceivedBytes = 64LL * 1024 * 1024;

// Each private copy is named prefix + process id + "-" + random part + ".db", which lets
// removeStaleCopies read the owning process back from the name.
const QString kCopyPrefix = QStringLiteral("qelmar-received-");
// The logs SQLite may keep beside a database; removeCopy and keepMarks delete all three of them.
const QStringList kLogSuffixes{QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};

// A log beside a file holds changes the file itself lacks: its sender
// had not closed it. A copy of the file alone would be incomplete.
void refuseLogBeside(const QString &path)
{
    // A -shm file holds no changes of its own, so only -wal and -journal are checked, and an empty
    // log counts as no log.
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-journal")}) {
        const QFileInfo log(path + suffix);
        if (log.exists() && log.size() > 0)
            throw KdError(QStringLiteral("传输文件旁有日志文件%1，发送方没有正常关闭该文件，文件不完整，不能接收")
                              .arg(log.fileName()));
    }
}

// Private copies that a session ended by a kill or a crash left behind:
// this user's, of a process that runs no more.
void removeStaleCopies()
{
    const QDir temp = QDir::temp();
    const QString pattern = kCopyPrefix + QStringLiteral("*.db");
    for (const QFileInfo &file : temp.entryInfoList({pattern}, QDir::Files | QDir::Hidden)) {
        if (file.ownerId() != ::getuid())
            continue;
        // The id is the text between the prefix and the next "-": "qelmar-received-4312-aB3xYz.db"
        // gives 4312. A name that does not parse gives 0 and is skipped.
        const qint64 pid = file.fileName().mid(kCopyPrefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong();
        // kill with signal 0 only probes the process. A copy is removed only when the probe fails
        // with ESRCH (no such process), so the copy of a live process, of one this user may not
        // signal, or of this process itself is kept.
        if (pid <= 0 || pid == QCoreApplication::applicationPid() || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        removeCopy(file.absoluteFilePath());
    }
}

// Copies in 1 MiB chunks and checks the size both before and during reading, so a file that grows
// after its size was taken still stops at kMaxReceivedBytes. A failed read, a short write or a
// failed flush throws, and the partial copy is left for the caller to remove.
void copyBounded(const QString &path, QFile &target)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        throw KdError(QStringLiteral("不能读取传输文件：%1").arg(source.errorString()));
    if (source.size() > kMaxReceivedBytes)
        throw KdError(QStringLiteral("传输文件过大，不能接收"));
    qint64 copied = 0;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        copied += chunk.size();
        // A read that returns nothing counts as an error only when the device reports one.
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            throw KdError(QStringLiteral("不能读取传输文件：%1").arg(source.errorString()));
        if (copied > kMaxReceivedBytes)
            throw KdError(QStringLiteral("传输文件过大，不能接收"));
        if (target.write(chunk) != chunk.size())
            throw KdError(QStringLiteral("不能复制传输文件：%1").arg(target.errorString()));
    }
    // A buffered write that failed shows up here as a KdError, before the copy is opened as a
    // database.
    if (!target.flush())
        throw KdError(QStringLiteral("不能复制传输文件：%1").arg(target.errorString()));
}

// Only tables as the sender makes them: anything else would run when read.
void checkPlainTables(KdDatabase &file)
{
    // Every sqlite_master entry must be a table whose SQL starts with CREATE TABLE. An index, view
    // or trigger fails the type test and a virtual table fails the text test. WITHOUT ROWID is
    // refused because receivedBillsSql reads rowid.
    QStringList tables;
    for (KdReader r = file.Query(QStringLiteral("SELECT type, name, sql FROM sqlite_master")); r.Next();) {
        const QString name = r.Text(QStringLiteral("name"));
        const QString sql = r.Text(QStringLiteral("sql")).simplified().toUpper();
        if (r.Text(QStringLiteral("type")) != QLatin1String("table") || !sql.startsWith(QLatin1String("CREATE TABLE"))
            || sql.contains(QLatin1String("WITHOUT ROWID")))
            throw KdError(QStringLiteral("传输文件中的“%1”不是普通的表，不能接收").arg(name));
        tables << name;
    }
    for (const QString &table : tables)
        if (file.Scalar(QStringLiteral("SELECT 1 FROM pragma_table_xinfo(?) WHERE hidden <> 0 LIMIT 1"), {table}).isValid())
            throw KdError(QStringLiteral("传输文件中的“%1”不是普通的表，不能接收").arg(table));
}

} // namespace

// The order matters: stale copies go first, and the log check comes before any copying. The copy
// is opened and checked before *copyPath is set, so on a KdError the copy is closed and deleted
// and *copyPath stays as the caller had it.
KdDatabase openReceived(const QString &path, QString *copyPath)
{
    removeStaleCopies();
    refuseLogBeside(path);
    // The process id in the pattern is what removeStaleCopies reads back; QTemporaryFile replaces
    // XXXXXX with a unique part and creates the file readable by its owner only.
    QTemporaryFile copy(QDir::temp().filePath(kCopyPrefix + QString::number(QCoreApplication::applicationPid())
                                              + QStringLiteral("-XXXXXX.db")));
    // The copy must outlive this object, because the import and keepMarks reopen it by name and
    // removeCopy deletes it.
    copy.setAutoRemove(false);
    if (!copy.open())
        throw KdError(QStringLiteral("不能复制传输文件：%1").arg(copy.errorString()));
    const QString name = copy.fileName();
    try {
        copyBounded(path, copy);
        copy.close();
        KdDatabase db = openCopy(name);
        checkPlainTables(db);
        *copyPath = name;
        return db;
    } catch (const KdError &) {
        copy.close();
        removeCopy(name);
        throw;
    }
}

// Same as open but with the Untrusted setting added to the connection string; the copy keeps the
// permissions QTemporaryFile gave it.
KdDatabase openCopy(const QString &copyPath)
{
    ConnectInfo info = ConnectInfo::parse(QStringLiteral("Driver=SQLite"));
    info.setValue(QStringLiteral("Database"), copyPath);
    info.setValue(QStringLiteral("Untrusted"), QStringLiteral("1"));
    KdDatabase db;
    db.Open(info.toString());
    singleFile(db);
    return db;
}

// An empty path, meaning no copy was made, does nothing; otherwise the copy and any of its three
// logs are deleted, and a missing one is passed over.
void removeCopy(const QString &copyPath)
{
    if (copyPath.isEmpty())
        return;
    QFile::remove(copyPath);
    for (const QString &suffix : kLogSuffixes)
        QFile::remove(copyPath + suffix);
}

// The marked copy is first made beside the file as path.marked, then path is removed and the copy
// renamed over it; any failing step deletes the .marked file and throws. An old .marked file is
// removed first because QFile::copy does not overwrite.
void keepMarks(const QString &copyPath, const QString &path)
{
    const QString kept = path + QStringLiteral(".marked");
    QFile::remove(kept);
    if (!QFile::copy(copyPath, kept) || !QFile::setPermissions(kept, kOwnerOnly) || !QFile::remove(path)
        || !QFile::rename(kept, path)) {
        QFile::remove(kept);
        throw KdError(QStringLiteral("不能写入传输文件：%1").arg(path));
    }
    // a log of the file replaced would be replayed over the marks
    for (const QString &suffix : kLogSuffixes)
        QFile::remove(path + suffix);
}

// Built once, on the first call, from kTables in its order.
const QStringList &fixedTables()
{
    static const QStringList names = [] {
        QStringList out;
        for (const FileTable &t : kTables)
            out << QString::fromLatin1(t.name);
        return out;
    }();
    return names;
}

// Every table found is dropped, not only the fixed ones, so item tables from an earlier attempt go
// too. The names are all read before the first DROP so that the query over sqlite_master is
// finished before the schema changes.
void createTables(KdDatabase &file)
{
    QStringList existing;
    for (KdReader r = file.Query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")); r.Next();)
        existing << r.Text(QStringLiteral("name"));
    for (const QString &name : existing) {
        // names read from the file itself, quoted as identifiers
        QString quoted = name;
        // A name a"b becomes "a""b", the SQL way of escaping a quote inside a quoted identifier.
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        file.Execute(QStringLiteral("DROP TABLE \"%1\"").arg(quoted));
    }
    for (const FileTable &t : kTables)
        file.Execute(createSql(QString::fromLatin1(t.name), QString::fromLatin1(t.columns)));
}

// Relies on Ap_CloseBill being the first entry of kTables. A money column holds whole
// ten-thousandths as an integer, so iAmount is returned only when typeof gives "integer" (12345000
// for 1234.5) and is Null otherwise, with iAmount_type saying what was stored, such as "real" or
// "text".
QString receivedBillsSql()
{
    QStringList columns{QStringLiteral("rowid AS iFileRow")};
    for (const QString &column : QString::fromLatin1(kTables[0].columns).split(QLatin1Char(','))) {
        const QStringList parts = column.trimmed().split(QLatin1Char(' '));
        if (parts.at(1) == QLatin1String("money"))
            columns << QStringLiteral("CASE WHEN typeof(%1) = 'integer' THEN %1 END AS %1, typeof(%1) AS %1_type").arg(parts.at(0));
        else
            columns << parts.at(0);
    }
    return QStringLiteral("SELECT %1 FROM Ap_CloseBill").arg(columns.join(QStringLiteral(", ")));
}

bool isItemClassCode(const QString &itemClass)
{
    // The match is anchored, so the whole code must be one or two ASCII letters or digits: "A1"
    // passes, while "" and "A-1" fail.
    static const QRegularExpression code(QStringLiteral("^[A-Za-z0-9]{1,2}$"));
    return code.match(itemClass).hasMatch();
}

namespace {
// Throws instead of returning, so no table name is ever built from a failing code.
QString checkedClass(const QString &itemClass)
{
    if (!isItemClassCode(itemClass))
        throw KdError(QStringLiteral("项目大类编码“%1”不合法").arg(itemClass));
    return itemClass;
}
} // namespace

QString itemCategoryTable(const QString &itemClass)
{
    // For class "01" this gives "fitemss01class".
    return QStringLiteral("fitemss") + checkedClass(itemClass) + QStringLiteral("class");
}

QString itemTable(const QString &itemClass)
{
    return QStringLiteral("fitemss") + checkedClass(itemClass);
}

// Both tables go through createSql and get the same type mapping as the fixed tables; user columns
// are not part of these statements.
void createItemTables(KdDatabase &file, const QString &itemClass)
{
    file.Execute(createSql(itemCategoryTable(itemClass),
                           QStringLiteral("cItemCcode text, cItemCname text, iItemCgrade byte, bItemCend bit")));
    file.Execute(createSql(itemTable(itemClass),
                           QStringLiteral("citemcode text, citemname text, bclose bit, citemccode text, iotherused int")));
}

bool isColumnName(const QString &name)
{
    // One leading letter and at most 29 more characters, 30 in all.
    static const QRegularExpression column(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,29}$"));
    return column.match(name).hasMatch();
}

// On PostgreSQL, text becomes VARCHAR with its length clamped to 1..255, so 0 gives VARCHAR(1) and
// 300 gives VARCHAR(255); other engines get SQLite types. Any other iType gives "".
QString userColumnType(int iType, SqlEngine engine, int length)
{
    const bool pg = engine == SqlEngine::PostgreSQL;
    switch (iType) {
    case 1: return pg ? QStringLiteral("INTEGER") : QStringLiteral("INTEGER");
    case 3: return pg ? QStringLiteral("VARCHAR(%1)").arg(qBound(1, length, 255)) : QStringLiteral("TEXT");
    case 4: return pg ? QStringLiteral("TIMESTAMP") : QStringLiteral("TEXT");
    case 5: return pg ? QStringLiteral("SMALLINT") : QStringLiteral("INTEGER");
    default: return {};
    }
}

QStringList columnsOf(KdDatabase &db, const QString &table)
{
    const bool pg = db.Engine() == SqlEngine::PostgreSQL;
    const QString sql = pg ? QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema ="
                                            " current_schema() AND table_name = lower(?) ORDER BY ordinal_position")
                           : QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid");
    QStringList names;
    for (KdReader r = db.Query(sql, {table}); r.Next();)
        names << r.Text(r.FieldName(0));
    return names;
}

Row rowOf(const KdReader &reader)
{
    Row row;
    // Keys are lower-cased so lookups ignore each database's spelling; if two columns differ only
    // in case, the later one's value is kept.
    for (int i = 0; i < reader.FieldCount(); ++i)
        row.insert(reader.FieldName(i).toLower(), reader.Value(i));
    return row;
}

Row firstRow(KdDatabase &db, const QString &sql, const QVariantList &params)
{
    // Only the first row is read, and an empty result gives an empty Row, whose columns textOf
    // reads as "".
    KdReader r = db.Query(sql, params);
    return r.Next() ? rowOf(r) : Row();
}

// The column names go into the SQL text and the values only as bound parameters. Each column is
// looked up in source by lower-case name, so source may hold extra columns but must hold every
// listed one.
void insertRow(KdDatabase &target, const QString &table, const QStringList &columns, const Row &source)
{
    QVariantList values;
    QStringList marks;
    for (const QString &column : columns) {
        const auto it = source.constFind(column.toLower());
        if (it == source.constEnd())
            throw KdError(QStringLiteral("表%1缺少字段%2").arg(table, column));
        values << it.value();
        marks << QStringLiteral("?");
    }
    target.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                   values);
}

QString textOf(const Row &row, const QString &column)
{
    // A Null and a missing column both give a null QString; any other value is converted to text
    // and trimmed.
    const QVariant value = row.value(column.toLower());
    return value.isNull() ? QString() : value.toString().trimmed();
}

} // namespace TransferFile
