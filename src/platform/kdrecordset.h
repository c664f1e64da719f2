#pragma once

#include "platform/money.h"

#include <QDate>
#include <QDateTime>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

class KdDatabase;

// A client-side result: every row is read when the recordset opens, so
// navigation, RecordCount and Find never go back to the server. An
// updatable recordset (one base table) writes AddNew/Edit + Update back
// with bound values, keyed by the table's primary key (or by every
// original value when the table has none), like an optimistic cursor.
//
// Field names are looked up without regard to case (PostgreSQL reports
// them in lower case).
class KdRecordset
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
    bool IsNull(const QString &field) const;
    QString Text(const QString &field) const;          // Null as "", trailing blanks kept
    int Int(const QString &field) const;               // Null as 0, "12" and 12.0 as 12
    qint64 Long(const QString &field) const;
    double Double(const QString &field) const;
    Money Amount(const QString &field) const;          // rounded to four decimals
    bool Bool(const QString &field) const;             // non-zero numbers, "1", "true"
    QDate Date(const QString &field) const;            // invalid for Null or non-dates
    QDateTime DateTime(const QString &field) const;

    // writing (Updatable only); every failure throws KdError
    void AddNew();
    void Edit();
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
    KdRecordset(const KdDatabase &db, Mode mode);

    enum EditMode { NotEditing, Adding, Editing };

    // The connection the rows came from; the recordset holds it open.
    KdDatabase &database() const;
    int fieldIndex(const QString &field) const;         // throws KdError for an unknown field
    const QSqlRecord &current() const;
    bool hasCurrent() const;

    // The table of "SELECT ... FROM table [WHERE ...]"; KdError for anything else.
    static QString baseTableOf(const QString &sql);
    void requireUpdatable() const;
    void finishPendingEdit();
    QString quotedField(const QString &name) const;
    bool keyedByPrimaryKey() const;
    // WHERE text that finds `original` again: by primary key, else by every
    // value. Without a key, a row that has twins is refused (KdError): a
    // write must never reach rows other than the one meant.
    QString uniqueRowCondition(const QSqlRecord &original, QVariantList *params) const;
    // A row of this recordset's layout from a row the database returned.
    QSqlRecord rowFrom(const QSqlRecord &returned) const;

    std::unique_ptr<KdDatabase> m_db;         // a handle of its own: keeps the connection open
    Mode m_mode = ReadOnly;
    QString m_table;               // base table of an updatable recordset
    QSqlRecord m_layout;           // field names and types
    QVector<QSqlRecord> m_rows;
    int m_pos = 0;
    EditMode m_editMode = NotEditing;
    QSqlRecord m_buffer;           // the row being added or edited
    QSqlRecord m_original;         // its values before Edit
    QSqlIndex m_key;               // primary key of the base table, empty when none
    QList<int> m_money;            // fields that are money columns
};
