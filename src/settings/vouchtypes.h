#pragma once

// The side's document types as the initial settings keep them: its
// invoice types, the base type ("P0"/"R0") and up to nine own types
// ("P1".."P9") that the user names.

#include <QString>
#include <QVector>

class ShownRows;
struct EngineContext;

struct VouchTypeRow
{
    QString code;      // "" on the entry row
    QString kind;      // "发票", "应付单"/"应收单", "" on the entry row
    QString name;
    bool operator==(const VouchTypeRow &) const = default;
};

namespace VouchTypes {
inline const QString TooMany = QStringLiteral("至多设置9种类型");
inline const QString Duplicate = QStringLiteral("单据类型名称重复");
inline const QString Used = QStringLiteral("此单据类型已使用，不能删除");

// Invoice types (some only once purchasing or sales are started), then the
// own types, then an entry row unless all ten own codes are taken. `shown`
// gets the side's types as stored, by code, which the changes compare.
QVector<VouchTypeRow> Load(const EngineContext &ctx, ShownRows &shown);
// "发票" or the side's own-type word.
QString OwnKind(const EngineContext &ctx);
// Fixed rows: invoice types and the base type.
bool IsFixed(const VouchTypeRow &row);

// A name another type of the side already has (code or name): the refusal.
QString NameRefusal(const EngineContext &ctx, const QString &name, const QString &ownCode = {});
bool IsUsed(const EngineContext &ctx, const QString &code);
// The receivables side refuses deleting the type chosen as expense document.
QString DeleteRefusal(const EngineContext &ctx, const QString &code);

// A new own type: the first free code of 1..9; "" when all are taken.
// `shown` then holds it. Throws KdError.
QString Add(const EngineContext &ctx, const QString &name, ShownRows &shown);
// A type another user renamed or deleted since `shown` read it is refused:
// the refusal naming it, "" when renamed (deleted). Throws KdError.
QString Rename(const EngineContext &ctx, const QString &code, const QString &name, ShownRows &shown);
// Deletes an unused own type; Used when a document uses it.
QString Remove(const EngineContext &ctx, const QString &code, ShownRows &shown);
} // namespace VouchTypes
