#pragma once

// The subjects receipts and payments are booked to by settlement style
// and currency (Ap_SStyleCode): one row per style, currency and side.

#include <QString>
#include <QStringList>
#include <QVector>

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
    QString id;
};

namespace SettleStyleSubjects {
inline const QString NoStyles = QStringLiteral("请您先设置结算方式");
inline const QString Duplicate = QStringLiteral("结算方式+币种重复");

bool HasStyles(const EngineContext &ctx);
QVector<SettleStyleRow> Load(const EngineContext &ctx);
// The drop lists: leaf style names; the local currency, then the others in use.
QStringList StyleNames(const EngineContext &ctx);
QStringList CurrencyNames(const EngineContext &ctx);
// The subject cell: "" or a refusal; *code gets the subject's code.
QString CheckSubject(const EngineContext &ctx, const QString &text, QString *code);
// An incomplete row's question and its first empty column; "" when complete.
QString IncompleteQuestion(const SettleStyleRow &row, int *col);
// Checks (duplicate, subject currency) and writes the row in one
// transaction. Throws KdError on a database failure.
SettleStyleWrite Write(const EngineContext &ctx, const SettleStyleRow &row);
// False when the row is gone already.
bool Remove(const EngineContext &ctx, const QString &id);
} // namespace SettleStyleSubjects
