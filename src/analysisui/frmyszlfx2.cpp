/*
 * Shows the aging analysis result: a grid whose columns come from Aging::buildColumns and whose
 * rows come from Aging::compute. FrmYSZLFX1's confirm fills the public condition fields, and
 * conditions() assembles them for each computation, adding the dialog's live controls while that
 * dialog exists. Every computation goes through CombItem_Click, which updates the item filter
 * strCX and emits the grid's RequestData, which is connected to compute(). The window holds the
 * rights task begun by the dialog and ends it on close, or otherwise in the destructor; closing
 * also schedules the dialog's deletion.
 */
#include "analysisui/frmyszlfx2.h"

#include "analysis/itementries.h"
#include "common/dates.h"
#include "analysisui/frmyszlfx1.h"
#include "queriesui/documentviewer.h"
#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "common/archivelookups.h"
#include "common/sessioncontext.h"
#include "kit/kderror.h"
#include "platform/controls/kdgrid.h"
#include "print/printreport.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>

namespace {

// The same key the dialog begins, so ending it here releases the dialog's task.
QString yszlfx2Task()
{
    return gSession.cFlag + QStringLiteral("060301");
}

// Built once on first use and shared by every window; each entry gives a key, a caption, a tooltip
// and an icon.
const QVector<AnalysisFrame::Button> &yszlfx2Buttons()
{
    static const QVector<AnalysisFrame::Button> list{
        {"TB_Print", "打印", "打印", QStyle::SP_FileIcon},
        {"TB_View", "预览", "预览", QStyle::SP_FileDialogContentsView},
        {"TB_Out", "输出", "输出", QStyle::SP_DialogSaveButton},
        {"TB_LD", "连打", "", QStyle::SP_FileDialogListView},
        {"", "", "", QStyle::SP_CustomBase},
        {"TB_Query", "查询", "查询", QStyle::SP_FileDialogStart},
        {"TB_Detail", "单据", "明细", QStyle::SP_FileDialogInfoView},
        {"TB_XM", "项目", "", QStyle::SP_DirIcon},
        {"TB_XX", "详细", "详细列表", QStyle::SP_FileDialogDetailedView},
        {"TB_BL", "比率", "比率", QStyle::SP_ArrowRight},
        {"tl2", "", "", QStyle::SP_CustomBase},
        {"TB_Help", "帮助", "帮助", QStyle::SP_DialogHelpButton},
        {"TB_Exit", "退出", "退出", QStyle::SP_DialogCloseButton},
    };
    return list;
}

} // namespace

FrmYSZLFX2::FrmYSZLFX2(QWidget *parent)
    : AnalysisFrame(QStringLiteral("FrmYSZLFX2"), yszlfx2Buttons(), parent)
{
    // Closing destroys the window, so openWindow stops finding it after close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(gSession.isReceivables() ? QStringLiteral("应收账龄分析") : QStringLiteral("应付账龄分析"));
    setProperty("HelpContextID", gSession.isReceivables() ? 34010004 : 35009004);
    setTitleByKind();
    // The three print tables printTable chooses from; closeEvent saves their margins again.
    for (int table : {6, 7, 8})
        PrnMarginCls().MarginInit(this, table);
    button(QStringLiteral("TB_XM"))->setVisible(false);
    LblItem->setText(QStringLiteral("查询项目"));
    // A placeholder until fillItems replaces the entries.
    CombItem->addItem(QStringLiteral("全部"));
    // The combo only ever holds the single entry from setOutput, so it is shown but not chosen.
    CombOut->setEnabled(false);
    connect(CombOut, &QComboBox::activated, this, [this] { SetAgingColumns(); });
    connect(CombItem, &QComboBox::activated, this, [this] { CombItem_Click(); });
    connect(kdGrid1, &KdGrid::AllowColResize, this, &FrmYSZLFX2::allowColResize);
    // Every recomputation is requested through this signal.
    connect(kdGrid1, &KdGrid::RequestData, this, [this] { compute(); });
    setWindowState(Qt::WindowMaximized);
}

FrmYSZLFX2::~FrmYSZLFX2()
{
    // Skipped when closeEvent has already ended the task, so the task ends only once.
    if (!m_closed)
        TaskEnd(yszlfx2Task());
}

// Returns the first top-level result window, or null when none is open; the dialog and the window
// find each other through it.
FrmYSZLFX2 *FrmYSZLFX2::openWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<FrmYSZLFX2 *>(w))
            return window;
    }
    return nullptr;
}

void FrmYSZLFX2::setTitleByKind()
{
    const QString side = gSession.isReceivables() ? QStringLiteral("收") : QStringLiteral("付");
    if (iFXFX == Aging::Payables)
        LabSum->setText(QStringLiteral("应%1账龄分析").arg(side));
    else if (iFXFX == Aging::Prepayments)
        LabSum->setText(QStringLiteral("预%1账龄分析").arg(side));
    else
        LabSum->setText(QStringLiteral("余额账龄分析"));
}

void FrmYSZLFX2::setCurrency(const QString &text)
{
    // The all-currencies label stands for an empty selection; compute treats that label as no
    // foreign currency.
    LblExch->setText(text.isEmpty() ? QStringLiteral("所有币种") : text);
}

// Replaces the single output entry and rebuilds the columns at once, so the kind, period and
// dialog must already be set.
void FrmYSZLFX2::setOutput(const QString &text)
{
    CombOut->clear();
    CombOut->addItem(text);
    CombOut->setCurrentIndex(0);
    SetAgingColumns();
}

// Loads the item list for the object column and selects the entry matching the lower code, then
// runs the first computation.
void FrmYSZLFX2::fillItems(const QString &code1, const QString &code2)
{
    EngineContext ctx = SessionEngineContext();
    CombItem->clear();
    CombItem->addItems(Analysis::itemEntries(ctx, StrCXXM, code1, code2, false));
    int chosen = -1;
    if (!code1.isEmpty()) {
        // Entry 0 is never matched and serves as the fallback. An entry matches when its code, or
        // the text after its first two-space gap, equals code1.
        for (int i = 1; i < CombItem->count(); ++i) {
            const QString entry = CombItem->itemText(i);
            if (Analysis::itemCode(entry) == code1 || entry.mid(entry.indexOf(QLatin1String("  ")) + 2) == code1) {
                chosen = i;
                break;
            }
        }
    }
    CombItem->setCurrentIndex(chosen < 0 ? 0 : chosen);
    // Runs while bFirst is still true, so the dialog's strCX and range are kept for this first
    // computation.
    CombItem_Click();
}

Aging::Conditions FrmYSZLFX2::conditions() const
{
    Aging::Conditions c;
    c.kind = iFXFX;
    c.output = Aging::outputOf(CombOut->currentText());
    c.strCXXM = StrCXXM;
    c.strMXXM = StrMXXM;
    c.strCX = strCX;
    c.bMX = bMX;
    c.bSHDJ = bSHDJ;
    c.bXYED = bXYED;
    c.bFXRQ = bFXRQ;
    c.currency = LblExch->text();
    c.cutOff = TypedDate(LblPeriod->text());
    c.iCols = iCols;
    // The work table name combines the flag, the temporary tag and the random number.
    c.workTable = QStringLiteral("TmpYsZlFx_%1_%2%3").arg(gSession.cFlag, gcTmpTag, gcRndNo);
    if (dialog) {
        c.objectName = dialog->analysisObject();
        c.detailName = dialog->detailName();
        c.ownTerms = dialog->ownTerms();
        c.point = dialog->point();
        // A single code chosen later in the item combo filters as that object alone.
        c.range = dialog->range() && bFirst;
        if (dialog->documents())
            c.output = Aging::Output::Documents;
    }
    return c;
}

// Rebuilds the grid headings from the current conditions: two fixed code and name columns, then
// either the document layout or the interval layout.
void FrmYSZLFX2::SetAgingColumns()
{
    EngineContext ctx = SessionEngineContext();
    const Aging::Conditions c = conditions();
    m_columns = Aging::buildColumns(ctx, c);
    ShowMessages(ctx.messages);
    // Fewer than two columns is reported as missing intervals, except for the month output, where
    // the message is not shown.
    if (m_columns.size() < 2 && c.output != Aging::Output::Months)
        ShowMsg(QStringLiteral("账龄区间尚未设置(或设置有误)，请先输入账龄区间！"));
    const bool documents = c.output == Aging::Output::Documents;
    const int n = int(m_columns.size());
    kdGrid1->SetCols(0);
    kdGrid1->SetRows(0);
    // The interval layout has code, name, balance, an amount and percent pair per column, and a
    // credit column: with 4 columns that is 4 × 2 + 4 = 12 columns, the pairs at 3 to 10 and the
    // credit column at 11.
    kdGrid1->SetCols(documents ? 6 : n * 2 + 4);
    kdGrid1->SetRows(2);
    kdGrid1->SetFixedCols(2);
    kdGrid1->SetFixedRows(2);
    const QString party = gSession.isReceivables() ? QStringLiteral("客    户") : QStringLiteral("供 应 商");
    kdGrid1->SetCellText(0, 0, party);
    kdGrid1->SetCellText(0, 1, party);
    kdGrid1->SetCellText(1, 0, QStringLiteral("编  号"));
    kdGrid1->SetCellText(1, 1, QStringLiteral("名    称"));
    kdGrid1->MergeCells(0, 0, 0, 1);
    kdGrid1->SetColWidth(0, 1500);
    kdGrid1->SetColWidth(1, 2500);
    kdGrid1->SetColAlignment(0, 0);
    kdGrid1->SetColAlignment(1, 0);
    const auto mergedDown = [this](int col, const QString &text, int width, int align) {
        kdGrid1->SetCellText(0, col, text);
        kdGrid1->SetCellText(1, col, text);
        kdGrid1->MergeCells(0, col, 1, col);
        kdGrid1->SetColWidth(col, width);
        kdGrid1->SetColAlignment(col, align);
    };
    if (documents) {
        kdGrid1->SetCellText(0, 2, QStringLiteral("单据"));
        kdGrid1->SetCellText(0, 3, QStringLiteral("单据"));
        kdGrid1->SetCellText(1, 2, QStringLiteral("类型"));
        kdGrid1->SetCellText(1, 3, QStringLiteral("编号"));
        kdGrid1->MergeCells(0, 2, 0, 3);
        for (int col : {2, 3}) {
            kdGrid1->SetColWidth(col, 1500);
            kdGrid1->SetColAlignment(col, 0);
        }
        mergedDown(4, QStringLiteral("余额"), 2000, 1);
        mergedDown(5, QStringLiteral("天数"), 1000, 1);
    } else {
        mergedDown(2, QStringLiteral("余额"), 1500, 1);
        for (int i = 0; i < n; ++i) {
            const int col = 3 + 2 * i;
            kdGrid1->SetCellText(0, col, m_columns.at(i).caption);
            kdGrid1->SetCellText(0, col + 1, m_columns.at(i).caption);
            kdGrid1->SetCellText(1, col, QStringLiteral("金额"));
            kdGrid1->SetCellText(1, col + 1, QStringLiteral("％"));
            kdGrid1->MergeCells(0, col, 0, col + 1);
            kdGrid1->SetColWidth(col, 1500);
            kdGrid1->SetColWidth(col + 1, 800);
            kdGrid1->SetColAlignment(col, 1);
            kdGrid1->SetColAlignment(col + 1, 1);
        }
        // The credit column starts at width 0; compute widens it only when bXYED is set.
        mergedDown(n * 2 + 3, QStringLiteral("信用额度"), 0, 1);
    }
    kdGrid1->SetRedraw(true);
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    kdGrid1->setFont(font);
    button(QStringLiteral("TB_LD"))->setVisible(!documents);
}

// Sets the item filter and requests a computation. The first call keeps strCX from the dialog;
// later calls take the chosen item's code, or an empty filter for entry 0.
void FrmYSZLFX2::CombItem_Click()
{
    setTitleByKind();
    if (!bFirst)
        strCX = CombItem->currentIndex() <= 0 ? QString() : Analysis::itemCode(CombItem->currentText());
    // The connection runs compute synchronously, so conditions() still sees bFirst before the next
    // line clears it.
    emit kdGrid1->RequestData(nullptr, nullptr);
    bFirst = false;
}

void FrmYSZLFX2::compute()
{
    // Conditions are taken first; with no columns built there is nothing to compute.
    const Aging::Conditions c = conditions();
    if (m_columns.isEmpty())
        return;
    // The item combo and the detail toggle stay disabled while rows load, so no second computation
    // starts meanwhile.
    CombItem->setEnabled(false);
    button(QStringLiteral("TB_XX"))->setEnabled(false);
    // A foreign currency is one that is set, is not the all-currencies label and is not the local
    // currency.
    BBflag = c.currency != QStringLiteral("所有币种") && !c.currency.isEmpty() && c.currency != gSession.cLocalExchName;
    button(QStringLiteral("TB_LD"))->setVisible(false);
    const bool documents = c.output == Aging::Output::Documents;
    // The credit column is the last one and is shown at 1500 only when the credit line is asked
    // for.
    if (!documents)
        kdGrid1->SetColWidth(kdGrid1->Cols() - 1, bXYED ? 1500 : 0);
    // Keeps the two heading rows and drops earlier data.
    kdGrid1->SetRows(2);
    EngineContext ctx = SessionEngineContext();
    try {
        const Aging::Result result = Aging::compute(ctx, c, m_columns);
        // At least 1, because a QProgressBar whose maximum is 0 shows a busy indicator instead of
        // progress.
        ProgressBar1->setMaximum(qMax<int>(1, int(result.rows.size())));
        ProgressBar1->setValue(0);
        ProgressBar1->show();
        kdGrid1->SetRedraw(false);
        for (const QStringList &row : result.rows) {
            kdGrid1->AddRowText(row.join(QLatin1Char('\t')));
            ProgressBar1->setValue(ProgressBar1->value() + 1);
        }
        kdGrid1->SetRedraw(true);
    } catch (const KdError &error) {
        // The controls come back whatever failed, so the window stays usable.
        kdGrid1->SetRedraw(true);
        ShowMsg(error.description(), MsgStyle::Stop);
    }
    ProgressBar1->hide();
    ShowMessages(ctx.messages);
    CombItem->setEnabled(true);
    button(QStringLiteral("TB_XX"))->setEnabled(true);
}

int FrmYSZLFX2::printTable() const
{
    const Aging::Output output = Aging::outputOf(CombOut->currentText());
    // Returns 8 for documents, 7 for months and 6 for intervals, the same tables whose margins the
    // constructor initializes.
    return output == Aging::Output::Documents ? 8 : output == Aging::Output::Months ? 7 : 6;
}

int FrmYSZLFX2::firstAmountColumn() const
{
    // In the document layout the balance sits in column 4; otherwise the amounts start at column
    // 2.
    return Aging::outputOf(CombOut->currentText()) == Aging::Output::Documents ? 4 : 2;
}

void FrmYSZLFX2::onButton(const QString &key)
{
    // Print, preview and output keys are handled by the frame first.
    if (printButton(key))
        return;
    if (key == QLatin1String("TB_Query")) {
        // Reopens the conditions dialog, reusing the one this window holds.
        FrmYSZLFX1::open(parentWidget());
    } else if (key == QLatin1String("TB_Detail")) {
        drill();
    } else if (key == QLatin1String("TB_XX")) {
        toggleDetail();
    } else if (key == QLatin1String("TB_BL")) {
        // Ratios exist only in the interval and month layouts.
        if (Aging::outputOf(CombOut->currentText()) != Aging::Output::Documents)
            toggleRatios();
    } else if (key == QLatin1String("TB_Exit")) {
        close();
    }
}

// Switches between rows broken down by the detail object and rows of the analysis object alone,
// then recomputes with the current item filter.
void FrmYSZLFX2::toggleDetail()
{
    // Nothing to switch when detail and object are the same column or in the document layout.
    if (StrMXXM == StrCXXM || Aging::outputOf(CombOut->currentText()) == Aging::Output::Documents)
        return;
    if (bMX) {
        setHeadingObject(LblItem->text());
        bMX = false;
    } else {
        static const QHash<QString, QString> names{{QStringLiteral("cInvCode"), QStringLiteral("产品")},
                                                   {QStringLiteral("cPerson"), QStringLiteral("业务员")},
                                                   {QStringLiteral("cDeptCode"), QStringLiteral("部门")}};
        const QString name = StrMXXM == QLatin1String("cDwCode")
                                 ? (gSession.isReceivables() ? QStringLiteral("客户") : QStringLiteral("供应商"))
                                 : names.value(StrMXXM);
        // An unmapped detail column keeps the current heading but still turns detail on.
        if (!name.isEmpty())
            setHeadingObject(name);
        bMX = true;
    }
    CombItem_Click();
}

// Opens the source document of the current row: type name in column 2, number in column 3, and
// party code in column 0 only when the detail is the counterparty.
void FrmYSZLFX2::drill()
{
    const int row = kdGrid1->Row();
    const QString typeName = kdGrid1->CellText(row, 2);
    // Rows 0 and 1 are headings; rows without a type name are not document rows.
    if (row < 2 || typeName.isEmpty())
        return;
    EngineContext ctx = SessionEngineContext();
    const QString type = GetVouchTypeName(ctx, typeName, 1);
    const QString dw = StrMXXM == QLatin1String("cDwCode") ? kdGrid1->CellText(row, 0) : QString();
    if (!ShowVouchDocument(this, ctx, gSession.cFlag, type, kdGrid1->CellText(row, 3), dw))
        ShowMsg(QStringLiteral("未找到符合条件的原始单据！"), MsgStyle::Warning);
}

// In the interval layouts, the credit column can be resized only while it is shown.
void FrmYSZLFX2::allowColResize(int col, bool &allow)
{
    if (Aging::outputOf(CombOut->currentText()) == Aging::Output::Documents)
        return;
    const int last = kdGrid1->Cols() - 1;
    // When the first percent column, column 4, has width 0 (ratios hidden), every percent column,
    // at the even indexes from 4, is locked.
    if (col == last)
        allow = bXYED;
    else if (kdGrid1->ColWidth(4) == 0 && col >= 4 && col % 2 == 0)
        allow = false;
}

void FrmYSZLFX2::closeEvent(QCloseEvent *event)
{
    // Set before the task ends, so the destructor does not end it a second time.
    m_closed = true;
    TaskEnd(yszlfx2Task());
    for (int table : {6, 7, 8})
        PrnMarginCls().MarginSave(this, table);
    // The dialog is no longer needed once its window closes; deleteLater defers the deletion to
    // the event loop.
    if (dialog)
        dialog->deleteLater();
    event->accept();
}
