#pragma once

// The subjects receipts and payments are booked to by settlement style
// and currency (Ap_SStyleCode): one row per style, currency and side.

#include <QString>
#include <QStringList>
#include <QVector>

class ShownRows;
struct EngineContext;

struct SettleStyleRow
{
    QString id;         // Auto_ID; "" for a row not yet written
    QString style;      // settlement style name
    QString currency;
    QString code;       // subject code
};

// What writing a row answered: a refusal with the column to go back to, or
// the written row's id.
struct SettleStyleWrite
{
    QString refusal;
    int col = 1;
    bool changedSince = false;   // refused as another user changed the row: it may be left
    QString id;
};

namespace SettleStyleSubjects {
inline const QString NoStyles = QStringLiteral("请您先设置结算方式");
inline const QString Duplicate = QStringLiteral("结算方式+币种重复");

bool HasStyles(const EngineContext &ctx);
// The side's rows; `shown` gets them as stored, by Auto_ID, which the
// writes compare.
QVector<SettleStyleRow> Load(const EngineContext &ctx, ShownRows &shown);
// The drop lists: leaf style names; the local currency, then the others in use.
QStringList StyleNames(const EngineContext &ctx);
QStringList CurrencyNames(const EngineContext &ctx);
// The subject cell: "" or a refusal; *code gets the subject's code.
QString CheckSubject(const EngineContext &ctx, const QString &text, QString *code);
// An incomplete row's question and its first empty column; "" when complete.
QString IncompleteQuestion(const SettleStyleRow &row, int *col);
// Checks (duplicate, subject currency) and writes the row in one
// transaction. A row another user changed or deleted since `shown` read it
// is refused, naming it; after a write `shown` holds the row as written.
// Throws KdError on a database failure.
SettleStyleWrite Write(const EngineContext &ctx, const SettleStyleRow &row, ShownRows &shown);
// Deletes the row: "" when deleted, else the refusal naming it (changed or
// deleted by another user since `shown` read it).
QString Remove(const EngineContext &ctx, const SettleStyleRow &row, ShownRows &shown);
} // namespace SettleStyleSubjects
