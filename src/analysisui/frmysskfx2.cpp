/*
 * Shows the result grid of the payment aging, filled from conditions the dialog writes into public
 * fields. setOutput puts the chosen output into the output combo and builds the column set.
 * fillItems fills the item combo, whose click emits the grid's RequestData. That runs compute
 * against current(), a copy of the confirmed conditions overlaid with the window's own state.
 * Closing ends the rights task, saves print margins for the three layouts and schedules the dialog
 * for deletion.
 */
#include "analysisui/frmysskfx2.h"

#include "analysis/itementries.h"
#include "analysisui/frmysskfx1.h"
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

// Key of the rights task ended in closeEvent or the destructor; it is built from the session flag,
// so each flag ends its own key.
QString task()
{
    return gSession.cFlag + QStringLiteral("060302");
}

// The keys here are the strings onButton compares and button() looks up.
const QVector<AnalysisFrame::Button> &buttons()
{
    static const QVector<AnalysisFrame::Button> list{
        {"TB_Print", "打印", "打印", QStyle::SP_FileIcon},
        {"TB_View", "预览", "预览", QStyle::SP_FileDialogContentsView},
        {"TB_Out", "输出", "输出", QStyle::SP_DialogSaveButton},
        {"TB_LD", "连打", "", QStyle::SP_FileDialogListView},
        {"", "", "", QStyle::SP_CustomBase},
        {"TB_Query", "查询", "查询", QStyle::SP_FileDialogStart},
        {"TB_Detail", "单据", "明细", QStyle::SP_FileDialogInfoView},
        {"TB_XX", "详细", "详细列表", QStyle::SP_FileDialogDetailedView},
        {"TB_BL", "比率", "比率", QStyle::SP_ArrowRight},
        {"tl2", "", "", QStyle::SP_CustomBase},
        {"TB_Help", "帮助", "帮助", QStyle::SP_DialogHelpButton},
        {"TB_Exit", "退出", "退出", QStyle::SP_DialogCloseButton},
    };
    return list;
}

} // namespace

FrmYSSKFX2::FrmYSSKFX2(QWidget *parent)
    : AnalysisFrame(QStringLiteral("FrmYSSKFX2"), buttons(), parent)
{
    // The window deletes itself after closing, so the destructor follows closeEvent; m_closed
    // keeps TaskEnd from running twice.
    setAttribute(Qt::WA_DeleteOnClose);
    const QString title = gSession.isReceivables() ? QStringLiteral("收款账龄分析") : QStringLiteral("付款账龄分析");
    setWindowTitle(title);
    LabSum->setText(title);
    setProperty("HelpContextID", gSession.isReceivables() ? 34010005 : 35009006);
    // One margin set per print layout: printTable returns 9, 10 or 11, and closeEvent saves the
    // same three.
    for (int table : {9, 10, 11})
        PrnMarginCls().MarginInit(this, table);
    LblItem->setText(QStringLiteral("查询项目"));
    CombItem->addItem(QStringLiteral("全部"));
    // Disabled because setOutput puts just one entry in it.
    CombOut->setEnabled(false);
    connect(CombOut, &QComboBox::activated, this, [this] { SetAgingColumns(); });
    connect(CombItem, &QComboBox::activated, this, [this] { CombItem_Click(); });
    // CombItem_Click emits this signal, so each item choice recomputes through this connection.
    connect(kdGrid1, &KdGrid::RequestData, this, [this] { compute(); });
    setWindowState(Qt::WindowMaximized);
}

FrmYSSKFX2::~FrmYSSKFX2()
{
    // Runs only when the window is destroyed without closeEvent; otherwise the task was already
    // ended there.
    if (!m_closed)
        TaskEnd(task());
}

FrmYSSKFX2 *FrmYSSKFX2::openWindow()
{
    // Returns the first result window found among top-level widgets, or null when none is open.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<FrmYSSKFX2 *>(w))
            return window;
    }
    return nullptr;
}

void FrmYSSKFX2::setCurrency(const QString &text)
{
    // A blank or whitespace-only text shows the all-currencies caption; current() passes this
    // label text on as the currency condition.
    LblExch->setText(text.trimmed().isEmpty() ? QStringLiteral("所有币种") : text);
}

void FrmYSSKFX2::setOutput(const QString &text)
{
    // Cleared first so the combo holds exactly this one entry at index 0, then the columns are
    // rebuilt for it.
    CombOut->clear();
    CombOut->addItem(text);
    CombOut->setCurrentIndex(0);
    SetAgingColumns();
}

void FrmYSSKFX2::fillItems(const QString &code1, const QString &code2)
{
    EngineContext ctx = SessionEngineContext();
    CombItem->clear();
    CombItem->addItems(Analysis::itemEntries(ctx, StrCXXM, code1, code2, false));
    int chosen = 0;
    // CombItem_Click reads index 0 as no single object, so the search starts at 1 and takes the
    // first entry whose code equals code1; with an empty code1 the loop never runs and index 0
    // stays chosen.
    for (int i = 1; !code1.isEmpty() && i < CombItem->count(); ++i) {
        if (Analysis::itemCode(CombItem->itemText(i)) == code1) {
            chosen = i;
            break;
        }
    }
    CombItem->setCurrentIndex(chosen);
    CombItem_Click();
}

PayAging::Conditions FrmYSSKFX2::current() const
{
    // Example: during the first compute bFirst is still true, so a range confirmed in the dialog
    // survives; once CombItem_Click clears bFirst, range turns false.
    PayAging::Conditions c = conditions;
    c.output = Aging::outputOf(CombOut->currentText());
    c.strCXXM = StrCXXM;
    c.strMXXM = StrMXXM;
    c.strCX = strCX;
    c.bMX = bMX;
    c.currency = LblExch->text();
    c.iCols = iCols;
    // A single code chosen later in the item combo filters as that object alone.
    c.range = conditions.range && bFirst;
    return c;
}

void FrmYSSKFX2::SetAgingColumns()
{
    EngineContext ctx = SessionEngineContext();
    const PayAging::Conditions c = current();
    m_columns = PayAging::buildColumns(ctx, c);
    ShowMessages(ctx.messages);
    // With monthly output iCols keeps its earlier value and goes into current() as c.iCols; the
    // other outputs set it to the number of built columns.
    if (c.output != Aging::Output::Months)
        iCols = int(m_columns.size());
    const bool documents = c.output == Aging::Output::Documents;
    const int n = int(m_columns.size());
    // Shrinking to zero first drops the old cells and merges before the new layout is sized.
    kdGrid1->SetCols(0);
    kdGrid1->SetRows(0);
    // Documents output has six columns: code, name, type, number, amount and days. Otherwise it
    // has code, name and total amount, then the prepayment pair at 3 and 4, then one
    // amount/percent pair per aging column from 5. With four aging columns that is 4*2+5 = 13
    // columns, the last pair at 11 and 12.
    kdGrid1->SetCols(documents ? 6 : n * 2 + 5);
    kdGrid1->SetRows(2);
    kdGrid1->SetFixedCols(2);
    kdGrid1->SetFixedRows(2);
    const QString party = gSession.isReceivables() ? QStringLiteral("客    户") : QStringLiteral("供 应 商");
    setHeadingObject(party);
    kdGrid1->SetCellText(1, 0, QStringLiteral("编  号"));
    kdGrid1->SetCellText(1, 1, QStringLiteral("名    称"));
    kdGrid1->MergeCells(0, 0, 0, 1);
    kdGrid1->SetColWidth(0, 1500);
    kdGrid1->SetColWidth(1, 2500);
    kdGrid1->SetColAlignment(0, 0);
    kdGrid1->SetColAlignment(1, 0);
    // Writes one caption into both header rows and merges them vertically into one cell.
    const auto mergedDown = [this](int col, const QString &text, int width) {
        kdGrid1->SetCellText(0, col, text);
        kdGrid1->SetCellText(1, col, text);
        kdGrid1->MergeCells(0, col, 1, col);
        kdGrid1->SetColWidth(col, width);
        kdGrid1->SetColAlignment(col, 1);
    };
    // Puts a caption over an amount column and a percent column, merged across in the top row
    // only.
    const auto pair = [this](int col, const QString &caption) {
        kdGrid1->SetCellText(0, col, caption);
        kdGrid1->SetCellText(0, col + 1, caption);
        kdGrid1->SetCellText(1, col, QStringLiteral("金额"));
        kdGrid1->SetCellText(1, col + 1, QStringLiteral("％"));
        kdGrid1->MergeCells(0, col, 0, col + 1);
        kdGrid1->SetColWidth(col, 1500);
        kdGrid1->SetColWidth(col + 1, 800);
        kdGrid1->SetColAlignment(col, 1);
        kdGrid1->SetColAlignment(col + 1, 1);
    };
    if (documents) {
        kdGrid1->SetCellText(0, 2, QStringLiteral("单据"));
        kdGrid1->SetCellText(0, 3, QStringLiteral("单据"));
        kdGrid1->SetCellText(1, 2, QStringLiteral("类型"));
        kdGrid1->SetCellText(1, 3, QStringLiteral("编号"));
        kdGrid1->MergeCells(0, 2, 0, 3);
        kdGrid1->SetColWidth(2, 1500);
        kdGrid1->SetColWidth(3, 1500);
        mergedDown(4, QStringLiteral("金额"), 2000);
        mergedDown(5, QStringLiteral("天数"), 1000);
    } else {
        mergedDown(2, QStringLiteral("金额"), 1500);
        pair(3, gSession.isReceivables() ? QStringLiteral("预收款") : QStringLiteral("预付款"));
        for (int i = 0; i < n; ++i)
            pair(5 + 2 * i, m_columns.at(i).caption);
    }
    kdGrid1->SetRedraw(true);
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    kdGrid1->setFont(font);
    button(QStringLiteral("TB_LD"))->setEnabled(!documents);
}

void FrmYSSKFX2::CombItem_Click()
{
    // While bFirst is set, strCX keeps the code the dialog wrote; afterwards index 0 clears it and
    // any other entry gives its code.
    if (!bFirst)
        strCX = CombItem->currentIndex() <= 0 ? QString() : Analysis::itemCode(CombItem->currentText());
    // compute is connected in the same thread, so it runs at once, before bFirst is cleared, and
    // sees the first-call state in current().
    emit kdGrid1->RequestData(nullptr, nullptr);
    bFirst = false;
}

void FrmYSSKFX2::compute()
{
    // Nothing to compute until SetAgingColumns has built the columns.
    if (m_columns.isEmpty())
        return;
    const PayAging::Conditions c = current();
    CombItem->setEnabled(false);
    button(QStringLiteral("TB_XX"))->setEnabled(false);
    button(QStringLiteral("TB_LD"))->setVisible(false);
    // Keeps only the two header rows, dropping the previous result before new rows are appended.
    kdGrid1->SetRows(2);
    EngineContext ctx = SessionEngineContext();
    try {
        const PayAging::Result result = PayAging::compute(ctx, c, m_columns);
        BBflag = result.currencyForeign;
        kdGrid1->SetRedraw(false);
        for (const QStringList &row : result.rows)
            kdGrid1->AddRowText(row.join(QLatin1Char('\t')));
        kdGrid1->SetRedraw(true);
    } catch (const KdError &error) {
        // The controls come back whatever failed, so the window stays usable.
        kdGrid1->SetRedraw(true);
        ShowMsg(QStringLiteral("数据库操作发生异常错误！错误原因为") + error.description(), MsgStyle::Warning);
    }
    // Messages collected in the context are shown whether or not the computation threw.
    ShowMessages(ctx.messages);
    CombItem->setEnabled(true);
    button(QStringLiteral("TB_XX"))->setEnabled(true);
}

int FrmYSSKFX2::printTable() const
{
    const Aging::Output output = Aging::outputOf(CombOut->currentText());
    // Documents print with layout 11, monthly output with 10, any other with 9.
    return output == Aging::Output::Documents ? 11 : output == Aging::Output::Months ? 10 : 9;
}

int FrmYSSKFX2::firstAmountColumn() const
{
    return Aging::outputOf(CombOut->currentText()) == Aging::Output::Documents ? 4 : 2;
}

void FrmYSSKFX2::onButton(const QString &key)
{
    if (printButton(key))
        return;
    if (key == QLatin1String("TB_Query")) {
        FrmYSSKFX1::open(parentWidget());
    } else if (key == QLatin1String("TB_Detail")) {
        drill();
    } else if (key == QLatin1String("TB_XX")) {
        // Detail is toggled only when the detail item differs from the query item and the output
        // is not documents; CombItem_Click then recomputes with the new bMX.
        if (StrMXXM != StrCXXM && Aging::outputOf(CombOut->currentText()) != Aging::Output::Documents) {
            bMX = !bMX;
            CombItem_Click();
        }
    } else if (key == QLatin1String("TB_BL")) {
        if (Aging::outputOf(CombOut->currentText()) != Aging::Output::Documents)
            toggleRatios();
    } else if (key == QLatin1String("TB_Exit")) {
        close();
    }
}

void FrmYSSKFX2::drill()
{
    const int row = kdGrid1->Row();
    const QString typeName = kdGrid1->CellText(row, 2);
    // Only data rows below the two header rows of the documents layout, with a type in column 2,
    // open a document; its number is read from column 3.
    if (row < 2 || typeName.isEmpty() || Aging::outputOf(CombOut->currentText()) != Aging::Output::Documents)
        return;
    EngineContext ctx = SessionEngineContext();
    const QString type = GetVouchTypeName(ctx, typeName, 1);
    if (!ShowVouchDocument(this, ctx, gSession.cFlag, type, kdGrid1->CellText(row, 3), QString()))
        ShowMsg(QStringLiteral("未找到符合条件的原始单据！"), MsgStyle::Warning);
}

void FrmYSSKFX2::closeEvent(QCloseEvent *event)
{
    // Set before TaskEnd so the destructor, which follows because of WA_DeleteOnClose, does not
    // end the task again.
    m_closed = true;
    TaskEnd(task());
    for (int table : {9, 10, 11})
        PrnMarginCls().MarginSave(this, table);
    // The QPointer is null when the dialog is already gone; otherwise the dialog is deleted after
    // this event returns.
    if (dialog)
        dialog->deleteLater();
    event->accept();
}
