#include "schemaaccounttables.h"

namespace Schema {

namespace {

// The module's own tables.
QList<Table> moduleTables()
{
    return {
        // iRate is a column of its own: older accounts get it through the column upgrade.
        // iCount and cDays follow the shape of Ap_BillAge for the interval reader.
        table("Ap_AlarmSet",
              "cNum text(10), cClassName text, iRate1 float, iRate2 text(30), iRate float, cFlag text(2),"
              "iCount int, cDays text(30)",
              "cFlag cNum"),
        table("Ap_BillAge", "cNum text(10), iCount int, cDays text(30), cFlag text(2)", "cFlag cNum"),
        // Column order matters: the remote import inserts by position. Ten-digit numbers
        // do not fit a 32-bit integer.
        table("Ap_CancelNo", "iCancelNo bigint, cType text(10), cFlag text(2)", "cType cFlag"),
        table("Ap_CloseBill",
              "Auto_ID id, cVouchType text(2), cVouchID text(30), cFlag text(2), dVouchDate date,"
              "iPeriod byte, cDwCode text(20), cDeptCode text(20), cPerson text(20), cDigest note,"
              "cSSCode text(10), cNoteNo text(30), cBankAccount text(50), cCode text(30),"
              "cexch_name text(20), iExchRate float, iAmount money, iAmount_f money, iRAmount money,"
              "iRAmount_f money, cOperator text(40), iPayForOther int, bPrepay flag, cCancelMan text(40),"
              "cCoVouchType text(10), cCoVouchID text(30), OrderNo text(30), bStartFlag flag,"
              "cSrcFlag text(1), csItemCode text(30), cItem_Class text(10), cItemCode text(30),"
              "cPreCode text(30), cPZID text(30), cRPMan text, bSend flag, bReceived flag",
              // The last: the receipts and payments entered with an invoice,
              // looked for at each invoice's audit.
              {}, {"cFlag cVouchType cVouchID", "cFlag cDwCode", "cFlag cCoVouchType cCoVouchID"}),
        table("Ap_CtrlCode",
              "iTag int, cKeyCode text(30), cFlag text(2), cCtrlCode text(30), cCtrlCode_f text(20),"
              "cPreCode text(30), cPreCode_f text(20), cSkCode text(30), cSkCode_f text(20),"
              "cPreSkCode text(30), cPreSkCode_f text(20)",
              {}, {"unique iTag cKeyCode cFlag"}),
        // iPrice is money as the ledger's own description has it; the opening writer's
        // double prices keep four decimals.
        table("Ap_Detail",
              "Auto_ID id, iPeriod byte, cVouchType text(10), cVouchSType text(10), cVouchID text(30),"
              "dVouchDate date, dRegDate date, cDigest note, cDwCode text(20), cDeptCode text(20),"
              "cPerson text(20), cInvCode text(30), iBVid int, iPrice money, cexch_name text(20),"
              "iExchRate float, iDAmount amount, iDAmount_f amount, iDAmount_s qty, iCAmount amount,"
              "iCAmount_f amount, iCAmount_s qty, cFlag text(2), cOrderNo text(30), cPayCode text(20),"
              "cSSCode text(10), cProcStyle text(10), cCancelNo text(40), bPrepay flag, iFlag byte,"
              "cCoVouchType text(10), cCoVouchID text(30), cSign text(2), cItem_Class text(10),"
              "cItemCode text(30), cDefine1..10 text, cCode text(30), iSignSeq int, ino_id int,"
              "cPZID text(30)",
              {},
              // A counterparty's rows in the order of its open items: grouping
              // them per document (and line) needs no sort.
              {"cFlag cDwCode cCoVouchType cCoVouchID iFlag cSign iBVid", "cProcStyle cCancelNo",
               "cVouchType cVouchID",
               "cCoVouchType cCoVouchID", "cPZID",
               // A saved voucher links the rows of its operations by process number alone.
               "cCancelNo"}),
        table("Ap_DigSet",
              "cFlag text(2), iZdType int, cItem text(30), cId text(30), bSelect flag, Id int",
              "cFlag iZdType cItem"),
        table("Ap_InputCode",
              "cNum text(2), cApCode text(30), cApCodeName text(20), cArCode text(30),"
              "cArCodeName text(20), cFlag text(2)",
              "cNum"),
        table("Ap_InvCode",
              "iTag int, cKeyCode text(30), cFlag text(2), cInpCode1 text(30), cInpCode2 text(30),"
              "cInpCode3 text(30)",
              {}, {"unique iTag cKeyCode cFlag"}),
        table("Ap_MidExch",
              "cMidExch text(20), cExchName text(20), iMidExchRate float, iExchRate float, iError money",
              "cMidExch cExchName"),
        table("Ap_Note",
              "Auto_ID id, cLink text(40), cVouchType text(10), cVouchID text(30), cDwCode text(20),"
              "cDeptCode text(20), cPerson text(20), cCode text(30), cItem_Class text(10),"
              "cItemCode text(30), cBank text, cEndorser text(20), iEndorAmount money, iAmount money,"
              "iRAmount money, iRate float, dSignDate date, dExpireDate date, dReceiptDate date,"
              "bStartFlag flag, cOperator text(40), cCoVouchType text(10), cCoVouchID text(30),"
              "cFlag text(2), cDigest note",
              {}, {"cLink", "cFlag cVouchType cVouchID"}),
        table("Ap_Note_Sub",
              "ID id, cLink text(40), cProcStyle text(10), cCancelNo text(40), dDate date,"
              "iAmount money, iIntrest money, iExpense money, iDisctIntrest float, cBank text,"
              "cOperator text(40), cCoVouchType text(10), cCoVouchID text(30), cCode text(30),"
              "cFlag text(2), cPZID text(30)",
              {}, {"cLink", "cProcStyle cCancelNo"}),
        table("Ap_SStyleCode",
              "Auto_ID id, cSettleStyle text(10), cexch_name text(20), cCode text(30), cFlag text(2)",
              // One subject per style, currency and side, also when two stations write at once.
              {}, {"unique cSettleStyle cexch_name cFlag"}),
        table("Ap_Vouch",
              "Auto_ID id, cLink text(40), cVouchType text(10), cVouchID text(30), dVouchDate date,"
              "cDwCode text(20), cDeptCode text(20), cPerson text(20), cDigest note, cCode text(30),"
              "cItem_Class text(10), cItemCode text(30), cexch_name text(20), iExchRate float,"
              "bD_C flag, iAmount_f money, iAmount money, iAmount_s float, iRAmount_f money,"
              "iRAmount money, iRAmount_s float, cPayCode text(20), cVouchID1 text(30),"
              "cOperator text(40), cCheckMan text(40), cFlag text(2), bStartFlag flag,"
              "cCoVouchType text(10), cPZID text(30), cSrcNo text(30), cDefine1..10 text",
              // The last one gives the document list its order.
              {}, {"cLink", "cFlag cVouchType cVouchID", "cFlag dVouchDate cVouchType cVouchID"}),
        table("Ap_Vouchs",
              "Auto_id id, cLink text(40), bD_C flag, cCode text(30), cItem_Class text(10),"
              "cItemCode text(30), cexch_name text(20), iExchRate float, iAmount_f money,"
              "iAmount money, cDwCode text(20), cDeptCode text(20), cPerson text(20), cDigest note",
              {}, {"cLink"}),
        // Document card templates: the tables a card writes and its fields, in
        // order (section 0 header, 1 body). A field without cField is only
        // shown; iStyle 1 gives it a reference button, 2 a drop-down list; cRef*
        // name where its text is looked up from another field's code.
        table("Ap_VouchTemplate",
              "cName text(20), cTitle text(40), cHeadTable text(40), cBodyTable text(40),"
              "cHeadKey text(30), cBodyKey text(30), cLinkField text(30), bHeadAuto flag, bBodyAuto flag",
              "cName"),
        table("Ap_VouchTemplateItem",
              "cTemplate text(20), iSection byte, cKey text(40), cField text(40), cCaption text(40),"
              "iType byte, iWidth int, iDecimals int, iOrder int, bCanModify flag, bVisible flag,"
              "bMustInput flag, iStyle byte, cRefTable text(40), cRefCode text(40), cRefName text(40), cRefFrom text(40),"
              // A header field's place on the card as designed (row, pair column); none: in order, three a row.
              "iRow int, iCol int",
              "cTemplate cKey"),
        table("Ap_VouchType",
              "cTypeCode text(10), cTypeName text(40), cTypeClass text(10), cFlag text(4), cSign text(10)",
              {}, {"cTypeCode"}),
        table("Ar_BadAge", "cNum text(10), iCount int, cDays text(30), iRate float", "cNum"),
        // iJtAmount and cPZID are kept for the provision and its voucher although the
        // parameters page itself does not show them.
        table("Ar_BadPara",
              "iJtStyle int, nJtRate float, nQcYe money, cHzCode text(30), cDyCode text(30),"
              "iRemainAmount money, cCancelNo text(40), cProcStyle text(10), dJtDate date,"
              "iJtAmount money, cPZID text(30)"),
        // One row per held lock: the unique key makes taking a lock atomic between users.
        // iSession_Id is the taker's session in the task register, so that the rows of a
        // session that died can be told and cleared.
        table("LockVouch",
              "AutoId id, cVouchType text(2), ID text(60), cauth text(20), cUser text(20),"
              "cWorkStation text(30), iSession_Id bigint",
              {}, {"unique cVouchType ID", "cUser cWorkStation", "iSession_Id"}),
    };
}

// Archives shared with the suite's other modules.
QList<Table> archiveTables()
{
    return {
        table("Bank", "cBCode text(20), cBName text", "cBCode"),
        table("Code",
              "cclass text(14), cclass_engl text(50), cclassany text(14), cclassany_engl text(50),"
              "ccode text(15), ccode_name text(40), ccode_engl text(100), igrade byte, bproperty flag,"
              "cbook_type text(10), cbook_type_engl text(50), chelp text(6), cexch_name text(8),"
              "cmeasure text(6), bperson flag, bcus flag, bsup flag, bdept flag, bitem flag,"
              "cass_item text(2), br flag, be flag, cgather text(15), bend flag, bexchange flag,"
              "bcash flag, bbank flag, bused flag, bd_c flag, dbegin date, dend date, itrans byte,"
              "bclose flag, cother text(10), iotherused int, bcDefine1..10 flag",
              "ccode"),
        table("Customer",
              "cCusCode text(20), cCusName text(100), cCusAbbName text(60), cCCCode text(12),"
              "cDCCode text(12), cTrade text(10), cCusAddress text(100), cCusPostCode text(6),"
              "cCusRegCode text(18), cCusBank text(30), cCusAccount text(50), dCusDevDate date,"
              "cCusLPerson text(10), cCusEmail text(30), cCusPerson text(10), cCusPhone text(20),"
              "cCusFax text(20), cCusBP text(20), cCusHand text(20), cCusPPerson text(10),"
              "iCusDisRate float, cCusCreGrade text(6), iCusCreLine float, iCusCreDate byte,"
              "cCusPayCond text(20), cCusOAddress text(40), cCusOType text(10), cCusHeadCode text(20),"
              "cCusWhCode text(10), cCusDepart text(12), iARMoney float, dLastDate date,"
              "iLastMoney float, dLRDate date, iLRMoney float, dEndDate date, iFrequency int,"
              "cCusDefine1..3 text(20)",
              "cCusCode"),
        table("CustomerClass", "cCCCode text(12), cCCName text(20), iCCGrade byte, bCCEnd flag", "cCCCode"),
        table("Department",
              "cDepCode text(12), bDepEnd flag, cDepName text(20), iDepGrade byte, cDepPerson text(10),"
              "cDepProp text(10), cDepPhone text(20), cDepAddress text(30), cDepMemo text(20)",
              "cDepCode"),
        table("DistrictClass", "cDCCode text(12), cDCName text(20), iDCGrade byte, bDCEnd flag", "cDCCode"),
        table("dsign", "cSign text(10), ctext text(30), i_id int", "cSign"),
        table("fitem",
              "citem_class text(2), citem_name text(20), citem_text text(10), crule text(20),"
              "ctable text(20), cClasstable text(50)",
              "citem_class"),
        table("fitemstructure",
              "citem_class text(2), citem_sqr byte, cfield_name text(30), ctext text(30), imode byte,"
              "itype byte, ilength byte, iscale byte, blist flag, bsum flag, bRef flag",
              {}, {"citem_class"}),
        table("foreigncurrency",
              "cexch_name text(8), cexch_code text(4), bcal flag, idec byte, nerror float, iotherused int",
              "cexch_name"),
        table("Inventory",
              "cInvCode text(30), cInvName text, cInvAddCode text(30), cInvCCode text(12), cInvStd text,"
              "cInvM_Unit text(20), cInvA_Unit text(20), iInvExchRate float, iTaxRate byte,"
              "iInvSCost money, iInvSPrice money, dEDate date",
              "cInvCode", {"cInvCCode"}),
        table("InventoryClass", "cInvCCode text(12), cInvCName text, iInvCGrade byte, bInvCEnd flag", "cInvCCode"),
        table("PayCondition",
              "cPayCode text(20), cPayName text, iPayCreDays int, iPayFaDays1..4 int, iPayFaRate1..4 float",
              "cPayCode"),
        table("Person",
              "cPersonCode text(8), cPersonName text(10), cDepCode text(12), cPersonProp text(10)",
              "cPersonCode"),
        table("PurchaseType", "cPTCode text(10), cPTName text(30)", "cPTCode"),
        table("saletype", "cSTCode text(10), cSTName text(30)", "cSTCode"),
        table("SettleStyle",
              "cSSCode text(3), cSSName text(20), bSSFlag flag, iSSGrade byte, bSSEnd flag",
              "cSSCode"),
        table("UserDefine", "cID text(10), cValue text", {}, {"unique cID cValue"}),
        // The credit grade goes by two names (iVenCreGrade, a text, and cVenCreGrade).
        table("Vendor",
              "cVenCode text(20), cVenName text(60), cVenAbbName text(30), cVCCode text(12),"
              "cDCCode text(12), cTrade text(10), cVenAddress text(100), cVenPostCode text(6),"
              "cVenRegCode text(18), cVenBank text(30), cVenAccount text(20), dVenDevDate date,"
              "cVenLPerson text(10), cVenEmail text(30), cVenPerson text(10), cVenPhone text(20),"
              "cVenFax text(20), cVenBP text(20), cVenHand text(20), cVenPPerson text(10),"
              "iVenDisRate float, iVenCreGrade text(6), iVenCreLine float, iVenCreDate byte,"
              "cVenPayCond text(20), cVenIAddress text(40), cVenIType text(10), cVenHeadCode text(20),"
              "cVenWhCode text(10), cVenDepart text(12), iAPMoney float, dLastDate date,"
              "iLastMoney float, dLRDate date, iLRMoney float, dEndDate date, iFrequency int,"
              "bVenTax flag, cVenDefine1 text(20), cVenDefine2 text(20), cVenDefine3 text(30),"
              "cVenCreGrade text(6)",
              "cVenCode"),
        table("VendorClass", "cVCCode text(12), cVCName text(20), iVCGrade byte, bVCEnd flag", "cVCCode"),
    };
}

// Invoices, orders and other documents of the purchasing and sales modules.
QList<Table> documentTables()
{
    return {
        table("DispatchList",
              "DLID int, cDLCode text(30), dDate date, cCusCode text(20), cDepCode text(12),"
              "cPersonCode text(20), cVerifier text(40), cexch_name text(20), iExchRate float",
              "DLID", {"cDLCode"}),
        table("DispatchLists",
              "DLID int, cInvCode text(30), iTB byte, TBQuantity float, iQuantity float,"
              "iSettleQuantity float, iNatSum money, iSum money, bSettleAll flag, iTaxUnitPrice money",
              {}, {"DLID"}),
        table("ExpenseVouch",
              "EVID int, cEVCode text(30), cVerifier text(40), dDate date, cCusCode text(20),"
              "cDeptCode text(12), cPersonCode text(20), cMemo note, cMaker text(40),"
              "cVouchType text(10), cVouchID text(30)",
              "EVID", {"cEVCode"}),
        table("ExpenseVouchs", "EVID int, iMoney money", {}, {"EVID"}),
        // Some readers take the vendor from cUnitCode, others from cVenCode: both are
        // kept. cClue is on the head and on the lines, as readers use both. The
        // iLines columns are the database's sums of the lines (invoicetotals.cpp).
        table("PurBillVouch",
              "PBVID int, cPBVBillType text(10), cPBVCode text(30), dPBVDate date, dSDate date,"
              "cUnitCode text(20), cVenCode text(20), cDepCode text(12), cPersonCode text(20),"
              "cexch_name text(20), cExchRate float, cPayCode text(20), bNegative flag,"
              "iPBVTaxRate float, cPBVMaker text(40), cPBVVerifier text(40), cPBVMemo note,"
              "cOrderCode text(30), bFirst flag, bOriginal flag, iNetlock int, cHeadCode text(30),"
              "cItem_Class text(10), cItemCode text(30), cDefine1..10 text, cClue text,"
              "cFree1..2 text, cPTCode text(10), cBusType text(20),"
              "iLinesAmount_f amount, iLinesAmount amount, iLinesPaid_f amount, iLinesPaid amount",
              // By number: the invoice query lists them in that order, a page at a time.
              "PBVID", {"cPBVBillType cPBVCode", "cUnitCode", "dPBVDate cPBVBillType cPBVCode", "cPBVCode PBVID"}),
        table("PurBillVouchs",
              "ID int, PBVID int, cInvCode text(30), iPBVQuantity float, iOriCost money,"
              "iOriMoney money, iOriTaxPrice money, iOriSum money, iCost money, iMoney money,"
              "iTaxPrice money, iSum money, iTaxRate float, iOriTotal money, iTotal money,"
              "dInDate date, cClue text, dSignDate date, cDebitHead text(30), cTaxHead text(30),"
              "cItem_Class text(10), cItemCode text(30)",
              "ID", {"PBVID", "cClue"}),
        table("SaleBillVouch",
              "SBVID int, cVouchType text(10), cSBVCode text(30), dDate date, cMemo note,"
              "cCusCode text(20), cDepCode text(12), cPersonCode text(20), cexch_name text(20),"
              "iExchRate float, cSOCode text(30), cSTCode text(10), cDlcode text(30), cPayCode text(20),"
              "bReturnFlag flag, iTaxRate float, cMaker text(40), cChecker text(40), cVerifier text(40),"
              "cInvalider text(40), bFirst flag, cHeadCode text(30), cItem_Class text(10),"
              "cItemCode text(30), cDefine1..10 text, cClue text, cBusType text(20),"
              "iLinesAmount_f amount, iLinesAmount amount, iLinesPaid_f amount, iLinesPaid amount",
              // By number, as the purchase invoices.
              "SBVID", {"cVouchType cSBVCode", "cCusCode", "dDate cVouchType cSBVCode", "cSBVCode SBVID"}),
        table("SaleBillVouchs",
              "AutoID int, SBVID int, cInvCode text(30), iQuantity float, iUnitPrice money,"
              "iTaxUnitPrice money, iMoney money, iTax money, iSum money, iNatUnitPrice money,"
              "iNatMoney money, iNatTax money, iNatSum money, iExchSum money, iMoneySum money,"
              "iTaxRate float, cClue text, dSignDate date, cIncomeSub text(30), cTaxSub text(30),"
              "cItem_Class text(10), cItemCode text(30)",
              "AutoID", {"SBVID", "cClue"}),
        table("SO_SODetails", "cSOCode text(30), iQuantity float, iFHQuantity float", {}, {"cSOCode"}),
        table("SO_SOMain",
              "cSOCode text(30), cCusCode text(20), cExch_name text(20), iExchRate float, iMoney money,"
              "cVerifier text(40), cCloser text(40)",
              "cSOCode"),
    };
}

// A general-ledger voucher line as the voucher window stages it, in this order.
const QString kVoucherLineColumns = QStringLiteral(
    "i_id id, csign text(10), ino_id int, inid int, cBill text(40), doutbilldate date,"
    "ccashier text(40), idoc int, ctext1 text, ctext2 text, cexch_name text(8), cDigest note,"
    "ccode text(15), md money, mc money, md_f money, mc_f money, nfrat float, nd_s float,"
    "nc_s float, csettle text(10), cn_id text(30), dt_date date, cdept_id text(12),"
    "cperson_id text(20), ccus_id text(20), csup_id text(20), citem_id text(30),"
    "cItem_Class text(10), cname text, ccode_equal text, bvouchedit flag,"
    "bvouchaddordele flag, bvouchmoneyhold flag, bvalueedit flag, bcodeedit flag,"
    "ccodecontrol text, bPCSedit flag, bDeptedit flag, bItemedit flag, bCussupInput flag,"
    "coutaccset text(10), ioutyear int, coutsysname text(10), coutsysver text(10),"
    "ioutperiod byte, coutsign text(10), coutno_id text(30), doutdate date,"
    "coutbillsign text(10), coutid text, iflag byte, cDefine1..10 text");

// The general ledger's tables.
QList<Table> ledgerTables()
{
    return {
        table("exch", "cexch_name text(8), iPeriod byte, itype byte, nflat float, cDate date",
              {}, {"cexch_name iPeriod itype"}),
        table("GL_accass",
              "ccode text(15), citem_id text(20), ccus_id text(20), csup_id text(20), iperiod byte,"
              "mb money, mb_f money, nb_s float",
              {}, {"ccode iperiod"}),
        table("GL_accsum",
              "cCode text(15), iPeriod byte, cbegind_c text(2), mb money, mb_f money, cExch_Name text(8)",
              {}, {"cCode iPeriod"}),
        // Voucher lines: the staging layout first, then the ledger's own columns. Posted is
        // told by two columns, ibook = 1 and cbook not empty: both are kept. A red voucher
        // names the voucher it reverses in cRedOutNo_id. Two vouchers of one word and period
        // never share a number: the first lines of both would collide.
        table("GL_accvouch",
              kVoucherLineColumns + QStringLiteral(
                  ", iperiod byte, dbill_date date, ibook flag, cbook text(40), cCheck text(40), isignseq int,"
                  " cRedOutNo_id text(30)"),
              {}, {"coutno_id", "iperiod csign ino_id", "unique iperiod csign ino_id inid", "cRedOutNo_id"}),
        table("GL_bDigest", "cid text(10), ctext note", "cid"),
        table("GL_mend",
              "iPeriod byte, bFlag flag, bFlag_AP flag, bFlag_AR flag, bFlag_PU flag, bFlag_SA flag,"
              "bflag_IA flag",
              "iPeriod"),
        table("GL_mybooktype",
              "itable_id int, ifield_id int, itable_left int, itable_top int, itable_line int,"
              "cfield_name text",
              "itable_id ifield_id"),
        table("gl_myoutput", "cauth text(40), csqrmode int, cFieldNum text(20), ilength int",
              "cauth csqrmode cFieldNum"),
        // Vouchers staged for the voucher window: the staging layout, then the session.
        // iSessionId: several users make vouchers at once, each run sees and clears only
        // the rows of its own session.
        table("VouchTmpTable", kVoucherLineColumns + QStringLiteral(", iSessionId bigint"), {},
              {"iSessionId coutno_id"}),
        // Voucher making's work tables, one row set per session: the built lines with their
        // write-back targets and merge numbers, and the merged lines.
        table("Ap_ZDTmp1",
              kVoucherLineColumns + QStringLiteral(
                  ", cBlueID text(20), ctag text(1), cTableName text(30), cFieldname text(20),"
                  "iBillno_id text(50), cprocstyle text(10), ccancelno text(40), cprocno text(20),"
                  "cmergeno text(20), btaxflag flag, iLink int, bprepay flag, iPos int, iSessionId bigint"),
              {}, {"iSessionId cmergeno", "iSessionId coutno_id"}),
        table("Ap_ZDTmp2",
              kVoucherLineColumns + QStringLiteral(", cmergeno text(20), cprocno text(20), iPos int, iSessionId bigint"),
              {}, {"iSessionId coutno_id"}),
    };
}

// Options, print templates and the definitions kept for the suite's controls.
QList<Table> settingTables()
{
    return {
        // cCaption is named as in the transfer copy, so a copy by column name carries it.
        // The two trailing numbers are written 0 and read by nobody.
        table("AccInformation",
              "cSysID text(2), cID text(10), cName text(30), cCaption text, cType text(20),"
              "cValue note, cDefault note, iReserved1 int, iReserved2 int",
              "cSysID cName"),
        // The version of the account's tables, one row (AccountVersion).
        table("AccSchemaVersion", "iVersion int"),
        // The last id drawn per key by the id generator.
        table("KdIdGen", "cTableKey text(20), iLastId bigint", "cTableKey"),
        table("InvoiceItem_Ap",
              "cCardNum text(10), cCardSection text(2), cCardItemNum text(10), fieldname text(30),"
              "coy int, needsum flag",
              {}, {"cCardNum cCardSection cCardItemNum"}),
        // The numbering service: a rule per numbering card (modes 1 typed, 2 proposed and
        // changeable, 3 automatic), the last serial per card and leading part, and every
        // number taken, whose key keeps numbers unique per card between sessions.
        table("NumberRule",
              "cCardNum text(10), cCardName text(40), iNumMode byte, cNumberField text(30),"
              "cPrefix text(20), cElement text(10), cDateElement text(10), cDateFormat text(10),"
              "iSerialLen byte",
              "cCardNum"),
        table("NumberSerial", "cCardNum text(10), cSeed text(60), iLastNo bigint", "cCardNum cSeed"),
        table("NumberUsed", "cCardNum text(10), cNumber text(60)", "cCardNum cNumber"),
        table("PrintEx",
              "csystemname text(10), ntablenum int, ititleres int, crespathhead text(100),"
              "crespathtail text(100), cpapertype text(10), iselfdefwidth int, iselfdefheight int,"
              "borientation flag, ileftmargin int, irightmargin int",
              "csystemname ntablenum"),
        // Document print templates by key: the fields of head (section 0)
        // and lines (1) that print, and the Print entry each user's plain
        // click runs.
        table("PrnTemplate",
              "cKey text(20), cTitle text(40), cHeadTable text(40), cBodyTable text(40), cLinkField text(30),"
              " cBodyKey text(30)",
              "cKey"),
        table("PrnTemplateItem",
              "cKey text(20), iSection byte, cField text(40), cCaption text(40), iWidth int, iOrder int, bShow flag",
              "cKey iSection cField"),
        table("PrnTemplateDefault", "cKey text(20), cUser text(40), cEntry text(20)", "cKey cUser"),
        table("RPT_FldDEF", "ID int, iSeq int, cFieldName text, cCaption text, cDefinition note",
              "ID iSeq"),
        table("RPT_GlbDEF", "ID int, iClassID int, cReportKey text, cSysFlag text(2), cName text", "ID"),
        // The column sets of the query result list, one row per column of a
        // view's set in its order; a view without rows shows its defaults.
        table("KdColSet",
              "cTbName text(40), iIndex int, cFieldName text(40), cCaption text(40), iWidth int,"
              "bVisible flag, cSortOrder text(10), iFixedCols int",
              "cTbName iIndex"),
    };
}

} // namespace

const QList<Table> &accountTables()
{
    static const QList<Table> tables =
        moduleTables() + archiveTables() + documentTables() + ledgerTables() + settingTables();
    return tables;
}

} // namespace Schema
