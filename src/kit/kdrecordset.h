#pragma once

#include "kit/kdvalues.h"
#include "kit/money.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

class KdDatabase;

// A client-side result: every row is read when the recordset opens, so
// navigation, RecordCount and Find never go back to the server. An
// updatable recordset (one base table) writes AddNew/Edit + Update back
// with bound values, like an optimistic cursor: an Update or Delete finds
// the row by its primary key and by the values it had when read, and is
// refused when another user changed or deleted it meanwhile.
//
// Field names are looked up without regard to case (PostgreSQL reports
// them in lower case). The typed accessors (Text, Int, Long, Double, Amount,
// Bool, Date, DateTime, IsNull) are KdReader's: Text keeps trailing blanks,
// Int reads "12" and 12.0 as 12, Amount is refused for an integer that is
// not a money column, Bool is true for non-zero numbers, "1" and "true".
class KdRecordset : public KdFieldAccess<KdRecordset>
{
public:
    enum Mode { ReadOnly, Updatable };

    ~KdRecordset();
    KdRecordset(const KdRecordset &) = delete;
    KdRecordset &operator=(const KdRecordset &) = delete;

    // navigation
    bool IsEOF() const { return m_pos >= m_rows.size() || m_rows.isEmpty(); }
    bool IsBOF() const { return m_pos < 0 || m_rows.isEmpty(); }
    bool IsEmpty() const { return m_rows.isEmpty(); }
    int RecordCount() const { return int(m_rows.size()); }
    int AbsolutePosition() const { return m_pos; }     // 0-based
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    void Move(int absolutePosition);
    // Moves to the first row from the current one onwards whose field
    // equals value (texts compared exactly, numbers and dates by value);
    // leaves the recordset at EOF when none does.
    bool Find(const QString &field, const QVariant &value);

    // fields of the current row
    int FieldCount() const;
    QString FieldName(int index) const;
    bool HasField(const QString &field) const;
    QVariant Value(const QString &field) const;        // raw value, invalid at EOF
    QVariant Value(int index) const;

    // writing (Updatable only); every failure throws KdError
    void AddNew();
    void Edit();
    // A money field takes Money from any number or text. After AddNew, only
    // the fields set are written (the table's defaults fill the others); a
    // field set to Null is written as Null.
    void SetValue(const QString &field, const QVariant &value);
    void Update();
    void CancelUpdate();
    void Delete();                                      // deletes the current row
    bool IsEditing() const { return m_editMode != NotEditing; }

    // All rows as text: fields separated by tabs, rows by line feeds, Null as "".
    QString GetString(const QString &columnSeparator = QStringLiteral("\t"),
                      const QString &rowSeparator = QStringLiteral("\n")) const;

    const QString &BaseTable() const { return m_table; }

private:
    friend class KdDatabase;
    using Row = QVector<QVariant>;
    KdRecordset(const KdDatabase &db, Mode mode);

    enum EditMode { NotEditing, Adding, Editing };

    // The connection the rows came from; the recordset holds it open.
    KdDatabase &database() const;
    int fieldIndex(const QString &field) const;         // throws KdError for an unknown field
    const Row &current() const;
    bool hasCurrent() const;

    // The table of "SELECT ... FROM table [WHERE ...]"; KdError for anything else.
    static QString baseTableOf(const QString &sql);
    // The base table's columns and primary key, from the engine's catalogue.
    void loadTableInfo();
    void requireUpdatable() const;
    void finishPendingEdit();
    QString quotedField(int index) const;
    // WHERE text that finds `original` again: its key and every value read
    // of the table's own columns (Null-safe). Without a key, a row that has
    // twins is refused (KdError): a write must never reach rows other than
    // the one meant.
    QString rowAsReadCondition(const Row &original, QVariantList *params) const;
    // A row of this recordset's layout from a row the database returned.
    Row rowFrom(const KdRecordset &returned) const;

    std::unique_ptr<KdDatabase> m_db;         // a handle of its own: keeps the connection open
    Mode m_mode = ReadOnly;
    QString m_table;               // base table of an updatable recordset
    KdColumns m_layout;            // field names, kinds, money flags
    QVector<Row> m_rows;
    int m_pos = 0;
    EditMode m_editMode = NotEditing;
    Row m_buffer;                  // the row being added or edited
    QVector<bool> m_set;           // fields given a value since AddNew
    Row m_original;                // its values before Edit
    QVector<bool> m_tableColumn;   // field is a column of the base table
    QVector<bool> m_keyColumn;     // field is part of its primary key
    bool m_keyed = false;          // every key column is among the fields
};
