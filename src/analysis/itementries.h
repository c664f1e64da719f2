#pragma once

#include <QString>
#include <QStringList>

struct EngineContext;

// The entries of a query-object combo of the analysis windows: "全部",
// then "code  name" per object of a dimension column, in code order.
namespace Analysis {

// The dimension's objects; with `range` and a first code, only the codes
// from the first to the second one. A column without a table gets "全部" alone.
QStringList itemEntries(EngineContext &ctx, const QString &column, const QString &code1, const QString &code2,
                        bool range);
// The code of an entry: the part before its first blank; "" for "全部".
QString itemCode(const QString &entry);
// The number format of a count of decimals: "##0", "##0.00", "##,##0.00".
QString numFormat(int decimals, bool thousands = false);

} // namespace Analysis
