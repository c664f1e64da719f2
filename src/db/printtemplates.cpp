/*
 * Seeds an account's print settings. insertMissing adds a PrintEx row for system 'AR' for each
 * number in kTableNumbers and for 36, 52 and 60 when that row is absent. It then registers the
 * document print templates through insertDocumentTemplate. Each template is one PrnTemplate row
 * naming its head table, body table, link field and body key, followed by one PrnTemplateItem row
 * per field. Rows are looked up before they are written, so running it again adds only what is
 * still missing.
 */
#include "printtemplates.h"

#include "kit/kddatabase.h"

#include <utility>

namespace {

// Table numbers of the printing windows.
const int kTableNumbers[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 15, 16, 17, 18, 20,
                             21, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};

// One printed field. The section is 0 for the head and 1 for the lines, and it indexes the
// two-counter array in insertDocumentTemplate, so it must be 0 or 1.
struct FieldDef
{
    int section;
    const char *field;
    const char *caption;
    int width;
};

// The other documents: head Ap_Vouch, lines Ap_Vouchs joined by cLink, in the order entered.
const FieldDef kDocumentFields[] = {
    {0, "cVouchID", "单据编号", 12},  {0, "dVouchDate", "单据日期", 10}, {0, "cDwCode", "单位编号", 12},
    {0, "cCode", "科目", 12},         {0, "cexch_name", "币种", 8},      {0, "iExchRate", "汇率", 8},
    {0, "iAmount_f", "原币金额", 14}, {0, "iAmount", "本币金额", 14},    {0, "cDeptCode", "部门", 10},
    {0, "cPerson", "业务员", 10},     {0, "cDigest", "摘要", 30},        {0, "cOperator", "制单人", 10},
    {0, "cCheckMan", "审核人", 10},   {1, "cCode", "科目", 14},          {1, "cDigest", "摘要", 30},
    {1, "cexch_name", "币种", 8},     {1, "iExchRate", "汇率", 8},       {1, "iAmount_f", "原币金额", 14},
    {1, "iAmount", "本币金额", 14},   {1, "cDeptCode", "部门", 10},      {1, "cPerson", "业务员", 10},
};

// The opening settlements: one row of Ap_CloseBill, without lines.
const FieldDef kSettlementFields[] = {
    {0, "cVouchID", "单据编号", 12}, {0, "dVouchDate", "单据日期", 10}, {0, "cDwCode", "单位编号", 12},
    {0, "cSSCode", "结算方式", 8},   {0, "cNoteNo", "票据号", 12},      {0, "cPreCode", "科目", 12},
    {0, "cexch_name", "币种", 8},    {0, "iExchRate", "汇率", 8},       {0, "iAmount_f", "原币金额", 14},
    {0, "iAmount", "本币金额", 14},  {0, "iRAmount_f", "原币余额", 14}, {0, "cDeptCode", "部门", 10},
    {0, "cPerson", "业务员", 10},    {0, "cDigest", "摘要", 30},        {0, "cOperator", "制单人", 10},
};

// The opening purchase invoices: head PurBillVouch, lines PurBillVouchs by PBVID.
const FieldDef kPurchaseFields[] = {
    {0, "cPBVCode", "发票号", 12},   {0, "dPBVDate", "开票日期", 10},   {0, "cVenCode", "供应商", 12},
    {0, "cHeadCode", "科目", 12},    {0, "cexch_name", "币种", 8},      {0, "cExchRate", "汇率", 8},
    {0, "iPBVTaxRate", "税率", 6},   {0, "cDepCode", "部门", 10},       {0, "cPersonCode", "业务员", 10},
    {0, "cPBVMemo", "备注", 30},     {0, "cPBVMaker", "制单人", 10},    {1, "cInvCode", "存货编码", 12},
    {1, "iPBVQuantity", "数量", 10}, {1, "iOriCost", "单价", 10},       {1, "iOriMoney", "金额", 14},
    {1, "iOriTaxPrice", "税额", 12}, {1, "iOriSum", "价税合计", 14},
};

// The opening sales invoices of the receivables side.
const FieldDef kSaleFields[] = {
    {0, "cSBVCode", "发票号", 12},    {0, "dDate", "开票日期", 10},    {0, "cCusCode", "客户", 12},
    {0, "cHeadCode", "科目", 12},     {0, "cexch_name", "币种", 8},    {0, "iExchRate", "汇率", 8},
    {0, "iTaxRate", "税率", 6},       {0, "cDepCode", "部门", 10},     {0, "cPersonCode", "业务员", 10},
    {0, "cMemo", "备注", 30},         {0, "cMaker", "制单人", 10},     {1, "cInvCode", "存货编码", 12},
    {1, "iQuantity", "数量", 10},     {1, "iUnitPrice", "单价", 10},   {1, "iMoney", "金额", 14},
    {1, "iTax", "税额", 12},          {1, "iSum", "价税合计", 14},
};

struct DocumentTables
{
    // link names the column that joins lines to their head. A head-only document such as
    // Ap_CloseBill leaves body and bodyKey empty.
    const char *head, *body, *link, *bodyKey;
};

const DocumentTables kApVouch{"Ap_Vouch", "Ap_Vouchs", "cLink", "Auto_id"};

// N is deduced from the array argument, so every entry of the field table is written without
// passing a count.
template <size_t N>
void insertDocumentTemplate(KdDatabase &db, const QString &key, const QString &title, const DocumentTables &tables,
                            const FieldDef (&fields)[N])
{
    // A key that already has a PrnTemplate row returns here before its items are touched. A user's
    // changed items therefore stay, but a head row whose items are missing is not completed
    // either.
    if (db.Scalar(QStringLiteral("SELECT 1 FROM PrnTemplate WHERE cKey = ?"), {key}).isValid())
        return;
    db.Execute(QStringLiteral("INSERT INTO PrnTemplate (cKey, cTitle, cHeadTable, cBodyTable, cLinkField, cBodyKey)"
                              " VALUES (?, ?, ?, ?, ?, ?)"),
               {key, title, QString::fromUtf8(tables.head), QString::fromUtf8(tables.body),
                QString::fromUtf8(tables.link), QString::fromUtf8(tables.bodyKey)});
    KdBulkInsert insert(db, QStringLiteral("PrnTemplateItem"),
                        {QStringLiteral("cKey"), QStringLiteral("iSection"), QStringLiteral("cField"),
                         QStringLiteral("cCaption"), QStringLiteral("iWidth"), QStringLiteral("iOrder"),
                         QStringLiteral("bShow")});
    // Each section counts separately, so each one's iOrder starts at 1. kPurchaseFields gives its
    // 11 head fields orders 1 to 11 and its 6 line fields orders 1 to 6.
    int order[2] = {0, 0};
    for (const FieldDef &f : fields)
        insert.AddRow({key, f.section, QString::fromUtf8(f.field), QString::fromUtf8(f.caption), f.width,
                       ++order[f.section], 1});
    insert.Finish();
}

} // namespace

void PrintTemplates::insertMissing(KdDatabase &db)
{
    // Both statements are prepared once and reused for every table number below.
    KdStatement exists = db.Prepare(QStringLiteral("SELECT 1 FROM PrintEx WHERE csystemname = 'AR' AND ntablenum = ?"));
    // New rows get title resource 2, paper type '9' and orientation 0. Rows that already exist
    // keep their own values.
    KdStatement insert = db.Prepare(QStringLiteral("INSERT INTO PrintEx (csystemname, ntablenum, ititleres,"
                                                   " cpapertype, borientation) VALUES ('AR', ?, 2, '9', 0)"));
    for (int number : kTableNumbers) {
        // A number gets a row only when the lookup returns no value.
        if (!exists.Scalar({number}).isValid())
            insert.Execute({number});
    }
    // The payment selection's list prints by a table of its own.
    constexpr int kPaymentSelectionTable = 36;
    if (!exists.Scalar({kPaymentSelectionTable}).isValid())
        insert.Execute({kPaymentSelectionTable});
    // The remote transfer list prints by a table of its own.
    constexpr int kRemoteListTable = 52;
    if (!exists.Scalar({kRemoteListTable}).isValid())
        insert.Execute({kRemoteListTable});
    // A0401 and A04 share Ap_Vouch and one field list and differ only in their titles. The same
    // holds for A01 and A0101 below.
    insertDocumentTemplate(db, QStringLiteral("A0401"), QStringLiteral("其他应付单"), kApVouch, kDocumentFields);
    insertDocumentTemplate(db, QStringLiteral("A04"), QStringLiteral("其他应收单"), kApVouch, kDocumentFields);
    // The opening card's documents print by keys of their own.
    constexpr int kOpeningDocumentTable = 60;
    if (!exists.Scalar({kOpeningDocumentTable}).isValid())
        insert.Execute({kOpeningDocumentTable});
    insertDocumentTemplate(db, QStringLiteral("A01"), QStringLiteral("其他应付单"), kApVouch, kDocumentFields);
    insertDocumentTemplate(db, QStringLiteral("A0101"), QStringLiteral("其他应收单"), kApVouch, kDocumentFields);
    // Settlements are single Ap_CloseBill rows, so there is no body table or body key, and the
    // link is the row's own Auto_ID.
    const DocumentTables closeBill{"Ap_CloseBill", "", "Auto_ID", ""};
    // Each pair holds two UTF-8 literals, which are converted for the key and the title.
    for (const auto &[key, title] : {std::pair{"A0201", "预付款"}, std::pair{"A0202", "收款单"},
                                     std::pair{"A0203", "预收款"}, std::pair{"A02", "付款单"}})
        insertDocumentTemplate(db, QString::fromUtf8(key), QString::fromUtf8(title), closeBill, kSettlementFields);
    // The body keys ID here and AutoID for sales match the key columns of PurBillVouchs and
    // SaleBillVouchs.
    const DocumentTables purchase{"PurBillVouch", "PurBillVouchs", "PBVID", "ID"};
    // The special invoice (BP02) and the ordinary invoice (BP01) print the same fields from the
    // same tables.
    insertDocumentTemplate(db, QStringLiteral("BP02"), QStringLiteral("采购专用发票"), purchase, kPurchaseFields);
    insertDocumentTemplate(db, QStringLiteral("BP01"), QStringLiteral("采购普通发票"), purchase, kPurchaseFields);
    const DocumentTables sale{"SaleBillVouch", "SaleBillVouchs", "SBVID", "AutoID"};
    insertDocumentTemplate(db, QStringLiteral("BS02"), QStringLiteral("销售专用发票"), sale, kSaleFields);
    insertDocumentTemplate(db, QStringLiteral("BS01"), QStringLiteral("销售普通发票"), sale, kSaleFields);
}
