#include "printtemplates.h"

#include "kit/kddatabase.h"

namespace {

// Table numbers of the printing windows.
const int kTableNumbers[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 15, 16, 17, 18, 20,
                             21, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};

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

void insertDocumentTemplate(KdDatabase &db, const QString &key, const QString &title)
{
    if (db.Scalar(QStringLiteral("SELECT 1 FROM PrnTemplate WHERE cKey = ?"), {key}).isValid())
        return;
    db.Execute(QStringLiteral("INSERT INTO PrnTemplate (cKey, cTitle, cHeadTable, cBodyTable, cLinkField, cBodyKey)"
                              " VALUES (?, ?, 'Ap_Vouch', 'Ap_Vouchs', 'cLink', 'Auto_id')"),
               {key, title});
    KdStatement insert = db.Prepare(QStringLiteral("INSERT INTO PrnTemplateItem (cKey, iSection, cField, cCaption,"
                                                   " iWidth, iOrder, bShow) VALUES (?, ?, ?, ?, ?, ?, 1)"));
    int order[2] = {0, 0};
    for (const FieldDef &f : kDocumentFields)
        insert.Execute({key, f.section, QString::fromUtf8(f.field), QString::fromUtf8(f.caption), f.width,
                        ++order[f.section]});
}

} // namespace

void PrintTemplates::insertMissing(KdDatabase &db)
{
    KdStatement exists = db.Prepare(QStringLiteral("SELECT 1 FROM PrintEx WHERE csystemname = 'AR' AND ntablenum = ?"));
    KdStatement insert = db.Prepare(QStringLiteral("INSERT INTO PrintEx (csystemname, ntablenum, ititleres,"
                                                   " cpapertype, borientation) VALUES ('AR', ?, 2, '9', 0)"));
    for (int number : kTableNumbers) {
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
    insertDocumentTemplate(db, QStringLiteral("A0401"), QStringLiteral("其他应付单"));
    insertDocumentTemplate(db, QStringLiteral("A04"), QStringLiteral("其他应收单"));
}
