/*
 * Builds the SQL text of the account views in a receivables and a payables form from one per-side
 * table of names (Side), and recreates them in one database transaction. Each view builder pastes
 * shared fragments (counterparty joins and columns, due dates, voucher subqueries, name joins)
 * around a side's names and returns a View of name and SELECT text. buildViews collects them in a
 * fixed order, cached once by accountViews. createViews drops every view in reverse order, creates
 * them in order, runs a one-time data set-up on an account with no ViewVersion option, and then
 * writes the options and the version mark.
 */
#include "schemaviews.h"

#include "kit/kddatabase.h"
#include "ledger/openitems.h"

#include <QStringList>

namespace Schema {

namespace {

// The names that make the receivables and the payables form of a view.
struct Side
{
    // Pasted into each view's WHERE as a quoted literal; the builders also test it against "AR" to
    // choose the sales or purchase form, so any other value gets the payables form.
    QString flag;           // 'AR' or 'AP'
    // Appended to Ap_Detail, Ap_Vouch and Ap_Note to name that side's view, e.g. Ap_Detail +
    // "Cust".
    QString suffix;         // view names: Ap_DetailCust / Ap_DetailVend
    QString table;          // the counterparty archive
    QString code;           // its key
    QString abbName;
    QString fullName;
    QString classCode;
    QString classTable;
    QString className;
    QString person;         // the counterparty's person in charge
    QString department;     // its department in charge
    QString head;           // its head office (another counterparty)
    QString creditLine;
    QString payTerms;       // its default payment terms
};

// Built once, on the first call, as a function-local static, so the returned reference stays valid
// for the life of the program. The braced values bind to Side's members by position, so reordering
// the members silently swaps these names.
const Side &receivables()
{
    static const Side side{"AR", "Cust", "Customer", "cCusCode", "cCusAbbName", "cCusName",
                           "cCCCode", "CustomerClass", "cCCName", "cCusPPerson", "cCusDepart",
                           "cCusHeadCode", "iCusCreLine", "cCusPayCond"};
    return side;
}

// Also used by notes() as the "other" side of a receivables note, to look up its steps' banks
// among vendors.
const Side &payables()
{
    static const Side side{"AP", "Vend", "Vendor", "cVenCode", "cVenAbbName", "cVenName",
                           "cVCCode", "VendorClass", "cVCName", "cVenPPerson", "cVenDepart",
                           "cVenHeadCode", "iVenCreLine", "cVenPayCond"};
    return side;
}

// The flag goes into the view text as a literal rather than a bound parameter, because a view body
// cannot take parameters: "AR" becomes 'AR'.
QString flagLiteral(const Side &side)
{
    return QLatin1Char('\'') + side.flag + QLatin1Char('\'');
}

// Due date: the document date plus the terms' credit days, none counting as 0.
QString dueDate(const QString &date, const QString &terms)
{
    // For example, dueDate("a.dVouchDate", "p") gives "AddDays(a.dVouchDate,
    // COALESCE(p.iPayCreDays, 0))". When the LEFT JOIN finds no terms, iPayCreDays is NULL and the
    // due date is the document date itself. The text calls a function named AddDays, so the
    // database must know one by that name.
    return QStringLiteral("AddDays(%1, COALESCE(%2.iPayCreDays, 0))").arg(date, terms);
}

// The counterparty `d` of the row (code in `codeExpr`) with its class,
// district, head office, department and person in charge, and its default
// payment terms as PayCondition_1.
QString counterpartyJoins(const Side &side, const QString &codeExpr, const QString &join = QStringLiteral("LEFT JOIN"))
{
    // The leading space lets callers paste the result directly after a join ("%5" has no space
    // before it). The aliases d, dcl, ddc, dh, dhd, dhp and PayCondition_1 are fixed:
    // counterpartyColumns, counterpartyNames and the dExpireDate_DW due date refer to them. Only
    // the first join is replaceable; an INNER JOIN drops rows whose code matches no counterparty.
    // dh joins the same archive a second time, on the head-office code.
    return QLatin1Char(' ') + join
           + QStringLiteral(
               " %1 d ON d.%2 = %3"
               " LEFT JOIN %4 dcl ON dcl.%5 = d.%5"
               " LEFT JOIN DistrictClass ddc ON ddc.cDCCode = d.cDCCode"
               " LEFT JOIN %1 dh ON dh.%2 = d.%6"
               " LEFT JOIN Department dhd ON dhd.cDepCode = d.%7"
               " LEFT JOIN Person dhp ON dhp.cPersonCode = d.%8"
               " LEFT JOIN PayCondition PayCondition_1 ON PayCondition_1.cPayCode = d.%9")
        .arg(side.table, side.code, codeExpr, side.classTable, side.classCode, side.head, side.department,
             side.person, side.payTerms);
}

// cDWCCode ... iCreLine: the counterparty's attributes every named view starts with.
QString counterpartyColumns(const Side &side)
{
    // Reads only alias d, so it needs counterpartyJoins in the same FROM clause.
    return QStringLiteral("d.%1 AS cDWCCode, d.cDCCode AS cDWDCode, d.%2 AS cDWName, d.%3 AS cHPsnCode,"
                          " d.%4 AS cHDptCode, d.%5 AS cHDWCode, d.%6 AS iCreLine")
        .arg(side.classCode, side.abbName, side.person, side.department, side.head, side.creditLine);
}

// The names of those attributes, which the ledgers, analyses and forecasts
// group and label by.
QString counterpartyNames(const Side &side)
{
    // Reads dcl, ddc, dh, dhd and dhp, all of which come from counterpartyJoins; the head office's
    // name is its short name.
    return QStringLiteral("dcl.%1 AS cDWCName, ddc.cDCName AS cDCName, dh.%2 AS cHDwName,"
                          " dhd.cDepName AS cHDepName, dhp.cPersonName AS cHPersonName")
        .arg(side.className, side.abbName);
}

// Open items per document or per document line; readers filter through
// OpenItems::select, which reaches the ledger's indexes.
View openItems(const Side &side, OpenItems::Grain grain)
{
    // Both the view's name and its body come from OpenItems; the grain picks the per-document or
    // the per-line form.
    return {OpenItems::viewName(side.flag, grain), OpenItems::viewBody(side.flag, grain)};
}

View ledgerRows(const Side &side)
{
    // a.* comes after the named columns, so every ledger column follows the looked-up names. The
    // due date is computed twice: dExpireDate from the row's own payment terms (p), and
    // dExpireDate_DW from the counterparty's default terms (PayCondition_1). Ap_VouchType is
    // joined twice: b for the row's type and cb for its co-document's type.
    const QString select =
        QStringLiteral(
            "SELECT %1, e.cDepName AS cDepName, f.cPersonName AS cPersonName, c.cInvName AS cInvName,"
            " c.cInvCCode AS cInvCCode, b.cTypeName AS cTypeName, s.cSSName AS cSSName,"
            " %2 AS dExpireDate, %3 AS dExpireDate_DW, p.cPayName AS cPayName,"
            " %4, ic.cInvCName AS cInvCName, cb.cTypeName AS cCoTypeName, a.*"
            " FROM Ap_Detail a"
            " LEFT JOIN Ap_VouchType b ON a.cVouchType = b.cTypeCode"
            " LEFT JOIN Ap_VouchType cb ON a.cCoVouchType = cb.cTypeCode"
            "%5"
            " LEFT JOIN Department e ON a.cDeptCode = e.cDepCode"
            " LEFT JOIN SettleStyle s ON a.cSSCode = s.cSSCode"
            " LEFT JOIN Person f ON a.cPerson = f.cPersonCode"
            " LEFT JOIN PayCondition p ON a.cPayCode = p.cPayCode"
            " LEFT JOIN Inventory c ON a.cInvCode = c.cInvCode"
            " LEFT JOIN InventoryClass ic ON c.cInvCCode = ic.cInvCCode"
            " WHERE a.cFlag = %6")
            .arg(counterpartyColumns(side), dueDate(QStringLiteral("a.dVouchDate"), QStringLiteral("p")),
                 dueDate(QStringLiteral("a.dVouchDate"), QStringLiteral("PayCondition_1")), counterpartyNames(side),
                 counterpartyJoins(side, QStringLiteral("a.cDwCode")), flagLiteral(side));
    // For example, Ap_DetailCust on receivables and Ap_DetailVend on payables.
    return {QStringLiteral("Ap_Detail") + side.suffix, select};
}

// Invoice lines with their names and due dates: sales invoices on the
// receivables side, purchase invoices on the payables side.
View invoiceLines(const Side &side)
{
    // Selects the sales-invoice tables and columns for "AR" and the purchase-invoice ones for any
    // other flag.
    const bool sales = side.flag == QLatin1String("AR");
    // The invoice date is in a differently named column in each form; it feeds both due dates.
    const QString date = sales ? QStringLiteral("h.dDate") : QStringLiteral("h.dPBVDate");
    // The row's own terms (p) come from the invoice head, and the defaults (PayCondition_1) from
    // the counterparty.
    const QString due = QStringLiteral("%1 AS dExpireDate, %2 AS dExpireDate_DW")
                            .arg(dueDate(date, QStringLiteral("p")), dueDate(date, QStringLiteral("PayCondition_1")));
    // The two forms order the type name and the due dates differently.
    const QString named = sales ? QStringLiteral("b.cTypeName AS cTypeName, ") + due : due + QStringLiteral(", b.cTypeName AS cTypeName");
    // The two forms map different source columns to the same alias, for example iAmount from
    // l.iNatSum on sales but from l.iSum on purchases. Their column lists also differ: only the
    // sales form has cInvalider (unauditedSalesInvoices filters on it), and the maker column is
    // aliased cMaker in one form and cPBVMaker in the other.
    const QString documentColumns = sales
        ? QStringLiteral("h.cCusCode AS cDWCode, h.cDepCode AS cDeptCode, h.cPersonCode AS cPerson,"
                         " h.cInvalider AS cInvalider, h.dDate AS dVouchDate, h.cVouchType AS cVouchType,"
                         " h.cSBVCode AS cVouchID, h.cMaker AS cMaker, h.cVerifier AS cCheckMan,"
                         " h.cPayCode AS cPayCode, h.cexch_name AS cexch_name, h.iExchRate AS iExchRate,"
                         " l.cInvCode AS cInvCode, l.iNatSum AS iAmount, l.iSum AS iAmount_f,"
                         " l.iMoneySum AS iFmount, l.iExchSum AS iFmount_f, l.iQuantity AS iAmount_s,"
                         " l.iNatUnitPrice AS iprice, l.iNatTax AS ino_id")
        : QStringLiteral("h.cUnitCode AS cDWCode, h.cDepCode AS cDeptCode, h.cPersonCode AS cPerson,"
                         " h.dPBVDate AS dVouchDate, h.cPBVBillType AS cVouchType, h.cPBVCode AS cVouchID,"
                         " h.cPBVMaker AS cPBVMaker, h.cPBVVerifier AS cCheckMan, h.cPayCode AS cPayCode,"
                         " h.cexch_name AS cexch_name, h.cExchRate AS iExchRate, l.cInvCode AS cInvCode,"
                         " l.iSum AS iAmount, l.iOriSum AS iAmount_f, l.iTotal AS iFmount,"
                         " l.iOriTotal AS iFmount_f, l.iPBVQuantity AS iAmount_s, l.iCost AS iprice,"
                         " l.iTaxPrice AS ino_id");
    // The INNER JOIN to the line table gives one row per invoice line, and an invoice without
    // lines gives no row at all. %9 is used on both sides of that join, so head and lines are
    // matched on the same id column (SBVID or PBVID).
    const QString select =
        QStringLiteral(
            "SELECT %1, e.cDepName AS cDepName, f.cPersonName AS cPersonName, c.cInvName AS cInvName,"
            " c.cInvCCode AS cInvCCode, %2, p.cPayName AS cPayName, %3, %4, ic.cInvCName AS cInvCName"
            " FROM %5 h"
            " LEFT JOIN Ap_VouchType b ON %6 = b.cTypeCode"
            "%7"
            " LEFT JOIN Department e ON h.cDepCode = e.cDepCode"
            " LEFT JOIN Person f ON h.cPersonCode = f.cPersonCode"
            " LEFT JOIN PayCondition p ON h.cPayCode = p.cPayCode"
            " INNER JOIN %8 l ON l.%9 = h.%9"
            " LEFT JOIN Inventory c ON l.cInvCode = c.cInvCode"
            " LEFT JOIN InventoryClass ic ON c.cInvCCode = ic.cInvCCode")
            .arg(counterpartyColumns(side), named, documentColumns, counterpartyNames(side),
                 sales ? QStringLiteral("SaleBillVouch") : QStringLiteral("PurBillVouch"),
                 sales ? QStringLiteral("h.cVouchType") : QStringLiteral("h.cPBVBillType"),
                 counterpartyJoins(side, sales ? QStringLiteral("h.cCusCode") : QStringLiteral("h.cUnitCode")),
                 sales ? QStringLiteral("SaleBillVouchs") : QStringLiteral("PurBillVouchs"),
                 sales ? QStringLiteral("SBVID") : QStringLiteral("PBVID"));
    // The name is chosen by the sales test rather than by side.suffix, because these views are
    // named after the invoice kind.
    return {sales ? QStringLiteral("Ap_SalBillCust") : QStringLiteral("Ap_PurBillVend"), select};
}

View otherDocuments(const Side &side)
{
    // Ap_Vouch rows of the side's flag, with the row's own columns (v.*) after the looked-up names
    // and the two due dates computed as in ledgerRows.
    const QString select =
        QStringLiteral(
            "SELECT %1, e.cDepName AS cDepName, f.cPersonName AS cPersonName, k.ccode_name AS ccode_name,"
            " b.cTypeName AS cTypeName, %2 AS dExpireDate, %3 AS dExpireDate_DW, p.cPayName AS cPayName,"
            " %4, v.*"
            " FROM Ap_Vouch v"
            " LEFT JOIN Ap_VouchType b ON v.cVouchType = b.cTypeCode"
            "%5"
            " LEFT JOIN Department e ON v.cDeptCode = e.cDepCode"
            " LEFT JOIN Person f ON v.cPerson = f.cPersonCode"
            " LEFT JOIN Code k ON v.cCode = k.ccode"
            " LEFT JOIN PayCondition p ON v.cPayCode = p.cPayCode"
            " WHERE v.cFlag = %6")
            .arg(counterpartyColumns(side), dueDate(QStringLiteral("v.dVouchDate"), QStringLiteral("p")),
                 dueDate(QStringLiteral("v.dVouchDate"), QStringLiteral("PayCondition_1")), counterpartyNames(side),
                 counterpartyJoins(side, QStringLiteral("v.cDwCode")), flagLiteral(side));
    // For example, Ap_VouchCust and Ap_VouchVend.
    return {QStringLiteral("Ap_Vouch") + side.suffix, select};
}

// Notes with their processing steps. A receivables note needs its
// customer; a payables note is listed without its vendor too. The
// endorsee is the same side's counterparty, a step's bank the other's.
View notes(const Side &side)
{
    // Chooses the side of the counterparty archive for the endorsee, the bank lookup and the join
    // kind.
    const bool forCustomers = side.flag == QLatin1String("AR");
    // A processing step's bank (t.cBank) is looked up in the other side's archive, for example
    // among vendors for a receivables note.
    const Side &other = forCustomers ? payables() : receivables();
    // The receivables form shows the short name for the endorsee and the bank, and the payables
    // form the full name.
    const QString endorseeName = forCustomers ? side.abbName : side.fullName;
    const QString bankName = forCustomers ? other.abbName : other.fullName;
    // The LEFT JOIN to Ap_Note_Sub gives one row per processing step, and a note without steps
    // appears once with its step columns NULL. n.iAmount and t.iAmount are aliased iAmount1 and
    // iAmount2, and the two banks and operators likewise, so that both copies survive. The flag
    // literal is appended after the .arg call, at the end of the text.
    const QString select =
        QStringLiteral(
            "SELECT %1, n1.%2 AS cEndName, bk.%3 AS cBankName, b.cTypeName AS cTypeName,"
            " b1.cTypeName AS cProcName, e.cDepName AS cDepName, f.cPersonName AS cPersonName, %4,"
            " n.Auto_ID AS Auto_ID, n.cLink AS cLink, n.cVouchType AS cVouchType, n.cVouchID AS cVouchID,"
            " n.cDwCode AS cDwCode, n.cDeptCode AS cDeptCode, n.iAmount AS iAmount1, n.cBank AS cbank1,"
            " n.cOperator AS cOperator1, n.cPerson AS cPerson, n.cItem_Class AS cItem_Class,"
            " n.cItemCode AS cItemCode, n.cDigest AS cDigest, n.iRate AS iRate, n.iRAmount AS iRAmount,"
            " n.cEndorser AS cEndorser, n.iEndorAmount AS iEndorAmount, n.dSignDate AS dSignDate,"
            " n.dExpireDate AS dExpireDate, n.dReceiptDate AS dReceiptDate, n.bStartFlag AS bStartFlag,"
            " n.cCode AS cCode, n.cCoVouchType AS cCoVouchType, n.cCoVouchID AS cCoVouchID, n.cFlag AS cFlag,"
            " t.ID AS ID, t.cProcStyle AS cProcStyle, t.dDate AS dDate, t.iIntrest AS iIntrest,"
            " t.iExpense AS iExpense, t.iAmount AS iAmount2, t.cBank AS cbank2, t.iDisctIntrest AS iDisctIntrest,"
            " t.cOperator AS cOperator2, t.cCancelNo AS cCancelNo, t.cPZID AS cPzID"
            " FROM Ap_Note n"
            " LEFT JOIN Ap_Note_Sub t ON t.cLink = n.cLink"
            "%5"
            " LEFT JOIN Department e ON n.cDeptCode = e.cDepCode"
            " LEFT JOIN Person f ON n.cPerson = f.cPersonCode"
            " LEFT JOIN %6 n1 ON n1.%7 = n.cEndorser"
            " LEFT JOIN %8 bk ON bk.%9 = t.cBank"
            " LEFT JOIN Ap_VouchType b ON n.cVouchType = b.cTypeCode"
            " LEFT JOIN Ap_VouchType b1 ON t.cProcStyle = b1.cTypeCode"
            " WHERE n.cFlag = ")
            .arg(counterpartyColumns(side), endorseeName, bankName, counterpartyNames(side),
                 counterpartyJoins(side, QStringLiteral("n.cDwCode"),
                                   forCustomers ? QStringLiteral("INNER JOIN") : QStringLiteral("LEFT JOIN")),
                 side.table, side.code, other.table, other.code)
        + flagLiteral(side);
    // For example, Ap_NoteCust and Ap_NoteVend.
    return {QStringLiteral("Ap_Note") + side.suffix, select};
}

// The general-ledger voucher of a document, through the voucher id of its
// ledger rows: "记-12" and the source-document date kept on the voucher.
QString documentVoucher(const Side &side, const QString &type, const QString &number, const QString &column)
{
    // Passing "cPZNum" builds the sign and number as text with ||, e.g. csign 记 and ino_id 12 give
    // 记-12; any other column name selects doutbilldate.
    const QString value = column == QLatin1String("cPZNum")
        ? QStringLiteral("g.csign || '-' || CAST(g.ino_id AS TEXT)")
        : QStringLiteral("g.doutbilldate");
    // This is a correlated subquery on the document's type and number. When its ledger rows point
    // to several vouchers, MIN picks one; when none points to a voucher, the column is NULL. The
    // aliases pa and g keep it apart from the outer query's aliases.
    return QStringLiteral("(SELECT MIN(%1) FROM Ap_Detail pa JOIN GL_accvouch g ON g.coutno_id = pa.cPZID"
                          " WHERE pa.cFlag = %2 AND pa.cVouchType = %3 AND pa.cVouchID = %4) AS %5")
        .arg(value, flagLiteral(side), type, number, column);
}

QString voucherColumns(const Side &side, const QString &type, const QString &number)
{
    // Gives two columns, cPZNum and doutbilldate, each found by its own subquery with the same
    // filter.
    return documentVoucher(side, type, number, QStringLiteral("cPZNum")) + QStringLiteral(", ")
        + documentVoucher(side, type, number, QStringLiteral("doutbilldate"));
}

// The type, counterparty, department and person of a query row: b, d, e, f.
QString queryNameJoins(const Side &side, const QString &type, const QString &dw, const QString &dept,
                       const QString &person)
{
    // Starts with a space, like counterpartyJoins, and fixes the aliases b, d, e and f that the
    // query views' SELECT lists read.
    return QStringLiteral(" LEFT JOIN Ap_VouchType b ON b.cTypeCode = %1 LEFT JOIN %2 d ON d.%3 = %4"
                          " LEFT JOIN Department e ON e.cDepCode = %5 LEFT JOIN Person f ON f.cPersonCode = %6")
        .arg(type, side.table, side.code, dw, dept, person);
}

// The rows of the invoice query: one per invoice with its totals and
// balances over its lines. iID is the invoice's id, for conditions on its
// lines.
View invoiceQuery(const Side &side)
{
    // Chooses the sales tables for "AR" and the purchase tables otherwise; the head columns are
    // renamed to one shared set of names.
    const bool sales = side.flag == QLatin1String("AR");
    const QString head = sales
        ? QStringLiteral("h.SBVID AS iID, h.cVouchType AS cVouchType, h.cSBVCode AS cVouchID, h.dDate AS dVouchDate,"
                         " h.cCusCode AS cDwCode, h.cExch_Name AS cExch_Name, h.iExchRate AS iExchRate,"
                         " h.cMaker AS cOperator, h.cVerifier AS cCheckMan, h.cSTCode AS cSPTCode,"
                         " h.cSOCode AS cOrderCode, h.bReturnFlag AS bNegative")
        : QStringLiteral("h.PBVID AS iID, h.cPBVBillType AS cVouchType, h.cPBVCode AS cVouchID,"
                         " h.dPBVDate AS dVouchDate, h.cUnitCode AS cDwCode, h.cExch_Name AS cExch_Name,"
                         " h.cExchRate AS iExchRate, h.cPBVMaker AS cOperator, h.cPBVVerifier AS cCheckMan,"
                         " h.cPTCode AS cSPTCode, h.cOrderCode AS cOrderCode, h.bNegative AS bNegative");
    // Each sum read by the invoice's own id, so that a filter on the head
    // (one vendor, a date range) reads only its invoices' lines.
    const QString lineTable = sales ? QStringLiteral("SaleBillVouchs") : QStringLiteral("PurBillVouchs");
    // The id column that links lines to their invoice head.
    const QString id = sales ? QStringLiteral("SBVID") : QStringLiteral("PBVID");
    // For example, lineSum("SUM(l.iSum)", "iAmount_f") on sales gives "(SELECT SUM(l.iSum) FROM
    // SaleBillVouchs l WHERE l.SBVID = h.SBVID) AS iAmount_f". On an invoice without lines, SUM
    // over no rows yields NULL.
    const auto lineSum = [&](const QString &expression, const QString &column) {
        return QStringLiteral("(SELECT %1 FROM %2 l WHERE l.%3 = h.%3) AS %4").arg(expression, lineTable, id, column);
    };
    // The balances are the line sum less a second line column, with a NULL in that column counting
    // as 0. cCode is the smallest account code among the lines.
    const QStringList sums = sales
        ? QStringList{lineSum(QStringLiteral("MIN(l.cIncomeSub)"), QStringLiteral("cCode")),
                      lineSum(QStringLiteral("SUM(l.iSum)"), QStringLiteral("iAmount_f")),
                      lineSum(QStringLiteral("SUM(l.iNatSum)"), QStringLiteral("iAmount")),
                      lineSum(QStringLiteral("SUM(l.iSum - COALESCE(l.iExchSum, 0))"), QStringLiteral("iRAmount_f")),
                      lineSum(QStringLiteral("SUM(l.iNatSum - COALESCE(l.iMoneySum, 0))"), QStringLiteral("iRAmount"))}
        : QStringList{lineSum(QStringLiteral("MIN(l.cDebitHead)"), QStringLiteral("cCode")),
                      lineSum(QStringLiteral("SUM(l.iOriSum)"), QStringLiteral("iAmount_f")),
                      lineSum(QStringLiteral("SUM(l.iSum)"), QStringLiteral("iAmount")),
                      lineSum(QStringLiteral("SUM(l.iOriSum - COALESCE(l.iOriTotal, 0))"), QStringLiteral("iRAmount_f")),
                      lineSum(QStringLiteral("SUM(l.iSum - COALESCE(l.iTotal, 0))"), QStringLiteral("iRAmount"))};
    // The type and number go to the voucher subqueries and to the type-name join.
    const QString type = sales ? QStringLiteral("h.cVouchType") : QStringLiteral("h.cPBVBillType");
    const QString number = sales ? QStringLiteral("h.cSBVCode") : QStringLiteral("h.cPBVCode");
    // Only the head table is in FROM and the lines are read only by the subqueries, so there is
    // exactly one row per invoice.
    const QString select =
        QStringLiteral("SELECT %1, b.cTypeName AS cTypeName, d.%2 AS cDwName, h.cDepCode AS cDeptCode,"
                       " e.cDepName AS cDepName, h.cPersonCode AS cPerson, f.cPersonName AS cPersonName,"
                       " h.cPayCode AS cPayCode, h.cBusType AS cBusType, %3, %4"
                       " FROM %5 h%6")
            .arg(head, side.abbName, sums.join(QLatin1String(", ")), voucherColumns(side, type, number),
                 sales ? QStringLiteral("SaleBillVouch") : QStringLiteral("PurBillVouch"),
                 queryNameJoins(side, type, sales ? QStringLiteral("h.cCusCode") : QStringLiteral("h.cUnitCode"),
                                QStringLiteral("h.cDepCode"), QStringLiteral("h.cPersonCode")));
    // For example, Ap_SalBill on receivables and Ap_PurBill on payables.
    return {sales ? QStringLiteral("Ap_SalBill") : QStringLiteral("Ap_PurBill"), select};
}

// The rows of the query of other payable (receivable) documents. A red
// document (on the side's other column) keeps its amounts unsigned: the
// query shows them negative, as the ledger and the document list do.
// A document whose balance a merge moved shows under each counterparty the
// ledger gives a part of it, with that part's amount and balance; one that
// holds nothing of it any more does not list it.
View documentQuery(const Side &side)
{
    // Decides the red direction, the ledger's own and opposite amount columns, and the view's
    // name.
    const bool ar = side.flag == QLatin1String("AR");
    // A row counts as red when bD_C is 0 on receivables and when it is non-zero on payables, the
    // opposite direction on each side.
    const QString red = ar ? QStringLiteral("v.bD_C = 0") : QStringLiteral("v.bD_C <> 0");
    // The order matters, because rows() pairs the i-th amount expression with the i-th name in
    // this list.
    const QStringList columns{QStringLiteral("iAmount_f"), QStringLiteral("iAmount"), QStringLiteral("iRAmount_f"),
                              QStringLiteral("iRAmount")};
    // For example, a red document with iAmount 100 shows -100, and any other shows 100.
    const auto own = [&](const QString &column) {
        return QStringLiteral("CASE WHEN %1 THEN -v.%2 ELSE v.%2 END").arg(red, column);
    };
    // A ledger row of this flag with processing style 'BZ' naming this document as its co-document
    // marks the document as merged. The two branches of the UNION ALL split on this test.
    const QString merged = QStringLiteral("(SELECT 1 FROM Ap_Detail z WHERE z.cFlag = %1 AND z.cProcStyle = 'BZ'"
                                          " AND z.cCoVouchType = v.cVouchType AND z.cCoVouchID = v.cVouchID)")
                               .arg(flagLiteral(side));
    // Both branches of the UNION ALL come from this builder, so their column lists stay the same.
    // `from` is pasted before the name joins so that those joins can use h, and the id (%9) is
    // placed first.
    const auto rows = [&](const QString &id, const QString &dw, const QStringList &amounts, const QString &from,
                          const QString &where) {
        QStringList named;
        // Pairs each amount expression with its name, e.g. "CASE WHEN ... END AS iAmount_f".
        for (int i = 0; i < columns.size(); ++i)
            named << amounts.at(i) + QStringLiteral(" AS ") + columns.at(i);
        return QStringLiteral(
                   "SELECT %9 AS iID, v.cVouchType AS cVouchType, b.cTypeName AS cTypeName,"
                   " v.cVouchID AS cVouchID, v.dVouchDate AS dVouchDate, %1 AS cDwCode, d.%2 AS cDwName,"
                   " v.cDeptCode AS cDeptCode, e.cDepName AS cDepName, v.cPerson AS cPerson,"
                   " f.cPersonName AS cPersonName, v.cexch_name AS cExch_Name, v.iExchRate AS iExchRate,"
                   " v.cPayCode AS cPayCode, v.cOperator AS cOperator, v.cCheckMan AS cCheckMan,"
                   " v.cDigest AS cDigest, v.cCode AS cCode, v.bD_C AS bD_C, %3, %4"
                   " FROM Ap_Vouch v%5%6"
                   " WHERE v.cFlag = %7 AND %8")
            .arg(dw, side.abbName, named.join(QStringLiteral(", ")),
                 voucherColumns(side, QStringLiteral("v.cVouchType"), QStringLiteral("v.cVouchID")), from,
                 queryNameJoins(side, QStringLiteral("v.cVouchType"), dw, QStringLiteral("v.cDeptCode"),
                                QStringLiteral("v.cPerson")),
                 flagLiteral(side), where, id);
    };
    // Documents never merged show their own signed amounts and balances.
    QStringList ownAmounts;
    for (const QString &column : columns)
        ownAmounts << own(column);

    // Each holder's part by the ledger: what merges moved to (or from) it
    // added to the document's own amount, and its open balance there.
    const QString mine = ar ? QStringLiteral("iDAmount") : QStringLiteral("iCAmount");
    // mine is the debit column on receivables and the credit column on payables, and theirs is the
    // other one.
    const QString theirs = ar ? QStringLiteral("iCAmount") : QStringLiteral("iDAmount");
    const auto sum = [](const QString &expression, const QString &name) {
        return QStringLiteral("SUM(%1) AS %2").arg(expression, name);
    };
    // Only rows with processing style 'BZ' count as moved; a NULL amount counts as 0.
    const auto moved = [](const QString &column) {
        return QStringLiteral("CASE WHEN a.cProcStyle = 'BZ' THEN COALESCE(a.%1, 0) ELSE 0 END").arg(column);
    };
    // The balance at the holder is mine less theirs, with NULLs taken as 0.
    const auto open = [](const QString &mineColumn, const QString &theirsColumn) {
        return QStringLiteral("COALESCE(a.%1, 0) - COALESCE(a.%2, 0)").arg(mineColumn, theirsColumn);
    };
    // Derived table h has one row per merged document and counterparty (cHolder) among its ledger
    // rows of this flag with iFlag < 3, holding the moved amounts, the open balances and the
    // smallest Auto_ID. The inner JOIN repeats a document once per holder, and drops a merged
    // document that has no such rows.
    const QString holders =
        QStringLiteral(" JOIN (SELECT a.cCoVouchType AS cType, a.cCoVouchID AS cID, a.cDwCode AS cHolder,"
                       " MIN(a.Auto_ID) AS nFirstRow, %1, %2, %3, %4"
                       " FROM (SELECT DISTINCT z.cCoVouchType AS cType, z.cCoVouchID AS cID FROM Ap_Detail z"
                       " WHERE z.cFlag = %5 AND z.cProcStyle = 'BZ') m"
                       " JOIN Ap_Detail a ON a.cCoVouchType = m.cType AND a.cCoVouchID = m.cID"
                       " WHERE a.cFlag = %5 AND a.iFlag < 3"
                       " GROUP BY a.cCoVouchType, a.cCoVouchID, a.cDwCode) h"
                       " ON h.cType = v.cVouchType AND h.cID = v.cVouchID")
            .arg(sum(moved(mine + QStringLiteral("_f")), QStringLiteral("mAmount_f")),
                 sum(moved(mine), QStringLiteral("mAmount")),
                 sum(open(mine + QStringLiteral("_f"), theirs + QStringLiteral("_f")), QStringLiteral("lBalance_f")),
                 sum(open(mine, theirs), QStringLiteral("lBalance")), flagLiteral(side));
    // The document's own counterparty gets the signed document amount plus what merges moved
    // there, and any other holder gets only the moved part.
    const auto held = [&](const QString &column, const QString &movedPart) {
        return QStringLiteral("(CASE WHEN h.cHolder = v.cDwCode THEN %1 ELSE 0 END + h.%2)").arg(own(column), movedPart);
    };
    // The balances come straight from the ledger sums, not from the document.
    const QStringList heldAmounts{held(QStringLiteral("iAmount_f"), QStringLiteral("mAmount_f")),
                                  held(QStringLiteral("iAmount"), QStringLiteral("mAmount")),
                                  QStringLiteral("h.lBalance_f"), QStringLiteral("h.lBalance")};
    // The first branch lists the documents never merged. The second lists one row per holder of a
    // merged document, and a holder whose two amounts and two balances are all 0 is left out. A
    // negated ledger row id marks a row that is not keyed by the document's own id.
    const QString select =
        rows(QStringLiteral("v.Auto_ID"), QStringLiteral("v.cDwCode"), ownAmounts, {}, QStringLiteral("NOT EXISTS ") + merged)
        + QStringLiteral(" UNION ALL ")
        // a row of its own for each holder: the document's id on its own
        // vendor's, the holder's first ledger row negated on another's
        + rows(QStringLiteral("CASE WHEN h.cHolder = v.cDwCode THEN v.Auto_ID ELSE -h.nFirstRow END"),
               QStringLiteral("h.cHolder"), heldAmounts, holders,
               QStringLiteral("(%1 <> 0 OR %2 <> 0 OR h.lBalance_f <> 0 OR h.lBalance <> 0)")
                   .arg(heldAmounts.at(0), heldAmounts.at(1)));
    // For example, Ap_ARVch on receivables and Ap_APVch on payables.
    return {ar ? QStringLiteral("Ap_ARVch") : QStringLiteral("Ap_APVch"), select};
}

// The rows of the settlement query: receipts and payments of the side.
View settlementQuery(const Side &side)
{
    // Ap_CloseBill rows of the side's flag. Their amounts are shown as stored, with no sign change
    // for red rows as in documentQuery.
    const QString select =
        QStringLiteral("SELECT c.Auto_ID AS iID, c.cVouchType AS cVouchType, b.cTypeName AS cTypeName,"
                       " c.cVouchID AS cVouchID, c.dVouchDate AS dVouchDate, c.cDwCode AS cDwCode, d.%1 AS cDwName,"
                       " c.cDeptCode AS cDeptCode, e.cDepName AS cDepName, c.cPerson AS cPerson,"
                       " f.cPersonName AS cPersonName, c.cSSCode AS cSSCode, s.cSSName AS cSSName, c.cCode AS cCode,"
                       " c.cNoteNo AS cNoteNo, c.cBankAccount AS cBankAccount, c.cexch_name AS cExch_Name,"
                       " c.iExchRate AS iExchRate, c.cOperator AS cOperator, c.cCancelMan AS cCancelMan,"
                       " c.bPrepay AS bPrepay, c.iPayForOther AS iPayForOther, c.cDigest AS cDigest,"
                       " c.iAmount_f AS iAmount_f, c.iAmount AS iAmount, c.iRAmount_f AS iRAmount_f,"
                       " c.iRAmount AS iRAmount, %2"
                       " FROM Ap_CloseBill c%3"
                       " LEFT JOIN SettleStyle s ON s.cSSCode = c.cSSCode"
                       " WHERE c.cFlag = %4")
            .arg(side.abbName, voucherColumns(side, QStringLiteral("c.cVouchType"), QStringLiteral("c.cVouchID")),
                 queryNameJoins(side, QStringLiteral("c.cVouchType"), QStringLiteral("c.cDwCode"),
                                QStringLiteral("c.cDeptCode"), QStringLiteral("c.cPerson")),
                 flagLiteral(side));
    // For example, Ap_Receive on receivables and Ap_Payment on payables.
    return {side.flag == QLatin1String("AR") ? QStringLiteral("Ap_Receive") : QStringLiteral("Ap_Payment"), select};
}

// Sales invoices neither audited nor invalidated, one row per invoice line
// in the shape of a receivables ledger row (the invoice as a debit), for
// the ledgers that include unaudited business.
View unauditedSalesInvoices()
{
    // Reads the view Ap_SalBillCust, so it must be created after it; buildViews adds it last. The
    // invoice line goes in the debit columns, the credit columns and Auto_ID are constant 0, and
    // cCancelNo is the type joined to the number. A NULL checker or invalider counts the same as
    // an empty one. The head is joined back by type and code to read its memo.
    return {QStringLiteral("Ap_ViewNoVerifySBV"),
            QStringLiteral(
                "SELECT 0 AS Auto_ID, v.dVouchDate AS dRegDate, v.dVouchDate AS dVouchDate, h.cMemo AS cDigest,"
                " v.cTypeName AS cTypeName, v.cVouchType AS cVouchType, v.cVouchID AS cVouchID,"
                " v.cVouchType || v.cVouchID AS cCancelNo, '' AS cPZID, 0 AS iFlag, 'AR' AS cFlag,"
                " v.iAmount AS iDAmount, v.iAmount_f AS iDAmount_f, v.iAmount_s AS iDAmount_s,"
                " 0 AS iCAmount, 0 AS iCAmount_f, 0 AS iCAmount_s, v.iprice AS iPrice, v.iExchRate AS iExchRate,"
                " v.cexch_name AS cexch_name, v.cDWCode AS cDwCode, v.cDWName AS cDwName, v.cDWCCode AS cDwCCode,"
                " v.cDWCName AS cDwCName, v.cDWDCode AS cDwDCode, v.cDCName AS cDCName, v.cHDWCode AS cHDwCode,"
                " v.cHDwName AS cHDwName, v.cHDptCode AS cHDptCode, v.cHDepName AS cHDepName,"
                " v.cHPsnCode AS cHPsnCode, v.cHPersonName AS cHPersonName, v.cDeptCode AS cDeptCode,"
                " v.cDepName AS cDepName, v.cPerson AS cPerson, v.cPersonName AS cPersonName,"
                " v.cInvCode AS cInvCode, v.cInvName AS cInvName, v.cInvCCode AS cInvCCode, v.cInvCName AS cInvCName"
                " FROM Ap_SalBillCust v"
                " LEFT JOIN SaleBillVouch h ON h.cVouchType = v.cVouchType AND h.cSBVCode = v.cVouchID"
                " WHERE COALESCE(v.cCheckMan, '') = '' AND COALESCE(v.cInvalider, '') = ''")};
}

View voucherHeads()
{
    // DISTINCT reduces the voucher lines to one row per distinct combination of these head
    // columns.
    return {QStringLiteral("AP_GLAcc"),
            QStringLiteral("SELECT DISTINCT iperiod, csign, ino_id, dbill_date, ibook, coutno_id FROM GL_accvouch")};
}

// The list order is also the creation order. Each side adds nine views, receivables first, then
// come the two shared ones, 20 in all.
QList<View> buildViews()
{
    QList<View> views;
    for (const Side *side : {&receivables(), &payables()}) {
        views << openItems(*side, OpenItems::Grain::Document) << openItems(*side, OpenItems::Grain::Line)
              << ledgerRows(*side) << invoiceLines(*side)
              << otherDocuments(*side) << notes(*side)
              << invoiceQuery(*side) << documentQuery(*side) << settlementQuery(*side);
    }
    views << voucherHeads() << unauditedSalesInvoices();
    return views;
}

// Written as the value of the ViewVersion option, both when it is inserted and on every later run.
constexpr auto kViewVersion = "8.13A";

// Plain char pointers allow a constant table. Only the caption is read as UTF-8; the other fields
// go through QLatin1String.
struct OptionRow
{
    const char *sysId;
    const char *id;
    const char *name;
    const char *caption;
    const char *type;
    const char *value;
};

// Options written with the views when an account does not have them yet.
const OptionRow kViewOptions[] = {
    {"SA", "135", "bCredit", "是否有客户信用额度控制", "Boolean", "False"},
    {"AR", "13", "bZDMonth", "月末结账前是否全部制单", "Boolean", "True"},
    {"AR", "12", "ViewVersion", "视图版本号", "Text", kViewVersion},
};

// The query selects the constant 1, so any row with this system id and name counts as present.
bool hasOption(KdDatabase &db, const QString &sysId, const QString &name)
{
    return db.Scalar(QStringLiteral("SELECT 1 FROM AccInformation WHERE cSysID = ? AND cName = ?"), {sysId, name})
        .isValid();
}

// An option is matched by system id and name only, not by cID. A missing option gets its value as
// its default too.
void writeOptions(KdDatabase &db)
{
    // Options that already exist keep their stored value.
    for (const OptionRow &row : kViewOptions) {
        if (hasOption(db, QLatin1String(row.sysId), QLatin1String(row.name)))
            continue;
        db.Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cID, cName, cCaption, cType, cValue, cDefault,"
                                  " iReserved1, iReserved2) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0)"),
                   {QLatin1String(row.sysId), QLatin1String(row.id), QLatin1String(row.name),
                    QString::fromUtf8(row.caption), QLatin1String(row.type), QLatin1String(row.value),
                    QLatin1String(row.value)});
    }
    // Runs on every call, so an older version mark is replaced by the current one; on a first run
    // it rewrites the value just inserted.
    db.Execute(QStringLiteral("UPDATE AccInformation SET cValue = ? WHERE cSysID = 'AR' AND cName = 'ViewVersion'"),
               {QLatin1String(kViewVersion)});
}

// Brings the rows of an account that predates the views to their form:
// opening receipts and payments are prepayments, tax rows of the old
// kind become ordinary rows, type 04 is the void ("作废") invoice, and
// the card items of the amount columns get their width. Only ever run
// once, before the version mark exists.
void firstSetUp(KdDatabase &db)
{
    // Runs once, on an account with no version mark; createViews decides that before writeOptions
    // adds the mark.
    db.Execute(QStringLiteral("UPDATE Ap_Detail SET bPrepay = 1 WHERE iPeriod = 0 AND cVouchType IN ('48', '49')"));
    db.Execute(QStringLiteral("UPDATE Ap_Detail SET iFlag = 0 WHERE iFlag = 1"));
    // Both characters are bound as parameters. The replace changes only the type name of code 04.
    db.Execute(QStringLiteral("UPDATE Ap_VouchType SET cTypeName = replace(cTypeName, ?, ?) WHERE cTypeCode = '04'"),
               {QStringLiteral("费"), QStringLiteral("废")});
    // The items run 60, 62, ..., 78, ten numbers in all.
    QStringList items;
    for (int item = 60; item <= 78; item += 2)
        items << QString::number(item);
    // The same numbers as query parameters, one for each placeholder built below.
    QVariantList params;
    for (const QString &item : items)
        params << item;
    // The placeholder list is built to match the item count, e.g. ten items give "?, ?, ?, ?, ?,
    // ?, ?, ?, ?, ?".
    db.Execute(QStringLiteral("UPDATE InvoiceItem_Ap SET coy = 100 WHERE cCardNum IN ('P01', 'P02')"
                              " AND cCardSection = 'T' AND cCardItemNum IN (%1)")
                   .arg(QStringList(items.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
               params);
}

} // namespace

// Built on the first call and shared after that; C++ runs a function-local static's initialisation
// only once, even across threads.
const QList<View> &accountViews()
{
    static const QList<View> views = buildViews();
    return views;
}

// Everything below runs inside one transaction, which is committed only at the end.
void createViews(KdDatabase &db)
{
    KdTransaction transaction(db);
    // Must be read before writeOptions, which inserts ViewVersion; otherwise firstSetUp would
    // never run.
    const bool first = !hasOption(db, QStringLiteral("AR"), QStringLiteral("ViewVersion"));
    // A view may read an earlier one: dropped last to first, made first to last.
    const QList<View> &views = accountViews();
    // Dropping in reverse order removes a view that reads another before the one it reads.
    for (auto view = views.crbegin(); view != views.crend(); ++view)
        db.Execute(QStringLiteral("DROP VIEW IF EXISTS ") + view->name);
    for (const View &view : views)
        db.Execute(QStringLiteral("CREATE VIEW %1 AS %2").arg(view.name, view.select));
    // The data set-up comes after the views are created and before the version mark is written.
    if (first)
        firstSetUp(db);
    writeOptions(db);
    transaction.commit();
}

} // namespace Schema
