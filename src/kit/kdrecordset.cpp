/*
 * Holds a result that is read in full into m_rows, with a cursor m_pos running from -1 (BOF) to
 * RecordCount (EOF). It writes changes of an updatable recordset back to m_table. AddNew, Edit and
 * SetValue work in m_buffer, with m_original and m_set recording what to write. Update turns them
 * into an INSERT or UPDATE ... RETURNING * whose returned row replaces the cached one; Delete
 * issues a DELETE. UPDATE and DELETE locate the row through rowAsReadCondition, which depends on
 * m_tableColumn, m_keyColumn and m_keyed as loadTableInfo fills them. Moves, Find and AddNew first
 * save a pending edit, so they can throw.
 */
#include "kit/kdrecordset.h"

#include "kit/kdbackend.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include <QRegularExpression>
#include <QSet>

using KdBackend::splitTableName;
using Variants::isAbsent;

namespace {

// Embedded quotes are doubled: a"b becomes "a""b".
QString quoted(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

// Copies the given handle into one owned by the recordset, so the recordset does not depend on the
// caller's KdDatabase object.
KdRecordset::KdRecordset(const KdDatabase &db, Mode mode)
    : m_db(std::make_unique<KdDatabase>(db)), m_mode(mode)
{
}

KdDatabase &KdRecordset::database() const
{
    return *m_db;
}

KdRecordset::~KdRecordset() = default;

// ---- navigation -------------------------------------------------------

void KdRecordset::MoveFirst()
{
    finishPendingEdit();
    // Stays 0 even with no rows; IsEOF and IsBOF still report true through isEmpty.
    m_pos = 0;
}

void KdRecordset::MoveLast()
{
    finishPendingEdit();
    // An empty recordset lands on 0, not -1.
    m_pos = qMax(0, RecordCount() - 1);
}

void KdRecordset::MoveNext()
{
    finishPendingEdit();
    // Stops at RecordCount, the EOF position one past the last row.
    if (m_pos < RecordCount())
        ++m_pos;
}

void KdRecordset::MovePrevious()
{
    finishPendingEdit();
    // Stops at -1, the BOF position.
    if (m_pos >= 0)
        --m_pos;
}

void KdRecordset::Move(int absolutePosition)
{
    finishPendingEdit();
    // With 3 rows, Move(10) lands on 3 (EOF) and Move(-5) lands on -1 (BOF).
    m_pos = qBound(-1, absolutePosition, RecordCount());
}

bool KdRecordset::Find(const QString &field, const QVariant &value)
{
    finishPendingEdit();
    const int index = fieldIndex(field);
    // The search starts at the current row itself, so a second Find without a MoveNext returns the
    // same row; from BOF it starts at row 0.
    for (int row = qMax(m_pos, 0); row < RecordCount(); ++row) {
        if (KdValues::same(m_rows.at(row).at(index), value)) {
            m_pos = row;
            return true;
        }
    }
    m_pos = RecordCount();
    return false;
}

// ---- fields -----------------------------------------------------------

int KdRecordset::FieldCount() const
{
    return m_layout.count();
}

QString KdRecordset::FieldName(int index) const
{
    return m_layout.name(index);
}

bool KdRecordset::HasField(const QString &field) const
{
    return m_layout.indexOf(field) >= 0;
}

int KdRecordset::fieldIndex(const QString &field) const
{
    const int index = m_layout.indexOf(field);
    if (index < 0)
        throw KdError(QStringLiteral("记录集中没有字段“%1”").arg(field));
    return index;
}

bool KdRecordset::hasCurrent() const
{
    return m_pos >= 0 && m_pos < RecordCount();
}

const KdRecordset::Row &KdRecordset::current() const
{
    // An empty row, so Value at BOF or EOF gets an invalid QVariant from the bounds check in
    // Value(int).
    static const Row none;
    // While adding or editing, reads see the buffer, so set values show before Update.
    if (IsEditing())
        return m_buffer;
    return hasCurrent() ? m_rows.at(m_pos) : none;
}

QVariant KdRecordset::Value(const QString &field) const
{
    return Value(fieldIndex(field));
}

QVariant KdRecordset::Value(int index) const
{
    const Row &row = current();
    return index >= 0 && index < row.size() ? row.at(index) : QVariant();
}

QString KdRecordset::GetString(const QString &columnSeparator, const QString &rowSeparator) const
{
    QStringList lines;
    lines.reserve(m_rows.size());
    // Covers only the cached rows; a pending buffer is not included, and the cursor position plays
    // no part.
    for (const Row &row : m_rows) {
        QStringList fields;
        for (const QVariant &value : row)
            fields << KdValues::text(value);
        lines << fields.join(columnSeparator);
    }
    return lines.join(rowSeparator);
}

// ---- writing ----------------------------------------------------------

QString KdRecordset::baseTableOf(const QString &sql)
{
    // Accepts only SELECT ... FROM one name or schema.name followed by the end, WHERE or ORDER. A
    // join, a comma list, an alias or GROUP BY makes it throw; "SELECT * FROM Customer WHERE x =
    // 1" gives "Customer".
    static const QRegularExpression select(
        QStringLiteral(R"(^\s*SELECT\s.+?\sFROM\s+([A-Za-z_][A-Za-z0-9_]*(?:\.[A-Za-z_][A-Za-z0-9_]*)?)\s*(?:$|WHERE\s|ORDER\s))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = select.match(sql);
    if (!match.hasMatch())
        throw KdError(QStringLiteral("只有单表查询的记录集可以更新"), sql);
    return match.captured(1);
}

// Found by the kit itself in the engine's catalogue, whatever case the
// table's name was written in.
void KdRecordset::loadTableInfo()
{
    const auto [schema, name] = splitTableName(m_table);
    QSet<QString> columns;
    QSet<QString> key;
    KdDatabase &db = database();
    KdReader r;
    if (db.Engine() == SqlEngine::PostgreSQL) {
        QVariantList params{name};
        // Without a schema, the match is limited to relations visible on the search path; with
        // one, it matches by schema name instead.
        QString where = QStringLiteral("lower(c.relname) = lower(?) AND pg_table_is_visible(c.oid)");
        if (!schema.isEmpty()) {
            where = QStringLiteral("lower(c.relname) = lower(?) AND lower(n.nspname) = lower(?)");
            params << schema;
        }
        // Bound last for the ORDER BY, so when relations differ only in case, the one named
        // exactly in lower case wins.
        params << name;
        const QVariant oid = db.Scalar(
            QStringLiteral("SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                           "WHERE c.relkind IN ('r', 'p', 'v', 'f') AND %1 ORDER BY c.relname = lower(?) DESC LIMIT 1")
                .arg(where),
            params);
        // No matching relation: the column and key flags are left as they were.
        if (!oid.isValid())
            return;
        // COALESCE turns the NULL of a table without a primary key (no joined index) into false.
        r = db.Query(QStringLiteral("SELECT a.attname AS name, COALESCE(a.attnum = ANY (i.indkey), false) AS pk "
                                    "FROM pg_attribute a LEFT JOIN pg_index i "
                                    "ON i.indrelid = a.attrelid AND i.indisprimary "
                                    "WHERE a.attrelid = ? AND a.attnum > 0 AND NOT a.attisdropped"),
                     {oid});
    } else if (schema.isEmpty()) {
        r = db.Query(QStringLiteral("SELECT name, pk FROM pragma_table_info(?)"), {name});
    } else {
        r = db.Query(QStringLiteral("SELECT name, pk FROM pragma_table_info(?, ?)"), {name, schema});
    }
    while (r.Next()) {
        // Lower-cased here and at the field names below, so matching ignores case.
        const QString column = r.Text(QStringLiteral("name")).toLower();
        columns.insert(column);
        if (r.Bool(QStringLiteral("pk")))
            key.insert(column);
    }
    const int n = m_layout.count();
    m_tableColumn.fill(false, n);
    m_keyColumn.fill(false, n);
    qsizetype keyFields = 0;
    for (int i = 0; i < n; ++i) {
        const QString field = m_layout.name(i).toLower();
        // False for computed or aliased fields, which rowAsReadCondition then leaves out.
        m_tableColumn[i] = columns.contains(field);
        m_keyColumn[i] = key.contains(field);
        keyFields += m_keyColumn[i] ? 1 : 0;
    }
    // False when the table has no key or a key column is not selected: for a two-column key with
    // one column selected, keyFields is 1 against 2.
    m_keyed = !key.isEmpty() && keyFields == key.size();
}

void KdRecordset::requireUpdatable() const
{
    if (m_mode != Updatable)
        throw KdError(QStringLiteral("记录集是只读的"));
}

// A pending AddNew or Edit is saved when the recordset moves on, as users
// of optimistic cursors expect.
void KdRecordset::finishPendingEdit()
{
    // Update may throw, and then the move that called this does not happen.
    if (IsEditing())
        Update();
}

QString KdRecordset::quotedField(int index) const
{
    return quoted(m_layout.name(index));
}

QString KdRecordset::rowAsReadCondition(const Row &original, QVariantList *params) const
{
    const bool postgres = database().Engine() == SqlEngine::PostgreSQL;
    // When no field matched a table column, every field is compared.
    const bool anyTableColumn = m_tableColumn.contains(true);
    QStringList terms;
    QVariantList values;
    for (int i = 0; i < m_layout.count(); ++i) {
        if (anyTableColumn && !m_tableColumn.at(i))
            continue;   // a computed field: nothing to compare with
        const QString field = quotedField(i);
        const QVariant value = original.at(i);
        // Null is matched with IS NULL, because "= ?" with a Null never matches.
        if (isAbsent(value)) {
            terms << field + QStringLiteral(" IS NULL");
            continue;
        }
        // For a PostgreSQL REAL column, the bound value is cast to REAL so both sides compare at
        // the column's own precision.
        const KdBackend::ColumnKind kind = m_layout.kind(i);
        if (postgres && kind == KdBackend::ColumnKind::Timestamp)   // read to the millisecond
            terms << QStringLiteral("date_trunc('milliseconds', %1) = ?").arg(field);
        else if (postgres && kind == KdBackend::ColumnKind::Float4)
            terms << field + QStringLiteral(" = CAST(? AS REAL)");
        else if (postgres && kind == KdBackend::ColumnKind::Numeric && !Variants::isIntegral(value)
                 && value.metaType() != QMetaType::fromType<Money>())   // a fraction read as double
            terms << QStringLiteral("CAST(%1 AS DOUBLE PRECISION) = CAST(? AS DOUBLE PRECISION)").arg(field);
        else
            terms << field + QStringLiteral(" = ?");
        // Only non-Null terms take a value, keeping the values in the order of their "?" marks.
        values.append(value);
    }
    const QString where = terms.join(QStringLiteral(" AND "));
    // Without the full key, twins are counted first. A count of 0 passes here and is caught by the
    // write itself finding no row.
    if (!m_keyed) {
        const QString count = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(m_table, where);
        if (database().Scalar(count, values).toInt() > 1)
            throw KdError(QStringLiteral("表中有多条完全相同的记录，无法确定要保存或删除的是哪一条"), count);
    }
    // Appended after the caller's SET values, since the WHERE text follows SET in the statement.
    params->append(values);
    return where;
}

KdRecordset::Row KdRecordset::rowFrom(const KdRecordset &returned) const
{
    Row row(m_layout.count());
    // The caller has already checked that `returned` is not empty. Fields it lacks, such as
    // computed ones, keep their buffer values.
    const Row &values = returned.m_rows.first();
    for (int i = 0; i < m_layout.count(); ++i) {
        const int from = returned.m_layout.indexOf(m_layout.name(i));
        row[i] = from >= 0 ? values.at(from) : m_buffer.value(i);
    }
    return row;
}

void KdRecordset::AddNew()
{
    requireUpdatable();
    finishPendingEdit();
    // All fields start invalid with none marked set, so an untouched field is left to the table's
    // default.
    m_buffer = Row(m_layout.count());
    m_set.fill(false, m_layout.count());
    m_original.clear();
    m_editMode = Adding;
}

void KdRecordset::Edit()
{
    requireUpdatable();
    // A second Edit, or an Edit after AddNew, keeps the pending buffer and its mode.
    if (IsEditing())
        return;
    if (!hasCurrent())
        throw KdError(QStringLiteral("没有当前记录，无法修改"));
    // The original is kept apart so Update can write only the changed fields and find the row as
    // read.
    m_buffer = m_rows.at(m_pos);
    m_original = m_buffer;
    m_editMode = Editing;
}

void KdRecordset::SetValue(const QString &field, const QVariant &value)
{
    requireUpdatable();
    const int index = fieldIndex(field);
    // At EOF this implicit Edit throws.
    if (!IsEditing())
        Edit();
    m_buffer[index] = m_layout.isMoney(index) ? KdValues::toMoney(value, field) : value;
    // Only tracked while adding; when editing, differences from m_original decide what is written.
    if (m_editMode == Adding)
        m_set[index] = true;
}

void KdRecordset::Update()
{
    if (!IsEditing())
        return;
    requireUpdatable();
    QStringList columns;
    QVariantList params;
    QString sql;
    if (m_editMode == Adding) {
        // Fields never set are not named, so the table's defaults and
        // identity columns fill them; one set to Null is written as Null.
        QStringList marks;
        for (int i = 0; i < m_buffer.size(); ++i) {
            if (!m_set.at(i))
                continue;
            columns << quotedField(i);
            marks << QStringLiteral("?");
            params << m_buffer.at(i);
        }
        sql = columns.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING *").arg(m_table)
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING *")
                  .arg(m_table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    } else {
        for (int i = 0; i < m_buffer.size(); ++i) {
            // Only changed fields are written; if nothing changed, the edit is cancelled without
            // any statement.
            if (!KdValues::differs(m_buffer.at(i), m_original.at(i)))
                continue;
            columns << quotedField(i) + QStringLiteral(" = ?");
            params << m_buffer.at(i);
        }
        if (columns.isEmpty()) {
            CancelUpdate();
            return;
        }
        const QString where = rowAsReadCondition(m_original, &params);
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING *")
                  .arg(m_table, columns.join(QStringLiteral(", ")), where);
    }
    // RETURNING * brings back the values the database ends up with, such as defaults and identity
    // values.
    KdRecordsetPtr written = database().OpenRecordset(sql, params);
    // This throw leaves the edit pending, so a later move calls Update again.
    if (written->IsEmpty())
        throw KdError(QStringLiteral("记录已被其他用户修改或删除，无法保存"), sql);
    const Row row = rowFrom(*written);
    if (m_editMode == Adding) {
        // The added row goes at the end and becomes current.
        m_rows.append(row);
        m_pos = RecordCount() - 1;
    } else {
        m_rows[m_pos] = row;
    }
    CancelUpdate();
}

void KdRecordset::CancelUpdate()
{
    m_editMode = NotEditing;
    m_buffer.clear();
    m_original.clear();
    m_set.clear();
}

void KdRecordset::Delete()
{
    requireUpdatable();
    // During AddNew, Delete only discards the unsaved row.
    if (m_editMode == Adding) {
        CancelUpdate();
        return;
    }
    // A pending Edit is discarded, and the cached row as read is deleted.
    CancelUpdate();
    if (!hasCurrent())
        throw KdError(QStringLiteral("没有当前记录，无法删除"));
    QVariantList params;
    const QString sql =
        QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_table, rowAsReadCondition(m_rows.at(m_pos), &params));
    if (database().Execute(sql, params) == 0)
        throw KdError(QStringLiteral("记录已被其他用户修改或删除，无法删除"), sql);
    // The cursor now points to the following row, or to EOF if the last row was deleted.
    m_rows.removeAt(m_pos);
}
