/*
 * Shows the business general ledger: a 12-column grid with the month, three amount groups and the
 * monthly and yearly recovery rates. setUpGrid lays out the two heading rows. formatColumns hides
 * and sizes the groups' columns per output format, and declareExportColumns declares columns 1 to
 * 11 for export. build hands the query to BuildGeneralLedger with the ZZ include flags the
 * condition dialog sets, and queryAgain reopens that dialog in general-ledger mode. Only format
 * restoring is handled as a command.
 */
#include "reportsui/generalledgerwindow.h"

#include "common/sessioncontext.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/rtprn.h"
#include "platform/modalseam.h"
#include "print/printreport.h"
#include "reports/generalledger.h"
#include "reportsui/ledgercond.h"
#include "reportsui/reportgrid.h"

#include <QAction>
#include <QComboBox>

namespace {

} // namespace

FrmYSAYZZ::FrmYSAYZZ(QWidget *parent)
    : ReportFrame(QStringLiteral("FrmYSAYZZ"), parent)
{
    // The title and help context follow the receivables or payables side.
    setWindowTitle(gSession.isReceivables() ? QStringLiteral("客户业务总账表") : QStringLiteral("供应商业务总账表"));
    setProperty("HelpContextID", gSession.isReceivables() ? 34010007 : 35009006);
    load();
    // The 项目 button is hidden once load() has built the tool bar.
    button(QStringLiteral("TB_XM"))->setVisible(false);
}

QList<ReportFrame::ToolButton> FrmYSAYZZ::toolButtons() const
{
    return {{"PrintSetup", "设置", "设置"}, {"TB_Print", "打印", "打印"},   {"TB_View", "预览", "预览"},
            {"TB_Out", "输出", "输出"},     {nullptr, nullptr, nullptr},    {"TB_Query", "查询", "查询"},
            {"TB_Detail", "明细", "明细"},  {"TB_XM", "项目", "项目"},      {"TB_XX", "详细", "详细"},
            {nullptr, nullptr, nullptr},    {"TB_ReFormat", "还原", "格式还原"}, {"TB_Help", "帮助", "帮助"},
            {"TB_Exit", "退出", "退出"}};
}

void FrmYSAYZZ::setUpGrid()
{
    const bool ar = gSession.isReceivables();
    // The month and the two rate columns repeat their caption in both rows and are merged down
    // below; each amount group spans three columns.
    QVector<ReportGrid::Heading> headings{
        {0, 0, 0, QStringLiteral("月份")},
        {1, 0, 0, QStringLiteral("月份")},
        {0, 1, 3, ar ? QStringLiteral("本期应收") : QStringLiteral("本期应付")},
        {0, 4, 6, ar ? QStringLiteral("本期收回") : QStringLiteral("本期付款")},
        {0, 7, 9, QStringLiteral("期末余额")},
        {0, 10, 10, QStringLiteral("月回收率(%)")},
        {1, 10, 10, QStringLiteral("月回收率(%)")},
        {0, 11, 11, QStringLiteral("年回收率(%)")},
        {1, 11, 11, QStringLiteral("年回收率(%)")}};
    // Here each group runs foreign currency, quantity, local currency, unlike the detail ledger's
    // order.
    for (int group = 0; group < 3; ++group) {
        headings.append({1, 1 + group * 3, 1 + group * 3, QStringLiteral("外币")});
        headings.append({1, 2 + group * 3, 2 + group * 3, QStringLiteral("数量")});
        headings.append({1, 3 + group * 3, 3 + group * 3, QStringLiteral("本币")});
    }
    // The month column is 500 wide with alignment 2; columns 1 to 9 are 1000 wide and the two rate
    // columns 1100.
    QVector<int> widths{500};
    QVector<int> align{2};
    for (int col = 1; col < 12; ++col) {
        widths << (col >= 10 ? 1100 : 1000);
        align << 1;
    }
    // Twelve columns with only the month fixed.
    ReportGrid::SetUp(kdGrid1, 12, 1, headings, widths, align);
    for (int col : {0, 10, 11})
        kdGrid1->MergeCells(0, col, 1, col, true);
}

void FrmYSAYZZ::formatColumns(const QString &format, QSet<int> &hidden, QMap<int, int> &widths) const
{
    // Any format outside the four leaves `hidden` and `widths` as they came.
    if (format == QStringLiteral("金额式"))
        hidden = {1, 2, 4, 5, 7, 8};
    else if (format == QStringLiteral("外币金额式"))
        hidden = {2, 5, 8};
    else if (format == QStringLiteral("数量金额式"))
        hidden = {1, 4, 7};
    else if (format != QStringLiteral("数量外币式"))
        return;
    // 金额式 shows only the three local columns, widened to 2000. For example, 外币金额式 hides 2, 5 and 8
    // and gives 1000 to 1, 3, 4, 6, 7 and 9.
    const int shown = format == QStringLiteral("金额式") ? 2000 : 1000;
    widths.insert(0, 500);
    // Hidden columns get width 0; 数量外币式 hides nothing here, so columns 1 to 9 all get 1000.
    for (int col = 1; col <= 9; ++col)
        widths.insert(col, hidden.contains(col) ? 0 : shown);
    widths.insert(10, 1100);
    widths.insert(11, 1100);
}

long FrmYSAYZZ::declareExportColumns(RTPrn &prn, KdGrid *grid)
{
    // The first non-zero result from PrnGrid stops the loop and is returned.
    for (int col = 1; col <= 11; ++col) {
        const long result = PrnGrid(grid, prn, col, QString(), 7, 0);
        if (result != 0)
            return result;
    }
    return 0;
}

bool FrmYSAYZZ::build(EngineContext &ctx, ReportSink &sink)
{
    GeneralLedgerOptions options;
    // The ZZ flags are the ones the condition dialog writes in general-ledger mode.
    options.includeDispatch = gbZZIncDL;
    options.includeUnaudited = gbZZIncWSHFP;
    return BuildGeneralLedger(ctx, query, sink, options);
}

void FrmYSAYZZ::command(const QString &key)
{
    // 明细, 项目 and 详细 do nothing here: the ledger has no drill-down.
    if (key == QLatin1String("TB_ReFormat"))
        applyDefaultWidths(CombOut->currentText());
}

void FrmYSAYZZ::queryAgain()
{
    // The dialog sees this window's object name and opens in general-ledger mode.
    FrmYSCXTJ dialog(this, parentWidget());
    ModalSeam::execDialog(&dialog);
}

QString FrmYSAYZZ::colWidthKey() const
{
    // The saved column widths are kept per side flag, apart from the detail ledger's.
    return gSession.cFlag + QStringLiteral("_KdGrid_zz");
}
