/*
 * Builds the default column list for a query view. All views share a head of document fields;
 * settlement views then add their settlement columns, and the others add operator and checker.
 * Every view ends with the voucher columns. On receivables views, any caption containing "供应商"
 * reads "客户" instead.
 */
#include "queriesui/querycolumns.h"

#include "documents/queryconditions.h"

namespace {

// One column as a literal; an empty sort means no sort order.
struct Def
{
    const char *field;
    const char *caption;
    int width;
    bool visible;
    const char *sort;
};

// Index counts only within one call, which is why QueryDefaultColumns renumbers the joined list.
QList<KdColumn> columnsOf(std::initializer_list<Def> defs, bool receivables)
{
    QList<KdColumn> columns;
    for (const Def &d : defs) {
        KdColumn c;
        c.FieldName = QLatin1String(d.field);
        c.Caption = QString::fromUtf8(d.caption);
        if (receivables)
            c.Caption.replace(QStringLiteral("供应商"), QStringLiteral("客户"));
        c.Width = d.width;
        c.Visible = d.visible;
        c.SortOrder = QLatin1String(d.sort);
        c.Index = int(columns.size());
        columns << c;
    }
    return columns;
}

} // namespace

QList<KdColumn> QueryDefaultColumns(const QString &viewName)
{
    // True for any of the three receivables view names; every other name is treated as payables.
    const bool receivables = viewName == QueryViewName(QueryKind::Invoices, true)
        || viewName == QueryViewName(QueryKind::Documents, true)
        || viewName == QueryViewName(QueryKind::Settlements, true);
    const std::initializer_list<Def> head = {
        {"cTypeName", "单据类型", 1300, true, ""},
        {"cVouchID", "单据编号", 1600, true, "ASC"},
        {"dVouchDate", "单据日期", 1400, true, ""},
        {"cDwCode", "供应商编号", 1100, false, ""},
        {"cDwName", "供应商", 1600, true, ""},
        {"cDepName", "部门", 1000, false, ""},
        {"cPersonName", "业务员", 900, false, ""},
        {"cExch_Name", "币种", 700, true, ""},
        {"iExchRate", "汇率", 1100, false, ""},
        {"iAmount_f", "原币金额", 1300, true, ""},
        {"iAmount", "本币金额", 1300, true, ""},
        {"iRAmount_f", "原币余额", 1300, true, ""},
        {"iRAmount", "本币余额", 1300, true, ""},
    };
    QList<KdColumn> columns = columnsOf(head, receivables);
    // Checked with the side's own flag, so the settlement view on either side gets the settlement
    // columns.
    if (viewName == QueryViewName(QueryKind::Settlements, receivables))
        columns += columnsOf({{"cSSName", "结算方式", 1000, true, ""},
                              {"cCode", "结算科目", 1000, false, ""},
                              {"cNoteNo", "票据号", 1000, false, ""},
                              {"cBankAccount", "银行账号", 1300, false, ""},
                              {"cOperator", "制单人", 800, false, ""},
                              {"cCancelMan", "核销人", 1100, true, ""}},
                             receivables);
    else
        columns += columnsOf({{"cOperator", "制单人", 800, false, ""}, {"cCheckMan", "审核人", 1100, true, ""}},
                             receivables);
    // doutbilldate has width 0 and starts hidden.
    columns += columnsOf({{"cPZNum", "凭证号", 900, true, ""}, {"doutbilldate", "凭证日期", 0, false, ""}},
                         receivables);
    // Gives running indexes over the whole list: 21 columns (0..20) for settlements, and 17 for
    // the other views.
    for (int i = 0; i < columns.size(); ++i)
        columns[i].Index = i;
    return columns;
}
