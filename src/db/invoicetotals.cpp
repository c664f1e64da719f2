#include "db/invoicetotals.h"

#include "common/invoicelines.h"
#include "kit/kddatabase.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace Schema {

namespace {

struct Tables
{
    QString head, lines, key;
    QStringList lineColumns;   // the four summed columns of the lines
    QStringList headColumns;   // the head's four sums, in the same order

    explicit Tables(bool receivables)
    {
        const InvoiceLineColumns &t = InvoiceLineColumnsOf(receivables);
        head = QLatin1String(t.head);
        lines = QLatin1String(t.lines);
        key = QLatin1String(t.key);
        for (const char *column : {t.iAmount_f, t.iAmount, t.paid_f, t.paid})
            lineColumns << QLatin1String(column);
        for (const char *column : {InvoiceHeadTotals::iAmount_f, InvoiceHeadTotals::iAmount,
                                   InvoiceHeadTotals::paid_f, InvoiceHeadTotals::paid})
            headColumns << QLatin1String(column);
    }

    // A trigger's or function's name; SQLite's triggers share one
    // namespace in the file.
    QString trigger(const QString &table, const char *event) const
    {
        return (table + QStringLiteral("_totals_") + QLatin1String(event)).toLower();
    }

    // The heads that pass `heads` given the sums of their lines. A head
    // without lines gets 0: the sums are never Null.
    QString updateHeads(const QString &heads) const
    {
        QStringList sums;
        for (const QString &column : lineColumns)
            sums << QStringLiteral("COALESCE(SUM(l.%1), 0)").arg(column);
        return QStringLiteral("UPDATE %1 SET (%2) = (SELECT %3 FROM %4 l WHERE l.%5 = %1.%5)%6")
            .arg(head, headColumns.join(QStringLiteral(", ")), sums.join(QStringLiteral(", ")), lines, key,
                 heads.isEmpty() ? QString() : QStringLiteral(" WHERE ") + heads);
    }

    // A head just written whose sums are not yet its lines': one written
    // after its lines, or copied with sums of its own. Most are written
    // before their lines, with none, and are left as they are.
    QString headAhead(const QString &row) const
    {
        QStringList conditions;
        for (const QString &column : headColumns)
            conditions << QStringLiteral("%1.%2 <> 0").arg(row, column);
        conditions << QStringLiteral("EXISTS (SELECT 1 FROM %1 l WHERE l.%2 = %3.%2)").arg(lines, key, row);
        return conditions.join(QStringLiteral(" OR "));
    }

    // "iLinesAmount_f = iLinesAmount_f + <term of iOriSum>, ...": the head's
    // sums moved by a line's amounts, each given by `term`.
    template<typename Term>
    QString shift(Term term) const
    {
        QStringList sets;
        for (int i = 0; i < headColumns.size(); ++i)
            sets << QStringLiteral("%1 = %1 + %2").arg(headColumns.at(i), term(lineColumns.at(i), i));
        return sets.join(QStringLiteral(", "));
    }
};

// A line's amount, Null as 0.
QString amountOf(const QString &row, const QString &column)
{
    return QStringLiteral("COALESCE(%1.%2, 0)").arg(row, column);
}

// Each line written moves its head's sums by its own amounts: no line is
// read again. A line's update that changes no sum (its link to a voucher,
// say) leaves the head alone.
QStringList sqliteTriggers(const Tables &t)
{
    const auto trigger = [&](const QString &table, const char *event, const QString &when, const QStringList &body) {
        return QStringLiteral("CREATE TRIGGER %1 AFTER %2 BEGIN %3; END")
            .arg(t.trigger(table, event), when.arg(table), body.join(QStringLiteral("; ")));
    };
    const auto moved = [&](const QString &row, const char *sign) {
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3 = %4.%3")
            .arg(t.head, t.shift([&](const QString &column, int) { return QLatin1String(sign) + amountOf(row, column); }),
                 t.key, row);
    };
    QStringList sumsDiffer;
    for (const QString &column : t.lineColumns)
        sumsDiffer << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(column);
    const QString changed =
        QStringLiteral("UPDATE %1 SET %2 WHERE %3 = NEW.%3")
            .arg(t.head,
                 t.shift([](const QString &column, int) {
                     return QStringLiteral("%1 - %2").arg(amountOf(QStringLiteral("NEW"), column),
                                                          amountOf(QStringLiteral("OLD"), column));
                 }),
                 t.key);
    // A settlement sets the settled columns only: one trigger runs for it.
    const auto updateOf = [](const QStringList &columns) {
        return QStringLiteral("UPDATE OF %1 ON %2").arg(columns.join(QStringLiteral(", ")));
    };
    const QString sameInvoice =
        QStringLiteral(" WHEN OLD.%1 IS NEW.%1 AND (%2)").arg(t.key, sumsDiffer.join(QStringLiteral(" OR ")));
    return {trigger(t.lines, "add", QStringLiteral("INSERT ON %1"), {moved(QStringLiteral("NEW"), "")}),
            trigger(t.lines, "remove", QStringLiteral("DELETE ON %1"), {moved(QStringLiteral("OLD"), "-")}),
            trigger(t.lines, "change", updateOf(t.lineColumns) + sameInvoice, {changed}),
            trigger(t.lines, "move", updateOf({t.key}) + QStringLiteral(" WHEN OLD.%1 IS NOT NEW.%1").arg(t.key),
                    {moved(QStringLiteral("OLD"), "-"), moved(QStringLiteral("NEW"), "")}),
            trigger(t.head, "add", QStringLiteral("INSERT ON %1 WHEN ") + t.headAhead(QStringLiteral("NEW")),
                    {t.updateHeads(QStringLiteral("%1 = NEW.%1").arg(t.key))})};
}

// The rows a statement added, removed or changed are taken together, as a
// bulk load or a write-off writes them: each head the statement moved is
// written once, by the net of its lines' amounts, and a statement that
// moved no sum writes none. The functions look tables up in the account's
// own schema whoever calls them.
QStringList postgresTriggers(const Tables &t)
{
    const auto function = [&](const QString &name, const QString &body) {
        return QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql"
                              " SET search_path FROM CURRENT AS $$ BEGIN %2; RETURN NULL; END $$")
            .arg(name, body);
    };
    // The amounts of the rows of a transition table, negated for removed rows.
    const auto amounts = [&](const char *rows, const char *sign) {
        QStringList columns{QStringLiteral("r.%1 AS nKey").arg(t.key)};
        for (int i = 0; i < t.lineColumns.size(); ++i)
            columns << QStringLiteral("%1%2 AS a%3")
                           .arg(QLatin1String(sign), amountOf(QStringLiteral("r"), t.lineColumns.at(i)))
                           .arg(i);
        return QStringLiteral("SELECT %1 FROM %2 r").arg(columns.join(QStringLiteral(", ")), QLatin1String(rows));
    };
    const auto netOf = [&](const QStringList &parts) {
        QStringList sums, moves;
        for (int i = 0; i < t.lineColumns.size(); ++i) {
            sums << QStringLiteral("SUM(u.a%1) AS a%1").arg(i);
            moves << QStringLiteral("SUM(u.a%1) <> 0").arg(i);
        }
        return QStringLiteral("UPDATE %1 SET %2 FROM (SELECT u.nKey, %3 FROM (%4) u GROUP BY u.nKey HAVING %5) d"
                              " WHERE %1.%6 = d.nKey")
            .arg(t.head, t.shift([](const QString &, int i) { return QStringLiteral("d.a%1").arg(i); }),
                 sums.join(QStringLiteral(", ")), parts.join(QStringLiteral(" UNION ALL ")),
                 moves.join(QStringLiteral(" OR ")), t.key);
    };
    const QString added = amounts("added", ""), removed = amounts("removed", "-");
    const auto statementTrigger = [&](const QString &table, const char *event, const QString &when, const QString &rows) {
        return QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 REFERENCING %4 FOR EACH STATEMENT EXECUTE FUNCTION %1()")
            .arg(t.trigger(table, event), when, table, rows);
    };
    return {function(t.trigger(t.lines, "add"), netOf({added})),
            function(t.trigger(t.lines, "remove"), netOf({removed})),
            function(t.trigger(t.lines, "change"), netOf({added, removed})),
            function(t.trigger(t.head, "add"),
                     t.updateHeads(QStringLiteral("%1 IN (SELECT c.%1 FROM added c WHERE %2)")
                                       .arg(t.key, t.headAhead(QStringLiteral("c"))))),
            statementTrigger(t.lines, "add", QStringLiteral("INSERT"), QStringLiteral("NEW TABLE AS added")),
            statementTrigger(t.lines, "remove", QStringLiteral("DELETE"), QStringLiteral("OLD TABLE AS removed")),
            statementTrigger(t.lines, "change", QStringLiteral("UPDATE"),
                             QStringLiteral("OLD TABLE AS removed NEW TABLE AS added")),
            statementTrigger(t.head, "add", QStringLiteral("INSERT"), QStringLiteral("NEW TABLE AS added"))};
}

// The names of the triggers on the side's two tables, lower case.
QStringList existingTriggers(KdDatabase &db, const Tables &t)
{
    const bool pg = db.Engine() == SqlEngine::PostgreSQL;
    const QString sql = pg ? QStringLiteral("SELECT tgname AS name FROM pg_trigger WHERE NOT tgisinternal"
                                            " AND tgrelid IN (to_regclass(?), to_regclass(?))")
                           : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'"
                                            " AND lower(tbl_name) IN (?, ?)");
    QStringList names;
    for (KdReader r = db.Query(sql, {t.head.toLower(), t.lines.toLower()}); r.Next();)
        names << r.Text(QStringLiteral("name")).toLower();
    return names;
}

void keepSide(KdDatabase &db, bool receivables)
{
    const Tables t(receivables);
    // Each trigger by its name and table.
    const bool pg = db.Engine() == SqlEngine::PostgreSQL;
    QList<std::pair<QString, QString>> wanted{{t.trigger(t.lines, "add"), t.lines},
                                              {t.trigger(t.lines, "remove"), t.lines},
                                              {t.trigger(t.lines, "change"), t.lines},
                                              {t.trigger(t.head, "add"), t.head}};
    if (!pg)
        wanted.append({t.trigger(t.lines, "move"), t.lines});
    const QStringList existing = existingTriggers(db, t);
    const bool complete = std::all_of(wanted.cbegin(), wanted.cend(),
                                      [&](const auto &trigger) { return existing.contains(trigger.first); });
    if (complete)
        return;
    for (const auto &[name, table] : wanted)
        if (existing.contains(name))
            db.Execute(pg ? QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table) : QStringLiteral("DROP TRIGGER %1").arg(name));
    for (const QString &statement : pg ? postgresTriggers(t) : sqliteTriggers(t))
        db.Execute(statement);
    db.Execute(t.updateHeads(QString()));
}

} // namespace

void keepInvoiceTotals(KdDatabase &db)
{
    for (const bool receivables : {false, true})
        keepSide(db, receivables);
}

} // namespace Schema
