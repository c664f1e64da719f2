/*
 * Shows, in one main window, the list of receipts and payments about to be exported to a transfer
 * file or imported from a received one, with a mark column the user toggles. The mail control
 * fills the list through SetSendList for sending or FillGrid for receiving. Both call Create
 * first, which opens the transfer file (a working copy when importing) and hides the mail list.
 * The import or export button only sets m_confirmed and closes. closeEvent then either runs the
 * transfer under its rights task or tells the mail control the transfer was abandoned, and in both
 * cases reshows the mail list and removes the copy. iNum counts the marked rows, and m_fileRows
 * keeps each imported row's position in the file, in step with the grid rows.
 */
#include "remoteui/frmrmtlst.h"

#include "common/archivelookups.h"
#include "common/sessioncontext.h"
#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/resultdialogs.h"
#include "commonui/sessionengine.h"
#include "commonui/toolbuttons.h"
#include "documents/documentlookups.h"
#include "kit/kderror.h"
#include "kit/kdvalues.h"
#include "platform/controls/kdgrid.h"
#include "platform/farmail.h"
#include "print/printreport.h"
#include "queriesui/documentviewer.h"
#include "queriesui/guarded.h"
#include "remote/closebills.h"
#include "remote/remoteimport.h"
#include "remote/transferfile.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Its own print row: the document lists print by table 20.
constexpr int kPrintTable = 52;
constexpr int kColumns = 18;

// The key strings are what ButtonClick and the shortcut table match on; entries without text have
// no handler in ButtonClick.
const ToolButtonDef kRmtlstButtons[] = {
    {"TB_Print", "打印"}, {"TB_View", "预览"}, {"TB_Out", "输出"}, {"S1", nullptr}, {"TB_All", "全选"},
    {"TB_None", "全消"},  {"TB_InOut", "导出"}, {"TB_Vouch", "单据"}, {"S2", nullptr}, {"TB_Help", "帮助"},
    {"TB_Exit", "退出"},
};

struct ColumnDef
{
    const char *heading;
    int width;
    int alignment;   // 0 left, 1 right, 2 centred
};

// Column 4's heading is left empty here because setupGrid names it after the side. Columns 9 and
// 10 are the amount columns that the total row and the export use.
const ColumnDef kColumnDefs[kColumns] = {
    {"选择标志", 1000, 2}, {"单据类型", 1000, 0}, {"单据编号", 1600, 0}, {"单据日期", 1300, 0},
    {"", 2600, 0},         {"结算方式", 1000, 0}, {"科目", 1200, 0},     {"币种", 800, 0},
    {"汇率", 1200, 1},     {"原币金额", 1400, 1}, {"本币金额", 1400, 1}, {"银行账号", 1600, 0},
    {"票据号", 1600, 0},   {"项目", 800, 0},      {"部门", 1000, 0},     {"业务员", 800, 0},
    {"制单人", 800, 0},    {"备注", 1000, 0},
};

// The one open list window; closeEvent and the destructor both clear it when it is this window.
frmRmtLst *gInstance = nullptr;

// Eight decimals, so a rate of 6.5 shows as "6.50000000".
QString rateText(double rate)
{
    return QString::number(rate, 'f', 8);
}

// The side prefixes the task codes in confirmedClose and picks column 4's heading; "AR" means
// customers, any other value means suppliers.
QString side()
{
    return gSession.cFlag;
}

} // namespace

// With create false this only reports the open window, or null if there is none.
frmRmtLst *frmRmtLst::instance(bool create)
{
    if (!gInstance && create)
        gInstance = new frmRmtLst(gfrmMain);
    return gInstance;
}

frmRmtLst::frmRmtLst(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmRmtLst"));
    // The window is parented to the main window, so it needs this flag to be a separate top-level
    // window.
    setWindowFlag(Qt::Window);
    // A closed window is deleted, which is why closeEvent and the destructor both reset gInstance.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("远程应用"));
    Toolbar1 = addToolBar(QStringLiteral("Toolbar1"));
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Every toolbar click runs ButtonClick inside RunGuarded.
    AddToolButtons(Toolbar1, kRmtlstButtons, [this](const QString &key) { RunGuarded([this, key] { ButtonClick(key); }); });
    // Escape maps to TB_Exit, which is an unconfirmed close, i.e. a cancel.
    const struct { const char *key; QKeySequence keys; } shortcuts[] = {
        {"TB_Print", QKeySequence::Print},
        {"TB_All", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"TB_None", QKeySequence(Qt::CTRL | Qt::Key_U)},
        {"TB_InOut", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"TB_Vouch", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"TB_Exit", QKeySequence(Qt::Key_Escape)},
    };
    for (const auto &sc : shortcuts)
        if (QAction *a = ToolButtonOf(Toolbar1, QLatin1String(sc.key)))
            a->setShortcut(sc.keys);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *Picture1 = new QWidget(central);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setAutoFillBackground(true);
    QPalette panel = Picture1->palette();
    panel.setColor(QPalette::Window, QColor(0xFA, 0xFA, 0xFA));
    Picture1->setPalette(panel);
    auto *top = new QHBoxLayout(Picture1);
    LblCaption = new QLabel(Picture1);
    LblCaption->setObjectName(QStringLiteral("LblCaption"));
    LblCaption->setStyleSheet(QStringLiteral("color: blue"));
    lblTitle = new QLabel(Picture1);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont(QStringLiteral("宋体"), 14, QFont::Bold);
    titleFont.setUnderline(true);
    lblTitle->setFont(titleFont);
    lblTitle->setStyleSheet(QStringLiteral("color: #000080"));
    lblTitle->setAlignment(Qt::AlignCenter);
    ProgressBar1 = new QProgressBar(Picture1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setMaximumWidth(220);
    ProgressBar1->hide();
    top->addWidget(LblCaption, 1);
    top->addWidget(lblTitle, 2);
    top->addWidget(ProgressBar1, 1);
    kdGrid1 = new KdGrid(central);
    kdGrid1->setObjectName(QStringLiteral("kdGrid1"));
    kdGrid1->SetBackColor(Qt::white);
    layout->addWidget(Picture1);
    layout->addWidget(kdGrid1, 1);
    setCentralWidget(central);
    // ToggleMark ignores double-clicks outside the mark column and outside the document rows.
    connect(kdGrid1, &KdGrid::DblClick, this, [this](int row, int col) { ToggleMark(row, col); });
    connect(kdGrid1, &KdGrid::KeyDown, this, [this](int &keyCode, int) {
        // Space marks the current row, as a double-click on its mark does
        if (keyCode == Qt::Key_Space) {
            ToggleMark(kdGrid1->Row(), 0);
            // keyCode is passed by reference; zeroing it hands a handled key back to the grid.
            keyCode = 0;
        }
    });
    setupGrid();
    resize(1000, 640);
}

frmRmtLst::~frmRmtLst()
{
    if (gInstance == this)
        gInstance = nullptr;
    // The file may already have been closed by closeEvent; removing the copy again covers a window
    // destroyed without a close event.
    m_file.Close();
    TransferFile::removeCopy(m_copy);
}

void frmRmtLst::setupGrid()
{
    // This resets the grid to its header row only; Create calls it again so the list starts empty.
    kdGrid1->SetCols(kColumns);
    kdGrid1->SetFixedCols(0);
    kdGrid1->SetFixedRows(1);
    kdGrid1->SetRows(1);
    kdGrid1->setFont(QFont(QStringLiteral("宋体"), 9));
    for (int col = 0; col < kColumns; ++col) {
        QString heading = QString::fromUtf8(kColumnDefs[col].heading);
        if (col == 4)
            heading = side() == QLatin1String("AR") ? QStringLiteral("客户") : QStringLiteral("供应商");
        kdGrid1->SetTextMatrix(0, col, heading);
        kdGrid1->SetColWidth(col, kColumnDefs[col].width);
        kdGrid1->SetColAlignment(col, kColumnDefs[col].alignment);
    }
}

bool frmRmtLst::Create()
{
    // m_created stays set even when opening the file fails, so a second call does not reopen the
    // file.
    if (m_created)
        return true;
    m_created = true;
    // It is paired with MarginSave in closeEvent on the same print table.
    PrnMarginCls().MarginInit(this, kPrintTable);
    if (bImport) {
        for (const char *key : {"TB_All", "TB_None", "TB_Vouch"})
            ToolButtonOf(Toolbar1, QLatin1String(key))->setVisible(false);
    }
    QAction *inOut = ToolButtonOf(Toolbar1, QStringLiteral("TB_InOut"));
    inOut->setText(bImport ? QStringLiteral("导入") : QStringLiteral("导出"));
    inOut->setToolTip(inOut->text());
    // The button stays disabled until a filled list has at least one mark (see updateConfirm).
    inOut->setEnabled(false);
    lblTitle->setText(bImport ? QStringLiteral("待接收单据列表") : QStringLiteral("待发送单据列表"));
    setupGrid();
    try {
        // An import works on a copy whose path lands in m_copy, while an export opens cDBName
        // itself. On failure receiveFailed closes the window, and since m_confirmed is false
        // closeEvent takes the cancel path.
        m_file = bImport ? TransferFile::openReceived(cDBName, &m_copy) : TransferFile::open(cDBName);
    } catch (const KdError &e) {
        receiveFailed(e.description());
        return false;
    }
    // The mail list is hidden while this window is open and shown again in closeEvent.
    if (mail)
        mail->HideMailList();
    showMaximized();
    raise();
    activateWindow();
    kdGrid1->setFocus();
    return true;
}

void frmRmtLst::receiveFailed(const QString &why)
{
    LblCaption->clear();
    QApplication::restoreOverrideCursor();
    // The reason reported by the error is shown in brackets before the window closes.
    ShowMsg(QStringLiteral("接收未成功,原因是[") + why + QLatin1Char(']'), MsgStyle::Information);
    close();
}

void frmRmtLst::SetStatus(const QString &text)
{
    LblCaption->setText(text);
    // Events are processed so the status text repaints during long work, but user input is
    // excluded so no click can reach the window meanwhile.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmRmtLst::FillGrid()
{
    if (!Create())
        return;
    kdGrid1->SetRows(1);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetStatus(QStringLiteral("正在装入单据信息，请稍侯..."));
    // Both totals start at zero. Once a sum is reset to empty it stays empty, and its cell in the
    // total row is left blank.
    std::optional<Money> total_f = Money(), total = Money();
    // a sum past what an amount holds is left blank, not the list
    const auto add = [](std::optional<Money> &sum, const QVariant &amount) {
        try {
            if (sum && !Variants::isAbsent(amount))
                *sum += amount.value<Money>();
        } catch (const KdError &) {
            sum.reset();
        }
    };
    const auto amountText = [](const QVariant &amount) {
        return Variants::isAbsent(amount) ? QString() : amount.value<Money>().toGroupedString(2);
    };
    m_fileRows.clear();
    try {
        kdGrid1->SetRedraw(false);
        // an amount the file does not hold as one reads as blank: the import refuses it
        for (KdReader r = m_file.Query(TransferFile::receivedBillsSql() + QStringLiteral(" ORDER BY rowid")); r.Next();) {
            // The item name is shown only when the row has both a subject code and an item code.
            const bool item = !r.IsNull(QStringLiteral("cCode")) && !r.IsNull(QStringLiteral("csItemCode"));
            const QVariant amount_f = r.Value(QStringLiteral("iAmount_f"));
            const QVariant amount = r.Value(QStringLiteral("iAmount"));
            const QDate date = r.Date(QStringLiteral("dVouchDate"));
            const QStringList cells{
                QStringLiteral("Y"), CloseBillTypeName(r.Text(QStringLiteral("cVouchType"))),
                r.Text(QStringLiteral("cVouchID")), date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString(),
                r.Text(QStringLiteral("cDwName")), r.Text(QStringLiteral("cSSName")), r.Text(QStringLiteral("cCode")),
                r.Text(QStringLiteral("cexch_name")), rateText(r.Double(QStringLiteral("iExchRate"))),
                amountText(amount_f), amountText(amount), r.Text(QStringLiteral("cBankAccount")),
                r.Text(QStringLiteral("cNoteNo")), item ? r.Text(QStringLiteral("cItemName")) : QString(),
                r.Text(QStringLiteral("cDepName")), r.Text(QStringLiteral("cPersonName")), r.Text(QStringLiteral("cOperator")),
                r.Text(QStringLiteral("cDigest"))};
            kdGrid1->AddRowText(cells.join(QLatin1Char('\t')));
            // Grid row r keeps its file row at index r-1, which is how listRows reads it back.
            m_fileRows << r.Long(QStringLiteral("iFileRow"));
            add(total_f, amount_f);
            add(total, amount);
        }
        // Redraw is switched back on in the catch as well, so a failed read does not leave the
        // grid frozen.
        kdGrid1->SetRedraw(true);
    } catch (const KdError &e) {
        kdGrid1->SetRedraw(true);
        QApplication::restoreOverrideCursor();
        receiveFailed(e.description());
        return;
    }
    // The total row is added only when at least one document was read, so an empty file gives a
    // header-only grid.
    if (kdGrid1->Rows() > 1)
        addTotalRow(total_f, total);
    LblCaption->clear();
    // Every document starts marked, so iNum is the number of rows minus the header and the total.
    // For example, 3 documents give Rows() == 5 and iNum == 3.
    iNum = kdGrid1->Rows() - 2;
    updateConfirm();
    showFromFirstCell();
    QApplication::restoreOverrideCursor();
}

void frmRmtLst::SetSendList(const CloseBillList &list)
{
    if (!Create())
        return;
    kdGrid1->SetRows(1);
    EngineContext ctx = SessionEngineContext();
    kdGrid1->SetRedraw(false);
    for (const CloseBillRow &row : list.rows) {
        QString item;
        if (!row.cCode.isEmpty() && !row.csItemCode.isEmpty())
            item = ItemCodeName(ctx, SubjectItemClass(ctx, row.cCode), row.csItemCode, 1);
        const QStringList cells{QStringLiteral("Y"), row.cTypeName, row.cVouchID,
                                row.dVouchDate.toString(QStringLiteral("yyyy-MM-dd")), row.cDwName, row.cSSName, row.cCode,
                                row.cexch_name, rateText(row.iexchrate), row.iAmount_f.toGroupedString(2),
                                row.iAmount.toGroupedString(2), row.cBankAccount, row.cNoteNo, item, row.cDepName,
                                row.cPersonName, row.cOperator, row.cDigest};
        kdGrid1->AddRowText(cells.join(QLatin1Char('\t')));
    }
    kdGrid1->SetRedraw(true);
    // With neither total present no total row is added.
    if (list.total_f || list.total)
        addTotalRow(list.total_f.value_or(Money()), list.total.value_or(Money()));
    // The send list has no file rows, so listRows passes each row the default value that
    // QVector::value returns.
    m_fileRows.clear();
    iNum = kdGrid1->Rows() - 2;
    updateConfirm();
    showFromFirstCell();
}

void frmRmtLst::addTotalRow(std::optional<Money> total_f, std::optional<Money> total)
{
    QStringList cells(kColumns);
    // The total's label sits in the mark column, but ToggleMark and setAllMarks stop one row
    // short, so it is never toggled.
    cells[0] = QStringLiteral("合计");
    cells[9] = total_f ? total_f->toGroupedString(2) : QString();
    cells[10] = total ? total->toGroupedString(2) : QString();
    kdGrid1->AddRowText(cells.join(QLatin1Char('\t')));
}

// The list opens on its first cell, the mark of the first document.
void frmRmtLst::showFromFirstCell()
{
    kdGrid1->SetLeftCol(0);
    kdGrid1->SetCol(0);
    if (kdGrid1->Rows() > 1)
        kdGrid1->SetRow(1);
}

void frmRmtLst::updateConfirm()
{
    // Import and export are possible only while at least one row is marked.
    ToolButtonOf(Toolbar1, QStringLiteral("TB_InOut"))->setEnabled(iNum > 0);
}

void frmRmtLst::setAllMarks(bool marked)
{
    // Rows 1 to Rows()-2 are the documents; row 0 is the header and the last row is the total.
    for (int row = 1; row <= kdGrid1->Rows() - 2; ++row)
        kdGrid1->SetCellText(row, 0, marked ? QStringLiteral("Y") : QString());
    iNum = marked ? kdGrid1->Rows() - 2 : 0;
    updateConfirm();
}

void frmRmtLst::ToggleMark(int row, int col)
{
    if (col != 0 || row < 1 || row > kdGrid1->Rows() - 2)
        return;
    const bool marked = kdGrid1->CellText(row, 0).isEmpty();
    kdGrid1->SetCellText(row, 0, marked ? QStringLiteral("Y") : QString());
    // iNum follows each toggle, so it always equals the number of "Y" cells.
    iNum += marked ? 1 : -1;
    updateConfirm();
}

QString frmRmtLst::typeOfRow(int row) const
{
    // The row's type name decides the code: "收款单" gives "48", and any other name gives "49".
    return kdGrid1->CellText(row, 1) == QStringLiteral("收款单") ? QStringLiteral("48") : QStringLiteral("49");
}

QVector<TransferListRow> frmRmtLst::listRows() const
{
    QVector<TransferListRow> rows;
    for (int row = 1; row <= kdGrid1->Rows() - 2; ++row)
        rows << TransferListRow{!kdGrid1->CellText(row, 0).isEmpty(), typeOfRow(row), kdGrid1->CellText(row, 2),
                                m_fileRows.value(row - 1)};
    return rows;
}

void frmRmtLst::ButtonClick(const QString &key)
{
    if (key == QLatin1String("TB_Print"))
        PrnSet(PrintPrint);
    else if (key == QLatin1String("TB_View"))
        PrnSet(PrintPreview);
    else if (key == QLatin1String("TB_Out"))
        PrnSet(PrintExport);
    else if (key == QLatin1String("TB_All"))
        setAllMarks(true);
    else if (key == QLatin1String("TB_None"))
        setAllMarks(false);
    else if (key == QLatin1String("TB_Vouch"))
        showDocument();
    else if (key == QLatin1String("TB_Help"))
        PressHelpKey(this);
    else if (key == QLatin1String("TB_InOut")) {
        // With a header-only grid the button does nothing.
        if (kdGrid1->Rows() <= 1)
            return;
        // Closing with this flag set makes closeEvent run the transfer instead of cancelling.
        m_confirmed = true;
        close();
    } else if (key == QLatin1String("TB_Exit"))
        close();
}

void frmRmtLst::PrnSet(int prntype)
{
    // The printed caption is the list title, so it reads as either the send list or the receive
    // list.
    gPrnCaption.Caption = lblTitle->text();
    // the amounts are the columns an export keeps as numbers
    if (prntype == PrintExport && !PrepareGridExport(this, kdGrid1, {{9, 5}, {10, 5}}))
        return;
    PrintReport(this, kdGrid1, kPrintTable, prntype, 1, 0);
}

void frmRmtLst::showDocument()
{
    const int row = kdGrid1->Row();
    // Only a document row can open its original document, not the header or the total.
    if (row < 1 || row > kdGrid1->Rows() - 2)
        return;
    EngineContext ctx = SessionEngineContext();
    if (!ShowVouchDocument(this, ctx, side(), typeOfRow(row), kdGrid1->CellText(row, 2), QString()))
        ShowMsg(QStringLiteral("未找到符合条件的原始单据！"), MsgStyle::Warning);
}

bool frmRmtLst::runExport()
{
    EngineContext ctx = SessionEngineContext();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The bar runs over the document rows; qMax keeps the range at zero when the grid has only its
    // header.
    ProgressBar1->setRange(0, qMax(0, kdGrid1->Rows() - 2));
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    SetStatus(QStringLiteral("正在导出数据，请稍侯..."));
    const bool ok = ExportBills(ctx, m_file, listRows(), kinds, [this](int done) { ProgressBar1->setValue(done); });
    ProgressBar1->hide();
    LblCaption->clear();
    QApplication::restoreOverrideCursor();
    // Messages that the engine collected in ctx are shown whether or not the export succeeded.
    ShowMessages(ctx.messages);
    return ok;
}

bool frmRmtLst::runImport()
{
    EngineContext ctx = SessionEngineContext();
    SetStatus(QStringLiteral("正在导入基础数据，请稍侯..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The first callback advances the bar. The second resets and shows it and switches the status
    // from base data to documents.
    const bool ok = ImportBills(
        ctx, m_file, listRows(), [this](int done) { ProgressBar1->setValue(done); },
        [this] {
            ProgressBar1->setRange(0, qMax(0, kdGrid1->Rows() - 2));
            ProgressBar1->setValue(0);
            ProgressBar1->show();
            SetStatus(QStringLiteral("正在导入单据信息，请稍侯..."));
        });
    ProgressBar1->hide();
    LblCaption->clear();
    QApplication::restoreOverrideCursor();
    ShowMessages(ctx.messages);
    return ok;
}

// The confirmed close: import or export under its rights task. The link's
// own task is taken back whatever the outcome, so the remote link stays
// exclusive while the window is open.
bool frmRmtLst::confirmedClose()
{
    // For side "AR" the tasks are "AR0103" for the link, "AR010302" for import and "AR010301" for
    // export.
    const QString linkTask = side() + QStringLiteral("0103");
    if (bImport) {
        const QString task = side() + QStringLiteral("010302");
        // The link task is released only for an import. Every import path that got past this point
        // takes it back with TaskBegin(linkTask, false).
        TaskEnd(linkTask);
        if (!TaskBegin(task)) {
            TaskBegin(linkTask, false);
            return false;
        }
        const bool ok = runImport();
        TaskEnd(task);
        TaskBegin(linkTask, false);
        if (!ok)
            return false;
        // The file is closed before the marks are written from the working copy into cDBName. A
        // failure there only warns, because the documents are already in.
        m_file.Close();
        try {
            TransferFile::keepMarks(m_copy, cDBName);
        } catch (const KdError &e) {
            ShowMsg(QStringLiteral("单据已导入，但传输文件中的导入标记未能写入,原因是[") + e.description() + QLatin1Char(']'),
                    MsgStyle::Warning);
        }
        if (mail)
            mail->EndReceive(false);
        frmNoImport failures(this);
        frmRmtMsg summary(failures, this);
        summary.iType = ResultMode::Import;
        // The summary reads m_copy, which still exists at this point; closeEvent removes it only
        // after this returns.
        summary.cDBName = m_copy;
        summary.Show();
        return true;
    }
    const QString task = side() + QStringLiteral("010301");
    if (!TaskBegin(task))
        return false;
    const bool ok = runExport();
    TaskEnd(task);
    if (!ok)
        return false;
    m_file.Close();
    if (mail)
        mail->EndSend(false);
    return true;
}

void frmRmtLst::closeEvent(QCloseEvent *event)
{
    if (m_created) {
        if (m_confirmed) {
            // The flag is reset first, so if this attempt fails and the window stays open, a later
            // plain close counts as a cancel.
            m_confirmed = false;
            bool closed = false;
            RunGuarded([this, &closed] { closed = confirmedClose(); });
            if (!closed) {
                // A failed or refused transfer keeps the window, its list and the open file as
                // they are.
                event->ignore();
                return;
            }
        } else {
            m_file.Close();
            // On this path the mail control is told with true; a successful confirmed close has
            // already told it with false.
            if (mail)
                bImport ? mail->EndReceive(true) : mail->EndSend(true);
        }
        // The teardown is shared by both paths: it forgets the file name, deletes any working copy
        // and gives the mail list back.
        cDBName.clear();
        TransferFile::removeCopy(m_copy);
        m_copy.clear();
        if (mail)
            mail->ShowMailList();
        PrnMarginCls().MarginSave(this, kPrintTable);
    }
    // Clearing the instance lets instance(true) build a fresh window, since this one is deleted
    // after the close.
    if (gInstance == this)
        gInstance = nullptr;
    QMainWindow::closeEvent(event);
}
