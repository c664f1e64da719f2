/*
 * Seeds an account with the payables module's voucher card templates and with the numbering rules
 * of the opening-invoice cards. Each template is a TemplateDef naming its head and body tables and
 * keys, plus a list of field texts in the compact form described below. insertTemplate() writes
 * the definition into Ap_VouchTemplate, then parses each text into an Ap_VouchTemplateItem row
 * through a bulk insert. insertMissing() is the entry point. It adds only the rules and templates
 * whose key is absent, so it can run again on an existing account without touching rows it finds.
 */
#include "vouchertemplates.h"

#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include <QStringList>

namespace {

// One field per text: "key|caption|type width[.decimals]|flags|ref".
// Types: t text, m money, n number, i integer, d date, f flag. Flags:
// h hidden, r read-only, q required, s shown only (no column), b reference
// button, l drop-down list. The key is
// the column plus "T" (header) or "B" (body). ref "Table.code.name<key":
// the shown text is the name of the code held by that key's field.
struct TemplateDef
{
    // The template's key, stored as cName and as each item's cTemplate; insertMissing() checks it
    // to decide whether the template exists.
    const char *name;
    const char *title;
    // bodyTable and bodyKey are empty strings for the header-only StartPreMoney and StartNote
    // templates. link is stored as cLinkField.
    const char *headTable, *bodyTable, *headKey, *bodyKey, *link;
    // Written as 1 or 0 into bHeadAuto and bBodyAuto.
    bool headAuto, bodyAuto;
    // Field texts in card order. insertTemplate() numbers them from 1 in this order, and in every
    // list shown the header texts come first.
    QStringList items;
};

// Header keys end in T and the line keys after them end in B. A field flagged s has no column and
// takes its text from a reference: cDepNameT, for example, shows Department.cDepName for the code
// held by cDeptCodeT. An s field with no reference, such as cCusAbbNameT here, leaves all four
// reference columns empty.
const QStringList apVouchItems = {
    "Auto_IDT|编号|i10|hr|",
    "cLinkT|关联号|t20|hr|",
    "cVouchTypeT|类型|t4|hr|",
    "cFlagT|应收应付|t2|hr|",
    "bD_CT|方向|f4|hr|",
    "cVouchIDT|单据编号|t16|q|",
    "dVouchDateT|单据日期|d12|q|",
    "cDwCodeT|客户编号|t14|qb|",
    "cCusAbbNameT|客    户|t20|sb|",
    "cDeptCodeT|部门编号|t12|h|",
    "cDepNameT|部    门|t16|sb|Department.cDepCode.cDepName<cDeptCodeT",
    "cPersonT|业务员编号|t12|h|",
    "cPersonNameT|业 务 员|t12|sb|Person.cPersonCode.cPersonName<cPersonT",
    "cCodeT|科    目|t14|b|",
    "cExch_NameT|币    种|t8|qb|",
    "iExchRateT|汇    率|n10|q|",
    "iAmount_fT|金    额|m16.2|q|",
    "iAmountT|本币金额|m16.2|r|",
    "iAmount_sT|数    量|n12|h|",
    "iRAmount_fT|原币余额|m16.2|hr|",
    "iRAmountT|本币余额|m16.2|hr|",
    "iRAmount_sT|数量余额|n12|hr|",
    "cPayCodeT|付款条件编号|t10|h|",
    "cPayNameT|付款条件|t16|sb|PayCondition.cPayCode.cPayName<cPayCodeT",
    "cItem_ClassT|项目大类|t10|hr|",
    "cItemCodeT|项目编号|t16|h|",
    "cItemNameT|项    目|t16|sb|",
    "cVouchID1T|对应单号|t16|r|",
    "cDigestT|摘    要|t40||",
    "cOperatorT|录 入 人|t10|r|",
    "cCheckManT|审 核 人|t10|r|",
    // lines
    "Auto_idB|行号|i10|hr|",
    "bD_CB|方向标志|f4|h|",
    "cDirectionB|方向|t4|sl|",
    "cCodeB|科目|t14|b|",
    "cExch_NameB|币种|t8|b|",
    "iExchRateB|汇率|n10||",
    "iAmount_fB|金额|m14.2||",
    "iAmountB|本币金额|m14.2||",
    "cDwCodeB|客户编号|t14|h|",
    "cDeptCodeB|部门编号|t12|h|",
    "cDepNameB|部门|t12|sb|Department.cDepCode.cDepName<cDeptCodeB",
    "cPersonB|业务员编号|t12|h|",
    "cPersonNameB|业务员|t10|sb|Person.cPersonCode.cPersonName<cPersonB",
    "cItem_ClassB|项目大类|t10|hr|",
    "cItemCodeB|项目编号|t16|h|",
    "cItemNameB|项目|t14|sb|",
    "cDigestB|摘要|t30||",
};

// The vendor name is looked up from cUnitCodeT, which is hidden but required, while cVenCodeT is
// hidden only. The money columns in local currency are read-only and the original-currency ones
// are editable.
QStringList purchaseItems()
{
    return {
        "PBVIDT|发票标识|i10|hr|",
        "cPBVBillTypeT|发票类型|t4|hr|",
        "bNegativeT|红字|f4|hr|",
        "bFirstT|期初|f4|hr|",
        "cPBVCodeT|发 票 号|t16|q|",
        "dPBVDateT|开票日期|d12|q|",
        "cVenCodeT|供应商编号|t14|h|",
        "cUnitCodeT|供应商编号|t14|hq|",
        "cVenAbbName_1T|供 应 商|t20|sb|Vendor.cVenCode.cVenAbbName<cUnitCodeT",
        "cDepCodeT|部门编号|t12|h|",
        "cDepNameT|部    门|t16|sb|Department.cDepCode.cDepName<cDepCodeT",
        "cPersonCodeT|业务员编号|t12|h|",
        "cPersonNameT|业 务 员|t12|sb|Person.cPersonCode.cPersonName<cPersonCodeT",
        "cExch_NameT|币    种|t8|qb|",
        "cExchRateT|汇    率|n10|q|",
        "iPBVTaxRateT|税    率|n6.2||",
        "cPayCodeT|付款条件编号|t10|h|",
        "cPayNameT|付款条件|t16|sb|PayCondition.cPayCode.cPayName<cPayCodeT",
        "cPBVMemoT|备    注|t40||",
        "cPBVMakerT|制 单 人|t10|r|",
        "cPBVVerifierT|审 核 人|t10|r|",
        // lines
        "IDB|行标识|i10|hr|",
        "cInvCodeB|存货编码|t14|qb|",
        "cInvNameB|存货名称|t20|sr|Inventory.cInvCode.cInvName<cInvCodeB",
        "cInvStdB|规格型号|t12|sr|Inventory.cInvCode.cInvStd<cInvCodeB",
        "cInvM_UnitB|计量单位|t8|sr|Inventory.cInvCode.cInvM_Unit<cInvCodeB",
        "iPBVQuantityB|数量|n12||",
        "iOriCostB|原币单价|m12.2||",
        "iOriMoneyB|原币金额|m14.2||",
        "iOriTaxPriceB|原币税额|m12.2||",
        "iOriSumB|原币价税合计|m14.2||",
        "iTaxRateB|税率|n6.2||",
        "iCostB|本币单价|m12.2|r|",
        "iMoneyB|本币金额|m14.2|r|",
        "iTaxPriceB|本币税额|m12.2|r|",
        "iSumB|本币价税合计|m14.2|r|",
        "iOriTotalB|原币累计|m14.2|hr|",
        "iTotalB|本币累计|m14.2|hr|",
    };
}

// The same layout for sales invoices. The customer code is hidden and required, and address, bank,
// account and tax number are read-only texts looked up from it; phone and fax are read-only but
// carry no reference.
QStringList saleItems()
{
    return {
        "SBVIDT|发票标识|i10|hr|",
        "cVouchTypeT|发票类型|t4|hr|",
        "bReturnFlagT|红字|f4|hr|",
        "bFirstT|期初|f4|hr|",
        "cSBVCodeT|发 票 号|t16|q|",
        "dDateT|开票日期|d12|q|",
        "cCusCodeT|客户编号|t14|hq|",
        "cCusAbbNameT|客    户|t20|sb|Customer.cCusCode.cCusAbbName<cCusCodeT",
        "cDepCodeT|部门编号|t12|h|",
        "cDepNameT|部    门|t16|sb|Department.cDepCode.cDepName<cDepCodeT",
        "cPersonCodeT|业务员编号|t12|h|",
        "cPersonNameT|业 务 员|t12|sb|Person.cPersonCode.cPersonName<cPersonCodeT",
        "cExch_NameT|币    种|t8|qb|",
        "iExchRateT|汇    率|n10|q|",
        "iTaxRateT|税    率|n6.2||",
        "cPayCodeT|付款条件编号|t10|h|",
        "cPayNameT|付款条件|t16|sb|PayCondition.cPayCode.cPayName<cPayCodeT",
        "cCusAddressT|客户地址|t30|sr|Customer.cCusCode.cCusAddress<cCusCodeT",
        "cCusPhoneT|电    话|t16|sr|",
        "cCusFaxT|传    真|t16|sr|",
        "cCusBankT|开户银行|t20|sr|Customer.cCusCode.cCusBank<cCusCodeT",
        "cCusAccountT|银行账号|t20|sr|Customer.cCusCode.cCusAccount<cCusCodeT",
        "cCusRegCodeT|税    号|t18|sr|Customer.cCusCode.cCusRegCode<cCusCodeT",
        "cMemoT|备    注|t40||",
        "cMakerT|制 单 人|t10|r|",
        "cVerifierT|审 核 人|t10|r|",
        // lines
        "AutoIDB|行标识|i10|hr|",
        "cInvCodeB|存货编码|t14|qb|",
        "cInvNameB|存货名称|t20|sr|Inventory.cInvCode.cInvName<cInvCodeB",
        "cInvStdB|规格型号|t12|sr|Inventory.cInvCode.cInvStd<cInvCodeB",
        "cInvM_UnitB|计量单位|t8|sr|Inventory.cInvCode.cInvM_Unit<cInvCodeB",
        "iQuantityB|数量|n12||",
        "iUnitPriceB|无税单价|m12.2||",
        "iTaxUnitPriceB|含税单价|m12.2||",
        "iMoneyB|无税金额|m14.2||",
        "iTaxB|税额|m12.2|r|",
        "iSumB|价税合计|m14.2||",
        "iTaxRateB|税率|n6.2||",
        "iNatUnitPriceB|本币单价|m12.2|r|",
        "iNatMoneyB|本币金额|m14.2|r|",
        "iNatTaxB|本币税额|m12.2|r|",
        "iNatSumB|本币价税合计|m14.2|r|",
        "iExchSumB|累计收款|m14.2|hr|",
        "iMoneySumB|累计结算|m14.2|hr|",
    };
}

// Opening documents: no field is required by the template, as the card's
// own whole-document check asks for what is missing, in its order. The
// header's lists (subjects, tax rates, banks) open from the field's button.
QStringList openingPurchaseItems()
{
    // Differs from purchaseItems() in several ways. Invoice number and date carry no q flag, the
    // verifier is hidden, and the head subject cHeadCodeT, the tax rate and the memo open from a
    // button. The unit prices have no decimals part (m12), so they are stored with decimals -1.
    return {
        "PBVIDT|发票标识|i10|hr|",
        "cPBVBillTypeT|发票类型|t4|hr|",
        "bNegativeT|红字|f4|hr|",
        "bFirstT|期初|f4|hr|",
        "cPBVCodeT|发 票 号|t16||",
        "dPBVDateT|开票日期|d12||",
        "dSDateT|记账日期|d12|hr|",
        "cVenCodeT|供应商编号|t14|h|",
        "cUnitCodeT|供应商编号|t14|h|",
        "cVenAbbName_1T|供 应 商|t20|sb|Vendor.cVenCode.cVenAbbName<cUnitCodeT",
        "cHeadCodeT|科    目|t14|b|",
        "cExch_NameT|币    种|t8|b|",
        "cExchRateT|汇    率|n10||",
        "cDepCodeT|部门编号|t12|h|",
        "cDepNameT|部    门|t16|sb|Department.cDepCode.cDepName<cDepCodeT",
        "cPersonCodeT|业务员编号|t12|h|",
        "cPersonNameT|业 务 员|t12|sb|Person.cPersonCode.cPersonName<cPersonCodeT",
        "iPBVTaxRateT|税    率|n6.2|b|",
        "cPayCodeT|付款条件编号|t10|h|",
        "cPayNameT|付款条件|t16|sb|PayCondition.cPayCode.cPayName<cPayCodeT",
        "cItem_ClassT|项目大类|t10|hr|",
        "cItemCodeT|项目编号|t16|h|",
        "cItemT|项    目|t16|sb|",
        "cPBVMemoT|备    注|t40|b|",
        "cPBVMakerT|制 单 人|t10|r|",
        "cPBVVerifierT|审 核 人|t10|hr|",
        // lines
        "IDB|行标识|i10|hr|",
        "cInvCodeB|存货编码|t14|h|",
        "cInvNameB|存货名称|t20|sb|Inventory.cInvCode.cInvName<cInvCodeB",
        "cInvStdB|规格型号|t12|sr|Inventory.cInvCode.cInvStd<cInvCodeB",
        "cInvM_UnitB|计量单位|t8|sr|Inventory.cInvCode.cInvM_Unit<cInvCodeB",
        "iPBVQuantityB|数量|n12||",
        "iOriCostB|原币单价|m12||",
        "iOriMoneyB|原币金额|m14.2||",
        "iOriTaxPriceB|原币税额|m12.2||",
        "iOriSumB|原币价税合计|m14.2||",
        "iTaxRateB|税率|n6.2||",
        "iCostB|本币单价|m12|r|",
        "iMoneyB|本币金额|m14.2|r|",
        "iTaxPriceB|本币税额|m12.2|r|",
        "iSumB|本币价税合计|m14.2|r|",
        "iOriTotalB|原币累计|m14.2|hr|",
        "iTotalB|本币累计|m14.2|hr|",
    };
}

// Opening sales invoices of the receivables side, on the same terms.
QStringList openingSaleItems()
{
    // Differs from saleItems() in the same ways. Here phone and fax also take their text from the
    // customer.
    return {
        "SBVIDT|发票标识|i10|hr|",
        "cVouchTypeT|发票类型|t4|hr|",
        "bReturnFlagT|红字|f4|hr|",
        "bFirstT|期初|f4|hr|",
        "cSBVCodeT|发 票 号|t16||",
        "dDateT|开票日期|d12||",
        "cCusCodeT|客户编号|t14|h|",
        "cCusAbbNameT|客    户|t20|sb|Customer.cCusCode.cCusAbbName<cCusCodeT",
        "cHeadCodeT|科    目|t14|b|",
        "cExch_NameT|币    种|t8|b|",
        "iExchRateT|汇    率|n10||",
        "cDepCodeT|部门编号|t12|h|",
        "cDepNameT|部    门|t16|sb|Department.cDepCode.cDepName<cDepCodeT",
        "cPersonCodeT|业务员编号|t12|h|",
        "cPersonNameT|业 务 员|t12|sb|Person.cPersonCode.cPersonName<cPersonCodeT",
        "iTaxRateT|税    率|n6.2||",
        "cPayCodeT|付款条件编号|t10|h|",
        "cPayNameT|付款条件|t16|sb|PayCondition.cPayCode.cPayName<cPayCodeT",
        "cCusAddressT|客户地址|t30|sr|Customer.cCusCode.cCusAddress<cCusCodeT",
        "cCusPhoneT|电    话|t16|sr|Customer.cCusCode.cCusPhone<cCusCodeT",
        "cCusFaxT|传    真|t16|sr|Customer.cCusCode.cCusFax<cCusCodeT",
        "cCusBankT|开户银行|t20|sr|Customer.cCusCode.cCusBank<cCusCodeT",
        "cCusAccountT|银行账号|t20|sr|Customer.cCusCode.cCusAccount<cCusCodeT",
        "cCusRegCodeT|税    号|t18|sr|Customer.cCusCode.cCusRegCode<cCusCodeT",
        "cItem_ClassT|项目大类|t10|hr|",
        "cItemCodeT|项目编号|t16|h|",
        "cItemT|项    目|t16|sb|",
        "cMemoT|备    注|t40|b|",
        "cMakerT|制 单 人|t10|r|",
        "cVerifierT|审 核 人|t10|hr|",
        // lines
        "AutoIDB|行标识|i10|hr|",
        "cInvCodeB|存货编码|t14|h|",
        "cInvNameB|存货名称|t20|sb|Inventory.cInvCode.cInvName<cInvCodeB",
        "cInvStdB|规格型号|t12|sr|Inventory.cInvCode.cInvStd<cInvCodeB",
        "cInvM_UnitB|计量单位|t8|sr|Inventory.cInvCode.cInvM_Unit<cInvCodeB",
        "iQuantityB|数量|n12||",
        "iUnitPriceB|无税单价|m12||",
        "iTaxUnitPriceB|含税单价|m12||",
        "iMoneyB|无税金额|m14.2||",
        "iTaxB|税额|m12.2||",
        "iSumB|价税合计|m14.2||",
        "iTaxRateB|税率|n6.2||",
        "iNatUnitPriceB|本币单价|m12|r|",
        "iNatMoneyB|本币金额|m14.2|r|",
        "iNatTaxB|本币税额|m12.2|r|",
        "iNatSumB|本币价税合计|m14.2|r|",
        "iExchSumB|累计收款|m14.2|hr|",
        "iMoneySumB|累计结算|m14.2|hr|",
    };
}

// A header-only list whose counterparty name is looked up from Vendor through cDwCodeT. The
// exchange rate is hidden, and both amounts are entered rather than read-only.
const QStringList startArVouchItems = {
    "Auto_IDT|编号|i10|hr|",
    "cLinkT|关联号|t20|hr|",
    "cVouchTypeT|类型|t4|hr|",
    "cFlagT|应收应付|t2|hr|",
    "bD_CT|方向|f4|hr|",
    "bStartFlagT|期初|f4|hr|",
    "cVouchIDT|单据编号|t16||",
    "dVouchDateT|单据日期|d12||",
    "cDwCodeT|供应商编号|t14|h|",
    "cCusAbbNameT|供 应 商|t20|sb|Vendor.cVenCode.cVenAbbName<cDwCodeT",
    "cCodeT|科    目|t14|b|",
    "cExch_NameT|币    种|t8|b|",
    "iExchRateT|汇    率|n10|h|",
    "cDeptCodeT|部门编号|t12|h|",
    "cDepNameT|部    门|t16|sb|Department.cDepCode.cDepName<cDeptCodeT",
    "cPersonT|业务员编号|t12|h|",
    "cPersonNameT|业 务 员|t12|sb|Person.cPersonCode.cPersonName<cPersonT",
    "iAmount_fT|金    额|m16.2||",
    "iAmountT|本币金额|m16.2||",
    "iAmount_sT|数    量|n12||",
    "iRAmount_fT|原币余额|m16.2|hr|",
    "iRAmountT|本币余额|m16.2|hr|",
    "iRAmount_sT|数量余额|n12|hr|",
    "cPayCodeT|付款条件编号|t10|h|",
    "cPayNameT|付款条件|t16|sb|PayCondition.cPayCode.cPayName<cPayCodeT",
    "cItem_ClassT|项目大类|t10|hr|",
    "cItemCodeT|项目编号|t16|h|",
    "cItemT|项    目|t16|sb|",
    "cDigestT|摘    要|t40|b|",
    "cOperatorT|录 入 人|t10|r|",
    "cCheckManT|审 核 人|t10|hr|",
};

// The settlement-style name is looked up from the hidden cSSCodeT. Marker fields such as bPrePayT,
// cSrcFlagT and iPayForOtherT are hidden and read-only.
const QStringList startPreMoneyItems = {
    "Auto_IDT|编号|i10|hr|",
    "cVouchTypeT|类型|t4|hr|",
    "cFlagT|应收应付|t2|hr|",
    "bStartFlagT|期初|f4|hr|",
    "bPrePayT|预付|f4|hr|",
    "cSrcFlagT|来源|t2|hr|",
    "iPeriodT|期间|i4|hr|",
    "iPayForOtherT|代付|i4|hr|",
    "cVouchIDT|单据编号|t16||",
    "dVouchDateT|单据日期|d12||",
    "cDwCodeT|供应商编号|t14|h|",
    "cCusAbbNameT|供 应 商|t20|sb|Vendor.cVenCode.cVenAbbName<cDwCodeT",
    "cPreCodeT|科    目|t14|b|",
    "cExch_NameT|币    种|t8|b|",
    "iExchRateT|汇    率|n10|h|",
    "cDeptCodeT|部门编号|t12|h|",
    "cDepNameT|部    门|t16|sb|Department.cDepCode.cDepName<cDeptCodeT",
    "cPersonT|业务员编号|t12|h|",
    "cPersonNameT|业 务 员|t12|sb|Person.cPersonCode.cPersonName<cPersonT",
    "cSSCodeT|结算方式编号|t10|h|",
    "cSSNameT|结算方式|t16|sb|SettleStyle.cSSCode.cSSName<cSSCodeT",
    "cNoteNoT|票 据 号|t20||",
    "iAmount_fT|金    额|m16.2||",
    "iAmountT|本币金额|m16.2||",
    "iRAmount_fT|原币余额|m16.2|hr|",
    "iRAmountT|本币余额|m16.2|hr|",
    "cItem_ClassT|项目大类|t10|hr|",
    "cItemCodeT|项目编号|t16|h|",
    "cItemT|项    目|t16|sb|",
    "cDigestT|摘    要|t40|b|",
    "cOperatorT|录 入 人|t10|r|",
};

// Drawer and endorser names both come from Vendor, each through its own hidden code field. iRateT
// is typed t10, so it is stored with type code 0 like any text.
const QStringList startNoteItems = {
    "Auto_IDT|编号|i10|hr|",
    "cLinkT|关联号|t40|hr|",
    "cVouchTypeT|类型|t4|hr|",
    "cFlagT|应收应付|t2|hr|",
    "bStartFlagT|期初|f4|hr|",
    "cVouchIDT|票据编号|t16||",
    "dSignDateT|签发日期|d12||",
    "dReceiptDateT|收到日期|d12||",
    "dExpireDateT|到 期 日|d12||",
    "cDwCodeT|出票单位编号|t14|h|",
    "cCusAbbName_1T|出票单位|t20|sb|Vendor.cVenCode.cVenAbbName<cDwCodeT",
    "cEndorserT|背书人编号|t14|h|",
    "cCusAbbNameT|背 书 人|t20|sb|Vendor.cVenCode.cVenAbbName<cEndorserT",
    "cBankT|付款银行|t30|b|",
    "cCodeT|科    目|t14|b|",
    "cDeptCodeT|部门编号|t12|h|",
    "cDepNameT|部    门|t16|sb|Department.cDepCode.cDepName<cDeptCodeT",
    "cPersonT|业务员编号|t12|h|",
    "cPersonNameT|业 务 员|t12|sb|Person.cPersonCode.cPersonName<cPersonT",
    "iAmountT|票面金额|m16.2||",
    "iRateT|票面利率|t10||",
    "iRAmountT|余    额|m16.2||",
    "cItem_ClassT|项目大类|t10|hr|",
    "cItemCodeT|项目编号|t16|h|",
    "cItemT|项    目|t16|sb|",
    "cDigestT|摘    要|t40|b|",
    "cOperatorT|录 入 人|t10|r|",
};

// Built afresh on each call. The Z and P variants of an invoice share tables, keys and field list
// and differ only in name and title. headAuto is set for ApVouch, StartArVouch, StartPreMoney and
// StartNote, but bodyAuto only for the first two; the last two have no body table.
QList<TemplateDef> templates()
{
    return {
        {"ApPurZ", "采购专用发票", "PurBillVouch", "PurBillVouchs", "PBVID", "ID", "PBVID", false, false,
         purchaseItems()},
        {"ApPurP", "采购普通发票", "PurBillVouch", "PurBillVouchs", "PBVID", "ID", "PBVID", false, false,
         purchaseItems()},
        {"ApSaleZ", "销售专用发票", "SaleBillVouch", "SaleBillVouchs", "SBVID", "AutoID", "SBVID", false,
         false, saleItems()},
        {"ApSaleP", "销售普通发票", "SaleBillVouch", "SaleBillVouchs", "SBVID", "AutoID", "SBVID", false,
         false, saleItems()},
        {"ApVouch", "应付单", "Ap_Vouch", "Ap_Vouchs", "Auto_ID", "Auto_id", "cLink", true, true,
         apVouchItems},
        {"BApPurZ", "采购专用发票", "PurBillVouch", "PurBillVouchs", "PBVID", "ID", "PBVID", false, false,
         openingPurchaseItems()},
        {"BApPurP", "采购普通发票", "PurBillVouch", "PurBillVouchs", "PBVID", "ID", "PBVID", false, false,
         openingPurchaseItems()},
        {"BApSaleZ", "销售专用发票", "SaleBillVouch", "SaleBillVouchs", "SBVID", "AutoID", "SBVID", false, false,
         openingSaleItems()},
        {"BApSaleP", "销售普通发票", "SaleBillVouch", "SaleBillVouchs", "SBVID", "AutoID", "SBVID", false, false,
         openingSaleItems()},
        {"StartArVouch", "其他应付单", "Ap_Vouch", "Ap_Vouchs", "Auto_ID", "Auto_id", "cLink", true, true,
         startArVouchItems},
        {"StartPreMoney", "预付款", "Ap_CloseBill", "", "Auto_ID", "", "Auto_ID", true, false,
         startPreMoneyItems},
        {"StartNote", "商业汇票", "Ap_Note", "", "Auto_ID", "", "Auto_ID", true, false, startNoteItems},
    };
}

// Maps the type letter to the stored iType: t 0, m 1, n 2, i 3, d 4, f 5. toLatin1() turns a
// character outside Latin-1 into 0, which matches no case, so any other letter throws.
int typeCode(QChar letter)
{
    switch (letter.toLatin1()) {
    case 't': return 0;
    case 'm': return 1;
    case 'n': return 2;
    case 'i': return 3;
    case 'd': return 4;
    case 'f': return 5;
    }
    throw KdError(QStringLiteral("模板字段类型“%1”不正确").arg(letter));
}

void insertTemplate(KdDatabase &db, const TemplateDef &t)
{
    // The header row is written first; every item row then refers back to it through the template
    // name in cTemplate.
    db.Execute(QStringLiteral("INSERT INTO Ap_VouchTemplate (cName, cTitle, cHeadTable, cBodyTable, cHeadKey,"
                              " cBodyKey, cLinkField, bHeadAuto, bBodyAuto) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {QString::fromUtf8(t.name), QString::fromUtf8(t.title), QString::fromUtf8(t.headTable),
                QString::fromUtf8(t.bodyTable), QString::fromUtf8(t.headKey), QString::fromUtf8(t.bodyKey),
                QString::fromUtf8(t.link), t.headAuto ? 1 : 0, t.bodyAuto ? 1 : 0});
    // Hundreds of rows per account: streamed, not a round trip each.
    KdBulkInsert insert(db, QStringLiteral("Ap_VouchTemplateItem"),
                        {QStringLiteral("cTemplate"), QStringLiteral("iSection"), QStringLiteral("cKey"),
                         QStringLiteral("cField"), QStringLiteral("cCaption"), QStringLiteral("iType"),
                         QStringLiteral("iWidth"), QStringLiteral("iDecimals"), QStringLiteral("iOrder"),
                         QStringLiteral("bCanModify"), QStringLiteral("bVisible"), QStringLiteral("bMustInput"),
                         QStringLiteral("iStyle"), QStringLiteral("cRefTable"), QStringLiteral("cRefCode"),
                         QStringLiteral("cRefName"), QStringLiteral("cRefFrom")});
    // iOrder runs 1, 2, 3 and so on over header and line fields together, in list order.
    int order = 0;
    for (const QString &text : t.items) {
        const QStringList part = text.split(QLatin1Char('|'));
        // Exactly five parts are required, so even a field with no reference needs its trailing
        // '|', and a caption may not contain '|'.
        if (part.size() != 5)
            throw KdError(QStringLiteral("模板字段“%1”不正确").arg(text));
        const QString key = part[0];
        // The section comes from the key's last character: a B key is a line field (iSection 1),
        // and a T key is a header field (0).
        const bool body = key.endsWith(QLatin1Char('B'));
        const QString flags = part[3];
        // A shown-only field (s) has no column, so cField is empty. Otherwise the column is the
        // key without its section letter: iAmount_fT gives iAmount_f.
        const QString field = flags.contains(QLatin1Char('s')) ? QString() : key.chopped(1);
        // The text after the type letter is width[.decimals]. m16.2 gives width 16 and decimals 2,
        // while i10 gives width 10 and decimals -1. toInt() yields 0 for text that is not a
        // number.
        const QStringList size = part[2].mid(1).split(QLatin1Char('.'));
        const int decimals = size.size() > 1 ? size[1].toInt() : -1;
        // With no reference, four empty strings are used, so the four reference columns are always
        // bound.
        QStringList ref = part[4].isEmpty() ? QStringList{{}, {}, {}, {}} : QStringList();
        if (ref.isEmpty()) {
            // Example: Department.cDepCode.cDepName<cDeptCodeT splits into table Department, code
            // column cDepCode, name column cDepName and source key cDeptCodeT. A missing part
            // reads as empty through value().
            const QStringList lookup = part[4].split(QLatin1Char('<'));
            ref = lookup.value(0).split(QLatin1Char('.'));
            ref << lookup.value(1);
        }
        // r clears bCanModify, h clears bVisible and q sets bMustInput. iStyle is 1 for b, else 2
        // for l, else 0, so sl on cDirectionB gives 2 and sb gives 1. Example: "iAmount_fT|金
        // 额|m16.2|q|" gives section 0, type 1, width 16, decimals 2, editable, visible, required,
        // style 0.
        insert.AddRow({QString::fromUtf8(t.name), body ? 1 : 0, key, field, part[1], typeCode(part[2].at(0)),
                        size[0].toInt(), decimals, ++order, flags.contains(QLatin1Char('r')) ? 0 : 1,
                        flags.contains(QLatin1Char('h')) ? 0 : 1, flags.contains(QLatin1Char('q')) ? 1 : 0,
                        flags.contains(QLatin1Char('b')) ? 1 : flags.contains(QLatin1Char('l')) ? 2 : 0,
                        ref.value(0), ref.value(1), ref.value(2), ref.value(3)});
    }
    // Called after the last row to complete the bulk insert. A throw inside the loop leaves it
    // unreached.
    insert.Finish();
}

} // namespace

void VoucherTemplates::insertMissing(KdDatabase &db)
{
    // The numbering cards of opening invoices number the invoice's own
    // number field; a card without a rule would number cVouchID.
    const struct
    {
        // Card number, card name, and the number field the new rule is written with.
        const char *card, *name, *field;
    } invoiceCards[] = {{"25", "期初采购专用发票", "cPBVCode"}, {"2501", "期初采购普通发票", "cPBVCode"},
                        {"07", "期初销售专用发票", "cSBVCode"}, {"13", "期初销售普通发票", "cSBVCode"}};
    // A card's rule is added only when no rule with that card number exists, and an existing rule
    // is left as it is, whatever its settings. New rules take iNumMode 2 and a serial length of 10
    // on the invoice's own number field.
    for (const auto &c : invoiceCards) {
        const QString card = QString::fromUtf8(c.card);
        if (db.Scalar(QStringLiteral("SELECT 1 FROM NumberRule WHERE cCardNum = ?"), {card}).isValid())
            continue;
        db.Execute(QStringLiteral("INSERT INTO NumberRule (cCardNum, cCardName, iNumMode, cNumberField, iSerialLen)"
                                  " VALUES (?, ?, 2, ?, 10)"),
                   {card, QString::fromUtf8(c.name), QString::fromUtf8(c.field)});
    }
    // A template is skipped as soon as its header row exists, and its items are not compared. A
    // changed field list therefore reaches only accounts that lack the template.
    for (const TemplateDef &t : templates()) {
        if (db.Scalar(QStringLiteral("SELECT 1 FROM Ap_VouchTemplate WHERE cName = ?"), {QString::fromUtf8(t.name)})
                .isValid())
            continue;
        insertTemplate(db, t);
    }
}
