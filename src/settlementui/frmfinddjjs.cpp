/*
 * Shows in a FlexGrid how one document was settled, with a toolbar to print, preview, export, get
 * help or quit. The opener fills the public members and calls Show, which runs Form_Load before
 * the modal loop. Form_Load picks one of two column sets by indx, loads the rows with
 * LoadWriteOffHistory and sizes the window to them. PrnSet builds the print headings from
 * getColValue, then prints the grid with template kTemplate. Esc on the window or the grid, Quit,
 * and activation moving to an unrelated window all close it.
 */
#include "settlementui/frmfinddjjs.h"

#include "common/currency.h"
#include "common/enginecontext.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "commonui/toolbuttons.h"
#include "platform/controls/controlunits.h"
#include "platform/controls/flexgrid.h"
#include "platform/modalseam.h"
#include "print/printreport.h"
#include "settlement/writeoffhistory.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QToolBar>

#include <span>

namespace {

// The template number PrintVouch receives for every print, preview and export.
constexpr int kTemplate = 35;

// A rate the list shows with its stored decimals ("1.00000000") as the
// cards show it ("1").
QString shownRate(const QString &listed)
{
    // Text that does not parse as a number is returned unchanged.
    bool ok = false;
    const double rate = listed.trimmed().toDouble(&ok);
    return ok ? RateText(rate) : listed;
}

const ToolButtonDef kFinddjjsButtons[] = {
    {"Print", "打印"}, {"Preview", "预览"}, {"Output", "输出"}, {"S1", nullptr}, {"Help", "帮助"}, {"Quit", "退出"},
};

// Widths are in the grid's twips, the unit Form_Load converts to pixels.
struct Column
{
    int width;
    int align;      // FlexGrid codes: 1 left, 7 right
};

const char kFormat[] = "^结算时间|^核销方式|^结算单号|^币种|^原币结算金额|^原币余额|^本币结算金额|^本币余额";
// Each column list has one entry per heading of its format string: eight for kFormat and twelve
// for kFormatJs.
const Column kColumns[] = {{1200, 1}, {1000, 1}, {1000, 1}, {600, 1}, {1200, 7}, {900, 7}, {1200, 7}, {900, 7}};
const char kFormatJs[] = "^单位名称|^核销方式|^单据类型|^单据号|^币种|^原币结算金额|^原币余额|^本币结算金额|^本币余额"
                         "|^存货编码|^存货名称|^规格型号";
// In the settlement layout the last three columns start at width 0, and Form_Load widens them to
// kInventoryWidth only when the history reports inventory shown.
const Column kColumnsJs[] = {{1400, 1}, {1200, 1}, {1200, 1}, {1200, 1}, {600, 1}, {1200, 7},
                             {900, 7},  {1200, 7}, {900, 7},  {0, 1},    {0, 1},    {0, 1}};
constexpr int kInventoryFirst = 9, kInventoryWidth = 1500;

} // namespace

FrmFindDjJS::FrmFindDjJS(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmFindDjJS"));
    setWindowTitle(QStringLiteral("该单据详细结算情况："));
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    AddToolButtons(Toolbar1, kFinddjjsButtons, [this](const QString &key) { ButtonClick(key); });
    MGrid1 = new FlexGrid(this);
    MGrid1->setObjectName(QStringLiteral("MGrid1"));
    MGrid1->SetAllowUserResizing(1);
    MGrid1->SetSelectionMode(1);
    // The window sees Esc before its grid does.
    MGrid1->installEventFilter(this);
}

// Form_Load runs before the modal loop, so the window already has its rows and size when it
// appears.
int FrmFindDjJS::Show()
{
    Form_Load();
    return ModalSeam::execDialog(this);
}

void FrmFindDjJS::Form_Load()
{
    // indx 3 selects the settlement layout: twelve columns, a wider window and four more print
    // headings.
    const bool settlement = indx == 3;
    // Cutting the grid back to its single fixed row drops the rows of any earlier load before new
    // ones are added.
    MGrid1->SetRows(1);
    MGrid1->SetFixedRows(1);
    MGrid1->SetFormatString(QString::fromUtf8(settlement ? kFormatJs : kFormat));
    MGrid1->SetFixedCols(0);
    const std::span<const Column> columns = settlement ? std::span<const Column>(kColumnsJs)
                                                       : std::span<const Column>(kColumns);
    for (int col = 0; col < int(columns.size()); ++col) {
        MGrid1->SetColWidth(col, columns[col].width);
        MGrid1->SetColAlignment(col, columns[col].align);
        MGrid1->SetFixedAlignment(col, 4);
    }

    EngineContext ctx = SessionEngineContext();
    const WriteOffHistory history =
        LoadWriteOffHistory(ctx, {.indx = indx, .cVouchType = cVouchType, .cVouchID = cVouchID, .cDwCode = cDwCode,
                                  .iZJe = iZJe, .iZJe_f = iZJe_f});
    if (history.inventoryShown)
        for (int col = kInventoryFirst; col < kInventoryFirst + 3; ++col)
            MGrid1->SetColWidth(col, kInventoryWidth);
    // Redraw is off while rows are added and turned back on afterwards.
    if (!history.rows.isEmpty()) {
        MGrid1->SetRedraw(false);
        for (const WriteOffHistoryRow &row : history.rows)
            MGrid1->AddItem(row.tabText(settlement));
        MGrid1->SetRedraw(true);
    }
    // Messages the load left in the context are shown once the rows are in.
    ShowMessages(ctx.messages);

    // As high as its rows, within the screen.
    const int toolbar = Toolbar1->sizeHint().height();
    // The height is the rows' total height plus 800 twips, converted to pixels, plus the toolbar.
    // For example, 5 rows of 240 twips give 2000 twips before conversion. The result is capped at
    // 60 pixels less than the screen's available height.
    int height = Twips::toPixels(MGrid1->Rows() * MGrid1->RowHeight(0) + 800, this) + toolbar;
    if (const QScreen *s = screen())
        height = std::min(height, s->availableGeometry().height() - 60);
    const int width = Twips::toPixels(settlement ? 9300 : 8400, this);
    setFixedSize(width, height);
    Toolbar1->setGeometry(0, 0, width, toolbar);
    const int margin = Twips::toPixels(80, this);
    // The grid is inset by the margin at the top and left, and its width is 265 twips less than
    // the window's.
    MGrid1->setGeometry(margin, toolbar + margin, width - Twips::toPixels(265, this),
                        height - toolbar - 2 * margin);
}

void FrmFindDjJS::ButtonClick(const QString &key)
{
    if (key == QLatin1String("Print"))
        PrnSet(PrintPrint);
    else if (key == QLatin1String("Preview"))
        PrnSet(PrintPreview);
    else if (key == QLatin1String("Output"))
        PrnSet(PrintExport);
    else if (key == QLatin1String("Help"))
        PressHelpKey(this);
    else if (key == QLatin1String("Quit"))
        close();
}

void FrmFindDjJS::PrnSet(int prntype)
{
    // When no getColValue is set, every heading gets an empty value.
    const auto value = [this](const char *column) {
        return getColValue ? getColValue(QLatin1String(column)) : QString();
    };
    // The party heading reads customer in receivables and supplier otherwise.
    const bool ar = SessionEngineContext().isReceivables();
    QStringList texts{QStringLiteral("详细核销情况"),
                      QStringLiteral("单据类型：") + value("cTypeName"),
                      QStringLiteral("单据编号：") + value("cVouchID"),
                      QStringLiteral("单据日期：") + value("dVouchDate"),
                      (ar ? QStringLiteral("客户：") : QStringLiteral("供应商：")) + value("cDwName"),
                      QStringLiteral("部门：") + value("cDepName"),
                      QStringLiteral("业务员：") + value("cPersonName"),
                      QStringLiteral("币种：") + value("cExch_Name"),
                      QStringLiteral("汇率：") + shownRate(value("iExchRate")),
                      QStringLiteral("原币金额：") + value("iAmount_f"),
                      QStringLiteral("本币金额：") + value("iAmount")};
    if (indx == 3)
        texts << QStringLiteral("结算方式：") + value("cSSName") << QStringLiteral("结算科目：") + value("cCode")
              << QStringLiteral("票据号：") + value("cNoteNo") << QStringLiteral("银行账号：") + value("cBankAccount");
    // The headings fill gPrnVouchRec.zd in order: eleven of them, or fifteen in the settlement
    // case.
    ClearPrnVouchRec();
    for (int i = 0; i < texts.size(); ++i)
        gPrnVouchRec.zd[i] = texts.at(i);

    // Only export prepares column settings first; when PrepareGridExportColumns returns false,
    // nothing is output.
    if (prntype == PrintExport) {
        QList<GridExportColumn> columns{{0, 10, 100}, {1, 10, 20}, {2, 10, 20}, {3, 10, indx == 3 ? 0 : 20},
                                        {4, 10, 0},   {5, 5, 0},   {6, 5, 0}};
        if (indx == 3)
            columns.append({7, 5, 0});
        if (!PrepareGridExportColumns(this, MGrid1, columns))
            return;
    }
    PrintVouch(this, MGrid1, kTemplate, prntype, 0);
}

void FrmFindDjJS::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool FrmFindDjJS::eventFilter(QObject *watched, QEvent *event)
{
    // Filtering the grid's key presses lets Esc close the window before the grid handles the key.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FrmFindDjJS::changeEvent(QEvent *event)
{
    // Losing the focus to another window closes it; its own preview and
    // messages do not.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) {
        const QWidget *active = QApplication::activeWindow();
        // The window stays open when the newly active window is itself, one of its children, or
        // when a modal widget is up.
        if (active && active != this && !isAncestorOf(active) && !QApplication::activeModalWidget())
            close();
    }
    QDialog::changeEvent(event);
}
