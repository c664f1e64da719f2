#pragma once

#include "kit/kdrowlocks.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class KdDatabase;
class KdReader;

// The rows of a settings or archive table as a window read them, by key.
// The window writes only the rows its user changed, and before it writes
// one it asks whether another user changed that row since the window read
// it: nobody's saved change is undone by a copy read before it.
//
//     m_shown.read(db, "SELECT cVenCode, cVenName, cVenPhone FROM Vendor");   // as the grid fills
//     ...
//     KdTransaction t(db);
//     db.Execute("UPDATE Vendor SET cVenCode = cVenCode WHERE cVenCode = ?", {code});   // take the row
//     if (!m_shown.changedSince(db, {code}).isEmpty()) refuse with ShownRows::changedText(...)
//     write the columns the user changed
class ShownRows
{
public:
    // `sql` reads the rows as the window shows them; its first `keyColumns`
    // columns make a row's key (keyOf). KdError on a database failure.
    void read(KdDatabase &db, const QString &sql, const QVariantList &params = {}, int keyColumns = 1);
    bool isRead() const { return !m_sql.isEmpty(); }
    void clear();

    bool contains(const QString &key) const { return m_rows.contains(key); }
    // The keys in the order their rows were read (a key read twice once).
    QStringList keys() const { return m_order; }
    // A column's value as read; invalid when the row or column was not read.
    QVariant value(const QString &key, const QString &column) const;

    // Of `keys`, those whose stored row no longer reads as it was read:
    // changed, gone, or (a key not read then) there now. Asked inside the
    // save's transaction after the rows are taken (a no-op UPDATE), so that
    // two saves compare one after the other. In the order given. Only the
    // rows of `keys` are read again, so a save of a few rows of a long
    // table costs a few rows. A copy never read is refused: KdError
    // notReadText(), as a database failure is, so that nothing is written
    // from it.
    QStringList changedSince(KdDatabase &db, const QStringList &keys) const;
    // Whether the row of `key` changed, went or came since it was read,
    // read and taken (`lock`) by one statement
    // inside the save's transaction: a read that takes the row waits for
    // its writer and hands back the row as that writer left it, so no
    // statement of its own need take it first. For a statement whose rows
    // the engine can take: one table, no union, grouping or outer join. An
    // unread copy refused as above.
    bool changedSinceTaking(KdDatabase &db, const QString &key, KdRowLock lock) const;
    // Every key whose row changed, went or came since it was read; an
    // unread copy refused as above.
    QStringList changedSince(KdDatabase &db) const;
    // The rows of `keys` read again, as the save that wrote them left them,
    // inside its transaction: the window's next save of them compares with
    // its own write, while every other row keeps what was read.
    void reread(KdDatabase &db, const QStringList &keys);
    // After the save's own write of the row of `key`: the statement's
    // columns named in `columns` take `values` as written, the others stay
    // as read, so that a window saving row after row reads none back. A row
    // not read, or a written column the statement does not show, is read
    // again instead.
    void written(KdDatabase &db, const QString &key, const QStringList &columns, const QVariantList &values);

    // The key of a row from its key columns' values.
    static QString keyOf(const QVariantList &values);
    // "<what>已被其他人修改…": the refusal naming the row or option.
    static QString changedText(const QString &what);
    // The refusal of a write from a copy that was never read.
    static QString notReadText();

private:
    // Every row's stamp by key; with `rows`, `columns` and `order` its values,
    // the column names and the keys in the order read too. `lockClause`
    // (KdLockClause) takes the rows read.
    QHash<QString, QByteArray> readStamps(KdDatabase &db, QHash<QString, QVariantList> *rows = nullptr,
                                          QStringList *columns = nullptr, QStringList *order = nullptr,
                                          const QString &lockClause = {}) const;
    // The stamps (and with `rows` the values) of `keys` alone, read by the
    // statement narrowed to their key columns, a batch of keys at a time;
    // the whole statement when its key columns cannot be named.
    QHash<QString, QByteArray> readStamps(KdDatabase &db, const QStringList &keys,
                                          QHash<QString, QVariantList> *rows = nullptr,
                                          const QString &lockClause = {}) const;
    void stampRows(KdReader &r, QHash<QString, QByteArray> &stamps, QHash<QString, QVariantList> *rows,
                   QStringList *order) const;
    QStringList keyColumnNames() const;
    void requireRead() const;

    QString m_sql;
    QVariantList m_params;
    int m_keyColumns = 1;
    QStringList m_columns;                 // lower case
    QStringList m_order;                   // keys as read
    QHash<QString, QVariantList> m_rows;   // key -> every column's value
    QHash<QString, QByteArray> m_stamps;   // key -> its values compared
};

// A value as two reads of it compare: null apart from "", money by its
// units, so that the same figure reads the same on both engines.
QByteArray ComparableText(const QVariant &value);
