#pragma once

#include <QString>

class KdDatabase;
struct sqlite3;

// The portable SQL helpers that both engines answer under one name:
// DayDiff(a, b), AddDays(d, n), AddMonths(d, n), YearOf(d), MonthOf(d),
// DayOf(d), DateText(d), Today(), Now(), InStr(text, sought), left(text, n),
// right(text, n), NoCase(text). Date results follow the engine's own representation:
// 'YYYY-MM-DD' text on SQLite, DATE on PostgreSQL. Any Null argument gives
// Null.
namespace SqlFunctions {

// Registers the helpers on one SQLite connection (they live per connection).
void registerOnSqlite(sqlite3 *connection);

// NoCase(x): a text computed from key columns (COALESCE, CASE, ||) keeps
// the rule that texts compare without regard to case. Written in each
// engine's words before the statement reaches it: "(x) COLLATE NOCASE" on
// SQLite, "CAST((x) AS citext)" on PostgreSQL.
//
// SQLite's parser takes LEFT and RIGHT for join words, so calls of left()
// and right() reach it as "left"() and "right"(); everything else, string
// literals and comments included, is left as it is.
QString sqliteDialect(const QString &sql);
QString postgresDialect(const QString &sql);

// Creates the helpers in schema public of a PostgreSQL database unless they
// are there already; nothing to do on SQLite. Now(), left() and right() are
// PostgreSQL's own there.
void ensureOnPostgres(KdDatabase &db);

} // namespace SqlFunctions
