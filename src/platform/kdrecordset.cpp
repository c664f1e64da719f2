/*
 * Keeps the rows of a query in memory as QSqlRecords, with a cursor m_pos that runs from -1
 * (before the first row) to RecordCount() (after the last). The typed getters turn the stored
 * variants into dates, numbers, flags, text or Money through the helpers in the anonymous
 * namespace. Writing goes through a buffer: AddNew or Edit fills m_buffer, SetValue changes it,
 * and Update sends an INSERT or UPDATE ... RETURNING * to m_table, then puts the returned row in
 * place. A row on the server is found by its primary key fields when all of them are in the
 * recordset, and otherwise by all of its fields. Every move saves a pending edit first.
 */
#include "platform/kdrecordset.h"

#include "platform/kddatabase.h"
#include "platform/kderror.h"
#include "platform/variants.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <cmath>

namespace {

using Variants::isAbsent;
using Variants::isIntegral;
using Variants::isNumber;

// 'YYYY-MM-DD' optionally followed by a time after ' ' or 'T'.
QDate dateOf(const QVariant &v)
{
    // An absent value, or any type other than date, datetime and text, gives an invalid date, so
    // numbers never turn into dates.
    if (isAbsent(v))
        return {};
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return v.toDate();
    case QMetaType::QDateTime:
        return v.toDateTime().date();
    case QMetaType::QString:
        return Variants::dateOfText(v.toString());
    default:
        return {};
    }
}

QDateTime dateTimeOf(const QVariant &v)
{
    if (isAbsent(v))
        return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    // Values that are not a QDateTime go through dateOf first, so text that does not start with a
    // valid date gives an invalid QDateTime.
    const QDate date = dateOf(v);
    if (!date.isValid())
        return {};
    const QString text = v.metaType().id() == QMetaType::QString ? v.toString().trimmed() : QString();
    // A QDate value, or text holding only 'YYYY-MM-DD', gives midnight of that day.
    if (text.size() <= 10)
        return date.startOfDay();
    QString iso = text;
    // The 11th character becomes 'T', so 'YYYY-MM-DD HH:mm:ss' and the ISO form parse alike. A
    // time part that fails to parse gives an invalid result, even when the date itself is valid.
    iso[10] = QLatin1Char('T');
    return QDateTime::fromString(iso, Qt::ISODateWithMs);
}

qint64 longOf(const QVariant &v)
{
    if (isAbsent(v))
        return 0;
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (isIntegral(v))
        return v.toLongLong();
    // Money and fractional text are rounded half away from zero by llround: "2.5" gives 3, and
    // "abc" gives 0.
    if (v.metaType() == QMetaType::fromType<Money>())
        return std::llround(v.value<Money>().toDouble());
    bool ok = false;
    // Text is tried as an integer before it is tried as a double, so large whole values keep all
    // their digits.
    const qint64 whole = v.toString().trimmed().toLongLong(&ok);
    if (ok)
        return whole;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? std::llround(d) : 0;
}

bool boolOf(const QVariant &v)
{
    if (isAbsent(v))
        return false;
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    if (v.metaType() == QMetaType::fromType<Money>())
        return !v.value<Money>().isZero();
    if (isNumber(v))
        return v.toDouble() != 0.0;
    // Only "true" (in any case) or nonzero numeric text counts as true, so "yes" gives false.
    const QString text = v.toString().trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double d = text.toDouble(&ok);
    return ok && d != 0.0;
}

QString textOf(const QVariant &v)
{
    if (isAbsent(v))
        return {};
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        // Dates and datetimes use fixed formats and Money uses 4 decimals, so the text does not
        // depend on the locale.
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        if (v.metaType() == QMetaType::fromType<Money>())
            return v.value<Money>().toString(4);
        return v.toString();
    }
}

// Texts exactly; numbers, dates and flags by value.
bool sameValue(const QVariant &stored, const QVariant &sought)
{
    // An absent sought value matches only an absent stored value, and a present one never matches
    // an absent one.
    if (isAbsent(sought))
        return isAbsent(stored);
    if (isAbsent(stored))
        return false;
    // The type of the sought value decides the comparison, and the stored value is converted to
    // that type.
    switch (sought.metaType().id()) {
    case QMetaType::QDate:
        return dateOf(stored) == sought.toDate();
    case QMetaType::QDateTime:
        return dateTimeOf(stored) == sought.toDateTime();
    case QMetaType::Bool:
        return boolOf(stored) == sought.toBool();
    default:
        break;
    }
    if (isNumber(sought)) {
        // Two integers are compared exactly as 64-bit values. Any other number is compared as
        // Money, so 1.5 matches "1.50", while stored text that is not a number never matches.
        if (isIntegral(sought) && isIntegral(stored))
            return stored.toLongLong() == sought.toLongLong();
        bool ok = isNumber(stored);
        if (!ok)
            Money::fromString(stored.toString(), &ok);
        return ok && Money::fromVariant(stored) == Money::fromVariant(sought);
    }
    // Everything else is compared as text, so a sought "1" matches a stored integer 1.
    return textOf(stored) == textOf(sought);
}

} // namespace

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
    // Like every other move and Find, this saves a pending AddNew or Edit through Update first. If
    // Update throws, the cursor does not move.
    finishPendingEdit();
    m_pos = 0;
}

void KdRecordset::MoveLast()
{
    finishPendingEdit();
    // On an empty recordset this gives 0, which equals RecordCount(), so the cursor is past the
    // end.
    m_pos = qMax(0, RecordCount() - 1);
}

void KdRecordset::MoveNext()
{
    finishPendingEdit();
    // MoveNext stops at RecordCount() and MovePrevious stops at -1, so repeated calls never leave
    // that range.
    if (m_pos < RecordCount())
        ++m_pos;
}

void KdRecordset::MovePrevious()
{
    finishPendingEdit();
    if (m_pos >= 0)
        --m_pos;
}

void KdRecordset::Move(int absolutePosition)
{
    finishPendingEdit();
    // The position is clamped to -1..RecordCount(): Move(99) on 5 rows gives 5.
    m_pos = qBound(-1, absolutePosition, RecordCount());
}

bool KdRecordset::Find(const QString &field, const QVariant &value)
{
    finishPendingEdit();
    // An unknown field throws here, before any row is searched.
    const int index = fieldIndex(field);
    // The search starts at the current row itself, treating -1 as 0, so calling Find twice without
    // MoveNext finds the same row. When nothing is found, the cursor goes past the end.
    for (int row = qMax(m_pos, 0); row < RecordCount(); ++row) {
        if (sameValue(m_rows.at(row).value(index), value)) {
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
    return m_layout.fieldName(index);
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

const QSqlRecord &KdRecordset::current() const
{
    static const QSqlRecord none;
    // While editing, reads see the buffer, so SetValue changes can be read back before Update.
    if (IsEditing())
        return m_buffer;
    // With no current row, a static empty record is returned, so Value(index) gives an invalid
    // QVariant.
    return hasCurrent() ? m_rows.at(m_pos) : none;
}

QVariant KdRecordset::Value(const QString &field) const
{
    return current().value(fieldIndex(field));
}

QVariant KdRecordset::Value(int index) const
{
    return current().value(index);
}

bool KdRecordset::IsNull(const QString &field) const
{
    return isAbsent(Value(field));
}

QString KdRecordset::Text(const QString &field) const
{
    return textOf(Value(field));
}

int KdRecordset::Int(const QString &field) const
{
    return int(longOf(Value(field)));
}

qint64 KdRecordset::Long(const QString &field) const
{
    return longOf(Value(field));
}

double KdRecordset::Double(const QString &field) const
{
    const QVariant v = Value(field);
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toDouble();
    // Values other than Money are converted through their text, so text that is not a number gives
    // 0.0.
    return isAbsent(v) ? 0.0 : v.toString().toDouble();
}

Money KdRecordset::Amount(const QString &field) const
{
    const int index = fieldIndex(field);
    const QVariant v = Value(index);
    // An integer here is most likely units under a name the kit does not
    // know (PostgreSQL's SUM of them comes as whole numeric text).
    const bool wholeNumeric = v.metaType().id() == QMetaType::QString
        && m_layout.field(index).metaType().id() == QMetaType::Double && !v.toString().contains(QLatin1Char('.'));
    // An integer, or whole numeric text in a Double column (for example "1500" from a SUM), throws
    // unless the field is in m_money.
    if ((isIntegral(v) || wholeNumeric) && !m_money.contains(index))
        throw KdError(QStringLiteral("字段“%1”不是金额字段").arg(field));
    return Money::fromVariant(v);
}

bool KdRecordset::Bool(const QString &field) const
{
    return boolOf(Value(field));
}

QDate KdRecordset::Date(const QString &field) const
{
    return dateOf(Value(field));
}

QDateTime KdRecordset::DateTime(const QString &field) const
{
    return dateTimeOf(Value(field));
}

QString KdRecordset::GetString(const QString &columnSeparator, const QString &rowSeparator) const
{
    QStringList lines;
    lines.reserve(m_rows.size());
    // Every row is included, whatever the cursor position, and a pending edit buffer is left out.
    // No separator follows the last column or row.
    for (const QSqlRecord &row : m_rows) {
        QStringList fields;
        for (int i = 0; i < row.count(); ++i)
            fields << textOf(row.value(i));
        lines << fields.join(columnSeparator);
    }
    return lines.join(rowSeparator);
}

// ---- writing ----------------------------------------------------------

QString KdRecordset::baseTableOf(const QString &sql)
{
    // Only 'SELECT ... FROM table' is accepted, with an optional schema prefix and then the end,
    // WHERE or ORDER. The lazy .+? takes the first FROM, so joins, table lists and GROUP BY fail
    // to match and throw.
    static const QRegularExpression select(
        QStringLiteral(R"(^\s*SELECT\s.+?\sFROM\s+([A-Za-z_][A-Za-z0-9_]*(?:\.[A-Za-z_][A-Za-z0-9_]*)?)\s*(?:$|WHERE\s|ORDER\s))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = select.match(sql);
    if (!match.hasMatch())
        throw KdError(QStringLiteral("只有单表查询的记录集可以更新"), sql);
    return match.captured(1);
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
    if (IsEditing())
        Update();
}

QString KdRecordset::quotedField(const QString &name) const
{
    // Names are quoted by the driver, so field names that are reserved words still work in the
    // generated SQL.
    return database().connection().driver()->escapeIdentifier(name, QSqlDriver::FieldName);
}

bool KdRecordset::keyedByPrimaryKey() const
{
    // The primary key is used only when all of its fields are in the recordset; otherwise every
    // field of the layout identifies the row.
    if (m_key.isEmpty())
        return false;
    for (int i = 0; i < m_key.count(); ++i) {
        if (!HasField(m_key.fieldName(i)))
            return false;
    }
    return true;
}

QString KdRecordset::uniqueRowCondition(const QSqlRecord &original, QVariantList *params) const
{
    const bool byKey = keyedByPrimaryKey();
    const QSqlRecord &fields = byKey ? static_cast<const QSqlRecord &>(m_key) : m_layout;
    QStringList terms;
    QVariantList values;
    for (int i = 0; i < fields.count(); ++i) {
        const QString field = fields.fieldName(i);
        const QVariant value = original.value(fieldIndex(field));
        // A Null value needs IS NULL, because "= ?" bound to Null matches no row.
        if (isAbsent(value)) {
            terms << quotedField(field) + QStringLiteral(" IS NULL");
        } else {
            terms << quotedField(field) + QStringLiteral(" = ?");
            values.append(value);
        }
    }
    const QString where = terms.join(QStringLiteral(" AND "));
    // Without a key, the matching rows are counted first, so an UPDATE or DELETE never touches
    // several identical rows.
    if (!byKey) {
        const QString count = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(m_table, where);
        if (database().Scalar(count, values).toInt() > 1)
            throw KdError(QStringLiteral("表中有多条完全相同的记录，无法确定要保存或删除的是哪一条"), count);
    }
    // The WHERE values are appended after any SET values already in params, in the order of the
    // placeholders.
    params->append(values);
    return where;
}

QSqlRecord KdRecordset::rowFrom(const QSqlRecord &returned) const
{
    QSqlRecord row = m_layout;
    for (int i = 0; i < row.count(); ++i) {
        const int from = returned.indexOf(row.fieldName(i));
        // Fields that RETURNING sent back, such as defaults and identity values, come from the
        // server. Any other field keeps its buffered value.
        row.setValue(i, from >= 0 ? returned.value(from) : m_buffer.value(i));
    }
    return row;
}

void KdRecordset::AddNew()
{
    requireUpdatable();
    finishPendingEdit();
    // The new buffer has the layout's fields, all Null, and an empty original, so Update takes the
    // INSERT branch.
    m_buffer = m_layout;
    m_buffer.clearValues();
    m_original = QSqlRecord();
    m_editMode = Adding;
}

void KdRecordset::Edit()
{
    requireUpdatable();
    // Calling Edit again during an edit keeps the changes made so far.
    if (IsEditing())
        return;
    if (!hasCurrent())
        throw KdError(QStringLiteral("没有当前记录，无法修改"));
    m_buffer = m_rows.at(m_pos);
    // The copy taken before the changes serves both to find which fields changed and to locate the
    // row by its old values.
    m_original = m_buffer;
    m_editMode = Editing;
}

void KdRecordset::SetValue(const QString &field, const QVariant &value)
{
    requireUpdatable();
    const int index = fieldIndex(field);
    // SetValue starts an Edit by itself, which throws when there is no current row.
    if (!IsEditing())
        Edit();
    // Values of money fields are stored as Money, so Update compares and sends them as Money.
    if (m_money.contains(index) && !isAbsent(value))
        m_buffer.setValue(index, QVariant::fromValue(Money::fromVariant(value)));
    else
        m_buffer.setValue(index, value);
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
        // Fields left Null are not named, so the table's defaults and
        // identity columns fill them.
        QStringList marks;
        for (int i = 0; i < m_buffer.count(); ++i) {
            if (isAbsent(m_buffer.value(i)))
                continue;
            columns << quotedField(m_buffer.fieldName(i));
            marks << QStringLiteral("?");
            params << m_buffer.value(i);
        }
        sql = columns.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING *").arg(m_table)
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING *")
                  .arg(m_table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    } else {
        for (int i = 0; i < m_buffer.count(); ++i) {
            const QVariant now = m_buffer.value(i);
            const QVariant before = m_original.value(i);
            // A field counts as unchanged when both values are absent, or both are present and
            // equal; a change from Null to a value is sent.
            if (isAbsent(now) == isAbsent(before) && (isAbsent(now) || now == before))
                continue;
            columns << quotedField(m_buffer.fieldName(i)) + QStringLiteral(" = ?");
            params << now;
        }
        if (columns.isEmpty()) {
            // When nothing changed, no statement is sent and the edit is simply dropped.
            CancelUpdate();
            return;
        }
        const QString where = uniqueRowCondition(m_original, &params);
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING *")
                  .arg(m_table, columns.join(QStringLiteral(", ")), where);
    }
    KdRecordsetPtr written = database().OpenRecordset(sql, params);
    // The UPDATE returns no row when its WHERE matched nothing, that is, when the row was changed
    // or deleted since it was read.
    if (written->IsEmpty())
        throw KdError(QStringLiteral("记录已被其他用户修改或删除，无法保存"), sql);
    const QSqlRecord row = rowFrom(written->m_rows.first());
    // A new row is appended at the end and becomes current. An edited row replaces the row at
    // m_pos.
    if (m_editMode == Adding) {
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
    m_buffer = QSqlRecord();
    m_original = QSqlRecord();
}

void KdRecordset::Delete()
{
    requireUpdatable();
    // During AddNew, Delete only drops the unsaved new row. During Edit, the pending changes are
    // dropped and the stored row is deleted.
    if (m_editMode == Adding) {
        CancelUpdate();
        return;
    }
    CancelUpdate();
    if (!hasCurrent())
        throw KdError(QStringLiteral("没有当前记录，无法删除"));
    QVariantList params;
    const QString sql =
        QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_table, uniqueRowCondition(m_rows.at(m_pos), &params));
    if (database().Execute(sql, params) == 0)
        throw KdError(QStringLiteral("记录已被其他用户修改或删除，无法删除"), sql);
    // After removal, m_pos points to the following row, or past the end if the last row was
    // deleted.
    m_rows.removeAt(m_pos);
}
