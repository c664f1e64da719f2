/*
 * Shows the payment or receipt forecast in a 22-column grid from a Forecast::Conditions the dialog
 * fills. setLabels and setOutputs prepare the captions and output formats, and fillItems fills the
 * item combo and calls LoadData. Each item choice and each TB_Detail or TB_Open press calls
 * LoadData again. LoadData refreshes button visibility, reads the detail and open states into the
 * conditions, rebuilds the header, then computes and appends rows. setOutputWidths hides columns
 * by giving them width zero, for the output format and for the condition flags.
 */
#include "analysisui/frmysskyc2.h"

#include "analysis/itementries.h"
#include "analysisui/analysiswindows.h"
#include "analysisui/frmskyc.h"
#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "common/archivelookups.h"
#include "common/sessioncontext.h"
#include "kit/kderror.h"
#include "platform/controls/kdgrid.h"
#include "print/printreport.h"
#include "queriesui/documentviewer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QToolBar>

using namespace AnalysisWindows;

namespace {

QString task()
{
    return gSession.cFlag + QStringLiteral("060305");
}

const QVector<AnalysisFrame::Button> &buttons()
{
    static const QVector<AnalysisFrame::Button> list{
        {"TB_Print", "打印", "打印", QStyle::SP_FileIcon},
        {"TB_View", "预览", "预览", QStyle::SP_FileDialogContentsView},
        {"TB_Out", "输出", "输出", QStyle::SP_DialogSaveButton},
        {"", "", "", QStyle::SP_CustomBase},
        {"TB_Find", "查询", "查询", QStyle::SP_FileDialogStart},
        {"TB_Detail", "详细", "详细", QStyle::SP_FileDialogDetailedView},
        {"TB_Open", "展开", "切换", QStyle::SP_DirOpenIcon},
        {"TB_Vouch", "单据", "单据", QStyle::SP_FileDialogInfoView},
        {"tl2", "", "", QStyle::SP_CustomBase},
        {"TB_HELP", "帮助", "帮助", QStyle::SP_DialogHelpButton},
        {"TB_Exit", "退出", "退出", QStyle::SP_DialogCloseButton},
    };
    return list;
}

// Output format names; setOutputWidths compares the combo text against them, so they must match
// what setOutputs adds.
const QString kAmounts = QStringLiteral("金额式");
const QString kForeign = QStringLiteral("外币金额式");
const QString kQuantity = QStringLiteral("数量金额式");
const QString kQuantityForeign = QStringLiteral("数量外币式");

} // namespace

FrmYsSkYc2::FrmYsSkYc2(QWidget *parent)
    : AnalysisFrame(QStringLiteral("FrmYsSkYc2"), buttons(), parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    const QString title = receivables() ? QStringLiteral("收款预测") : QStringLiteral("付款预测");
    setWindowTitle(title);
    LabSum->setText(title);
    nameHeaderLabels(QStringLiteral("预测日期:"));
    setProperty("HelpContextID", receivables() ? 34010008 : 35009007);
    // Checkable so LoadData can read their pressed state as the detail and open conditions.
    for (const char *key : {"TB_Detail", "TB_Open"})
        button(QLatin1String(key))->setCheckable(true);
    PrnMarginCls().MarginInit(this, 18);
    connect(CombOut, &QComboBox::activated, this, [this] { setOutputWidths(); });
    connect(CombItem, &QComboBox::activated, this, [this] {
        // Index 0 means no single item; any other entry sets the current item code before
        // reloading.
        conditions.cCurItem = CombItem->currentIndex() <= 0 ? QString() : Analysis::itemCode(CombItem->currentText());
        LoadData();
    });
    connect(kdGrid1, &KdGrid::DblClick, this, [this](int, int) { drill(); });
    // Builds the empty header once so the grid has its layout before any data is loaded.
    HeadRedraw();
    resize(900, 600);
}

FrmYsSkYc2::~FrmYsSkYc2()
{
    if (!m_closed)
        TaskEnd(task());
}

FrmYsSkYc2 *FrmYsSkYc2::openWindow()
{
    return openWindowOf<FrmYsSkYc2>();
}

void FrmYsSkYc2::setLabels(const QString &object, const QString &currency, const QString &dates)
{
    LblItem->setText(object);
    LblExch->setText(currency);
    LblPeriod->setText(dates);
    // Each new set of labels resets the view to detail pressed and open released for the next
    // load.
    button(QStringLiteral("TB_Detail"))->setChecked(true);
    button(QStringLiteral("TB_Open"))->setChecked(false);
}

void FrmYsSkYc2::setOutputs(bool foreign)
{
    CombOut->clear();
    // Order is amounts, foreign amounts, quantity, then quantity with foreign; the two foreign
    // forms appear only when foreign is set.
    CombOut->addItem(kAmounts);
    if (foreign)
        CombOut->addItem(kForeign);
    CombOut->addItem(kQuantity);
    if (foreign)
        CombOut->addItem(kQuantityForeign);
    CombOut->setCurrentIndex(0);
}

QString FrmYsSkYc2::dateCaption() const
{
    return QStringLiteral("预测日期: ") + LblPeriod->text();
}

void FrmYsSkYc2::fillItems()
{
    EngineContext ctx = SessionEngineContext();
    const Forecast::Conditions &c = conditions;
    CombItem->clear();
    try {
        CombItem->addItems(Analysis::itemEntries(ctx, Forecast::itemColumn(gSession.cFlag, c.cYcObject), c.FLCode1,
                                                 c.FLCode2, c.bCXFW));
    } catch (const KdError &error) {
        // A failed lookup keeps whatever entries were added and still goes on to load data.
        ShowMsg(error.description(), MsgStyle::Warning);
    }
    int chosen = 0;
    // No preselection when bCXFW is set or FLCode1 is empty; otherwise the last entry whose code
    // equals FLCode1 wins, since the loop does not stop at a match.
    for (int i = 1; !c.bCXFW && !c.FLCode1.isEmpty() && i < CombItem->count(); ++i) {
        if (Analysis::itemCode(CombItem->itemText(i)) == c.FLCode1)
            chosen = i;
    }
    CombItem->setCurrentIndex(chosen);
    // cCurItem gets FLCode1 only when an entry was matched, otherwise it is cleared.
    conditions.cCurItem = chosen == 0 ? QString() : c.FLCode1;
    LoadData();
}

void FrmYsSkYc2::HeadRedraw()
{
    const bool ar = receivables();
    kdGrid1->SetRedraw(false);
    // Shrinking to zero first drops the old data rows and merges before the two fixed header rows
    // and two fixed columns are set up.
    kdGrid1->SetCols(0);
    kdGrid1->SetRows(0);
    kdGrid1->SetCols(22);
    kdGrid1->SetRows(2);
    kdGrid1->SetFixedRows(2);
    kdGrid1->SetFixedCols(2);
    const auto group = [this](int first, const QString &caption, const QStringList &subs, int width) {
        // A group with sub captions spans one column per caption and merges its top row across;
        // without them it spans one column and merges both header rows downward. Example: group(8,
        // ..., three, ...) covers columns 8 to 10.
        const int last = first + int(qMax<qsizetype>(1, subs.size())) - 1;
        for (int col = first; col <= last; ++col) {
            kdGrid1->SetCellText(0, col, caption);
            kdGrid1->SetCellText(1, col, subs.isEmpty() ? caption : subs.at(col - first));
            kdGrid1->SetColWidth(col, width);
            kdGrid1->SetColAlignment(col, 1);
        }
        kdGrid1->MergeCells(0, first, subs.isEmpty() ? 1 : 0, last);
    };
    const QStringList codeName{QStringLiteral("编号"), QStringLiteral("名称")};
    const QStringList three{QStringLiteral("数量"), QStringLiteral("外币"), QStringLiteral("本币")};
    // Columns 0-1 hold the forecast object and 2-3 the detail object, or the forecast object again
    // when detail is off. Columns 4-7 hold document fields, then come four groups of three at 8,
    // 11, 14 and 17, and the prepayment pair at 20-21.
    group(0, conditions.cYcObject, codeName, 1500);
    group(2, conditions.bDetail ? conditions.cMxObject : conditions.cYcObject, codeName, 1500);
    group(4, QStringLiteral("单据类型"), {}, 1500);
    group(5, QStringLiteral("单据号"), {}, 1500);
    group(6, QStringLiteral("单据日期"), {}, 1200);
    group(7, QStringLiteral("到期日"), {}, 1200);
    group(8, QStringLiteral("金额"), three, 1600);
    group(11, ar ? QStringLiteral("收款总计") : QStringLiteral("付款总计"), three, 1600);
    group(14, QStringLiteral("货款"), three, 1600);
    group(17, ar ? QStringLiteral("其他应收款") : QStringLiteral("其他应付款"), three, 1600);
    group(20, ar ? QStringLiteral("预收款") : QStringLiteral("预付款"), {QStringLiteral("外币"), QStringLiteral("本币")}, 1600);
    for (int col = 0; col <= 7; ++col)
        kdGrid1->SetColAlignment(col, 0);
    kdGrid1->SetColWidth(1, 2500);
    kdGrid1->SetColWidth(3, 2500);
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    kdGrid1->setFont(font);
    // Called after the fixed widths above so the format and condition flags can zero them.
    setOutputWidths();
    kdGrid1->SetRedraw(true);
}

bool FrmYsSkYc2::detailShown() const
{
    return conditions.bDetail && conditions.cMxObject != conditions.cYcObject;
}

void FrmYsSkYc2::setOutputWidths()
{
    const QString format = CombOut->currentText();
    // Which of quantity, foreign and local each format shows.
    const bool quantity = format == kQuantity || format == kQuantityForeign;
    const bool foreign = format == kForeign || format == kQuantityForeign;
    for (int col = 8; col <= 19; ++col) {
        // Example: column 13 gives (13-8)%3 = 2, a local column kept visible; column 9 gives 1,
        // hidden unless the format has foreign amounts.
        const int part = (col - 8) % 3;     // 0 quantity, 1 foreign, 2 local
        kdGrid1->SetColWidth(col, (part == 0 && !quantity) || (part == 1 && !foreign) ? 0 : 1600);
    }
    kdGrid1->SetColWidth(20, foreign ? 1600 : 0);
    kdGrid1->SetColWidth(21, 1600);
    kdGrid1->SetColWidth(2, detailShown() ? 1500 : 0);
    kdGrid1->SetColWidth(3, detailShown() ? 2500 : 0);
    // These loops run after the format widths, so a condition flag hides a group whatever the
    // format; with bOpen off, the document columns and the amount group 8-10 are hidden.
    const bool open = conditions.bOpen;
    const int docWidths[] = {1500, 1500, 1200, 1200};
    for (int col = 4; col <= 7; ++col)
        kdGrid1->SetColWidth(col, open ? docWidths[col - 4] : 0);
    for (int col = 8; col <= 10 && !open; ++col)
        kdGrid1->SetColWidth(col, 0);
    for (int col = 14; col <= 16 && !conditions.bHk; ++col)
        kdGrid1->SetColWidth(col, 0);
    for (int col = 17; col <= 19 && !conditions.bYsk; ++col)
        kdGrid1->SetColWidth(col, 0);
    for (int col = 20; col <= 21 && !conditions.bPre; ++col)
        kdGrid1->SetColWidth(col, 0);
}

void FrmYsSkYc2::SetSkycButtons()
{
    const Forecast::Conditions &c = conditions;
    const auto inventory = [](const QString &o) { return o == QStringLiteral("存货") || o == QStringLiteral("存货分类"); };
    button(QStringLiteral("TB_Detail"))->setVisible(c.cYcObject != c.cMxObject);
    // The open view is offered only when neither object is inventory or an inventory class and
    // iNum is 0; TB_Vouch appears only while that view is pressed.
    const bool openShown = !inventory(c.cYcObject) && !inventory(c.cMxObject) && c.iNum == 0;
    button(QStringLiteral("TB_Open"))->setVisible(openShown);
    button(QStringLiteral("TB_Vouch"))->setVisible(openShown && button(QStringLiteral("TB_Open"))->isChecked());
}

void FrmYsSkYc2::LoadData()
{
    Toolbar1->setEnabled(false);
    // Visibility is refreshed before reading the buttons, because bOpen counts TB_Open only while
    // it is visible.
    SetSkycButtons();
    conditions.bDetail = button(QStringLiteral("TB_Detail"))->isChecked();
    conditions.bOpen = button(QStringLiteral("TB_Open"))->isChecked() && button(QStringLiteral("TB_Open"))->isVisible();
    // HeadRedraw empties the grid, so each load starts from the header alone.
    HeadRedraw();
    const QString busy = QStringLiteral("正在准备数据信息,请稍候...");
    ProgressBar1->setFormat(busy);
    // A 0-0 range shows a busy indicator, and processEvents paints it while user input stays
    // queued.
    ProgressBar1->setRange(0, 0);
    ProgressBar1->show();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    EngineContext ctx = SessionEngineContext();
    try {
        const QVector<Forecast::Row> rows = Forecast::compute(ctx, conditions);
        kdGrid1->SetRedraw(false);
        for (const QStringList &row : Forecast::gridRows(conditions, rows, detailShown(), gSession.iQuanDecDgt))
            kdGrid1->AddRowText(row.join(QLatin1Char('\t')));
    } catch (const KdError &error) {
        // The toolbar comes back whatever failed, so the window can be closed.
        ShowMsg(QStringLiteral("数据库操作发生异常错误！错误原因为") + error.description(), MsgStyle::Warning);
    }
    // Redraw and the progress bar are restored outside the try as well.
    kdGrid1->SetRedraw(true);
    ProgressBar1->hide();
    ShowMessages(ctx.messages);
    Toolbar1->setEnabled(true);
}

void FrmYsSkYc2::drill()
{
    const int row = kdGrid1->Row();
    const QString typeName = kdGrid1->CellText(row, 4);
    // Only data rows below the two header rows in the open view, with a type in column 4, open a
    // document; the number comes from column 5.
    if (row < 2 || typeName.isEmpty() || !conditions.bOpen)
        return;
    EngineContext ctx = SessionEngineContext();
    ShowVouchDocument(this, ctx, gSession.cFlag, GetVouchTypeName(ctx, typeName, 1), kdGrid1->CellText(row, 5), QString());
}

void FrmYsSkYc2::onButton(const QString &key)
{
    if (key == QLatin1String("TB_Print")) {
        PrnSet(PrintPrint);
    } else if (key == QLatin1String("TB_View") || key == QLatin1String("TB_Out")) {
        // Preview and export need at least one data row beyond the two header rows.
        if (kdGrid1->Rows() >= 3)
            PrnSet(key == QLatin1String("TB_View") ? PrintPreview : PrintExport);
    } else if (key == QLatin1String("TB_Find")) {
        frmSkyc::open(parentWidget());
        return;
    } else if (key == QLatin1String("TB_Detail") || key == QLatin1String("TB_Open")) {
        // The checkable button has already toggled, so LoadData reads its new state.
        LoadData();
    } else if (key == QLatin1String("TB_Vouch")) {
        drill();
        return;
    } else if (key == QLatin1String("TB_Exit")) {
        close();
        return;
    }
    SetSkycButtons();
}

void FrmYsSkYc2::closeEvent(QCloseEvent *event)
{
    m_closed = true;
    // Saves the one layout the constructor loaded; m_closed keeps the destructor from ending the
    // task a second time.
    PrnMarginCls().MarginSave(this, 18);
    if (dialog)
        dialog->deleteLater();
    TaskEnd(task());
    event->accept();
}
