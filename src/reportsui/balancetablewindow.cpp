/*
 * A window for the customer or supplier balance table; the session's receivables flag picks the
 * wording. It lays out a 14-column grid: code, name, then opening, debit, credit and closing
 * groups of foreign, quantity and local columns. Output formats hide columns, and
 * BuildBalanceTable fills the grid using options taken from the global flags. query.bMX switches
 * between the summary and detailed listing. Drill-down opens or reuses the detail ledger window
 * and copies the query, captions, output formats and item list into it before choosing the same
 * item there.
 */
#include "reportsui/balancetablewindow.h"

#include "common/sessioncontext.h"
#include "commonui/clstask.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/rtprn.h"
#include "platform/modalseam.h"
#include "print/printreport.h"
#include "reports/balancetable.h"
#include "reportsui/ledgercond.h"
#include "reportsui/reportgrid.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>

namespace {

// The heading of a dimension's column in the balance table and the detail ledger.
QString dimensionCaption(const QString &dimension, bool detailKinds)
{
    const bool ar = gSession.isReceivables();
    if (dimension == QLatin1String("cDwCode"))
        return ar ? QStringLiteral("客户") : QStringLiteral("供应商");
    if (dimension == QLatin1String("cInvCode"))
        return QStringLiteral("产品");
    if (dimension == QLatin1String("cPerson"))
        return QStringLiteral("业务员");
    if (dimension == QLatin1String("cDeptCode"))
        return QStringLiteral("部门");
    // With detailKinds, only the four kinds a detail ledger lists get a caption. An empty result
    // tells callers to leave the heading as it is.
    if (detailKinds)
        return {};
    if (dimension == QLatin1String("cDwCCode"))
        return ar ? QStringLiteral("客户分类") : QStringLiteral("供应商分类");
    if (dimension == QLatin1String("cDwDCode"))
        return QStringLiteral("地区分类");
    if (dimension == QLatin1String("cHDwCode"))
        return ar ? QStringLiteral("客户总公司") : QStringLiteral("供应商总公司");
    if (dimension == QLatin1String("cHDptCode"))
        return QStringLiteral("主管部门");
    if (dimension == QLatin1String("cHPsnCode"))
        return QStringLiteral("主管业务员");
    if (dimension == QLatin1String("cInvCCode"))
        return QStringLiteral("产品分类");
    return {};
}

} // namespace

FrmYSZZCX::FrmYSZZCX(QWidget *parent)
    : ReportFrame(QStringLiteral("FrmYSZZCX"), parent)
{
    setWindowTitle(gSession.isReceivables() ? QStringLiteral("客户业务余额表") : QStringLiteral("供应商业务余额表"));
    setProperty("HelpContextID", gSession.isReceivables() ? 34010002 : 35009002);
    load();
    button(QStringLiteral("TB_XM"))->setVisible(false);
    // The window starts in the summary listing.
    query.bMX = false;
}

QList<ReportFrame::ToolButton> FrmYSZZCX::toolButtons() const
{
    return {{"PrintSetup", "设置", "设置"}, {"TB_Print", "打印", "打印"}, {"TB_View", "预览", "预览"},
            {"TB_Out", "输出", "输出"},     {nullptr, nullptr, nullptr},  {"TB_Query", "查询", "查询"},
            {"TB_Detail", "明细", "明细"},  {"TB_XM", "项目", "项目"},    {"TB_XX", "详细", "详细"},
            {nullptr, nullptr, nullptr},    {"TB_Help", "帮助", "帮助"}, {"TB_Exit", "退出", "退出"}};
}

void FrmYSZZCX::setUpGrid()
{
    const bool ar = gSession.isReceivables();
    // The top heading row spans columns 0–1 and the four groups 2–4, 5–7, 8–10 and 11–13. The
    // second row names each column.
    QVector<ReportGrid::Heading> headings{
        {0, 0, 1, QString()},
        {0, 2, 4, QStringLiteral("期初余额")},
        {0, 5, 7, ar ? QStringLiteral("本期应收") : QStringLiteral("本期应付")},
        {0, 8, 10, ar ? QStringLiteral("本期收回") : QStringLiteral("本期付款")},
        {0, 11, 13, QStringLiteral("期末余额")},
        {1, 0, 0, QStringLiteral("编  号")},
        {1, 1, 1, QStringLiteral("名    称")}};
    for (int group = 0; group < 4; ++group) {
        // Group g places foreign at 2+3g, quantity at 3+3g and local at 4+3g; group 3, for
        // example, gives 11, 12 and 13.
        headings.append({1, 2 + group * 3, 2 + group * 3, QStringLiteral("外币")});
        headings.append({1, 3 + group * 3, 3 + group * 3, QStringLiteral("数量")});
        headings.append({1, 4 + group * 3, 4 + group * 3, QStringLiteral("本币")});
    }
    // Code and name are wider and left-aligned. Columns 2–13 are 1000 wide with alignment 1.
    QVector<int> widths{1500, 2500};
    QVector<int> align{0, 0};
    for (int col = 2; col < 14; ++col) {
        widths << 1000;
        align << 1;
    }
    ReportGrid::SetUp(kdGrid1, 14, 2, headings, widths, align);
}

void FrmYSZZCX::formatColumns(const QString &format, QSet<int> &hidden, QMap<int, int> &widths) const
{
    const auto triples = [](int offset) {
        // Offset 0 picks the four foreign columns, 1 the quantity columns and 2 the local columns.
        return QSet<int>{2 + offset, 5 + offset, 8 + offset, 11 + offset};
    };
    QSet<int> zero;
    // The first format hides foreign and quantity and widens the local columns to 2000. The next
    // two hide quantity or foreign respectively, and the fourth hides nothing. Any other format
    // returns without touching the maps.
    if (format == QStringLiteral("金额式")) {
        hidden = triples(0) + triples(1);
        zero = hidden;
        for (int col : triples(2))
            widths.insert(col, 2000);
    } else if (format == QStringLiteral("外币金额式")) {
        hidden = zero = triples(1);
    } else if (format == QStringLiteral("数量金额式")) {
        hidden = zero = triples(0);
    } else if (format != QStringLiteral("数量外币式")) {
        return;
    }
    // Columns not already sized get 0 when hidden and 1000 otherwise, so the widened local columns
    // keep 2000.
    for (int col = 2; col < 14; ++col) {
        if (!widths.contains(col))
            widths.insert(col, zero.contains(col) ? 0 : 1000);
    }
}

long FrmYSZZCX::declareExportColumns(RTPrn &prn, KdGrid *grid)
{
    // Columns 2–13 are declared in order, and the first nonzero result stops the loop and is
    // returned.
    for (int col = 2; col <= 13; ++col) {
        const long result = PrnGrid(grid, prn, col, QString(), 7, 0);
        if (result != 0)
            return result;
    }
    return 0;
}

bool FrmYSZZCX::build(EngineContext &ctx, ReportSink &sink)
{
    BalanceOptions options;
    // drillDown copies these same flags to the detail ledger's flags.
    options.includeDispatch = gbYEIncDL;
    options.includeUnaudited = gbYEIncWSHFP;
    return BuildBalanceTable(ctx, query, sink, options);
}

void FrmYSZZCX::updateDetailButton()
{
    // When the detail dimension equals the query dimension, there is no separate detail listing,
    // so the button is left unchanged.
    if (query.StrMXXM == query.StrCXXM)
        return;
    QAction *xx = button(QStringLiteral("TB_XX"));
    // The text names the listing the button will switch to next.
    xx->setText(query.bMX ? QStringLiteral("汇总") : QStringLiteral("详细"));
    xx->setToolTip(query.bMX ? QStringLiteral("汇总列表") : QStringLiteral("详细列表"));
}

void FrmYSZZCX::queryItemChosen()
{
    updateDetailButton();
    ReportFrame::queryItemChosen();
}

void FrmYSZZCX::switchDetail()
{
    if (query.StrMXXM == query.StrCXXM)
        return;
    // Back to summary, the heading of columns 0–1 is restored from the item label. For the detail
    // listing, it takes the detail dimension's caption when one exists.
    if (query.bMX) {
        for (int col : {0, 1})
            kdGrid1->SetTextMatrix(0, col, LabItem->text());
        query.bMX = false;
    } else {
        const QString caption = dimensionCaption(query.StrMXXM, true);
        if (!caption.isEmpty()) {
            for (int col : {0, 1})
                kdGrid1->SetTextMatrix(0, col, caption);
        }
        query.bMX = true;
    }
    // Refreshes the button text and then runs the base handling for the new bMX.
    queryItemChosen();
}

void FrmYSZZCX::command(const QString &key)
{
    if (key == QLatin1String("TB_Detail"))
        drillDown();
    else if (key == QLatin1String("TB_XX"))
        switchDetail();
}

void FrmYSZZCX::queryAgain()
{
    FrmYSCXTJ dialog(this, parentWidget());
    ModalSeam::execDialog(&dialog);
}

void FrmYSZZCX::drillDown()
{
    QAction *detail = button(QStringLiteral("TB_Detail"));
    // Two rows or fewer hold only headings. A disabled button means a drill-down is already under
    // way.
    if (kdGrid1->Rows() <= 2 || !detail->isEnabled())
        return;
    const QString task = gSession.cFlag + QStringLiteral("060202");
    // Any task left from an earlier drill-down is ended first. If the task cannot begin, nothing
    // changes and the button stays enabled.
    TaskEnd(task);
    if (!TaskBegin(task))
        return;
    // Kept disabled while the detail window is prepared; processEvents below can deliver another
    // click.
    detail->setEnabled(false);
    gbMXIncDL = gbYEIncDL;
    gbMXIncWSHFP = gbYEIncWSHFP;
    if (!m_detailWindow)
        m_detailWindow = ReportFrame::open(QStringLiteral("FrmYSMXCX"), parentWidget());
    ReportFrame *d = m_detailWindow;
    // If the window could not be opened, the task is ended and the button re-enabled.
    if (!d) {
        TaskEnd(task);
        detail->setEnabled(true);
        return;
    }
    // The same query; the detail ledger keeps its own digest and the
    // balance bounds are not its.
    const QString digest = d->query.cDigest;
    d->query = query;
    d->query.cDigest = digest;
    // The balance bounds are cleared so that they do not filter the detail ledger.
    d->query.StrYE1.clear();
    d->query.StrYE2.clear();
    d->LblExch->setText(LblExch->text());
    d->LblPeriod->setText(LblPeriod->text());
    d->LabItem->setText(LabItem->text());
    const QString objectCaption = dimensionCaption(query.StrCXXM, false);
    const QString detailCaption = dimensionCaption(query.StrMXXM, true);
    // The detail window's columns 2–3 take the query object's caption and 4–5 the detail object's,
    // each only when the caption is known.
    for (int col : {2, 3}) {
        if (!objectCaption.isEmpty())
            d->kdGrid1->SetTextMatrix(0, col, objectCaption);
    }
    for (int col : {4, 5}) {
        if (!detailCaption.isEmpty())
            d->kdGrid1->SetTextMatrix(0, col, detailCaption);
    }
    QStringList formats;
    for (int i = 0; i < CombOut->count(); ++i)
        formats << CombOut->itemText(i);
    d->setOutputFormats(formats);
    d->CombOut->setCurrentIndex(CombOut->currentIndex());
    QStringList items;
    for (int i = 0; i < CombItem->count(); ++i)
        items << CombItem->itemText(i);
    // Signals are blocked while the list is refilled and left unselected, so the detail window
    // reacts only to chooseItem below.
    d->CombItem->blockSignals(true);
    d->CombItem->clear();
    d->CombItem->addItems(items);
    d->CombItem->setCurrentIndex(-1);
    d->CombItem->blockSignals(false);
    d->LabSum->setText(LabItem->text() + QStringLiteral("业务明细账"));
    d->raise();
    QApplication::processEvents();
    // The same index is chosen as in this window, which works because the items were copied in the
    // same order.
    d->chooseItem(CombItem->currentIndex());
    d->show();
    d->activateWindow();
    if (detail)
        detail->setEnabled(true);
}
