/*
 * Gives SQL statements one set of date, text and case-blind helpers on both SQLite and PostgreSQL.
 * On SQLite, C callbacks listed in a table are registered on each connection, and every date
 * helper runs through one wrapper that turns Null or non-date input into Null. On PostgreSQL, SQL
 * function definitions are installed once per database, with a version marker kept as the comment
 * on public.today(). A small scanner that steps over quoted text and comments rewrites NoCase(x)
 * into each engine's own form and quotes left/right calls for SQLite, so statements must pass
 * through sqliteDialect or postgresDialect before they reach the engine.
 */
#include "kit/sqlfunctions.h"

#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/variants.h"

#include <QDateTime>
#include <sqlite3.h>

namespace {

// ---- SQLite ------------------------------------------------------------

QString textArg(sqlite3_value *value)
{
    // sqlite3_value_text must run before sqlite3_value_bytes, so that the byte count is that of
    // the UTF-8 form just produced.
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return QString::fromUtf8(text, sqlite3_value_bytes(value));
}

bool anyNull(int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    return false;
}

QDate dateArg(sqlite3_value *value)
{
    // Only TEXT counts as a date: an INTEGER or REAL argument gives an invalid QDate, and so a
    // Null result.
    if (sqlite3_value_type(value) != SQLITE_TEXT)
        return {};
    return Variants::dateOfText(textArg(value));
}

void resultText(sqlite3_context *ctx, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is destroyed when this function
    // returns.
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void resultDate(sqlite3_context *ctx, const QDate &date)
{
    // An invalid date, such as one pushed out of QDate's range by a large AddDays, gives Null
    // instead of text.
    if (date.isValid())
        resultText(ctx, date.toString(QStringLiteral("yyyy-MM-dd")));
    else
        sqlite3_result_null(ctx);
}

// Wraps a function of date arguments: Null in, or a non-date, gives Null.
template<typename F>
void withDates(sqlite3_context *ctx, int argc, sqlite3_value **argv, int dates, F body)
{
    // Every argument is checked here, including the non-date count of AddDays and AddMonths, so
    // the bodies never see a Null.
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    // Room for at most two dates; callers pass dates as 1 or 2, and unused slots stay invalid and
    // are ignored by the bodies.
    QDate d[2];
    for (int i = 0; i < dates; ++i) {
        d[i] = dateArg(argv[i]);
        if (!d[i].isValid()) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    body(d[0], d[1]);
}

void dayDiff(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // daysTo counts from a to b: a one day before b gives 1, and a after b gives a negative count.
    withDates(ctx, argc, argv, 2, [&](QDate a, QDate b) { sqlite3_result_int64(ctx, a.daysTo(b)); });
}

void addDays(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // Only the first argument is parsed as a date; n goes through SQLite's own integer conversion,
    // so a real n such as 2.7 adds 2 days.
    withDates(ctx, argc, argv, 1,
              [&](QDate d, QDate) { resultDate(ctx, d.addDays(sqlite3_value_int64(argv[1]))); });
}

void addMonths(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // QDate::addMonths keeps the day within the target month: day 31 plus one month into a 30-day
    // month gives day 30.
    withDates(ctx, argc, argv, 1,
              [&](QDate d, QDate) { resultDate(ctx, d.addMonths(sqlite3_value_int(argv[1]))); });
}

void yearOf(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    withDates(ctx, argc, argv, 1, [&](QDate d, QDate) { sqlite3_result_int(ctx, d.year()); });
}

void monthOf(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    withDates(ctx, argc, argv, 1, [&](QDate d, QDate) { sqlite3_result_int(ctx, d.month()); });
}

void dayOf(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    withDates(ctx, argc, argv, 1, [&](QDate d, QDate) { sqlite3_result_int(ctx, d.day()); });
}

void dateText(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // Normalises any text that parses as a date to the 'yyyy-MM-dd' form, or gives Null.
    withDates(ctx, argc, argv, 1, [&](QDate d, QDate) { resultDate(ctx, d); });
}

void today(sqlite3_context *ctx, int, sqlite3_value **)
{
    // Uses the local clock of the client process, not of any server.
    resultDate(ctx, QDate::currentDate());
}

void now(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultText(ctx, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// left/right count characters; a negative n drops |n| from the other end,
// as PostgreSQL's own left() and right() do.
void leftRight(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool fromLeft)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    // Works on UCS-4 code points, so a character outside the BMP counts as one, not as two UTF-16
    // units.
    const QList<uint> chars = textArg(argv[0]).toUcs4();
    const qsizetype size = chars.size();
    const qint64 n = sqlite3_value_int64(argv[1]);
    // Example with a 5-character text: n = 2 keeps 2; n = -2 keeps 5 - 2 = 3, so left gives the
    // first 3 and right the last 3; n = 10 is bounded to 5 and n = -10 to 0, an empty text.
    const qsizetype count = qBound<qint64>(0, n >= 0 ? n : size + n, size);
    const QList<uint> part = fromLeft ? chars.first(count) : chars.last(count);
    resultText(ctx, QString::fromUcs4(reinterpret_cast<const char32_t *>(part.constData()), part.size()));
}

void leftChars(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    leftRight(ctx, argc, argv, true);
}

void rightChars(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    leftRight(ctx, argc, argv, false);
}

struct SqliteFunction
{
    // The name SQLite matches case-blindly in calls.
    const char *name;
    // The fixed argument count: a call with any other count fails when the statement is prepared.
    int argc;
    // Today and Now are registered without SQLITE_DETERMINISTIC, so SQLite does not treat their
    // results as fixed by the arguments.
    bool deterministic;
    void (*call)(sqlite3_context *, int, sqlite3_value **);
};

// InStr is SQLite's own instr(): 1-based, 0 when absent, as wanted.
const SqliteFunction sqliteFunctions[] = {
    {"DayDiff", 2, true, dayDiff},   {"AddDays", 2, true, addDays}, {"AddMonths", 2, true, addMonths},
    {"YearOf", 1, true, yearOf},     {"MonthOf", 1, true, monthOf}, {"DayOf", 1, true, dayOf},
    {"DateText", 1, true, dateText}, {"Today", 0, false, today},    {"Now", 0, false, now},
    {"left", 2, true, leftChars},    {"right", 2, true, rightChars},
};

// ---- PostgreSQL -------------------------------------------------------

// Raised whenever a definition below changes, so that existing databases
// get the new one.
const char pgVersion[] = "qelmar helpers 1";

// Each date helper takes timestamp (a date converts to it implicitly) and
// text (an untyped literal or bound value resolves to text); the text form
// casts and calls the other.
const char *const pgDefinitions[] = {
    R"(CREATE OR REPLACE FUNCTION public.daydiff(a timestamp, b timestamp) RETURNS integer
       LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT b::date - a::date $$)",
    R"(CREATE OR REPLACE FUNCTION public.daydiff(a text, b text) RETURNS integer
       LANGUAGE sql STABLE STRICT AS $$ SELECT public.daydiff(a::timestamp, b::timestamp) $$)",
    R"(CREATE OR REPLACE FUNCTION public.adddays(d timestamp, n numeric) RETURNS date
       LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT d::date + trunc(n)::integer $$)",
    R"(CREATE OR REPLACE FUNCTION public.adddays(d text, n numeric) RETURNS date
       LANGUAGE sql STABLE STRICT AS $$ SELECT public.adddays(d::timestamp, n) $$)",
    R"(CREATE OR REPLACE FUNCTION public.addmonths(d timestamp, n numeric) RETURNS date
       LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT (d::date + make_interval(months => trunc(n)::integer))::date $$)",
    R"(CREATE OR REPLACE FUNCTION public.addmonths(d text, n numeric) RETURNS date
       LANGUAGE sql STABLE STRICT AS $$ SELECT public.addmonths(d::timestamp, n) $$)",
    R"(CREATE OR REPLACE FUNCTION public.yearof(d timestamp) RETURNS integer
       LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT extract(year FROM d)::integer $$)",
    R"(CREATE OR REPLACE FUNCTION public.yearof(d text) RETURNS integer
       LANGUAGE sql STABLE STRICT AS $$ SELECT public.yearof(d::timestamp) $$)",
    R"(CREATE OR REPLACE FUNCTION public.monthof(d timestamp) RETURNS integer
       LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT extract(month FROM d)::integer $$)",
    R"(CREATE OR REPLACE FUNCTION public.monthof(d text) RETURNS integer
       LANGUAGE sql STABLE STRICT AS $$ SELECT public.monthof(d::timestamp) $$)",
    R"(CREATE OR REPLACE FUNCTION public.dayof(d timestamp) RETURNS integer
       LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT extract(day FROM d)::integer $$)",
    R"(CREATE OR REPLACE FUNCTION public.dayof(d text) RETURNS integer
       LANGUAGE sql STABLE STRICT AS $$ SELECT public.dayof(d::timestamp) $$)",
    R"(CREATE OR REPLACE FUNCTION public.datetext(d timestamp) RETURNS text
       LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT to_char(d, 'YYYY-MM-DD') $$)",
    R"(CREATE OR REPLACE FUNCTION public.datetext(d text) RETURNS text
       LANGUAGE sql STABLE STRICT AS $$ SELECT public.datetext(d::timestamp) $$)",
    R"(CREATE OR REPLACE FUNCTION public.instr(t text, sought text) RETURNS integer
       LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT strpos(t, sought) $$)",
    R"(CREATE OR REPLACE FUNCTION public.today() RETURNS date
       LANGUAGE sql STABLE AS $$ SELECT current_date $$)",
};

} // namespace

namespace {

// Index just past the quoted text, comment or word that starts at `i`.
qsizetype skipQuoted(const QString &sql, qsizetype i)
{
    const QChar open = sql.at(i);
    // A bracketed name closes on ']'; every other opener closes on itself. A doubled quote such as
    // 'it''s' ends one run and starts the next at once, so the text is still copied whole.
    const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : open;
    const qsizetype end = sql.indexOf(close, i + 1);
    // An unclosed quote swallows the rest of the statement.
    return end < 0 ? sql.size() : end + 1;
}

qsizetype skipComment(const QString &sql, qsizetype i)
{
    const bool line = sql.at(i) == QLatin1Char('-');
    const qsizetype end = sql.indexOf(line ? QStringLiteral("\n") : QStringLiteral("*/"), i + 2);
    return end < 0 ? sql.size() : end + (line ? 1 : 2);
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool startsComment(const QString &sql, qsizetype i)
{
    // A lone last character cannot start a two-character comment marker.
    if (i + 1 >= sql.size())
        return false;
    const QChar c = sql.at(i);
    const QChar next = sql.at(i + 1);
    return (c == QLatin1Char('-') && next == QLatin1Char('-')) || (c == QLatin1Char('/') && next == QLatin1Char('*'));
}

bool isCallOf(const QString &sql, qsizetype wordEnd)
{
    qsizetype k = wordEnd;
    // Whitespace may stand between a function name and its "(".
    while (k < sql.size() && sql.at(k).isSpace())
        ++k;
    return k < sql.size() && sql.at(k) == QLatin1Char('(');
}

// Index of the ")" that closes the "(" at `open`, quotes and comments
// skipped; -1 when there is none.
qsizetype closingParen(const QString &sql, qsizetype open)
{
    int depth = 0;
    qsizetype i = open;
    while (i < sql.size()) {
        const QChar c = sql.at(i);
        // Parentheses inside quotes or comments do not change the depth.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            i = skipQuoted(sql, i);
            continue;
        }
        if (startsComment(sql, i)) {
            i = skipComment(sql, i);
            continue;
        }
        // Called with `open` at the "(", so the first step raises depth to 1 and the matching ")"
        // brings it back to 0.
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0)
            return i;
        ++i;
    }
    return -1;
}

// A copy of `sql` in which `onCall` may rewrite calls: it gets the called
// word and where it starts and ends, appends what stands for the call to
// `out` and returns where the copy goes on, or -1 to keep the word. Quoted
// texts, names and comments are copied as they are.
template<typename OnCall>
QString rewriteCalls(const QString &sql, OnCall onCall)
{
    QString out;
    out.reserve(sql.size() + 16);
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql.at(i);
        qsizetype next = i + 1;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            next = skipQuoted(sql, i);
        } else if (startsComment(sql, i)) {
            next = skipComment(sql, i);
        } else if (isWordChar(c)) {
            // A whole run of word characters is taken at once, so "xleft(" is never seen as a call
            // of left.
            while (next < sql.size() && isWordChar(sql.at(next)))
                ++next;
            // A word right after "." is a qualified name such as public.left and is left as it is.
            if ((i == 0 || sql.at(i - 1) != QLatin1Char('.')) && isCallOf(sql, next)) {
                const qsizetype resume = onCall(QStringView(sql).mid(i, next - i), next, out);
                if (resume >= 0) {
                    i = resume;
                    continue;
                }
            }
        }
        // Reached for quotes, comments, words that are not calls or that the callback kept, and
        // single other characters.
        out += QStringView(sql).mid(i, next - i);
        i = next;
    }
    return out;
}

bool isWord(QStringView word, const char *name)
{
    return word.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// NoCase(x) in the engine's own words: `wrap` takes the rewritten x.
template<typename Wrap>
QString rewriteNoCase(const QString &sql, Wrap wrap)
{
    // A quick exit that skips the scan for most statements.
    if (!sql.contains(QLatin1String("nocase"), Qt::CaseInsensitive))
        return sql;
    return rewriteCalls(sql, [&](QStringView word, qsizetype end, QString &out) -> qsizetype {
        if (!isWord(word, "nocase"))
            return -1;
        // isCallOf has already found only whitespace between the word and this "(".
        const qsizetype open = sql.indexOf(QLatin1Char('('), end);
        const qsizetype close = closingParen(sql, open);
        // Without a closing ")", the word is kept and the rest is copied as it stands.
        if (close < 0)
            return -1;
        // The inner text is rewritten first, so NoCase nested inside NoCase is translated too.
        out += wrap(rewriteNoCase(sql.mid(open + 1, close - open - 1), wrap));
        return close + 1;
    });
}

} // namespace

QString SqlFunctions::postgresDialect(const QString &sql)
{
    return rewriteNoCase(sql, [](const QString &x) { return QStringLiteral("CAST((%1) AS citext)").arg(x); });
}

QString SqlFunctions::sqliteDialect(const QString &text)
{
    const QString sql =
        rewriteNoCase(text, [](const QString &x) { return QStringLiteral("(%1) COLLATE NOCASE").arg(x); });
    // Quick exit when neither word occurs; the NoCase rewrite above has already been applied.
    if (!sql.contains(QLatin1String("left"), Qt::CaseInsensitive)
        && !sql.contains(QLatin1String("right"), Qt::CaseInsensitive))
        return sql;
    return rewriteCalls(sql, [](QStringView word, qsizetype end, QString &out) -> qsizetype {
        if (!isWord(word, "left") && !isWord(word, "right"))
            return -1;
        // Only the name is quoted and copying resumes at its end, so the arguments, including any
        // nested left or right calls, are still scanned.
        out += QLatin1Char('"') + word.toString() + QLatin1Char('"');
        return end;
    });
}

void SqlFunctions::registerOnSqlite(sqlite3 *db)
{
    for (const SqliteFunction &f : sqliteFunctions) {
        // Every helper takes UTF-8 text, matching textArg and resultText.
        const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        // The first failure throws; helpers registered before it stay on the connection.
        if (sqlite3_create_function_v2(db, f.name, f.argc, flags, nullptr, f.call, nullptr, nullptr, nullptr)
            != SQLITE_OK)
            throw KdError(QStringLiteral("无法注册 SQL 函数 %1：%2")
                              .arg(QLatin1String(f.name), QString::fromUtf8(sqlite3_errmsg(db))));
    }
}

void SqlFunctions::ensureOnPostgres(KdDatabase &db)
{
    if (db.Engine() != SqlEngine::PostgreSQL)
        return;
    const QString marker = QStringLiteral("public.today()");
    // to_regprocedure gives Null when public.today() does not exist, so an empty database reads no
    // marker and gets installed.
    const QVariant installed =
        db.Scalar(QStringLiteral("SELECT obj_description(to_regprocedure(?), 'pg_proc')"), {marker});
    // A marker equal to pgVersion means the current definitions are there; any other value
    // reinstalls all of them.
    if (installed.toString() == QLatin1String(pgVersion))
        return;
    // One transaction, so a failing definition leaves neither new functions nor a new marker
    // behind.
    KdTransaction trans(db);
    for (const char *definition : pgDefinitions)
        db.Execute(QString::fromUtf8(definition));
    // The marker is written last and becomes the comment that the check above reads.
    db.Execute(QStringLiteral("COMMENT ON FUNCTION %1 IS '%2'").arg(marker, QLatin1String(pgVersion)));
    trans.commit();
}
