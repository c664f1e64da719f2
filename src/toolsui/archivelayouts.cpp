#include "toolsui/archivelayouts.h"

namespace {

ArchiveLayout layout(const char *form, const char *caption, const char *table, QList<ArchiveLayout::Field> fields,
                 QList<QPair<QString, QVariant>> newRow = {}, QList<ArchiveLayout::Reference> refs = {})
{
    return {QLatin1String(form), QString::fromUtf8(caption), QLatin1String(table), fields, newRow, refs};
}

// A new class is a last-level class of the first grade.
QList<QPair<QString, QVariant>> leafClass(const char *grade, const char *end)
{
    return {{QLatin1String(grade), 1}, {QLatin1String(end), 1}};
}

using Refs = QList<ArchiveLayout::Reference>;

// Every row that names a code of an archive: documents and their lines,
// invoices, notes, settlements, ledger rows, vouchers and balances, the
// other archives and rates. Both sides' rows count: a vendor and a
// customer may share a code, and a code kept is never wrong.
const Refs kVendorRefs{
    {"Ap_Detail", "cDwCode"},      {"Ap_Vouch", "cDwCode"},     {"Ap_Vouchs", "cDwCode"},    {"Ap_CloseBill", "cDwCode"},
    {"Ap_Note", "cDwCode"},        {"PurBillVouch", "cVenCode"}, {"PurBillVouch", "cHeadCode"},
    {"Vendor", "cVenHeadCode", "cVenHeadCode <> cVenCode"},     {"GL_accvouch", "csup_id"},  {"GL_accass", "csup_id"},
};
const Refs kCustomerRefs{
    {"Ap_Detail", "cDwCode"},      {"Ap_Vouch", "cDwCode"},       {"Ap_Vouchs", "cDwCode"},     {"Ap_CloseBill", "cDwCode"},
    {"Ap_Note", "cDwCode"},        {"SaleBillVouch", "cCusCode"}, {"SaleBillVouch", "cHeadCode"},
    {"DispatchList", "cCusCode"},  {"SO_SOMain", "cCusCode"},     {"ExpenseVouch", "cCusCode"},
    {"Customer", "cCusHeadCode", "cCusHeadCode <> cCusCode"},    {"GL_accvouch", "ccus_id"},   {"GL_accass", "ccus_id"},
};
const Refs kDepartmentRefs{
    {"Person", "cDepCode"},        {"Vendor", "cVenDepart"},      {"Customer", "cCusDepart"},   {"Ap_Detail", "cDeptCode"},
    {"Ap_Vouch", "cDeptCode"},     {"Ap_Vouchs", "cDeptCode"},    {"Ap_CloseBill", "cDeptCode"}, {"Ap_Note", "cDeptCode"},
    {"PurBillVouch", "cDepCode"},  {"SaleBillVouch", "cDepCode"}, {"DispatchList", "cDepCode"}, {"ExpenseVouch", "cDeptCode"},
    {"GL_accvouch", "cdept_id"},
};
const Refs kPersonRefs{
    {"Vendor", "cVenPPerson"},        {"Customer", "cCusPPerson"},      {"Ap_Detail", "cPerson"},
    {"Ap_Vouch", "cPerson"},          {"Ap_Vouchs", "cPerson"},         {"Ap_CloseBill", "cPerson"},
    {"Ap_Note", "cPerson"},           {"PurBillVouch", "cPersonCode"},  {"SaleBillVouch", "cPersonCode"},
    {"DispatchList", "cPersonCode"},  {"ExpenseVouch", "cPersonCode"},  {"GL_accvouch", "cperson_id"},
};
const Refs kInventoryRefs{
    {"Ap_Detail", "cInvCode"}, {"PurBillVouchs", "cInvCode"}, {"SaleBillVouchs", "cInvCode"}, {"DispatchLists", "cInvCode"},
};
const Refs kSettleStyleRefs{
    {"Ap_CloseBill", "cSSCode"}, {"Ap_Detail", "cSSCode"}, {"Ap_SStyleCode", "cSettleStyle"},
};
const Refs kPayConditionRefs{
    {"Vendor", "cVenPayCond"},    {"Customer", "cCusPayCond"},    {"Ap_Vouch", "cPayCode"}, {"Ap_Detail", "cPayCode"},
    {"PurBillVouch", "cPayCode"}, {"SaleBillVouch", "cPayCode"},
};
const Refs kCurrencyRefs{
    {"Ap_Detail", "cexch_name"},    {"Ap_Vouch", "cexch_name"},      {"Ap_Vouchs", "cexch_name"},
    {"Ap_CloseBill", "cexch_name"}, {"PurBillVouch", "cexch_name"},  {"SaleBillVouch", "cexch_name"},
    {"DispatchList", "cexch_name"}, {"SO_SOMain", "cExch_name"},     {"Code", "cexch_name"},
    {"exch", "cexch_name"},         {"Ap_MidExch", "cMidExch"},      {"Ap_MidExch", "cExchName"},
    {"Ap_SStyleCode", "cexch_name"}, {"GL_accvouch", "cexch_name"},  {"GL_accsum", "cExch_Name"},
};

} // namespace

QList<ArchiveEntry> ArchiveEntries(const QString &side)
{
    const bool receivables = side == QLatin1String("AR");
    const ArchiveEntry counterparties =
        receivables
            ? ArchiveEntry{QStringLiteral("MnuMKH"), QStringLiteral("AS011"), QStringLiteral("客户设置初始化失败！"),
                           layout("frmCustomerEditor", "客户档案", "Customer",
                                {{"cCusCode", "客户编码"}, {"cCusName", "客户名称"}, {"cCusAbbName", "客户简称"},
                                 {"cCCCode", "所属分类"}, {"cDCCode", "所属地区"}, {"cCusAddress", "地址"},
                                 {"cCusPhone", "电话"}, {"cCusPerson", "联系人"}},
                                {}, kCustomerRefs)}
            : ArchiveEntry{QStringLiteral("MnuMKH"), QStringLiteral("AS005"), QStringLiteral("供应商设置初始化失败！"),
                           layout("frmVendorEditor", "供应商档案", "Vendor",
                                {{"cVenCode", "供应商编码"}, {"cVenName", "供应商名称"}, {"cVenAbbName", "供应商简称"},
                                 {"cVCCode", "所属分类"}, {"cDCCode", "所属地区"}, {"cVenAddress", "地址"},
                                 {"cVenPhone", "电话"}, {"cVenPerson", "联系人"}},
                                {}, kVendorRefs)};
    const ArchiveEntry classes =
        receivables
            ? ArchiveEntry{QStringLiteral("MnuMKHFL"), QStringLiteral("AS010"), QStringLiteral("客户分类设置初始化失败！"),
                           layout("frmCustomerClassEditor", "客户分类", "CustomerClass",
                                {{"cCCCode", "分类编码"}, {"cCCName", "分类名称"}}, leafClass("iCCGrade", "bCCEnd"),
                                {{"Customer", "cCCCode"}})}
            : ArchiveEntry{QStringLiteral("MnuMKHFL"), QStringLiteral("AS004"), QStringLiteral("供应商分类设置初始化失败！"),
                           layout("frmVendorClassEditor", "供应商分类", "VendorClass",
                                {{"cVCCode", "分类编码"}, {"cVCName", "分类名称"}}, leafClass("iVCGrade", "bVCEnd"),
                                {{"Vendor", "cVCCode"}})};
    return {
        {QStringLiteral("MnuMDQFL"), QStringLiteral("AS007"), QStringLiteral("地区分类设置初始化失败！"),
         layout("frmDistrictEditor", "地区分类", "DistrictClass", {{"cDCCode", "地区编码"}, {"cDCName", "地区名称"}},
              leafClass("iDCGrade", "bDCEnd"), {{"Vendor", "cDCCode"}, {"Customer", "cDCCode"}})},
        {QStringLiteral("MnuMCHFL"), QStringLiteral("AS008"), QStringLiteral("存货分类设置初始化失败！"),
         layout("frmInvClassEditor", "存货分类", "InventoryClass", {{"cInvCCode", "分类编码"}, {"cInvCName", "分类名称"}},
              leafClass("iInvCGrade", "bInvCEnd"), {{"Inventory", "cInvCCode"}})},
        classes,
        {QStringLiteral("MnuMBM"), QStringLiteral("AS021"), QStringLiteral("部门设置初始化失败！"),
         layout("frmDepartmentEditor", "部门档案", "Department",
              {{"cDepCode", "部门编码"}, {"cDepName", "部门名称"}, {"cDepPerson", "负责人"}, {"cDepPhone", "电话"}},
              {{QStringLiteral("iDepGrade"), 1}, {QStringLiteral("bDepEnd"), 1}},
              kDepartmentRefs)},
        {QStringLiteral("MnuMCH"), QStringLiteral("AS009"), QStringLiteral("存货设置初始化失败！"),
         layout("frmInventoryEditor", "存货档案", "Inventory",
              {{"cInvCode", "存货编码"}, {"cInvName", "存货名称"}, {"cInvStd", "规格型号"}, {"cInvCCode", "所属分类"},
               {"cInvM_Unit", "计量单位"}, {"iTaxRate", "税率", true}},
              {}, kInventoryRefs)},
        {QStringLiteral("MnuMJSFS"), QStringLiteral("AS018"), QStringLiteral("结算方式设置初始化失败！"),
         layout("frmSettleStyleEditor", "结算方式", "SettleStyle", {{"cSSCode", "结算方式编码"}, {"cSSName", "结算方式名称"}},
              {{QStringLiteral("iSSGrade"), 1}, {QStringLiteral("bSSEnd"), 1}}, kSettleStyleRefs)},
        {QStringLiteral("MnuMFKTJ"), QStringLiteral("AS003"), QStringLiteral("付款条件设置初始化失败！"),
         layout("frmPayConditionEditor", "付款条件", "PayCondition",
              {{"cPayCode", "付款条件编码"}, {"cPayName", "付款条件名称"}, {"iPayCreDays", "信用天数", true}}, {},
              kPayConditionRefs)},
        {QStringLiteral("MnuMYWY"), QStringLiteral("AS020"), QStringLiteral("业务员设置初始化失败！"),
         layout("frmPersonEditor", "职员档案", "Person",
              {{"cPersonCode", "职员编码"}, {"cPersonName", "职员姓名"}, {"cDepCode", "所属部门"}}, {},
              kPersonRefs)},
        counterparties,
    };
}

ArchiveLayout CurrencyLayout()
{
    return layout("CurrencyEditor", "外币设置", "foreigncurrency",
                {{"cexch_name", "币种名称"}, {"cexch_code", "币符"}, {"idec", "汇率小数位", true}},
                {{QStringLiteral("bcal"), 1}, {QStringLiteral("iotherused"), 0}},
                kCurrencyRefs);
}

ArchiveLayout UserDefineLayout()
{
    ArchiveLayout items = layout("UserDefineEditor", "自定义项", "UserDefine", {{"cID", "项目"}, {"cValue", "档案值"}});
    items.replaceAll = true;
    return items;
}
