/*
 * Shows the arrears analysis in a grid from the conditions a FrmYSQKFX1 dialog hands over. The
 * dialog sets conditions, showRatios, mx and QH, then calls fillItems. fillItems lists the
 * dimension's objects in the item combo, and CombItem_Click turns the selection into cSelCode and
 * calls CalcArrearsRows. CalcArrearsRows rebuilds the header through HeadRedraw and appends the
 * rows Arrears computes. Toolbar buttons toggle the detail mode (mx), the inventory switch (QH)
 * and the ratio columns, and can reopen the dialog. The rights task the dialog began is ended
 * exactly once, on close or else on destruction, and closing also deletes the dialog.
 */
#include "analysisui/frmysqkfx2.h"

#include "analysis/itementries.h"
#include "analysisui/analysiswindows.h"
#include "analysisui/frmysqkfx1.h"
#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "common/sessioncontext.h"
#include "kit/kderror.h"
#include "platform/controls/controlunits.h"
#include "platform/controls/kdgrid.h"
#include "print/printreport.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>

using namespace AnalysisWindows;

namespace {

// Must equal the task string FrmYSQKFX1 begins in its confirm, or the hold would never be
// released.
QString task()
{
    return gSession.cFlag + QStringLiteral("060303");
}

const QVector<AnalysisFrame::Button> &buttons()
{
    // The keys here are the ones onButton compares against and that button() looks up, such as
    // TB_KeHu and TB_ChP.
    static const QVector<AnalysisFrame::Button> list{
        {"TB_Print", "打印", "打印", QStyle::SP_FileIcon},
        {"TB_View", "预览", "预览", QStyle::SP_FileDialogContentsView},
        {"TB_Out", "输出", "输出", QStyle::SP_DialogSaveButton},
        {"", "", "", QStyle::SP_CustomBase},
        {"TB_Find", "查询", "查询", QStyle::SP_FileDialogStart},
        {"TB_KeHu", "详细", "详细", QStyle::SP_FileDialogDetailedView},
        {"TB_ChP", "切换", "切换", QStyle::SP_BrowserReload},
        {"TB_Detail", "比率", "百分比", QStyle::SP_ArrowRight},
        {"", "", "", QStyle::SP_CustomBase},
        {"TB_HELP", "帮助", "帮助", QStyle::SP_DialogHelpButton},
        {"TB_Exit", "退出", "退出", QStyle::SP_DialogCloseButton},
    };
    return list;
}

} // namespace

Frmysqkfx2::Frmysqkfx2(QWidget *parent)
    : AnalysisFrame(QStringLiteral("Frmysqkfx2"), buttons(), parent)
{
    // Closing destroys the window, so the destructor always runs after a closeEvent. m_closed
    // keeps TaskEnd from running a second time.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("欠款分析"));
    LabSum->setText(QStringLiteral("欠款分析"));
    nameHeaderLabels(QStringLiteral("截止日期:"));
    setProperty("HelpContextID", receivables() ? 34010006 : 35009005);
    PrnMarginCls().MarginInit(this, 18);
    LblItem->setText(QStringLiteral("项  目"));
    CombOut->hide();
    // The switch stays off until detail mode is entered in a case onButton allows.
    button(QStringLiteral("TB_ChP"))->setEnabled(false);
    connect(CombItem, &QComboBox::activated, this, [this] { CombItem_Click(); });
    // On row 1 Up and Right go left instead.
    connect(kdGrid1, &GridBase::KeyDown, this, [this](int &key, int) {
        if (kdGrid1->Row() == 1 && (key == KeyCode::Up || key == KeyCode::Right))
            key = KeyCode::Left;
    });
    resize(900, 600);
}

Frmysqkfx2::~Frmysqkfx2()
{
    // Ends the task only if the window is destroyed without closeEvent having run.
    if (!m_closed)
        TaskEnd(task());
}

Frmysqkfx2 *Frmysqkfx2::openWindow()
{
    return openWindowOf<Frmysqkfx2>();
}

void Frmysqkfx2::setCurrency(const QString &text)
{
    // A blank currency, from the dialog's leading blank entry, is shown as all currencies.
    LblExch->setText(text.trimmed().isEmpty() ? QStringLiteral("所有币种") : text);
}

void Frmysqkfx2::setCutOff(const QString &text)
{
    LblPeriod->setText(text);
}

QString Frmysqkfx2::dimensionCaption() const
{
    return Arrears::dimensions(gSession.cFlag).value(conditions.dimension).caption;
}

void Frmysqkfx2::fillItems(const QString &code)
{
    EngineContext ctx = SessionEngineContext();
    const Arrears::Dimension dim = Arrears::dimensions(gSession.cFlag).value(conditions.dimension);
    LblItem->setText(dim.caption);
    CombItem->clear();
    CombItem->addItems(Analysis::itemEntries(ctx, dim.cxxm, code, QString(), false));
    int chosen = 0;
    // The search starts at 1, so entry 0 is never matched. With an empty code or no matching
    // entry, chosen stays 0, which CombItem_Click reads as no single object.
    for (int i = 1; !code.isEmpty() && i < CombItem->count(); ++i) {
        if (Analysis::itemCode(CombItem->itemText(i)) == code)
            chosen = i;
    }
    CombItem->setCurrentIndex(chosen);
    CombItem_Click();
}

void Frmysqkfx2::CombItem_Click()
{
    // An index of 0 or -1 gives an empty code, meaning all objects.
    cSelCode = CombItem->currentIndex() <= 0 ? QString() : Analysis::itemCode(CombItem->currentText());
    CalcArrearsRows();
}

void Frmysqkfx2::HeadRedraw()
{
    const Arrears::Conditions &c = conditions;
    const bool ar = receivables();
    kdGrid1->SetRedraw(false);
    // Shrinking to zero first clears every old cell and span before the fresh 20×2 header is laid
    // out.
    kdGrid1->SetCols(0);
    kdGrid1->SetRows(0);
    kdGrid1->SetCols(20);
    kdGrid1->SetRows(2);
    kdGrid1->SetFixedRows(2);
    kdGrid1->SetFixedCols(2);
    // Row 0 carries the caption across first..last. Row 1 carries the sub-captions, or repeats the
    // caption when there are none. The merge's third argument is 1 instead of 0 for such
    // single-caption columns.
    const auto group = [this](int first, int last, const QString &caption, const QStringList &subs) {
        for (int col = first; col <= last; ++col) {
            kdGrid1->SetCellText(0, col, caption);
            kdGrid1->SetCellText(1, col, subs.isEmpty() ? caption : subs.at(col - first));
            kdGrid1->SetColAlignment(col, 1);
        }
        kdGrid1->MergeCells(0, first, subs.isEmpty() ? 1 : 0, last);
    };
    // In detail mode the second code/name pair is inventory when QH is set, else the customer or
    // supplier. Otherwise it repeats the dimension caption, and its width is 0 anyway.
    const QString detail = mx ? (QH ? QStringLiteral("存货") : (ar ? QStringLiteral("客户") : QStringLiteral("供应商")))
                              : dimensionCaption();
    group(0, 1, dimensionCaption(), {QStringLiteral("编号"), QStringLiteral("名称")});
    group(2, 3, detail, {QStringLiteral("编号"), QStringLiteral("名称")});
    group(4, 4, QStringLiteral("欠款总计"), {});
    group(5, 5, QStringLiteral("信用额度"), {});
    group(6, 6, QStringLiteral("信用余额"), {});
    const QStringList amountShare{QStringLiteral("金额"), QStringLiteral("%")};
    group(7, 8, QStringLiteral("货款"), amountShare);
    group(9, 10, ar ? QStringLiteral("应收款") : QStringLiteral("应付款"), amountShare);
    group(11, 12, ar ? QStringLiteral("预收款") : QStringLiteral("预付款"), amountShare);
    group(13, 13, QStringLiteral("报警级别"), {});
    group(14, 19, QStringLiteral("最后业务信息"),
          ar ? QStringList{QStringLiteral("销售时间"), QStringLiteral("销售金额"), QStringLiteral("%"), QStringLiteral("收款时间"),
                           QStringLiteral("收款金额"), QStringLiteral("%")}
             : QStringList{QStringLiteral("采购时间"), QStringLiteral("采购金额"), QStringLiteral("%"), QStringLiteral("付款时间"),
                           QStringLiteral("付款金额"), QStringLiteral("%")});
    for (int col : {0, 1, 2, 3, 13, 14, 17})
        kdGrid1->SetColAlignment(col, 0);
    // A width of 0 hides a column without removing it, so column numbers stay fixed for the row
    // data and for firstAmountColumn.
    const auto width = [this](int col, bool shown, int twips) { kdGrid1->SetColWidth(col, shown ? twips : 0); };
    width(0, true, 1200);
    width(1, true, 1600);
    width(2, mx, 1200);
    width(3, mx, 1600);
    width(4, true, 1600);
    width(5, c.credit, 1500);
    width(6, c.credit, 1500);
    width(7, c.hk, 1300);
    // A ratio column appears only when both its component and showRatios are on. For example, with
    // hk set and ratios off, column 7 is 1300 wide and column 8 is hidden.
    width(8, c.hk && showRatios, 800);
    width(9, c.ysk, 1300);
    width(10, c.ysk && showRatios, 800);
    width(11, c.skd, 1300);
    width(12, c.skd && showRatios, 800);
    width(13, c.alarm, 1000);
    for (int col = 14; col <= 19; ++col)
        width(col, c.lastBusiness && col != 16 && col != 19, 1000);
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    kdGrid1->setFont(font);
    kdGrid1->SetRedraw(true);
}

void Frmysqkfx2::CalcArrearsRows()
{
    HeadRedraw();
    // Works on a copy, so the stored conditions stay as the dialog confirmed them while the
    // selection and modes change.
    Arrears::Conditions c = conditions;
    c.selCode = cSelCode;
    c.mx = mx;
    c.qh = QH;
    EngineContext ctx = SessionEngineContext();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const QVector<QStringList> rows = Arrears::gridRows(ctx, c, Arrears::computeRows(ctx, c));
        kdGrid1->SetRedraw(false);
        for (const QStringList &row : rows)
            kdGrid1->AddRowText(row.join(QLatin1Char('\t')));
    } catch (const KdError &error) {
        // After a KdError the header stays with no data rows. Redraw, cursor and messages are
        // still restored and shown below.
        ShowMsg(QStringLiteral("数据库操作发生异常错误！错误原因为") + error.description(), MsgStyle::Warning);
    }
    kdGrid1->SetRedraw(true);
    QApplication::restoreOverrideCursor();
    ShowMessages(ctx.messages);
}

// Only the column widths change; no rows are recomputed, so this is cheap.
void Frmysqkfx2::toggleRatioColumns()
{
    showRatios = !showRatios;
    HeadRedraw();
    // The rows stay; only the widths follow.
}

void Frmysqkfx2::onButton(const QString &key)
{
    if (key == QLatin1String("TB_Print")) {
        PrnSet(PrintPrint);
    } else if (key == QLatin1String("TB_View") || key == QLatin1String("TB_Out")) {
        // Rows 0 and 1 are the header, so preview and export need at least one data row.
        if (kdGrid1->Rows() >= 3)
            PrnSet(key == QLatin1String("TB_View") ? PrintPreview : PrintExport);
    } else if (key == QLatin1String("TB_Find")) {
        FrmYSQKFX1::open(parentWidget());
    } else if (key == QLatin1String("TB_KeHu")) {
        mx = !mx;
        // Leaving detail mode clears QH, so the inventory switch starts off the next time detail
        // is entered.
        if (!mx)
            QH = false;
        CombItem_Click();
        // The switch is enabled only in detail mode, with iVertStyle 3 and a dimension that is not
        // an inventory one.
        button(QStringLiteral("TB_ChP"))->setEnabled(mx && gAccPara.iVertStyle == 3
                                                     && !Arrears::dimensions(gSession.cFlag).value(conditions.dimension).inventory);
    } else if (key == QLatin1String("TB_ChP")) {
        if (mx) {
            QH = !QH;
            CombItem_Click();
        }
    } else if (key == QLatin1String("TB_Detail")) {
        toggleRatioColumns();
    } else if (key == QLatin1String("TB_Exit")) {
        close();
    }
}

void Frmysqkfx2::closeEvent(QCloseEvent *event)
{
    // Set first, so the destructor that follows from WA_DeleteOnClose does not end the task again.
    m_closed = true;
    PrnMarginCls().MarginSave(this, 18);
    TaskEnd(task());
    // dialog is a QPointer, so it is null if the dialog is already gone. Otherwise the hidden
    // dialog kept for this window is unloaded with it.
    if (dialog)
        dialog->deleteLater();
    event->accept();
}
