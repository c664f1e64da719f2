#pragma once

#include "kit/kddatabase.h"

#include <QList>
#include <QStringList>
#include <QVariantList>
#include <functional>

// A list's rows read a page at a time in the list's order, for a list that
// fetches as it is scrolled. Each page is a statement of its own that
// starts after the order key of the last row read: no statement stays open
// between pages, none sorts or reads more than the page it returns, memory
// stays flat and the first page comes as fast however many rows there are.
class KeysetPages
{
public:
    struct Statement
    {
        QString sql;
        QVariantList params;
    };
    // The statement of the next page: at most `limit` rows (0: every row
    // left) after the row whose key is `after` (empty: from the first row).
    using PageStatement = std::function<Statement(const QVariantList &after, int limit)>;

    // `keyColumns` name the result's columns of the order key; together
    // they tell every row from the others. `pageRows` 0 reads every row in
    // one statement (a list that wants them all).
    KeysetPages(KdDatabase db, PageStatement page, QStringList keyColumns, int pageRows, QVariantList after = {});
    ~KeysetPages();
    KeysetPages(const KeysetPages &) = delete;
    KeysetPages &operator=(const KeysetPages &) = delete;

    // The next row into row(); false after the last.
    bool next();
    const KdReader &row() const { return m_reader; }
    // The key of the last row read; what the reader started after before that.
    const QVariantList &lastKey() const { return m_after; }

private:
    bool advance();

    KdDatabase m_db;
    PageStatement m_page;
    QStringList m_keyColumns;
    QList<int> m_keyIndex;
    int m_pageRows = 0;
    QVariantList m_after;
    KdReader m_reader;
    int m_readRows = 0;
    bool m_started = false;
    bool m_done = false;
};

// One term of a list's order: a column and its direction.
struct KeysetTerm
{
    QString column;
    bool descending = false;
};

// The condition that a row comes after the one whose key is `key` in the
// order of `terms`, its values appended to `params`. A Null sorts before
// every value when `nullsFirst` (SQLite's order), after them otherwise
// (PostgreSQL's), in ascending order and the other way in descending.
QString KeysetAfter(const QList<KeysetTerm> &terms, const QVariantList &key, bool nullsFirst, QVariantList &params);
