/*
 * Builds the archive layouts that the settings menu edits. A small helper fills an ArchiveLayout
 * from its form name, caption, table, shown fields and the values a new row takes. ArchiveEntries
 * pairs each layout with its menu entry, right and failure text. The side picks the customer or
 * the vendor archives for the counterparty entry and its classes; every other entry is the same on
 * both sides. CurrencyLayout and UserDefineLayout give the two layouts kept out of that list, the
 * second with a two-field key.
 */
#include "toolsui/archivelayouts.h"

namespace {

// Fills the ArchiveLayout members in declaration order: form name, caption, table, fields, new-row
// values. keyColumns keeps its default of 1, so the first field alone is the key. Form and table
// names are read as Latin-1 and captions as UTF-8.
ArchiveLayout layout(const char *form, const char *caption, const char *table, QList<ArchiveLayout::Field> fields,
                 QList<QPair<QString, QVariant>> newRow = {})
{
    return {QLatin1String(form), QString::fromUtf8(caption), QLatin1String(table), fields, newRow};
}

} // namespace

QList<ArchiveEntry> ArchiveEntries(const QString &side)
{
    // Only the exact text "AR" gives the customer archives; "AP", an empty string or any other
    // text gives the vendor ones.
    const bool receivables = side == QLatin1String("AR");
    const ArchiveEntry counterparties =
        receivables
            ? ArchiveEntry{QStringLiteral("MnuMKH"), QStringLiteral("AS011"), QStringLiteral("客户设置初始化失败！"),
                           layout("frmCustomerEditor", "客户档案", "Customer",
                                {{"cCusCode", "客户编码"}, {"cCusName", "客户名称"}, {"cCusAbbName", "客户简称"},
                                 {"cCCCode", "所属分类"}, {"cDCCode", "所属地区"}, {"cCusAddress", "地址"},
                                 {"cCusPhone", "电话"}, {"cCusPerson", "联系人"}})}
            : ArchiveEntry{QStringLiteral("MnuMKH"), QStringLiteral("AS005"), QStringLiteral("供应商设置初始化失败！"),
                           layout("frmVendorEditor", "供应商档案", "Vendor",
                                {{"cVenCode", "供应商编码"}, {"cVenName", "供应商名称"}, {"cVenAbbName", "供应商简称"},
                                 {"cVCCode", "所属分类"}, {"cDCCode", "所属地区"}, {"cVenAddress", "地址"},
                                 {"cVenPhone", "电话"}, {"cVenPerson", "联系人"}})};
    // The class archives whose codes the counterparty layouts hold in their cCCCode or cVCCode
    // field.
    const ArchiveEntry classes =
        receivables
            ? ArchiveEntry{QStringLiteral("MnuMKHFL"), QStringLiteral("AS010"), QStringLiteral("客户分类设置初始化失败！"),
                           layout("frmCustomerClassEditor", "客户分类", "CustomerClass",
                                {{"cCCCode", "分类编码"}, {"cCCName", "分类名称"}})}
            : ArchiveEntry{QStringLiteral("MnuMKHFL"), QStringLiteral("AS004"), QStringLiteral("供应商分类设置初始化失败！"),
                           layout("frmVendorClassEditor", "供应商分类", "VendorClass",
                                {{"cVCCode", "分类编码"}, {"cVCName", "分类名称"}})};
    // The list holds ten entries. The two side-dependent entries sit third (classes) and last
    // (counterparties); the other eight are shared by both sides.
    return {
        {QStringLiteral("MnuMDQFL"), QStringLiteral("AS007"), QStringLiteral("地区分类设置初始化失败！"),
         layout("frmDistrictEditor", "地区分类", "DistrictClass", {{"cDCCode", "地区编码"}, {"cDCName", "地区名称"}})},
        {QStringLiteral("MnuMCHFL"), QStringLiteral("AS008"), QStringLiteral("存货分类设置初始化失败！"),
         layout("frmInvClassEditor", "存货分类", "InventoryClass", {{"cInvCCode", "分类编码"}, {"cInvCName", "分类名称"}})},
        classes,
        {QStringLiteral("MnuMBM"), QStringLiteral("AS021"), QStringLiteral("部门设置初始化失败！"),
         layout("frmDepartmentEditor", "部门档案", "Department",
              {{"cDepCode", "部门编码"}, {"cDepName", "部门名称"}, {"cDepPerson", "负责人"}, {"cDepPhone", "电话"}})},
        {QStringLiteral("MnuMCH"), QStringLiteral("AS009"), QStringLiteral("存货设置初始化失败！"),
         layout("frmInventoryEditor", "存货档案", "Inventory",
              {{"cInvCode", "存货编码"}, {"cInvName", "存货名称"}, {"cInvStd", "规格型号"}, {"cInvCCode", "所属分类"},
               {"cInvM_Unit", "计量单位"}, {"iTaxRate", "税率", true}})},
        {QStringLiteral("MnuMJSFS"), QStringLiteral("AS018"), QStringLiteral("结算方式设置初始化失败！"),
         layout("frmSettleStyleEditor", "结算方式", "SettleStyle", {{"cSSCode", "结算方式编码"}, {"cSSName", "结算方式名称"}})},
        {QStringLiteral("MnuMFKTJ"), QStringLiteral("AS003"), QStringLiteral("付款条件设置初始化失败！"),
         layout("frmPayConditionEditor", "付款条件", "PayCondition",
              {{"cPayCode", "付款条件编码"}, {"cPayName", "付款条件名称"}, {"iPayCreDays", "信用天数", true}})},
        {QStringLiteral("MnuMYWY"), QStringLiteral("AS020"), QStringLiteral("业务员设置初始化失败！"),
         layout("frmPersonEditor", "职员档案", "Person",
              {{"cPersonCode", "职员编码"}, {"cPersonName", "职员姓名"}, {"cDepCode", "所属部门"}})},
        counterparties,
    };
}

ArchiveLayout CurrencyLayout()
{
    // The new-row values set bcal to 1 and iotherused to 0. These are columns the grid does not
    // show, so every row added in this editor carries them.
    return layout("CurrencyEditor", "外币设置", "foreigncurrency",
                {{"cexch_name", "币种名称"}, {"cexch_code", "币符"}, {"idec", "汇率小数位", true}},
                {{QStringLiteral("bcal"), 1}, {QStringLiteral("iotherused"), 0}});
}

ArchiveLayout UserDefineLayout()
{
    ArchiveLayout items = layout("UserDefineEditor", "自定义项", "UserDefine", {{"cID", "项目"}, {"cValue", "档案值"}});
    // Several rows share one cID, so a row is known by cID and cValue together. For example, ("A",
    // "x") and ("A", "y") are two distinct rows.
    items.keyColumns = 2;
    return items;
}
