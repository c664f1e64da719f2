/*
 * Maps the names of report views and their columns to Chinese captions through two constant
 * tables, turned on first use into case-insensitive hashes. Column captions may hold %1 for the
 * counterparty word and %2 for the advance word, which ColumnCaption() fills in for the chosen
 * side. CaptionOf() tries views first and falls back to columns. An unknown name yields an empty
 * string.
 */
#include "db/viewcaptions.h"

#include <QHash>

namespace Schema {

namespace {

// The name is ASCII and is read as Latin-1; the caption is UTF-8.
struct Caption
{
    const char *name;
    const char *caption;    // "%1": the counterparty's word, "%2" the advance's
};

constexpr Caption kViews[] = {
    {"AP_Cancel1", "未结清单据"},        {"AR_Cancel1", "未结清单据"},
    {"AP_Cancel3", "未结清单据明细"},    {"AR_Cancel3", "未结清单据明细"},
    {"Ap_DetailVend", "往来明细账"},     {"Ap_DetailCust", "往来明细账"},
    {"Ap_PurBillVend", "采购发票明细"},  {"Ap_SalBillCust", "销售发票明细"},
    {"Ap_VouchVend", "应付单"},          {"Ap_VouchCust", "应收单"},
    {"Ap_NoteVend", "应付票据"},         {"Ap_NoteCust", "应收票据"},
    {"Ap_PurBill", "采购发票查询"},      {"Ap_SalBill", "销售发票查询"},
    {"Ap_APVch", "应付单查询"},          {"Ap_ARVch", "应收单查询"},
    {"Ap_Payment", "付款单查询"},        {"Ap_Receive", "收款单查询"},
    {"Ap_ViewNoVerifySBV", "未审核销售发票"},
};

// Names are looked up lower-cased, so each one must differ from every other in more than letter
// case; otherwise the later entry replaces the earlier one.
constexpr Caption kColumns[] = {
    {"Auto_ID", "自动编号"},          {"bD_C", "借贷方向"},           {"bNegative", "红字"},
    {"bPrepay", "%2款标志"},      {"bStartFlag", "期初标志"},     {"cbank1", "付款银行"},
    {"cbank2", "处理银行"},           {"cBankAccount", "银行账号"},   {"cBankName", "银行名称"},
    {"cBusType", "业务类型"},         {"cCancelMan", "核销人"},       {"cCancelNo", "处理号"},
    {"cCheckMan", "审核人"},          {"cCode", "科目"},              {"ccode_name", "科目名称"},
    {"cCoTypeName", "对应单据类型"},  {"cCoVouchID", "对应单据编号"}, {"cCoVouchType", "对应单据类型编码"},
    {"cDCName", "地区名称"},          {"cDefine1", "自定义项1"},      {"cDefine2", "自定义项2"},
    {"cDefine3", "自定义项3"},        {"cDefine4", "自定义项4"},      {"cDefine5", "自定义项5"},
    {"cDefine6", "自定义项6"},        {"cDefine7", "自定义项7"},      {"cDefine8", "自定义项8"},
    {"cDefine9", "自定义项9"},        {"cDefine10", "自定义项10"},    {"cDepName", "部门"},
    {"cDeptCode", "部门编码"},        {"cDigest", "摘要"},            {"cDWCCode", "%1分类编码"},
    {"cDWCName", "%1分类"},           {"cDwCode", "%1编码"},          {"cDWDCode", "地区编码"},
    {"cDwName", "%1"},                {"cEndName", "背书单位"},       {"cEndorser", "背书单位编码"},
    {"cexch_name", "币种"},           {"cFlag", "应收应付标志"},      {"cHDepName", "分管部门"},
    {"cHDptCode", "分管部门编码"},    {"cHDWCode", "总公司编码"},     {"cHDwName", "总公司"},
    {"cHPersonName", "专管业务员"},   {"cHPsnCode", "专管业务员编码"}, {"cInvalider", "作废人"},
    {"cInvCCode", "存货分类编码"},    {"cInvCName", "存货分类"},      {"cInvCode", "存货编码"},
    {"cInvName", "存货名称"},         {"cItem_Class", "项目大类"},    {"cItemCode", "项目编码"},
    {"cLink", "单据关联号"},          {"cMaker", "制单人"},           {"cNoteNo", "票据号"},
    {"cOperator", "操作员"},          {"cOperator1", "票据录入人"},   {"cOperator2", "票据处理人"},
    {"cOrderCode", "订单号"},         {"cOrderNo", "订单号"},         {"cPayCode", "付款条件编码"},
    {"cPayName", "付款条件"},         {"cPBVMaker", "制单人"},        {"cPerson", "业务员编码"},
    {"cPersonName", "业务员"},        {"cProcName", "处理方式"},      {"cProcStyle", "处理方式编码"},
    {"cPZID", "凭证标识"},            {"cPZNum", "凭证号"},           {"cSign", "红蓝标志"},
    {"cSPTCode", "发运方式编码"},     {"cSrcNo", "来源单号"},         {"cSSCode", "结算方式编码"},
    {"cSSName", "结算方式"},          {"cTypeName", "单据类型"},      {"cVouchID", "单据编号"},
    {"cVouchID1", "原单据编号"},      {"cVouchSType", "单据子类型"},  {"cVouchType", "单据类型编码"},
    {"dDate", "处理日期"},            {"dExpireDate", "到期日"},      {"dExpireDate_DW", "%1付款条件到期日"},
    {"doutbilldate", "凭证日期"},     {"dReceiptDate", "收到日期"},   {"dRegDate", "记账日期"},
    {"dSignDate", "签发日期"},        {"dVouchDate", "单据日期"},     {"iAmount", "本币金额"},
    {"iAmount1", "票面金额"},         {"iAmount2", "处理金额"},       {"iAmount_f", "原币金额"},
    {"iAmount_s", "数量"},            {"iBVid", "发票行号"},          {"iCAmount", "贷方本币金额"},
    {"iCAmount_f", "贷方原币金额"},   {"iCAmount_s", "贷方数量"},     {"iCreLine", "信用额度"},
    {"ID", "处理序号"},               {"iDAmount", "借方本币金额"},   {"iDAmount_f", "借方原币金额"},
    {"iDAmount_s", "借方数量"},       {"iDisctIntrest", "贴现率"},    {"iEndorAmount", "背书金额"},
    {"iExchRate", "汇率"},            {"iExpense", "费用"},           {"iFlag", "行标志"},
    {"iFmount", "本币无税金额"},      {"iFmount_f", "原币无税金额"},  {"iID", "单据标识"},
    {"iIntrest", "利息"},             {"ino_id", "凭证行号"},         {"iPayForOther", "代付标志"},
    {"iPeriod", "会计期间"},          {"iPrice", "单价"},             {"iRAmount", "本币余额"},
    {"iRAmount_f", "原币余额"},       {"iRAmount_s", "数量余额"},     {"iRate", "利率"},
    {"iSignSeq", "凭证期间"},
};

// Lower-cases each name as it inserts it, and QHash::insert keeps the last value for a repeated
// key. Captions keep their placeholders here.
QHash<QString, QString> byName(const Caption *first, const Caption *last)
{
    QHash<QString, QString> map;
    for (const Caption *c = first; c != last; ++c)
        map.insert(QString::fromLatin1(c->name).toLower(), QString::fromUtf8(c->caption));
    return map;
}

} // namespace

QString ViewCaption(const QString &view)
{
    // A function-local static, built once on the first call; C++ initialises it once even under
    // concurrent first calls. A miss returns an empty QString.
    static const QHash<QString, QString> views = byName(std::begin(kViews), std::end(kViews));
    return views.value(view.toLower());
}

QString ColumnCaption(const QString &column, bool receivables)
{
    static const QHash<QString, QString> columns = byName(std::begin(kColumns), std::end(kColumns));
    // Example: "CDWCNAME" lower-cases to cdwcname and finds "%1分类", which becomes 客户分类 for
    // receivables and 供应商分类 otherwise. "bPrepay" gives 预收款标志 or 预付款标志.
    QString caption = columns.value(column.toLower());
    // replace() rather than arg(), so a caption holding only %2, or neither placeholder, stays
    // intact, and an empty miss stays empty.
    caption.replace(QStringLiteral("%1"), receivables ? QStringLiteral("客户") : QStringLiteral("供应商"));
    caption.replace(QStringLiteral("%2"), receivables ? QStringLiteral("预收") : QStringLiteral("预付"));
    return caption;
}

QString CaptionOf(const QString &name, bool receivables)
{
    const QString view = ViewCaption(name);
    // A name found in both tables gets the view caption.
    return view.isEmpty() ? ColumnCaption(name, receivables) : view;
}

} // namespace Schema
