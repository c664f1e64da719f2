#pragma once

#include <QString>
#include <QStringList>

// The side's ledger rows with those attributes of their counterparty,
// department, person, inventory and due date that a statement asks for,
// under the ledger view's column names, as a derived table: joining only
// what is asked keeps a statement over a million rows near a bare
// aggregate on both engines.
namespace Analysis {

// `columns` names the attribute columns wanted (cDwName, cDWCCode,
// cDWCName, cDWDCode, cDCName, cHDWCode, cHDwName, cHDptCode, cHDepName,
// cHPsnCode, cHPersonName, iCreLine, cDepName, cPersonName, cInvName,
// cInvCCode, cInvCName, cCoTypeName, dExpireDate, and cKind: the first
// character of cCoVouchType); the ledger's own
// columns come always.
QString ledgerRowsSql(const QString &side, const QStringList &columns);

// A name column of those (cDwName, cDWCName, cDCName, cHDwName, cHDepName,
// cHPersonName, cDepName, cPersonName, cInvName, cInvCName) looked up by
// its code after grouping: the join of its table under `alias` on the code
// expression `code`, and the name's expression. Codes are unique in their
// tables, so a group by code takes the name its rows would have had; the
// rows grouped carry no name, and a sort or hash over a million of them is
// that much narrower. Empty for any other column.
struct NameJoin
{
    QString join, expr;
};
NameJoin nameJoin(const QString &side, const QString &nameColumn, const QString &alias, const QString &code);

} // namespace Analysis
