/*
 * Holds the business detail ledger window's grid layout, commands and drill-outs, plus two helpers
 * shared with other ledger windows. The constructor adds a stop button and a hidden print grid,
 * then load(). setUpGrid builds a two-row heading over 21 or 24 columns, and formatColumns hides
 * columns per output format. build hands the query and the MX include flags to DetailLedger::Build
 * while the stop button shows. openBalanceTable copies the query, captions, formats and item list
 * into the balance table window. showVoucher and showDocument read the current row's DetailCol
 * cells, and PrintAllGroups copies the layout into KdGrid2 for PrnByGroup.
 */
#include "reportsui/detailledgerwindow.h"

#include "common/archivelookups.h"
#include "common/msgstyle.h"
#include "common/sessioncontext.h"
#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "documents/vouchlistquery.h"
#include "kit/kddatabase.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/rtprn.h"
#include "platform/modalseam.h"
#include "queriesui/documentviewer.h"
#include "print/printreport.h"
#include "reports/detailledger.h"
#include "reportsui/ledgercond.h"
#include "vouchersui/frmzzpzvoucher.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Twips per column; the document number holds a whole ten-digit number.
const QVector<int> kDefaultWidths{400, 400, 1500, 2000, 0, 0, 1200, 1200, 1600, 0, 0, 1000, 1000, 2000, 1000, 1000, 2000,
                                  1000, 1000, 2000, 0, 3000, 3000, 3000};

// Only the receivables side has columns 21 to 23; payables stops after column 20.
int columnCount()
{
    return gSession.isReceivables() ? 24 : 21;
}

} // namespace

// Only the layout and the fixed heading rows are copied; data rows are left to the caller.
void CopyGridForPrint(const KdGrid *source, KdGrid *print, const QVector<ReportGrid::Heading> &merged)
{
    QVector<int> widths, alignments;
    for (int col = 0; col < source->Cols(); ++col) {
        widths << source->ColWidth(col);
        alignments << source->ColAlignment(col);
    }
    ReportGrid::SetUp(print, source->Cols(), source->FixedCols(), merged, widths, alignments);
    for (int row = 0; row < source->FixedRows(); ++row) {
        for (int col = 0; col < source->Cols(); ++col)
            print->SetTextMatrix(row, col, source->TextMatrix(row, col));
    }
}

FrmYSMXCX::FrmYSMXCX(QWidget *parent)
    : ReportFrame(QStringLiteral("FrmYSMXCX"), parent)
{
    // The title and help context follow the session's receivables or payables side.
    setWindowTitle(gSession.isReceivables() ? QStringLiteral("客户业务明细账") : QStringLiteral("供应商业务明细账"));
    setProperty("HelpContextID", gSession.isReceivables() ? 34010003 : 35009003);
    cmdStop = new QPushButton(QStringLiteral("停止统计"), Picture2);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    cmdStop->hide();
    if (auto *strip = qobject_cast<QHBoxLayout *>(Picture2->layout()))
        strip->addWidget(cmdStop);
    // The click only raises the stop flag and hides the button; DetailLedger::Build is what stops.
    connect(cmdStop, &QPushButton::clicked, this, [this] {
        m_stopRequested = true;
        cmdStop->hide();
    });
    // The second grid stays hidden; PrintAllGroups fills it with the layout for each printout.
    KdGrid2 = new KdGrid(this);
    KdGrid2->setObjectName(QStringLiteral("KdGrid2"));
    KdGrid2->hide();
    load();
    button(QStringLiteral("TB_ReFormat"))->setToolTip(QStringLiteral("格式还原"));
}

QList<ReportFrame::ToolButton> FrmYSMXCX::toolButtons() const
{
    return {{"PrintSetup", "设置", "设置"},    {"TB_Print", "打印", "打印"}, {"TB_View", "预览", "预览"},
            {"TB_Out", "输出", "输出"},        {"TB_LD", "连打", "连打"},    {nullptr, nullptr, nullptr},
            {"TB_Query", "查询", "查询"},      {"TB_Sum", "总账", "总账"},   {"TB_DJ", "单据", "单据"},
            {"TB_PZ", "凭证", "凭证"},         {"TB_ReFormat", "还原", "格式还原"},
            {"TB_Help", "帮助", "帮助"},       {"TB_Exit", "退出", "退出"}};
}

// Each entry reads as heading row, first column, last column and caption. Row 0 merges year, query
// object, detail object and the three amount groups over two or three columns.
QVector<ReportGrid::Heading> FrmYSMXCX::headings() const
{
    const bool ar = gSession.isReceivables();
    QVector<ReportGrid::Heading> h{
        {0, 0, 1, QStringLiteral("%1年").arg(gSession.iYear)},
        {1, 0, 0, QStringLiteral("月")},
        {1, 1, 1, QStringLiteral("日")},
        {0, 2, 3, kdGrid1 ? kdGrid1->TextMatrix(0, 2) : QString()},
        {1, 2, 2, QStringLiteral("编  号")},
        {1, 3, 3, QStringLiteral("名    称")},
        {0, 4, 5, kdGrid1 ? kdGrid1->TextMatrix(0, 4) : QString()},
        {1, 4, 4, QStringLiteral("编  号")},
        {1, 5, 5, QStringLiteral("名    称")},
        {0, 11, 13, ar ? QStringLiteral("本期应收") : QStringLiteral("本期应付")},
        {0, 14, 16, ar ? QStringLiteral("本期收回") : QStringLiteral("本期付款")},
        {0, 17, 19, QStringLiteral("余    额")},
    };
    // Columns 6 to 10 carry the same caption in both rows; setUpGrid merges each down its column.
    const char *single[] = {"摘    要", "单据类型", "单据编号", "汇率", "单价"};
    for (int i = 0; i < 5; ++i) {
        h.append({0, 6 + i, 6 + i, QString::fromUtf8(single[i])});
        h.append({1, 6 + i, 6 + i, QString::fromUtf8(single[i])});
    }
    // Each amount group at 11, 14 and 17 has quantity, foreign currency and local currency, in
    // that order.
    for (int group = 0; group < 3; ++group) {
        h.append({1, 11 + group * 3, 11 + group * 3, QStringLiteral("数量")});
        h.append({1, 12 + group * 3, 12 + group * 3, QStringLiteral("外币")});
        h.append({1, 13 + group * 3, 13 + group * 3, QStringLiteral("本币")});
    }
    const char *tail[] = {"凭证线索号", "订单号", "发货单号", "收款单对应单据号"};
    // On payables this adds only column 20; on receivables it adds columns 20 to 23 with the four
    // tail captions.
    for (int col = 20; col < columnCount(); ++col) {
        h.append({0, col, col, QString::fromUtf8(tail[col - 20])});
        h.append({1, col, col, QString::fromUtf8(tail[col - 20])});
    }
    return h;
}

void FrmYSMXCX::setUpGrid()
{
    // Heading cells spanning both rows are merged down their column.
    QVector<int> widths = kDefaultWidths;
    // kDefaultWidths has 24 entries, so payables drops the last three.
    widths.resize(columnCount());
    QVector<int> align(columnCount(), 1);
    // Code, name, summary and document columns 2 to 8 and the tail columns get alignment 0; every
    // other column gets 1, and the first 6 columns are fixed.
    for (int col = 2; col <= 8; ++col)
        align[col] = 0;
    for (int col = 20; col < columnCount(); ++col)
        align[col] = 0;
    ReportGrid::SetUp(kdGrid1, columnCount(), 6, headings(), widths, align);
    for (int col = 6; col <= 10; ++col)
        kdGrid1->MergeCells(0, col, 1, col, true);
    for (int col = 20; col < columnCount(); ++col)
        kdGrid1->MergeCells(0, col, 1, col, true);
}

// When either code field is set, the codes are compared case-insensitively; otherwise the
// dimension names are. Two "cDwCode" sides count as the same, so the detail columns 4 and 5 are
// hidden.
bool FrmYSMXCX::sameDimension() const
{
    if (!query.FLCode.isEmpty() || !query.MXCode.isEmpty())
        return query.FLCode.compare(query.MXCode, Qt::CaseInsensitive) == 0;
    return query.StrCXXM.compare(query.StrMXXM, Qt::CaseInsensitive) == 0;
}

void FrmYSMXCX::formatColumns(const QString &format, QSet<int> &hidden, QMap<int, int> &widths) const
{
    // 金额式 hides rate, unit price and the quantity and foreign columns of all three groups, leaving
    // only local amounts.
    if (format == QStringLiteral("金额式")) {
        hidden = {9, 10, 11, 12, 14, 15, 17, 18};
        for (int col : {11, 12, 14, 15, 17, 18})
            widths.insert(col, 0);
    } else if (format == QStringLiteral("外币金额式")) {
        // 外币金额式 hides unit price and the quantity columns and widens rate and the three foreign
        // columns to 2000.
        hidden = {10, 11, 14, 17};
        for (int col : {9, 12, 15, 18})
            widths.insert(col, 2000);
    } else if (format == QStringLiteral("数量金额式")) {
        // 数量金额式 hides rate and the foreign columns; quantity and unit price stay.
        hidden = {9, 12, 15, 18};
        for (int col : {9, 12, 15, 18})
            widths.insert(col, 0);
    } else if (format == QStringLiteral("数量外币式")) {
        // 数量外币式 keeps `hidden` as it came and sets columns 9 up to the second-last column to 1000.
        for (int col = 9; col < columnCount() - 1; ++col)
            widths.insert(col, 1000);
    }
    if (sameDimension())
        hidden << 4 << 5;
    // Column 20 is hidden in every format.
    hidden << 20;
}

void FrmYSMXCX::applyDefaultWidths(const QString &format)
{
    // The grid's own widths first, then the format's.
    const QString flCaption = kdGrid1->TextMatrix(0, 2), mxCaption = kdGrid1->TextMatrix(0, 4);
    const int rows = kdGrid1->Rows();
    // With no data rows below the two headings, the grid is rebuilt; otherwise only the widths go
    // back to kDefaultWidths, with 0 past its end.
    if (rows <= 2)
        setUpGrid();
    else {
        for (int col = 0; col < columnCount(); ++col)
            kdGrid1->SetColWidth(col, kDefaultWidths.value(col));
    }
    for (int col : {2, 3})
        kdGrid1->SetTextMatrix(0, col, flCaption);
    for (int col : {4, 5})
        kdGrid1->SetTextMatrix(0, col, mxCaption);
    // The base class then applies the output format on top of these widths.
    ReportFrame::applyDefaultWidths(format);
}

QString FrmYSMXCX::colWidthKey() const
{
    return gSession.cFlag + QStringLiteral("_KdGrid_mx");
}

long FrmYSMXCX::declareExportColumns(RTPrn &prn, KdGrid *grid)
{
    // Columns 1 to 8 and 9 to 17 are declared with different PrnGrid arguments; the first non-zero
    // result stops the loop and is returned.
    for (int col = 1; col <= 17; ++col) {
        const long result = col <= 8 ? PrnGrid(grid, prn, col, QString(), 10, 50) : PrnGrid(grid, prn, col, QString(), 7, 0);
        if (result != 0)
            return result;
    }
    return 0;
}

bool FrmYSMXCX::build(EngineContext &ctx, ReportSink &sink)
{
    const bool differ = !sameDimension();
    // The detail object's code and name columns show only when the detail dimension differs from
    // the query object's.
    kdGrid1->SetColWidth(4, differ ? 1500 : 0);
    kdGrid1->SetColWidth(5, differ ? 2000 : 0);
    // The stop button shows only while Build runs and is hidden again whether it succeeds or not.
    cmdStop->show();
    DetailLedger::Sources sources;
    sources.includeDispatch = gbMXIncDL;
    sources.includeUnaudited = gbMXIncWSHFP;
    const bool ok = DetailLedger::Build(ctx, query, sink, sources);
    cmdStop->hide();
    return ok;
}

void FrmYSMXCX::command(const QString &key)
{
    // Keys not named here do nothing in this window.
    if (key == QLatin1String("TB_LD"))
        PrintAllGroups();
    else if (key == QLatin1String("TB_Sum"))
        openBalanceTable();
    else if (key == QLatin1String("TB_DJ"))
        showDocument();
    else if (key == QLatin1String("TB_PZ"))
        showVoucher();
    else if (key == QLatin1String("TB_ReFormat"))
        applyDefaultWidths(CombOut->currentText());
}

void FrmYSMXCX::queryAgain()
{
    // The dialog gets this window as its result window and so opens in detail mode.
    FrmYSCXTJ dialog(this, parentWidget());
    ModalSeam::execDialog(&dialog);
}

void FrmYSMXCX::drillDown()
{
    openBalanceTable();
}

void FrmYSMXCX::openBalanceTable()
{
    QAction *sum = button(QStringLiteral("TB_Sum"));
    // Two rows are the headings only, so there is nothing to carry over. A disabled 总账 button
    // means a transfer is already running.
    if (kdGrid1->Rows() <= 2 || !sum->isEnabled())
        return;
    // The task uses the balance table's rights code 060201. It is ended first so that a task left
    // over does not block TaskBegin.
    const QString task = gSession.cFlag + QStringLiteral("060201");
    TaskEnd(task);
    if (!TaskBegin(task))
        return;
    sum->setEnabled(false);
    // The balance table's include flags take the detail ledger's, so both windows build from the
    // same sources.
    gbYEIncDL = gbMXIncDL;
    gbYEIncWSHFP = gbMXIncWSHFP;
    // The QPointer reuses a balance window that is still alive. If none can be opened, the task is
    // released and the button is enabled again.
    if (!m_balanceWindow)
        m_balanceWindow = ReportFrame::open(QStringLiteral("FrmYSZZCX"), parentWidget());
    ReportFrame *b = m_balanceWindow;
    if (!b) {
        TaskEnd(task);
        sum->setEnabled(true);
        return;
    }
    // The balance window keeps its own balance range across the query copy. The digest filter is
    // dropped, and bMX is set for one line per detail object.
    const QString low = b->query.StrYE1, high = b->query.StrYE2;
    b->query = query;
    b->query.cDigest.clear();
    b->query.StrYE1 = low;
    b->query.StrYE2 = high;
    b->query.bMX = true;
    b->LblExch->setText(LblExch->text());
    b->LblPeriod->setText(LblPeriod->text());
    b->LabItem->setText(LabItem->text());
    // The balance table's columns 0 and 1 take the detail object captions from columns 4 and 5
    // here.
    for (int col : {0, 1})
        b->kdGrid1->SetTextMatrix(0, col, kdGrid1->TextMatrix(0, 4 + col));
    QStringList formats;
    for (int i = 0; i < CombOut->count(); ++i)
        formats << CombOut->itemText(i);
    b->setOutputFormats(formats);
    b->CombOut->setCurrentIndex(CombOut->currentIndex());
    QStringList items;
    for (int i = 0; i < CombItem->count(); ++i)
        items << CombItem->itemText(i);
    // Signals are blocked while the item list is replaced and left with no current item.
    // chooseItem below then picks the same item as this window.
    b->CombItem->blockSignals(true);
    b->CombItem->clear();
    b->CombItem->addItems(items);
    b->CombItem->setCurrentIndex(-1);
    b->CombItem->blockSignals(false);
    b->LabSum->setText(LabItem->text() + QStringLiteral("业务余额表"));
    b->raise();
    QApplication::processEvents();
    b->chooseItem(CombItem->currentIndex());
    b->show();
    b->activateWindow();
    if (sum)
        sum->setEnabled(true);
}

void FrmYSMXCX::showVoucher()
{
    // Rows 0 and 1 are headings and have no voucher.
    const int row = kdGrid1->Row();
    if (row < 2)
        return;
    const QString id = kdGrid1->TextMatrix(row, DetailCol::PZID).trimmed();
    const QString type = kdGrid1->TextMatrix(row, DetailCol::VType);
    // Without a voucher id, rows with no type or of type 发货单 return silently; other rows say the
    // voucher is not made yet.
    if (id.isEmpty()) {
        if (!type.isEmpty() && type.trimmed() != QStringLiteral("发货单"))
            ShowMsg(QStringLiteral("凭证尚未生成，暂时不能联查凭证。"), MsgStyle::Information);
        return;
    }
    EngineContext ctx = SessionEngineContext();
    // The voucher's existence in GL_accvouch is checked first so that a removed voucher gets its
    // own message rather than an empty viewer.
    if (!ctx.db.Scalar(QStringLiteral("SELECT 1 FROM GL_accvouch WHERE coutno_id = ? LIMIT 1"), {id}).isValid()) {
        ShowMsg(QStringLiteral("数据库中已查不到此凭证,联查失败"), MsgStyle::Warning);
        return;
    }
    ViewLedgerVoucher(this, ctx, id);
}

void FrmYSMXCX::showDocument()
{
    // Dispatch notes belong to the sales module, which shows them itself.
    const int row = kdGrid1->Row();
    // Spaces are removed before comparing the type, so a padded 发货单 matches too. Only rows with a
    // document number get the warning.
    if (row >= 2 && kdGrid1->TextMatrix(row, DetailCol::VType).remove(QLatin1Char(' ')) == QStringLiteral("发货单")
        && !kdGrid1->TextMatrix(row, DetailCol::VID).isEmpty()) {
        ShowMsg(QStringLiteral("未找到符合条件的原始单据！"), MsgStyle::Warning);
        return;
    }
    OpenSourceDocument(kdGrid1, row, DetailCol::VType, DetailCol::VID, {DetailCol::IncAmount, DetailCol::DecAmount},
                       parentWidget());
}

void OpenSourceDocument(const KdGrid *grid, int row, int typeCol, int numberCol, const QList<int> &amountCols,
                        QWidget *parent)
{
    // Heading rows and rows with no document number give nothing, not even a message.
    if (row < grid->FixedRows())
        return;
    const QString number = grid->TextMatrix(row, numberCol);
    if (number.isEmpty())
        return;
    Q_UNUSED(amountCols)
    EngineContext ctx = SessionEngineContext();
    // The row's type name is turned into the viewer's type before the document is looked up by
    // number.
    const QString type = GetVouchTypeName(ctx, grid->TextMatrix(row, typeCol), 1);
    if (!ShowVouchDocument(parent, ctx, gSession.cFlag, type, number, QString()))
        ShowMsg(QStringLiteral("未找到符合条件的原始单据！"), MsgStyle::Warning);
}

void FrmYSMXCX::PrintAllGroups()
{
    // The merged headings carry no captions; CopyGridForPrint copies the heading texts from
    // kdGrid1.
    QVector<ReportGrid::Heading> merged{{0, 0, 1, {}}, {0, 2, 3, {}}, {0, 4, 5, {}}, {0, 11, 13, {}},
                                        {0, 14, 16, {}}, {0, 17, 19, {}}};
    CopyGridForPrint(kdGrid1, KdGrid2, merged);
    // Columns 6 to 10 are merged down both heading rows, as in setUpGrid.
    for (int col = 6; col <= 10; ++col)
        KdGrid2->MergeCells(0, col, 1, col, true);
    // The two fixed heading rows are passed so that each printout repeats them.
    PrnByGroup(this, kdGrid1, KdGrid2, 2, QVariant(), QString());
}
