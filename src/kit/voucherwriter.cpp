/*
 * Saves a VoucherModel's document to its template's head and line tables, and deletes it. write()
 * stores the head through writeHead(), which returns the link value. It then passes that value to
 * writeLines(). Last, it records the link and the line keys now shown as m_originalLink and
 * m_originalLineKeys. The next save of a changed document compares its lines against that record,
 * so the record must be taken from the last load or save. remove() reads the head's link and
 * deletes the lines by it before the head.
 */
#include "kit/voucherwriter.h"

#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/kdrowlocks.h"
#include "kit/typeddate.h"
#include "kit/vouchermodel.h"

#include <QDate>
#include <QSet>

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString caption(const VoucherItemDef &def)
{
    return QString(def.V_CName).remove(QLatin1Char(' '));
}

} // namespace

// Trims the text and converts it by the field's type. A blank Number becomes 0.0; blank Integer,
// Date and Text become null. A Flag is 1 only for "1", "-1" or "true" in any case, and 0
// otherwise, even when blank. A bad value throws KdError with the field's caption, spaces removed.
QVariant VoucherWriter::toStored(const VoucherItemDef &def, const QString &text)
{
    const QString t = text.trimmed();
    bool ok = true;
    switch (def.type) {
    case VoucherItemType::Money: {
        const Money value = Money::fromString(t, &ok);
        if (!ok)
            throw KdError(QStringLiteral("%1“%2”不是金额。").arg(caption(def), t));
        return QVariant::fromValue(value);
    }
    case VoucherItemType::Number: {
        if (t.isEmpty())
            return 0.0;
        // Thousands separators are dropped before parsing, so "1,234.5" gives 1234.5; Integer does
        // not drop them, so "1,234" fails there.
        const double value = QString(t).remove(QLatin1Char(',')).toDouble(&ok);
        if (!ok)
            throw KdError(QStringLiteral("%1“%2”不是数字。").arg(caption(def), t));
        return value;
    }
    case VoucherItemType::Integer: {
        if (t.isEmpty())
            return QVariant();
        const qlonglong value = t.toLongLong(&ok);
        if (!ok)
            throw KdError(QStringLiteral("%1“%2”不是整数。").arg(caption(def), t));
        return value;
    }
    case VoucherItemType::Date: {
        if (t.isEmpty())
            return QVariant();
        const QDate day = ReadTypedDate(t);
        if (!day.isValid())
            throw KdError(QStringLiteral("%1“%2”不是日期。").arg(caption(def), t));
        return day;
    }
    case VoucherItemType::Flag:
        return (t == QLatin1String("1") || t == QLatin1String("-1") || sameName(t, QStringLiteral("true"))) ? 1 : 0;
    case VoucherItemType::Text:
        break;
    }
    // A non-blank text is stored as it was passed in, before trimming.
    return t.isEmpty() ? QVariant() : QVariant(text);
}

QVariant VoucherWriter::insertRow(const QString &table, const QStringList &columns, const QVariantList &values,
                                  const QString &returning)
{
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, columns.join(QStringLiteral(", ")), KdPlaceholders(columns.size()));
    if (returning.isEmpty()) {
        m.m_db.Execute(sql, values);
        return {};
    }
    // With a RETURNING column the value the database generates for it is read back as the result;
    // without one the result is null.
    return m.m_db.Scalar(sql + QStringLiteral(" RETURNING ") + returning, values);
}

void VoucherWriter::write()
{
    const QVariant link = writeHead();
    if (m.m_template.hasBody())
        writeLines(link);
    m.m_originalLink = link;
    m.m_originalLineKeys.clear();
    // The body item bound to the body key column; 0 when no body item is, and each line then
    // records an empty key.
    const int keyIndex = [&] {
        for (int i = m.HeaderCount() + 1; i <= m.ItemCount(); ++i)
            if (sameName(m.ItemDefs(i).column, m.m_template.bodyKey))
                return i;
        return 0;
    }();
    for (int line = 1; line <= m.RowCount(); ++line)
        m.m_originalLineKeys << (keyIndex ? m.ItemValue(keyIndex, line).trimmed() : QString());
}

// Returns the value that joins the lines to the head.
QVariant VoucherWriter::writeHead()
{
    const VoucherTemplate &t = m.m_template;
    // Anything but Change, including a new document, takes the insert path.
    const bool isNew = m.EditState() != VoucherModel::Change;
    QStringList columns;
    QVariantList values;
    int keyIndex = 0;
    QVariant key, link;
    for (int i = 1; i <= m.HeaderCount(); ++i) {
        const VoucherItemDef &def = m.ItemDefs(i);
        if (def.column.isEmpty())
            continue;
        const QVariant value = toStored(def, m.ItemValue(i));
        if (sameName(def.column, t.linkColumn))
            link = value;
        // The head key is kept out of the column list: an insert adds it only when the database
        // does not generate it, and an update never rewrites it.
        if (sameName(def.column, t.headKey)) {
            keyIndex = i;
            key = value;
            continue;
        }
        columns << def.column;
        values << value;
    }
    if (isNew) {
        if (t.headKeyByDatabase) {
            key = insertRow(t.headTable, columns, values, t.headKey);
            if (keyIndex)
                m.m_head[keyIndex - 1] = QString::number(key.toLongLong());
        }
        else {
            if (key.isNull())
                throw KdError(QStringLiteral("单据标识为空，不能保存。"));
            insertRow(t.headTable, columns << t.headKey, values << key, {});
        }
    }
    else {
        if (m.m_shownKey.isEmpty())
            throw KdError(QStringLiteral("没有要保存的单据。"));
        // The update finds the row by the key as loaded, not by what the key field now says.
        key = m.m_shownKeyValue;
        QStringList sets;
        for (const QString &column : columns)
            sets << column + QStringLiteral(" = ?");
        const int rows = m.m_db.Execute(
            QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(t.headTable, sets.join(QStringLiteral(", ")), t.headKey),
            values << key);
        if (rows != 1)
            throw KdError(QStringLiteral("单据已被他人删除，不能保存。"));
    }
    m.m_shownKey = key.toString().trimmed();
    m.m_shownKeyValue = key;
    // A template whose link column is its head key joins lines by that key, which the database may
    // have just generated.
    if (sameName(t.linkColumn, t.headKey))
        return key;
    if (link.isNull())
        throw KdError(QStringLiteral("单据的关联字段为空，不能保存。"));
    return link;
}

void VoucherWriter::writeLines(const QVariant &link)
{
    const VoucherTemplate &t = m.m_template;
    const bool isNew = m.EditState() != VoucherModel::Change;
    // Keys of the lines as last loaded or saved; a line whose key is in this set is updated, any
    // other line is inserted.
    const QSet<QString> before(m.m_originalLineKeys.cbegin(), m.m_originalLineKeys.cend());
    QSet<QString> kept;
    for (int line = 1; line <= m.RowCount(); ++line) {
        QStringList columns;
        QVariantList values;
        int keyIndex = 0;
        QVariant key;
        for (int i = m.HeaderCount() + 1; i <= m.ItemCount(); ++i) {
            const VoucherItemDef &def = m.ItemDefs(i);
            // The link column is skipped among the items and appended below with the head's value,
            // so each line follows the head.
            if (def.column.isEmpty() || sameName(def.column, t.linkColumn))
                continue;
            const QVariant value = toStored(def, m.ItemValue(i, line));
            if (sameName(def.column, t.bodyKey)) {
                keyIndex = i;
                key = value;
                continue;
            }
            columns << def.column;
            values << value;
        }
        columns << t.linkColumn;
        values << link;
        const QString keyText = key.toString().trimmed();
        if (!isNew && !keyText.isEmpty() && before.contains(keyText)) {
            QStringList sets;
            for (const QString &column : columns)
                sets << column + QStringLiteral(" = ?");
            m.m_db.Execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                               .arg(t.bodyTable, sets.join(QStringLiteral(", ")), t.bodyKey),
                           values << key);
            kept.insert(keyText);
        }
        else if (t.bodyKeyByDatabase) {
            key = insertRow(t.bodyTable, columns, values, t.bodyKey);
            if (keyIndex)
                m.m_lines[line - 1].values[keyIndex - m.HeaderCount() - 1] = QString::number(key.toLongLong());
        }
        else {
            if (key.isNull())
                throw KdError(QStringLiteral("第 %1 行的行标识为空，不能保存。").arg(line));
            insertRow(t.bodyTable, columns << t.bodyKey, values << key, {});
        }
    }
    if (isNew)
        return;
    // Deletes the keys the document had that no line kept. With before {5, 6, 7} and lines now
    // keyed 5, 7 and blank, 5 and 7 are updated, the blank line is inserted and 6 is deleted. The
    // old link bounds the delete to this document's lines.
    for (const QString &gone : before) {
        if (!gone.isEmpty() && !kept.contains(gone))
            m.m_db.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND %3 = ?")
                               .arg(t.bodyTable, t.bodyKey, t.linkColumn),
                           {gone, m.m_originalLink});
    }
}

void VoucherWriter::remove()
{
    const VoucherTemplate &t = m.m_template;
    // The head before its lines, as every writer of an invoice takes them.
    KdTakeRowsInKeyOrder(m.m_db, t.headTable, t.headKey, QStringLiteral("?"), {m.m_shownKeyValue});
    KdRecordsetPtr head = m.m_db.OpenRecordset(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(t.linkColumn, t.headTable, t.headKey), {m.m_shownKeyValue});
    if (head->IsEOF())
        throw KdError(QStringLiteral("单据已被他人删除。"));
    // Lines go by the link column read from the head, which can differ from the head key.
    if (t.hasBody())
        m.m_db.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(t.bodyTable, t.linkColumn),
                       {head->Value(t.linkColumn)});
    m.m_db.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(t.headTable, t.headKey), {m.m_shownKeyValue});
}
