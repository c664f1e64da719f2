/*
 * Holds the fixed table of reference kinds, built once on first use, and answers lookups by number
 * from it. archive() makes entries shown in the suite's archive window, with an optional filter.
 * table() makes entries listed by a plain query with captions and, for coded tables, the code and
 * leaf-flag columns. IsLeafCode looks a kind up and, when the kind has a leaf column, reads that
 * flag for one code.
 */
#include "common/refkinds.h"

#include "common/enginecontext.h"
#include "common/values.h"

#include <QList>

namespace {

RefKind archive(int kind, const char *name, const char *filter = "")
{
    RefKind k;
    k.kind = kind;
    k.archive = QLatin1String(name);
    k.filter = QLatin1String(filter);
    k.archiveWindow = true;
    return k;
}

RefKind table(int kind, const char *name, const char *query, const char *captions, const char *filter = "",
              const char *codeColumn = "", const char *leafColumn = "")
{
    RefKind k;
    k.kind = kind;
    k.archive = QLatin1String(name);
    k.query = QLatin1String(query);
    k.captions = QString::fromUtf8(captions);
    k.filter = QLatin1String(filter);
    k.codeColumn = QLatin1String(codeColumn);
    k.leafColumn = QLatin1String(leafColumn);
    return k;
}

// A function-local static filled by an immediately invoked lambda, so the list is built on the
// first call and shared read-only after. The numbers 7, 8, 11, 12 and 14 have no entry, so they
// come back invalid.
const QList<RefKind> &refKinds()
{
    static const QList<RefKind> kinds = [] {
        QList<RefKind> k;
        k << archive(0, "Customer", " dEndDate IS NULL") << archive(1, "Vendor", " dEndDate IS NULL")
          << archive(2, "Inventory")
          << table(3, "CustomerClass", "select CustomerClass.cCCCode,CustomerClass.cCCName from CustomerClass ",
                   "客户分类编码,客户分类名称", "", "cCCCode", "bCCEnd")
          << table(4, "VendorClass", "select VendorClass.cVCCode,VendorClass.cVCName from VendorClass ",
                   "供应商分类编码,供应商分类名称", "", "cVCCode", "bVCEnd")
          << table(5, "DistrictClass", "select DistrictClass.cDCCode,DistrictClass.cDCName from DistrictClass ",
                   "地区分类代码,地区分类名称", "", "cDCCode", "bDCEnd")
          << table(6, "InventoryClass",
                   "select InventoryClass.cInvCCode,InventoryClass.cInvCName from InventoryClass WHERE "
                   "InventoryClass.bInvCEnd = 1 ",
                   "存货分类编码,存货分类名称", " InventoryClass.bInvCEnd = 1 ", "cInvCCode", "bInvCEnd")
          << table(9, "Department", "select Department.cDepCode,Department.cDepName from Department WHERE bDepEnd=1 ",
                   "部门编码,部门名称", " bDepEnd=1", "cDepCode", "bDepEnd")
          << archive(10, "Person")
          << table(13, "Paycondition", "select Paycondition.cPayCode,Paycondition.cPayName from Paycondition",
                   "付款方式代码,付款方式名称")
          << table(15, "GL_bdigest", "select GL_bdigest.cId,GL_bdigest.cText from GL_bdigest", "摘要编号,摘要内容")
          << table(16, "SettleStyle", "select SettleStyle.cSSCode,SettleStyle.cSSName from SettleStyle WHERE bSSEnd=1 ",
                   "结算方式编码,结算方式名称", " bSSEnd=1", "cSSCode", "bSSEnd")
          << table(17, "Code", "", "", "", "cCode", "bEnd")
          << table(18, "foreigncurrency",
                   "select ForeignCurrency.cexch_code,ForeignCurrency.cexch_name from foreigncurrency",
                   "外币代码,外币代码名称");
        return k;
    }();
    return kinds;
}

} // namespace

RefKind GetRefKind(int kind)
{
    // A linear search in which the first entry with the number wins. For example, GetRefKind(9)
    // gives Department, and GetRefKind(7) gives a default RefKind whose kind is -1.
    for (const RefKind &k : refKinds()) {
        if (k.kind == kind)
            return k;
    }
    return {};
}

bool IsLeafCode(const EngineContext &ctx, const QString &code, int kind)
{
    const RefKind k = GetRefKind(kind);
    // Archive-window kinds and the tables without a leaf column (kinds 13, 15 and 18) answer false
    // without running a query.
    if (!k.isValid() || k.leafColumn.isEmpty())
        return false;
    // Names from the fixed table above; the code is a value.
    const QVariant leaf = ctx.db.Scalar(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(k.leafColumn, k.archive, k.codeColumn), {code});
    return ReadsTrue(NullToEmpty(leaf));
}
