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

} // namespace Analysis
