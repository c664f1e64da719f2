/*
 * Turns a compact text description of a table into Table, Column and Index values, and writes SQL
 * from them for PostgreSQL or SQLite. table() parses "name type" items, expands numbered name
 * ranges, checks that the primary key and index columns exist, and throws KdError on any malformed
 * part. columnDefinition feeds createTableSql and addColumnSql, and createIndexSql names its index
 * with indexName. On PostgreSQL, createSharedTypes makes the citext and kdmoney types that these
 * definitions use, and declaredMoneyColumns lists a table's columns of type kdmoney.
 */
#include "schematable.h"

#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>

namespace Schema {

namespace {

// Lengths for a bare "text" and for "note"; "text(n)" gives its own length.
constexpr int defaultTextLength = 60;
constexpr int noteTextLength = 255;

[[noreturn]] void malformed(const QString &table, const QString &what)
{
    throw KdError(QStringLiteral("表结构描述有误: %1: %2").arg(table, what));
}

// Type words are matched case-sensitively. "amount" and "qty" are money and float with zero set,
// which adds NOT NULL DEFAULT 0. Every type but text has length 0, and an unknown word throws,
// naming the column and the type.
Column parseType(const QString &table, const QString &name, const QString &type)
{
    static const QRegularExpression sizedText(QStringLiteral("^text\\((\\d+)\\)$"));
    // For example, "text(20)" gives a Text column of length 20.
    if (const auto m = sizedText.match(type); m.hasMatch())
        return {name, ColumnType::Text, m.captured(1).toInt()};
    if (type == QLatin1String("text"))
        return {name, ColumnType::Text, defaultTextLength};
    if (type == QLatin1String("note"))
        return {name, ColumnType::Text, noteTextLength};

    static const QList<std::pair<QLatin1String, ColumnType>> plain = {
        {QLatin1String("id"), ColumnType::Identity},   {QLatin1String("byte"), ColumnType::Byte},
        {QLatin1String("int"), ColumnType::Integer},   {QLatin1String("bigint"), ColumnType::BigInteger},
        {QLatin1String("flag"), ColumnType::Flag},     {QLatin1String("money"), ColumnType::Money},
        {QLatin1String("float"), ColumnType::Float},   {QLatin1String("date"), ColumnType::Date},
    };
    if (type == QLatin1String("amount"))
        return {name, ColumnType::Money, 0, true};
    if (type == QLatin1String("qty"))
        return {name, ColumnType::Float, 0, true};
    for (const auto &[word, columnType] : plain) {
        if (type == word)
            return {name, columnType, 0};
    }
    malformed(table, name + QLatin1Char(' ') + type);
}

// "cDefine1..10" -> cDefine1 ... cDefine10; any other name stands for itself.
QStringList expandNames(const QString &name)
{
    // The prefix must hold no digits. "cDefine1..10" has prefix cDefine and runs from 1 to 10. A
    // range whose end is below its start, such as "x3..1", yields no names, so the item adds no
    // column.
    static const QRegularExpression range(QStringLiteral("^(\\D+)(\\d+)\\.\\.(\\d+)$"));
    const auto m = range.match(name);
    if (!m.hasMatch())
        return {name};
    QStringList names;
    for (int i = m.captured(2).toInt(); i <= m.captured(3).toInt(); ++i)
        names << m.captured(1) + QString::number(i);
    return names;
}

QList<Column> parseColumns(const QString &table, const QString &text)
{
    QList<Column> columns;
    // Empty items between commas are skipped, but an item of spaces only simplifies to "" and
    // throws. After simplified() each item must be exactly a name and a type, so "a int not null"
    // throws.
    const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        const QStringList parts = item.simplified().split(QLatin1Char(' '));
        if (parts.size() != 2)
            malformed(table, item.simplified());
        for (const QString &name : expandNames(parts[0]))
            columns << parseType(table, name, parts[1]);
    }
    return columns;
}

bool hasColumn(const QList<Column> &columns, const QString &name)
{
    return std::any_of(columns.begin(), columns.end(), [&](const Column &c) {
        return c.name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

QStringList parseColumnNames(const Table &table, const QString &text)
{
    // Names are kept as written, not as the column spells them. An empty text gives no names, so
    // the table gets no PRIMARY KEY clause.
    const QStringList names = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &name : names) {
        if (!hasColumn(table.columns, name))
            malformed(table.name, QStringLiteral("no column ") + name);
    }
    return names;
}

} // namespace

Table table(const QString &name, const QString &columns, const QString &primaryKey,
            const QStringList &indexes)
{
    Table t;
    t.name = name;
    t.columns = parseColumns(name, columns);
    t.primaryKey = parseColumnNames(t, primaryKey);
    // The 7-character prefix "unique " (case-sensitive) marks a unique index; the rest is its
    // column list.
    for (QString text : indexes) {
        Index index;
        index.unique = text.startsWith(QLatin1String("unique "));
        if (index.unique)
            text.remove(0, 7);
        index.columns = parseColumnNames(t, text);
        t.indexes << index;
    }
    return t;
}

QString columnDefinition(const Column &column, SqlEngine engine)
{
    const bool pg = engine == SqlEngine::PostgreSQL;
    QString type;
    switch (column.type) {
    case ColumnType::Text:
        // Both engines compare text without regard to case: citext on PostgreSQL, with the length
        // checked in characters, and NOCASE collation on SQLite.
        type = pg ? QStringLiteral("citext CHECK (char_length(%1) <= %2)").arg(column.name).arg(column.length)
                  : QStringLiteral("VARCHAR(%1) COLLATE NOCASE").arg(column.length);
        break;
    case ColumnType::Byte: type = QStringLiteral("SMALLINT"); break;
    case ColumnType::Integer: type = QStringLiteral("INTEGER"); break;
    case ColumnType::BigInteger: type = QStringLiteral("BIGINT"); break;
    // Flags are written 0/1 and tested "<> 0"; a row written without one reads as false.
    case ColumnType::Flag: type = QStringLiteral("SMALLINT DEFAULT 0"); break;
    // SQLite would keep a fraction bound by mistake as a float: refuse it, as BIGINT does.
    case ColumnType::Money:
        type = pg ? QStringLiteral("kdmoney")
                  : QStringLiteral("KDMONEY CHECK (typeof(%1) IN ('integer', 'null'))").arg(column.name);
        break;
    case ColumnType::Float: type = pg ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL"); break;
    case ColumnType::Date: type = QStringLiteral("DATE"); break;
    case ColumnType::Identity:
        // The identity column carries its own PRIMARY KEY.
        type = pg ? QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                  : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        break;
    }
    // Appended after the whole type. For example, an "amount" column x on SQLite becomes "x
    // KDMONEY CHECK (typeof(x) IN ('integer', 'null')) NOT NULL DEFAULT 0".
    if (column.zero)
        type += QStringLiteral(" NOT NULL DEFAULT 0");
    return column.name + QLatin1Char(' ') + type;
}

QString createTableSql(const Table &table, SqlEngine engine)
{
    QStringList parts;
    for (const Column &column : table.columns)
        parts << columnDefinition(column, engine);
    if (!table.primaryKey.isEmpty())
        parts << QStringLiteral("PRIMARY KEY (%1)").arg(table.primaryKey.join(QStringLiteral(", ")));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, parts.join(QStringLiteral(", ")));
}

QString addColumnSql(const Table &table, const Column &column, SqlEngine engine)
{
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table.name, columnDefinition(column, engine));
}

QString indexName(const Table &table, const Index &index)
{
    // Index names share the schema's namespace on PostgreSQL: table and columns keep them apart.
    const QString name =
        (QStringLiteral("ix_") + table.name + QLatin1Char('_') + index.columns.join(QLatin1Char('_'))).toLower();
    // PostgreSQL cuts a name at 63 bytes, after which the index would never be
    // found by its name again: a long one ends in a digest of the whole.
    constexpr int MaxName = 63;
    // For example, a 70-character name keeps its first 54 characters, then '_' and 8 hex digits of
    // its MD5, giving 63. size() counts characters, which equal bytes for ASCII names.
    if (name.size() <= MaxName)
        return name;
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5).toHex().left(8));
    return name.left(MaxName - digest.size() - 1) + QLatin1Char('_') + digest;
}

QString createIndexSql(const Table &table, const Index &index)
{
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), indexName(table, index), table.name,
             index.columns.join(QStringLiteral(", ")));
}

void createSharedTypes(KdDatabase &db)
{
    // SQLite needs neither type.
    if (db.Engine() != SqlEngine::PostgreSQL)
        return;
    // Looked up first: a user without the right to create them can still use them.
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM pg_extension WHERE extname = 'citext'")).isValid())
        db.Execute(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext SCHEMA public"));
    // The domain is looked for and created in public, where columnDefinition's bare kdmoney
    // expects to find it.
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace "
                                  "WHERE t.typname = 'kdmoney' AND n.nspname = 'public'")).isValid())
        db.Execute(QStringLiteral("CREATE DOMAIN public.kdmoney AS BIGINT"));
}

QStringList declaredMoneyColumns(KdDatabase &db, const QString &table)
{
    const QString sql = db.Engine() == SqlEngine::PostgreSQL
        ? QStringLiteral("SELECT a.attname FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
                         "WHERE a.attrelid = to_regclass(?) AND a.attnum > 0 AND NOT a.attisdropped "
                         "AND t.typname = 'kdmoney'")
        : QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE upper(type) = 'KDMONEY'");
    const KdRecordsetPtr rs = db.OpenRecordset(sql, {table});
    QStringList names;
    // Each row's first field is the column's name.
    for (; !rs->IsEOF(); rs->MoveNext())
        names << rs->Text(rs->FieldName(0));
    return names;
}

} // namespace Schema
