/*
 * Builds and runs the SQL of a receivable or payable forecast: amounts grouped by a forecast
 * object and a detail object over a due-date window, optionally per document, then laid out as
 * grid rows with subtotals and a total. columnsOf resolves both objects in kObjects for the side.
 * shapeOf, together with ledgerAmounts or unauditedAmounts, builds the select list, and
 * sourceStatement adds the filters and grouping for one Source. compute runs the ledger statement
 * alone; when unaudited documents are included, it inserts the ledger statement and each asked
 * unaudited kind into the temporary table tempSkyc and regroups them there. gridRows walks the
 * rows in the order compute gives them, so its subtotals rely on that ORDER BY keeping each
 * object's and each detail's rows together.
 */
#include "analysis/forecast.h"

#include "analysis/aging.h"
#include "analysis/itementries.h"
#include "analysis/ledgerrows.h"
#include "analysis/settlementrows.h"
#include "common/archivelookups.h"
#include "common/cnnumeral.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kderror.h"

#include <QHash>
#include <QPair>

#include <cmath>

namespace Forecast {

namespace {

bool isAr(const QString &side)
{
    return side == QLatin1String("AR");
}

// A forecast or detail object: its ledger columns, its class table when it
// has levels, its picker and its item combo's column.
struct ObjectDef
{
    // The object's captions on the payables and receivables side; objectDef finds an entry by the
    // caption of the current side.
    const char *ap, *ar;
    const char *code, *name;
    const char *classAp, *classAr;  // "" without levels
    // The grade, end-flag, class-code and class-name columns of the class table, one per side; all
    // are empty for objects without levels.
    const char *gradeAp, *gradeAr, *endAp, *endAr, *classCodeAp, *classCodeAr, *classNameAp, *classNameAr;
    int pickerAp, pickerAr;
    const char *item;
    bool prefix;                    // a code takes the codes below it
    bool detail;                    // offered as a detail object
};

// Ten entries, whose order is the order objectNames and detailNames return. Both department
// objects share the Department class table and the item column cDeptCode.
const ObjectDef kObjects[] = {
    {"供应商", "客户", "cDwCode", "cDwName", "", "", "", "", "", "", "", "", "", "", 1, 0, "cDwCode", false, true},
    {"供应商分类", "客户分类", "cDWCCode", "cDWCName", "VendorClass", "CustomerClass", "iVCGrade", "iCCGrade", "bVCEnd",
     "bCCEnd", "cVCCode", "cCCCode", "cVCName", "cCCName", 4, 3, "cDwCCode", true, false},
    {"供应商总公司", "客户总公司", "cHDwCode", "cHDwName", "", "", "", "", "", "", "", "", "", "", 1, 0, "cDwCode", false, true},
    {"地区分类", "地区分类", "cDWDCode", "cDCName", "DistrictClass", "DistrictClass", "iDCGrade", "iDCGrade", "bDCEnd",
     "bDCEnd", "cDCCode", "cDCCode", "cDCName", "cDCName", 5, 5, "cDwDCode", true, false},
    {"部门", "部门", "cDeptCode", "cDepName", "Department", "Department", "iDepGrade", "iDepGrade", "bDepEnd", "bDepEnd",
     "cDepCode", "cDepCode", "cDepName", "cDepName", 9, 9, "cDeptCode", true, true},
    {"主管部门", "主管部门", "cHDptCode", "cHDepName", "Department", "Department", "iDepGrade", "iDepGrade", "bDepEnd",
     "bDepEnd", "cDepCode", "cDepCode", "cDepName", "cDepName", 9, 9, "cDeptCode", true, true},
    {"业务员", "业务员", "cPerson", "cPersonName", "", "", "", "", "", "", "", "", "", "", 10, 10, "cPerson", false, true},
    {"主管业务员", "主管业务员", "cHPsnCode", "cHPersonName", "", "", "", "", "", "", "", "", "", "", 10, 10, "cPerson",
     false, true},
    {"存货", "存货", "cInvCode", "cInvName", "", "", "", "", "", "", "", "", "", "", 2, 2, "cInvCode", false, true},
    {"存货分类", "存货分类", "cInvCCode", "cInvCName", "InventoryClass", "InventoryClass", "iInvCGrade", "iInvCGrade",
     "bInvCEnd", "bInvCEnd", "cInvCCode", "cInvCCode", "cInvCName", "cInvCName", 6, 6, "cInvCCode", true, false},
};

QString pick(const QString &side, const char *ap, const char *ar)
{
    // Returns the receivables string for side "AR" and the payables string for any other side.
    return QString::fromUtf8(isAr(side) ? ar : ap);
}

const ObjectDef &objectDef(const QString &side, const QString &name)
{
    for (const ObjectDef &o : kObjects) {
        if (name == pick(side, o.ap, o.ar))
            return o;
    }
    // An unknown caption throws KdError rather than returning a default entry.
    throw KdError(QStringLiteral("预测对象“%1”不存在。").arg(name));
}

bool isInventory(const QString &object)
{
    // Inventory objects are recognised by caption, which is the same on both sides.
    return object == QStringLiteral("存货") || object == QStringLiteral("存货分类");
}

// The columns one computation reads; `src` qualifies the detail columns.
struct Columns
{
    QString flCol, flNameCol, mxCol, mxNameCol;
    QString classTable, gradeCol, endCol, classCode, className;
    bool flPrefix = false, mxPrefix = false;
};

Columns columnsOf(const QString &side, const Conditions &c)
{
    // Only the forecast object supplies class-level columns; the detail object contributes just
    // its code and name columns.
    const ObjectDef &fl = objectDef(side, c.cYcObject);
    const ObjectDef &mx = objectDef(side, c.cMxObject);
    Columns k;
    k.flCol = QLatin1String(fl.code);
    k.flNameCol = QLatin1String(fl.name);
    k.flPrefix = fl.prefix;
    k.classTable = pick(side, fl.classAp, fl.classAr);
    k.gradeCol = pick(side, fl.gradeAp, fl.gradeAr);
    k.endCol = pick(side, fl.endAp, fl.endAr);
    k.classCode = pick(side, fl.classCodeAp, fl.classCodeAr);
    k.className = pick(side, fl.classNameAp, fl.classNameAr);
    k.mxCol = QLatin1String(mx.code);
    k.mxNameCol = QLatin1String(mx.name);
    // The detail matches codes by prefix only for the two department columns, not by the table's
    // prefix flag.
    k.mxPrefix = mx.code == QLatin1String("cDeptCode") || mx.code == QLatin1String("cHDptCode");
    // Level mode needs a class table, so an object without levels is refused there.
    if (c.levelMode() && k.classTable.isEmpty())
        throw KdError(QStringLiteral("“%1”没有明细级次。").arg(c.cYcObject));
    return k;
}

struct Statement
{
    QString sql;
    QVariantList params;
    QStringList columns;    // the names of the select list
    void where(const QString &condition, const QVariantList &values = {})
    {
        // The first condition opens with WHERE and each later one with AND. Values are appended in
        // call order, which must match the order of the placeholders in the clauses.
        sql += (sql.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + condition;
        params += values;
    }
};

// One source of rows: the ledger view or an unaudited-document view.
struct Source
{
    QString from;           // with its alias v
    QString due;            // the date that falls due
    QString settlement;     // what makes a row a settlement's
    QString filter;         // what makes a row of it count
    bool ledger = true;
    int kind = 0;           // unaudited: 0 invoices, 1 documents, 2 settlements
};

// The object, detail and document columns of the select list and of the group.
struct Shape
{
    QStringList select, group;
    QString flCode, mxCode;
};

QString caseAtLevel(const Columns &k, const Conditions &c, const QString &expr)
{
    // Keeps expr only on class rows at the lowest asked level (grade equal to iLvl2) or on leaf
    // classes, and gives '' elsewhere. Those empty detail codes mark the upper class rows that
    // gridRows shows but does not count.
    return QStringLiteral("CASE WHEN k.%1 = %2 OR k.%3 <> 0 THEN %4 ELSE '' END")
        .arg(k.gradeCol, QString::number(c.iLvl2), k.endCol, expr);
}

Shape shapeOf(const Columns &k, const Conditions &c, const Source &s)
{
    Shape sh;
    // Without the detail the object itself (its class in level mode) stands in its place.
    const bool level = c.levelMode();
    // Without the detail in level mode, the detail column is the class code itself, read from the
    // class table k rather than from the row.
    const QString detailOwner = (!c.bDetail && level) ? QStringLiteral("k.") : QStringLiteral("v.");
    const QString mxCol = c.bDetail ? k.mxCol : (level ? k.classCode : k.flCol);
    const QString mxName = c.bDetail ? k.mxNameCol : (level ? k.className : k.flNameCol);
    // The ledger view and the unaudited views name the document type and number columns
    // differently.
    const QString typeName = s.ledger ? QStringLiteral("v.cCoTypeName") : QStringLiteral("v.cTypeName");
    const QString vouchId = s.ledger ? QStringLiteral("v.cCoVouchID") : QStringLiteral("v.cVouchID");
    if (!level) {
        sh.flCode = QStringLiteral("v.") + k.flCol;
        sh.mxCode = QStringLiteral("v.") + mxCol;
        // A code has one name: grouping by the codes alone spares comparing
        // the names; the ledger's groups get theirs after grouping.
        sh.select << sh.flCode + QStringLiteral(" AS FLCode") << sh.mxCode + QStringLiteral(" AS MXCode");
        if (!s.ledger)
            sh.select << QStringLiteral("MAX(v.%1) AS FLName").arg(k.flNameCol)
                      << QStringLiteral("MAX(v.%1) AS MXName").arg(mxName);
        // When the detail is the same column as the object, it is grouped once and selected twice,
        // as FLCode and MXCode.
        sh.group << sh.flCode;
        if (sh.mxCode != sh.flCode)
            sh.group << sh.mxCode;
        if (c.bOpen) {
            sh.select << typeName + QStringLiteral(" AS cVouchType") << vouchId + QStringLiteral(" AS cVouchID");
            sh.group << typeName << vouchId;
        }
        return sh;
    }
    // In level mode the groups are class code and name; the detail, type and number go through
    // caseAtLevel, so an upper class collapses to one row.
    sh.flCode = QStringLiteral("k.") + k.classCode;
    sh.mxCode = detailOwner + mxCol;
    const QString mxCase = caseAtLevel(k, c, sh.mxCode);
    const QString nameCase = caseAtLevel(k, c, detailOwner + mxName);
    // iGrd uses MAX because the grade is not grouped; all rows of one class share that class's
    // grade.
    sh.select << sh.flCode + QStringLiteral(" AS FLCode") << QStringLiteral("k.") + k.className + QStringLiteral(" AS FLName")
              << QStringLiteral("MAX(k.%1) AS iGrd").arg(k.gradeCol) << mxCase + QStringLiteral(" AS MXCode")
              << nameCase + QStringLiteral(" AS MXName");
    sh.group << sh.flCode << QStringLiteral("k.") + k.className << mxCase << nameCase;
    if (c.bOpen) {
        sh.select << caseAtLevel(k, c, typeName) + QStringLiteral(" AS cVouchType")
                  << caseAtLevel(k, c, vouchId) + QStringLiteral(" AS cVouchID");
        sh.group << caseAtLevel(k, c, typeName) << caseAtLevel(k, c, vouchId);
    }
    return sh;
}

// What a ledger row adds to what is owed (to the vendor, by the customer).
QString owedBy(const QString &side, const QString &suffix)
{
    // For example, on receivables an invoice with debit 100 adds +100 and a receipt with credit 40
    // adds -40; on payables the signs swap. The suffix selects the foreign (_f), local or _s
    // columns, the last of which gridRows prints as quantities.
    return isAr(side) ? QStringLiteral("v.iDAmount%1 - v.iCAmount%1").arg(suffix)
                      : QStringLiteral("v.iCAmount%1 - v.iDAmount%1").arg(suffix);
}

// The amounts of the ledger rows: kind totals, and a document's own amount.
QStringList ledgerAmounts(const QString &side, const Conditions &c)
{
    const bool ar = isAr(side);
    const auto owed = [&](const QString &suffix) { return owedBy(side, suffix); };
    // Takes the opposite sign, so payments on prepayment rows come out positive.
    const auto paid = [&](const QString &suffix) {
        return ar ? QStringLiteral("v.iCAmount%1 - v.iDAmount%1").arg(suffix) : QStringLiteral("v.iDAmount%1 - v.iCAmount%1").arg(suffix);
    };
    // Sums expr over the rows of one cKind and 0 for the rest, so a single pass yields every kind
    // total.
    const auto kind = [](const QString &first, const QString &expr) {
        return QStringLiteral("SUM(CASE WHEN v.cKind = '%1' THEN %2 ELSE 0 END)").arg(first, expr);
    };
    // Goods are cKind '2' on receivables and '0' on payables. Other documents use the side's last
    // letter, 'R' or 'P', and prepayments use '4'.
    const QString goods = ar ? QStringLiteral("2") : QStringLiteral("0");
    const QString other = side.right(1);
    QStringList out;
    if (c.bOpen) {
        // A settlement's own amount is what it paid; any other document's what it raised.
        const QString own = QStringLiteral("(v.cProcStyle = v.cCoVouchType OR v.cProcStyle IN ('BZ', 'XJ', '9I', '9J', '9C', '9E', 'TP'))");
        // Marks the rows of a settlement that count as its payment: by voucher type together with
        // the sign of the foreign amount, or by one process style.
        const QString paidRow = ar ? QStringLiteral("((v.cCoVouchType = '48' AND v.iCAmount_f > 0) OR (v.cCoVouchType = '49' AND v.iCAmount_f < 0) OR v.cProcStyle = 'BZ')")
                                   : QStringLiteral("((v.cCoVouchType = '49' AND v.iDAmount_f > 0) OR (v.cCoVouchType = '48' AND v.iDAmount_f < 0) OR v.cProcStyle = 'BZ')");
        const QString payCol = ar ? QStringLiteral("v.iCAmount") : QStringLiteral("v.iDAmount");
        const QString ownCol = ar ? QStringLiteral("v.iDAmount") : QStringLiteral("v.iCAmount");
        const auto doc = [&](const QString &suffix) {
            // Decides per group: when the group's voucher type starts with '4' it sums the payment
            // column over payment rows, otherwise the own column over the document's own rows.
            return QStringLiteral("CASE WHEN MAX(v.cCoVouchType) LIKE '4%' THEN SUM(CASE WHEN %1 THEN %2%5 ELSE 0 END)"
                                  " ELSE SUM(CASE WHEN %3 THEN %4%5 ELSE 0 END) END")
                .arg(paidRow, payCol, own, ownCol, suffix);
        };
        // Settlements carry no quantity, so their DocAmt_s is 0.
        out << QStringLiteral("MAX(v.dVouchDate) AS dVouchDate") << QStringLiteral("MAX(v.dExpireDate) AS dExpireDate")
            << doc(QStringLiteral("_f")) + QStringLiteral(" AS DocAmt_f") << doc(QString()) + QStringLiteral(" AS DocAmt")
            << QStringLiteral("CASE WHEN MAX(v.cCoVouchType) LIKE '4%' THEN 0 ELSE SUM(CASE WHEN %1 THEN %2_s ELSE 0 END) END AS DocAmt_s")
                   .arg(own, ownCol);
    }
    // Every item ends in an alias; sourceStatement reads the column names from these aliases for
    // the work-table insert.
    out << QStringLiteral("SUM(%1) AS Total_f").arg(owed(QStringLiteral("_f"))) << QStringLiteral("SUM(%1) AS Total").arg(owed(QString()))
        << QStringLiteral("SUM(%1) AS Total_s").arg(owed(QStringLiteral("_s")))
        << kind(goods, owed(QStringLiteral("_f"))) + QStringLiteral(" AS Hk_f") << kind(goods, owed(QString())) + QStringLiteral(" AS Hk")
        << kind(goods, owed(QStringLiteral("_s"))) + QStringLiteral(" AS Hk_s")
        << kind(other, owed(QStringLiteral("_f"))) + QStringLiteral(" AS Ys_f") << kind(other, owed(QString())) + QStringLiteral(" AS Ys")
        << kind(other, owed(QStringLiteral("_s"))) + QStringLiteral(" AS Ys_s")
        << kind(QStringLiteral("4"), paid(QStringLiteral("_f"))) + QStringLiteral(" AS Pre_f")
        << kind(QStringLiteral("4"), paid(QString())) + QStringLiteral(" AS Pre");
    return out;
}

// The amounts of unaudited documents of one kind: payments lower the total.
QStringList unauditedAmounts(const Source &s, const Conditions &c)
{
    // Settlements lower the total and so are negated: an unaudited receipt of 40 gives Total -40,
    // while Pre holds +40.
    const QString sign = s.kind == 2 ? QStringLiteral("-") : QString();
    const auto sum = [](const QString &col) { return QStringLiteral("SUM(v.%1)").arg(col); };
    const auto when = [&](int kind, const QString &expr) { return s.kind == kind ? expr : QStringLiteral("0"); };
    QStringList out;
    // dExpireDate repeats the voucher date, which is also the due date of the unaudited sources.
    if (c.bOpen)
        out << QStringLiteral("MAX(v.dVouchDate) AS dVouchDate") << QStringLiteral("MAX(v.dVouchDate) AS dExpireDate")
            << sum(QStringLiteral("iAmount_f")) + QStringLiteral(" AS DocAmt_f") << sum(QStringLiteral("iAmount")) + QStringLiteral(" AS DocAmt")
            << (s.kind == 2 ? QStringLiteral("0") : sum(QStringLiteral("iAmount_s"))) + QStringLiteral(" AS DocAmt_s");
    out << sign + sum(QStringLiteral("iAmount_f")) + QStringLiteral(" AS Total_f")
        << sign + sum(QStringLiteral("iAmount")) + QStringLiteral(" AS Total")
        << (s.kind == 2 ? QStringLiteral("0") : sum(QStringLiteral("iAmount_s"))) + QStringLiteral(" AS Total_s");
    // Goods (kind 0) fill only the Hk columns and other documents (kind 1) only the Ys columns.
    // The rest get a literal 0, so the aliases and their order match the ledger's list.
    for (int kind : {0, 1}) {
        out << when(kind, sum(QStringLiteral("iAmount_f"))) + (kind ? QStringLiteral(" AS Ys_f") : QStringLiteral(" AS Hk_f"))
            << when(kind, sum(QStringLiteral("iAmount"))) + (kind ? QStringLiteral(" AS Ys") : QStringLiteral(" AS Hk"))
            << when(kind, sum(QStringLiteral("iAmount_s"))) + (kind ? QStringLiteral(" AS Ys_s") : QStringLiteral(" AS Hk_s"));
    }
    // Pre holds settlements without negation, as positive payments.
    out << when(2, sum(QStringLiteral("iAmount_f"))) + QStringLiteral(" AS Pre_f")
        << when(2, sum(QStringLiteral("iAmount"))) + QStringLiteral(" AS Pre");
    return out;
}

void codeFilter(Statement &st, const QString &column, bool range, const QString &code1, const QString &code2, bool prefix)
{
    // In range mode each bound applies only when given. Otherwise a single code filters by
    // equality, or by LIKE code% for prefix objects, so "01" also matches "0101". An empty single
    // code adds no condition.
    if (range) {
        if (!code1.isEmpty())
            st.where(column + QStringLiteral(" >= ?"), {code1});
        if (!code2.isEmpty())
            st.where(column + QStringLiteral(" <= ?"), {code2});
    } else if (!code1.isEmpty()) {
        st.where(column + (prefix ? QStringLiteral(" LIKE ?") : QStringLiteral(" = ?")),
                 {prefix ? code1 + QLatin1Char('%') : code1});
    }
}

// The ledger's groups by code with the object's and the detail's names
// joined to them.
void withNames(const QString &side, const Columns &k, const Conditions &c, Statement &grouped)
{
    const QString mxName = c.bDetail ? k.mxNameCol : k.flNameCol;
    // Names are joined to the grouped g.FLCode and g.MXCode through Analysis::nameJoin; when the
    // detail's name column is the object's own, one join serves both.
    const Analysis::NameJoin fl = Analysis::nameJoin(side, k.flNameCol, QStringLiteral("fn"), QStringLiteral("g.FLCode"));
    const bool oneName = mxName == k.flNameCol;
    const Analysis::NameJoin mx =
        oneName ? fl : Analysis::nameJoin(side, mxName, QStringLiteral("mn"), QStringLiteral("g.MXCode"));
    QStringList select{QStringLiteral("g.FLCode"), fl.expr + QStringLiteral(" AS FLName"), QStringLiteral("g.MXCode"),
                       mx.expr + QStringLiteral(" AS MXName")};
    QStringList columns{QStringLiteral("FLCode"), QStringLiteral("FLName"), QStringLiteral("MXCode"), QStringLiteral("MXName")};
    // The remaining grouped columns follow the four code and name columns in their grouped order.
    // columns is rewritten to this order so that the work-table insert stays aligned.
    for (const QString &column : std::as_const(grouped.columns)) {
        if (column != QLatin1String("FLCode") && column != QLatin1String("MXCode")) {
            select << QStringLiteral("g.") + column;
            columns << column;
        }
    }
    grouped.sql = QStringLiteral("SELECT %1 FROM (%2) g%3%4")
                      .arg(select.join(QStringLiteral(", ")), grouped.sql, fl.join, oneName ? QString() : mx.join);
    grouped.columns = columns;
}

// The statement of one source, grouped, without order.
Statement sourceStatement(const QString &side, const Conditions &c, const Columns &k, const Source &s)
{
    const Shape sh = shapeOf(k, c, s);
    Statement st;
    // The due-date window: due between the two dates; settlements however
    // old; overdue amounts with no limit, or at most iDays before the first date.
    const bool past = c.bPast;
    // Overdue days count only when bPast is set.
    const int days = past ? c.iDays : 0;
    QString window;
    QVariantList windowParams;
    // bPast with 0 days takes everything due by the second date, with no lower bound.
    if (past && days == 0) {
        window = QStringLiteral("%1 <= ?").arg(s.due);
        windowParams << c.dYcDate2;
    } else {
        window = QStringLiteral("(((%1 >= ? OR %2) AND %1 <= ?)").arg(s.due, s.settlement);
        windowParams << c.dYcDate1 << c.dYcDate2;
        if (days > 0) {
            // Adds amounts that fell due before the first date, back to iDays days earlier; with
            // iDays 30, anything due from 30 days before the first date up to the day before it.
            window += QStringLiteral(" OR (%1 < ? AND %1 >= ?)").arg(s.due);
            windowParams << c.dYcDate1 << c.dYcDate1.addDays(-days);
        }
        window += QLatin1Char(')');
    }
    // The source filter has no placeholders and opens the WHERE, so the window's values come first
    // in params.
    st.where(s.filter);
    st.where(window, windowParams);
    // Rows without an object code are left out, and so are rows without a detail code when the
    // detail is a separate column.
    st.where(QStringLiteral("%1 <> ''").arg(sh.flCode));
    if (sh.mxCode != sh.flCode)
        st.where(QStringLiteral("%1 <> ''").arg(sh.mxCode));
    if (c.levelMode()) {
        // Grades bound the class levels, and a level of 0 leaves that side open.
        if (c.iLvl1 != 0)
            st.where(QStringLiteral("k.%1 >= ?").arg(k.gradeCol), {c.iLvl1});
        if (c.iLvl2 != 0)
            st.where(QStringLiteral("k.%1 <= ?").arg(k.gradeCol), {c.iLvl2});
    }
    // These filter the grouped object code, which is the class code in level mode: first the range
    // or single code, then the current item combo's code, by equality or prefix only.
    codeFilter(st, sh.flCode, c.bCXFW, c.FLCode1, c.FLCode2, k.flPrefix);
    codeFilter(st, sh.flCode, false, c.cCurItem, {}, k.flPrefix);
    // The detail codes always restrict by the detail object's own column.
    codeFilter(st, QStringLiteral("v.") + k.mxCol, c.bMXFW, c.MXCode1, c.MXCode2, k.mxPrefix);
    if (!c.cExchname.isEmpty())
        st.where(QStringLiteral("v.cexch_name = ?"), {c.cExchname});
    // Document kinds are excluded here only on the ledger, by the first character of the voucher
    // type; for unaudited documents, compute skips whole sources instead.
    if (s.ledger) {
        const QString side1 = side.right(1);
        if (!c.bHk)
            st.where(QStringLiteral("v.cCoVouchType NOT LIKE '%1'").arg(isAr(side) ? QStringLiteral("2%") : QStringLiteral("0%")));
        if (!c.bYsk)
            st.where(QStringLiteral("v.cCoVouchType NOT LIKE '%1%'").arg(side1));
        if (!c.bPre)
            st.where(QStringLiteral("v.cCoVouchType NOT LIKE '4%'"));
    }
    const QStringList amounts = s.ledger ? ledgerAmounts(side, c) : unauditedAmounts(s, c);
    QString from = s.from;
    // Each row joins every class whose code is a prefix of its object code, so it is counted under
    // each of its class levels.
    if (c.levelMode())
        from += QStringLiteral(" INNER JOIN %1 k ON v.%2 LIKE k.%3 || '%'").arg(k.classTable, k.flCol, k.classCode);
    Statement out;
    // A group whose foreign total nets to zero is left out; on the ledger
    // that total is Total_f's own sum, not a second one.
    out.sql = QStringLiteral("SELECT %1, %2 FROM %3%4 GROUP BY %5 HAVING SUM(%6) <> 0")
                  .arg(sh.select.join(QStringLiteral(", ")), amounts.join(QStringLiteral(", ")), from, st.sql,
                       sh.group.join(QStringLiteral(", ")),
                       s.ledger ? owedBy(side, QStringLiteral("_f")) : QStringLiteral("v.iAmount_f"));
    out.params = st.params;
    // Each column name is the last word of its select item, that is its alias: "SUM(...) AS
    // Total_f" gives Total_f.
    for (const QString &item : sh.select + amounts)
        out.columns << item.section(QLatin1Char(' '), -1);
    // Outside level mode the ledger groups by codes only and has its names joined here; in level
    // mode the names come straight from the view and the class table.
    if (s.ledger && !c.levelMode())
        withNames(side, k, c, out);
    return out;
}

Source ledgerSource(const QString &side, const Columns &k, const Conditions &c)
{
    QStringList wanted{k.flCol, k.mxCol, QStringLiteral("dExpireDate"), QStringLiteral("cKind")};
    // Outside level mode the names are joined after grouping.
    if (c.levelMode())
        wanted << k.flNameCol << k.mxNameCol;
    if (c.bOpen)
        wanted << QStringLiteral("cCoTypeName");
    // On the ledger, the due date is dExpireDate, rows of cKind '4' count as settlements, and only
    // rows with iFlag below 3 count.
    return {Analysis::ledgerRowsSql(side, wanted) + QStringLiteral(" v"),
            QStringLiteral("v.dExpireDate"), QStringLiteral("v.cKind = '4'"), QStringLiteral("v.iFlag < 3"), true, 0};
}

Source unauditedSource(const QString &side, int kind)
{
    const bool ar = isAr(side);
    // Unaudited sources fall due at their voucher date and must not be checked. Kind 0 reads
    // invoices, where receivable ones must also not be invalidated; kind 1 reads other documents;
    // any other kind reads settlements that are not cancelled and whose iPayForOther is not 1.
    switch (kind) {
    case 0:
        return {(ar ? QStringLiteral("Ap_SalBillCust") : QStringLiteral("Ap_PurBillVend")) + QStringLiteral(" v"),
                QStringLiteral("v.dVouchDate"), QStringLiteral("v.cVouchType LIKE '4%'"),
                ar ? QStringLiteral("v.cCheckMan IS NULL AND COALESCE(v.cInvalider, '') = ''") : QStringLiteral("v.cCheckMan IS NULL"),
                false, 0};
    case 1:
        return {(ar ? QStringLiteral("Ap_VouchCust") : QStringLiteral("Ap_VouchVend")) + QStringLiteral(" v"),
                QStringLiteral("v.dVouchDate"), QStringLiteral("v.cVouchType LIKE '4%'"), QStringLiteral("v.cCheckMan IS NULL"), false, 1};
    default:
        return {Analysis::settlementRowsSql(side) + QStringLiteral(" v"), QStringLiteral("v.dVouchDate"),
                QStringLiteral("v.cVouchType LIKE '4%'"),
                QStringLiteral("v.cCancelMan IS NULL AND COALESCE(v.iPayForOther, 0) <> 1"),
                false, 2};
    }
}

// The work table of a forecast with unaudited documents; money in ten-thousandths.
const QString kWorkTable = QStringLiteral(
    "CREATE TEMP TABLE tempSkyc (FLCode TEXT, FLName TEXT, iGrd INTEGER, MXCode TEXT, MXName TEXT, cVouchType TEXT,"
    " cVouchID TEXT, dVouchDate DATE, dExpireDate DATE, DocAmt_f BIGINT, DocAmt BIGINT, DocAmt_s DOUBLE PRECISION,"
    " Total_f BIGINT, Total BIGINT, Total_s DOUBLE PRECISION, Hk_f BIGINT, Hk BIGINT, Hk_s DOUBLE PRECISION,"
    " Ys_f BIGINT, Ys BIGINT, Ys_s DOUBLE PRECISION, Pre_f BIGINT, Pre BIGINT)");

// Summed when the work table is regrouped; the per-document columns are summed separately, and
// only in per-document mode.
const QStringList kSumColumns{QStringLiteral("Total_f"), QStringLiteral("Total"), QStringLiteral("Total_s"),
                              QStringLiteral("Hk_f"),    QStringLiteral("Hk"),    QStringLiteral("Hk_s"),
                              QStringLiteral("Ys_f"),    QStringLiteral("Ys"),    QStringLiteral("Ys_s"),
                              QStringLiteral("Pre_f"),   QStringLiteral("Pre")};

QString orderOf(const Conditions &c, const Columns &k, bool overWork)
{
    const QString dir = c.descending ? QStringLiteral(" DESC") : QString();
    // Ordering by total applies only without per-document rows. Over the regrouped work table, the
    // ORDER BY has to sum Total again.
    if (!c.bOpen && c.iSort == 1) {
        // Total: what each group owes, on the ledger's own statement too.
        return (overWork ? QStringLiteral(" ORDER BY SUM(Total)") : QStringLiteral(" ORDER BY Total")) + dir
               + QStringLiteral(", FLCode, MXCode");
    }
    // Otherwise the direction applies only to the object code; names, details and documents always
    // sort ascending.
    QString order = QStringLiteral(" ORDER BY FLCode") + dir + QStringLiteral(", FLName");
    // Details join the order when their column differs from the object's, or in level mode, where
    // they come from caseAtLevel.
    if (k.flCol != k.mxCol || c.levelMode())
        order += QStringLiteral(", MXCode, MXName");
    if (c.bOpen)
        order += QStringLiteral(", dExpireDate, cVouchType, cVouchID");
    return order;
}

Money units(const KdReader &r, const QString &field)
{
    // Reads an integer column as Money units, the scale of the BIGINT money columns.
    return Money::fromUnits(r.Long(field));
}

} // namespace

void Amounts::add(const Amounts &o)
{
    Total_s += o.Total_s;
    Hk_s += o.Hk_s;
    Ys_s += o.Ys_s;
    Total_f += o.Total_f;
    Total += o.Total;
    Hk_f += o.Hk_f;
    Hk += o.Hk;
    Ys_f += o.Ys_f;
    Ys += o.Ys;
    Pre_f += o.Pre_f;
    Pre += o.Pre;
}

QStringList objectNames(const QString &side)
{
    QStringList names;
    for (const ObjectDef &o : kObjects)
        names << pick(side, o.ap, o.ar);
    return names;
}

QStringList detailNames(const QString &side)
{
    QStringList names;
    for (const ObjectDef &o : kObjects) {
        if (o.detail)
            names << pick(side, o.ap, o.ar);
    }
    return names;
}

QString lookupObject(EngineContext &ctx, const QString &object, const QString &text)
{
    // The lookup follows the object's ledger code column on the session's side; an unknown caption
    // throws through objectDef.
    const QString column = QLatin1String(objectDef(ctx.values().cFlag, object).code);
    const QString t = text.trimmed();
    if (column == QLatin1String("cDwCode") || column == QLatin1String("cHDwCode"))
        return GetDwNameEx(ctx, t, 1);
    if (column == QLatin1String("cDWCCode"))
        return GetDwClassName(ctx, t, 1);
    if (column == QLatin1String("cDWDCode"))
        return GetDistrictName(ctx, t, 1);
    if (column == QLatin1String("cDeptCode") || column == QLatin1String("cHDptCode"))
        return GetDepName(ctx, t, 1);
    if (column == QLatin1String("cPerson") || column == QLatin1String("cHPsnCode"))
        return GetPersonName(ctx, t, 1);
    if (column == QLatin1String("cInvCode"))
        return GetInvName(ctx, t, 1);
    // The only column left in the table here is cInvCCode.
    return GetInvClassName(ctx, t, 1);
}

int pickerKind(const QString &side, const QString &object)
{
    const ObjectDef &o = objectDef(side, object);
    return isAr(side) ? o.pickerAr : o.pickerAp;
}

QString itemColumn(const QString &side, const QString &object)
{
    return QLatin1String(objectDef(side, object).item);
}

QString levelTable(const QString &side, const QString &object)
{
    const ObjectDef &o = objectDef(side, object);
    return pick(side, o.classAp, o.classAr);
}

QStringList levelEntries(EngineContext &ctx, const QString &table)
{
    // Grade and code columns per class table; any other table yields an empty list.
    static const QHash<QString, QPair<QString, QString>> columns{
        {QStringLiteral("CustomerClass"), {QStringLiteral("iCCGrade"), QStringLiteral("cCCCode")}},
        {QStringLiteral("VendorClass"), {QStringLiteral("iVCGrade"), QStringLiteral("cVCCode")}},
        {QStringLiteral("DistrictClass"), {QStringLiteral("iDCGrade"), QStringLiteral("cDCCode")}},
        {QStringLiteral("Department"), {QStringLiteral("iDepGrade"), QStringLiteral("cDepCode")}},
        {QStringLiteral("InventoryClass"), {QStringLiteral("iInvCGrade"), QStringLiteral("cInvCCode")}}};
    const auto it = columns.constFind(table);
    if (it == columns.constEnd())
        return {};
    QStringList entries;
    // Gives one entry per distinct grade and code length, ordered by grade and then length. A
    // grade with codes of two lengths gives two entries, each naming the grade as a Chinese
    // numeral and the width in characters.
    const QString sql = QStringLiteral("SELECT DISTINCT %1 AS iGrade, LENGTH(%2) AS iLen FROM %3 ORDER BY %1, 2")
                            .arg(it->first, it->second, table);
    for (KdReader r = ctx.db.Query(sql); r.Next();)
        entries << QStringLiteral("第%1级[%2位]").arg(GetCnNumeral(r.Int(QStringLiteral("iGrade"))))
                       .arg(r.Int(QStringLiteral("iLen")));
    return entries;
}

QVector<Row> compute(EngineContext &ctx, const Conditions &c)
{
    const QString side = ctx.values().cFlag;
    const Columns k = columnsOf(side, c);
    // Both dates must be valid before any SQL is built; columnsOf has already thrown for an
    // unknown object, or for level mode without classes.
    if (!c.dYcDate1.isValid() || !c.dYcDate2.isValid())
        throw KdError(QStringLiteral("日期非法，请重新输入。"));
    const Statement ledger = sourceStatement(side, c, k, ledgerSource(side, k, c));
    // When iNum is above 0 it caps the rows. In the combined case the cap applies after merging,
    // so it covers both sources.
    const QString limit = c.iNum > 0 ? QStringLiteral(" LIMIT %1").arg(c.iNum) : QString();
    QString sql;
    QVariantList params;
    // Unaudited documents carry no inventory.
    const bool inc = c.bInc && !isInventory(c.cYcObject) && !isInventory(c.cMxObject);
    if (!inc) {
        sql = ledger.sql + orderOf(c, k, false) + limit;
        params = ledger.params;
    } else {
        // The ledger's groups and the unaudited documents meet in a table of
        // this connection, so that the count is taken over both.
        ctx.db.Execute(QStringLiteral("DROP TABLE IF EXISTS tempSkyc"));
        ctx.db.Execute(kWorkTable);
        // The insert names the statement's own column list, so the different select order of the
        // unaudited statements still lands in the right columns.
        ctx.db.Execute(QStringLiteral("INSERT INTO tempSkyc (%1) ").arg(ledger.columns.join(QStringLiteral(", "))) + ledger.sql,
                       ledger.params);
        // Each unaudited kind is read only when its document kind is asked: goods, other
        // documents, prepayments.
        const QList<std::pair<bool, int>> kinds{{c.bHk, 0}, {c.bYsk, 1}, {c.bPre, 2}};
        for (const auto &[asked, kind] : kinds) {
            if (!asked)
                continue;
            const Statement unaudited = sourceStatement(side, c, k, unauditedSource(side, kind));
            ctx.db.Execute(QStringLiteral("INSERT INTO tempSkyc (%1) ").arg(unaudited.columns.join(QStringLiteral(", ")))
                               + unaudited.sql,
                           unaudited.params);
        }
        QStringList sums;
        for (const QString &col : kSumColumns)
            sums << QStringLiteral("SUM(%1) AS %1").arg(col);
        // Regrouping by code and name merges a ledger group with the unaudited groups of the same
        // object and detail; per-document output also groups by type and number. The final query
        // has no placeholders, so params stays empty.
        sql = QStringLiteral("SELECT FLCode, FLName, MXCode, MXName%1%2, %3 FROM tempSkyc GROUP BY FLCode, FLName, MXCode, MXName%4")
                  .arg(c.levelMode() ? QStringLiteral(", MAX(iGrd) AS iGrd") : QString(),
                       c.bOpen ? QStringLiteral(", cVouchType, cVouchID, MAX(dVouchDate) AS dVouchDate,"
                                                " MAX(dExpireDate) AS dExpireDate, SUM(DocAmt_f) AS DocAmt_f,"
                                                " SUM(DocAmt) AS DocAmt, SUM(DocAmt_s) AS DocAmt_s")
                               : QString(),
                       sums.join(QStringLiteral(", ")), c.bOpen ? QStringLiteral(", cVouchType, cVouchID") : QString());
        sql += orderOf(c, k, true) + limit;
    }
    QVector<Row> rows;
    {
        // The reader lives only inside this block, so it is closed before the work table is
        // dropped.
        for (KdReader r = ctx.db.Query(sql, params); r.Next();) {
            Row row;
            row.FLCode = r.Text(QStringLiteral("FLCode"));
            row.FLName = r.Text(QStringLiteral("FLName"));
            // iGrd is in the select list only in level mode.
            if (c.levelMode())
                row.iGrd = r.Int(QStringLiteral("iGrd"));
            row.MXCode = r.Text(QStringLiteral("MXCode"));
            row.MXName = r.Text(QStringLiteral("MXName"));
            if (c.bOpen) {
                row.cVouchType = r.Text(QStringLiteral("cVouchType"));
                row.cVouchID = r.Text(QStringLiteral("cVouchID"));
                row.dVouchDate = KdValues::date(r.Value(QStringLiteral("dVouchDate")));
                row.dExpireDate = KdValues::date(r.Value(QStringLiteral("dExpireDate")));
                // Money is read as integer units and quantities as doubles.
                row.iAmount_f = units(r, QStringLiteral("DocAmt_f"));
                row.iAmount = units(r, QStringLiteral("DocAmt"));
                row.iAmount_s = r.Double(QStringLiteral("DocAmt_s"));
            }
            Amounts &a = row.sums;
            a.Total_f = units(r, QStringLiteral("Total_f"));
            a.Total = units(r, QStringLiteral("Total"));
            a.Total_s = r.Double(QStringLiteral("Total_s"));
            a.Hk_f = units(r, QStringLiteral("Hk_f"));
            a.Hk = units(r, QStringLiteral("Hk"));
            a.Hk_s = r.Double(QStringLiteral("Hk_s"));
            a.Ys_f = units(r, QStringLiteral("Ys_f"));
            a.Ys = units(r, QStringLiteral("Ys"));
            a.Ys_s = r.Double(QStringLiteral("Ys_s"));
            a.Pre_f = units(r, QStringLiteral("Pre_f"));
            a.Pre = units(r, QStringLiteral("Pre"));
            rows.append(row);
        }
    }
    if (inc)
        ctx.db.Execute(QStringLiteral("DROP TABLE IF EXISTS tempSkyc"));
    return rows;
}

namespace {

double roundTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // For example, 3.14159 at 2 decimals: 314.159 rounds to 314, which gives 3.14.
    return std::round(value * scale) / scale;
}

QString quantityText(double value, int decimals, bool blankZero)
{
    // Zero is blank only when blankZero is set; otherwise the value is printed with fixed
    // decimals.
    if (blankZero && value == 0)
        return {};
    return QString::number(value, 'f', decimals);
}

QString plainNumber(double value)
{
    // Zero prints blank; other values print with up to 15 significant digits and no fixed
    // decimals.
    return value == 0 ? QString() : QString::number(value, 'g', 15);
}

// Columns 11 to 21 of a row: the kind totals.
QStringList sumCells(const Amounts &a, bool resultRow, int decimals)
{
    using Aging::amountText;
    // Result rows print quantities with fixed decimals and blank zeros, while subtotal and total
    // rows use plainNumber.
    const auto qty = [&](double v) { return resultRow ? quantityText(v, decimals, true) : plainNumber(v); };
    return {qty(a.Total_s), amountText(a.Total_f), amountText(a.Total), qty(a.Hk_s), amountText(a.Hk_f),
            amountText(a.Hk),   qty(a.Ys_s),         amountText(a.Ys_f),  amountText(a.Ys), amountText(a.Pre_f),
            amountText(a.Pre)};
}

} // namespace

// Every row has 22 cells. The first four are code and name cells. The next seven are document
// cells: type, number, two dates, quantity, foreign and local amount, blank outside per-document
// rows. The last eleven are the sums. Rows must arrive grouped by object and detail, as compute
// orders them.
QVector<QStringList> gridRows(const Conditions &c, const QVector<Row> &rows, bool detailShown, int decimals)
{
    using Aging::amountText;
    QVector<QStringList> out;
    Amounts grand, object, detail;
    QString prevFL, prevFLName, prevMX, prevMXName;
    int prevGrade = 0;
    // Grades are indented from the first asked level, or from 1 when none is set: with base 1,
    // grade 3 gets four blanks. Outside level mode nothing is indented.
    const int base = c.iLvl1 != 0 ? c.iLvl1 : 1;
    const auto indent = [&](int grade) {
        return c.levelMode() ? QString(2 * qMax(0, grade - base), QLatin1Char(' ')) : QString();
    };
    const auto subtotalRow = [&](const QStringList &head, const Amounts &a) {
        return head + QStringList(7) + sumCells(a, false, decimals);
    };
    const QString subtotal = QStringLiteral("小计");
    for (const Row &r : rows) {
        // A detail break happens only in per-document mode, when the detail code changes. An
        // object break happens only when details are shown and the object code changes after the
        // first row.
        const bool detailBreak = c.bOpen && r.MXCode != prevMX;
        const bool objectBreak = detailShown && !prevFL.isEmpty() && r.FLCode != prevFL;
        // Nothing is closed while the previous row had no detail code, as after an upper class
        // row.
        if (!prevMX.isEmpty() && (detailBreak || objectBreak)) {
            // Per-document mode closes the detail group first and folds it into the object's
            // total.
            if (c.bOpen) {
                object.add(detail);
                out.append(subtotalRow({prevFL, indent(prevGrade) + (detailShown ? prevFLName : subtotal), prevMX, subtotal},
                                       detail));
            }
            if (objectBreak) {
                out.append(subtotalRow({prevFL, indent(prevGrade) + subtotal, QString(), QString()}, object));
                object = {};
            }
            // The detail total restarts at every break.
            detail = {};
        }
        prevFL = r.FLCode;
        prevFLName = r.FLName;
        prevMX = r.MXCode;
        prevMXName = r.MXName;
        prevGrade = r.iGrd;
        Amounts a = r.sums;
        // Quantities are rounded before summing, so subtotals add the values shown. For example,
        // 1.004 twice at 2 decimals shows 1.00 each and sums to 2.00, not 2.01.
        a.Total_s = roundTo(a.Total_s, decimals);
        a.Hk_s = roundTo(a.Hk_s, decimals);
        a.Ys_s = roundTo(a.Ys_s, decimals);
        // Class rows above the lowest level repeat their subtree: shown, counted nowhere.
        if (!r.MXCode.isEmpty()) {
            // Per-document rows collect in the detail total; otherwise they go straight into the
            // object total.
            grand.add(a);
            (c.bOpen ? detail : object).add(a);
        }
        // Document cells are filled only for counted rows in per-document mode; every other row
        // gets seven blanks.
        const bool document = c.bOpen && !r.MXCode.isEmpty();
        QStringList cells{r.FLCode, indent(r.iGrd) + r.FLName, r.MXCode, r.MXName};
        if (document)
            cells << r.cVouchType << r.cVouchID
                  << (r.dVouchDate.isValid() ? r.dVouchDate.toString(QStringLiteral("yyyy-MM-dd")) : QString())
                  << (r.dExpireDate.isValid() ? r.dExpireDate.toString(QStringLiteral("yyyy-MM-dd")) : QString())
                  << quantityText(r.iAmount_s, decimals, false) << amountText(r.iAmount_f, true) << amountText(r.iAmount, true);
        else
            cells << QStringList(7);
        cells << sumCells(a, true, decimals);
        out.append(cells);
    }
    // After the last row, the open detail total is folded in and the last detail and object groups
    // are closed as at a break.
    object.add(detail);
    if (!prevMX.isEmpty() && c.bOpen)
        out.append(subtotalRow({prevFL, indent(prevGrade) + (detailShown ? prevFLName : subtotal), prevMX, subtotal}, detail));
    if (detailShown && !prevFL.isEmpty() && !prevMX.isEmpty())
        out.append(subtotalRow({prevFL, indent(prevGrade) + subtotal, QString(), QString()}, object));
    // The total row appears only when there were rows, and it sums counted rows only.
    if (!rows.isEmpty())
        out.append(QStringList{QStringLiteral("合计")} + QStringList(10) + sumCells(grand, false, decimals));
    return out;
}

} // namespace Forecast
