/*
 * Keeps a single voucher list window, fills it from VoucherQueryConditions, and runs view, change,
 * delete, red reversal and source tracing on its current row. instance() keeps the window in a
 * QPointer. frmPZ's OK therefore re-queries the open window, or makes a new one once the last was
 * closed and deleted. currentLine() reads the voucher id from the hidden clue column and the date
 * from the voucher-date column, and every row action starts from it. Changing actions check the
 * closed-year refusal first, then rights, confirmation, the voucher's lock and the making task,
 * releasing what they took on each exit.
 */
#include "workbenchui/frmpzcx1.h"

#include "common/dates.h"
#include "common/sessioncontext.h"
#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "commonui/toolbuttons.h"
#include "kit/kderror.h"
#include "platform/controls/flexgrid.h"
#include "platform/kdbizservice.h"
#include "platform/modalseam.h"
#include "queriesui/guarded.h"
#include "vouchers/voucherrun.h"
#include "vouchersui/frmzzpzvoucher.h"
#include "workbenchui/frmpz.h"
#include "workbenchui/listwindow.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QToolBar>
#include <utility>
#include <QVBoxLayout>

namespace {

// Keys are matched in ButtonClick; the entries with a null caption have no branch there.
const ToolButtonDef kPzcx1Buttons[] = {
    {"find", "查询"}, {"Locate", "过滤"}, {"S1", nullptr}, {"update", "修改"}, {"delete", "删除"},
    {"hc", "冲销"},   {"S2", nullptr},    {"dj", "单据"},   {"pz", "凭证"},     {"S3", nullptr},
    {"help", "帮助"}, {"exit", "退出"},
};

// QPointer clears itself when the window is deleted on close, so instance(true) builds a fresh one
// afterwards.
QPointer<frmPZCX1> gList;

// The making task code, the same code frmZD1's destructor ends; change, delete and reversal each
// begin it before touching a voucher.
QString makingTask()
{
    return gSession.cFlag + QStringLiteral("0402");
}

} // namespace

frmPZCX1 *frmPZCX1::instance(bool create)
{
    if (!gList && create)
        gList = new frmPZCX1(gfrmMain);
    return gList;
}

frmPZCX1::frmPZCX1(QWidget *parent) : QMainWindow(parent)
{
    const QString caption = gSession.cFlag == QLatin1String("AR") ? QStringLiteral("客户往来凭证查询")
                                                                  : QStringLiteral("供应商往来凭证查询");
    setObjectName(QStringLiteral("frmPZCX1"));
    setWindowFlag(Qt::Window);
    // Closing deletes the window, which runs the destructor and clears gList.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    ToolbarPZ = AddListToolbar(this, QStringLiteral("ToolbarPZ"), kPzcx1Buttons,
                         [this](const QString &key) { ButtonClick(key); });
    ToolButtonOf(ToolbarPZ, QStringLiteral("exit"))->setShortcut(QKeySequence(Qt::Key_Escape));
    ToolButtonOf(ToolbarPZ, QStringLiteral("delete"))->setShortcut(QKeySequence(Qt::Key_Delete));
    // Change and reversal reachable without the mouse, as deletion is.
    const std::pair<const char *, QKeyCombination> shortcuts[] = {{"update", QKeyCombination(Qt::Key_F2)},
                                                                   {"hc", Qt::CTRL | Qt::Key_H}};
    for (const auto &[key, shortcut] : shortcuts) {
        QAction *action = ToolButtonOf(ToolbarPZ, QLatin1String(key));
        action->setShortcut(QKeySequence(shortcut));
        // The tooltip shows the caption and the key, e.g. 修改 (F2).
        action->setToolTip(action->text() + QStringLiteral(" (") + action->shortcut().toString(QKeySequence::NativeText)
                           + QLatin1Char(')'));
    }

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    lblTitle = NewTitleLabel(QStringLiteral("lblTitle"), caption, central);
    SpGrid = new FlexGrid(central);
    SpGrid->setObjectName(QStringLiteral("SpGrid"));
    SpGrid->SetSelectionMode(1);
    SpGrid->SetFixedCols(0);
    SpGrid->SetFormatString(
        QStringLiteral("<业务日期|<业务类型|<业 务 号|<制 单 人|<凭证日期|<凭 证 号|<标    志|<线索号"));
    // The clue column has width 0: it is hidden, but currentLine() still reads the voucher id from
    // it.
    const int widths[ColCount] = {1400, 1300, 1500, 1100, 1400, 1200, 900, 0};
    for (int col = 0; col < ColCount; ++col)
        SpGrid->SetColWidth(col, widths[col]);
    // Row 0 is the heading, so data rows start at 1 and the voucher count is Rows() - 1.
    SpGrid->SetRows(1);
    lblNum = new QLabel(central);
    lblNum->setObjectName(QStringLiteral("lblNum"));
    layout->addWidget(lblTitle);
    layout->addWidget(SpGrid, 1);
    layout->addWidget(lblNum);
    setCentralWidget(central);
    resize(1000, 600);
    connect(SpGrid, &FlexGrid::DblClick, this, [this](int, int) { RunGuarded([this] { viewVoucher(); }); });
    SortOnHeadingClick(SpGrid);
}

frmPZCX1::~frmPZCX1()
{
    TaskEnd(gSession.cFlag + QStringLiteral("060104"));
}

void frmPZCX1::query(const VoucherQueryConditions &conditions)
{
    // Clears earlier results down to the heading before reading, so each query replaces the list.
    SpGrid->SetRows(1);
    lblNum->setText(QStringLiteral("正在准备凭证信息,请稍候..."));
    showMaximized();
    raise();
    activateWindow();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets the wait label and the maximized window paint before the load, while keeping user input
    // out.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QVector<VoucherListRow> rows;
    try {
        EngineContext ctx = SessionEngineContext();
        rows = LoadVoucherList(ctx, conditions);
    } catch (...) {
        // The cursor override is undone before rethrowing; frmPZ::cmdOK_Click catches a KdError
        // and shows the condition form again.
        QApplication::restoreOverrideCursor();
        throw;
    }
    SpGrid->SetRedraw(false);
    // Each line is tab-joined in Column order: registration date, kind, business number, maker,
    // voucher date, voucher number, state, clue.
    for (const VoucherListRow &row : rows)
        SpGrid->AddItem(QStringList{row.dRegDate.toString(QStringLiteral("yyyy-MM-dd")), row.typeName, row.businessNo,
                                    row.cBill, row.voucherDate.toString(QStringLiteral("yyyy-MM-dd")), row.voucherNo,
                                    row.state, row.clue}
                            .join(QLatin1Char('\t')));
    SpGrid->SetRedraw(true);
    QApplication::restoreOverrideCursor();
    // Selects the first data row so the row actions have a current line.
    if (SpGrid->Rows() > 1)
        SpGrid->SetRow(1);
    lblNum->setText(QStringLiteral("凭证总数：%1 张").arg(SpGrid->Rows() - 1));
    SpGrid->setFocus();
}

bool frmPZCX1::currentLine(QString &voucherId, QDate &date) const
{
    const int row = SpGrid->Row();
    if (row < 1 || row >= SpGrid->Rows())
        return false;
    const QString clue = SpGrid->TextMatrix(row, ColClue);
    // The id is the text after the last comma. With no comma, lastIndexOf gives -1, so the whole
    // clue is taken; e.g. "a,b,123" gives "123".
    voucherId = clue.mid(clue.lastIndexOf(QLatin1Char(',')) + 1);
    // The date comes from the voucher-date column, not the registration date.
    date = TypedDate(SpGrid->TextMatrix(row, ColDate));
    return true;
}

void frmPZCX1::removeCurrentLine()
{
    SpGrid->RemoveItem(SpGrid->Row());
    // The total after removal is Rows() minus the heading row.
    lblNum->setText(QStringLiteral("%1 张").arg(SpGrid->Rows() - 1));
}

void frmPZCX1::ButtonClick(const QString &key)
{
    if (key == QLatin1String("help"))
        return PressHelpKey(this);
    if (key == QLatin1String("find")) {
        EngineContext ctx = SessionEngineContext();
        VoucherHost host(ctx);
        FrmZzPzVoucher window(this);
        // Opens the voucher window in query mode with no voucher id, regardless of the current
        // row.
        window.ShowVoucher(host, VoucherWindow::Query, {});
    } else if (key == QLatin1String("pz")) {
        viewVoucher();
    } else if (key == QLatin1String("Locate")) {
        // The form's OK calls instance(true), which returns this window, so the list is refilled
        // in place.
        frmPZ dialog(this);
        ModalSeam::execDialog(&dialog);
    } else if (key == QLatin1String("update")) {
        ModifyVoucher();
    } else if (key == QLatin1String("delete")) {
        DeleteVoucher();
    } else if (key == QLatin1String("hc")) {
        ReverseVoucher();
    } else if (key == QLatin1String("dj")) {
        QString id;
        QDate date;
        if (!currentLine(id, date))
            return;
        EngineContext ctx = SessionEngineContext();
        int n = 0;
        // n receives a count from ShowSource that this branch does not read.
        KdBizService::ShowSource(this, ctx.db, gSession.cFlag, id, n);
    } else if (key == QLatin1String("exit")) {
        close();
    }
}

void frmPZCX1::viewVoucher()
{
    QString id;
    QDate date;
    if (!currentLine(id, date))
        return;
    EngineContext ctx = SessionEngineContext();
    VoucherHost host(ctx);
    FrmZzPzVoucher window(this);
    window.ShowVoucher(host, VoucherWindow::View, id);
}

void frmPZCX1::ModifyVoucher()
{
    QString id;
    QDate date;
    if (!currentLine(id, date))
        return;
    EngineContext ctx = SessionEngineContext();
    // The closed-year refusal comes first; the voucher's own refusal is asked for only when the
    // year passes.
    QString refusal = YearClosedRefusal(ctx, QStringLiteral("凭证修改功能"));
    if (refusal.isEmpty())
        refusal = VoucherChangeRefusal(ctx, id, date, QStringLiteral("修改"));
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Information);
        return;
    }
    // If the making task cannot begin, nothing is opened; held is made only after the task has
    // begun.
    if (!TaskBegin(makingTask(), true))
        return;
    const TaskHold held(makingTask());
    {
        // Takes the voucher's lock and checks the refusals again under it.
        FrmZzPzVoucher window(this);
        ModifyPz(ctx, id, window);
    }
    // Messages gathered in ctx during the change are shown once the voucher window has been
    // destroyed.
    ShowMessages(ctx.messages);
}

void frmPZCX1::DeleteVoucher()
{
    QString id;
    QDate date;
    if (!currentLine(id, date))
        return;
    EngineContext ctx = SessionEngineContext();
    if (const QString refusal = YearClosedRefusal(ctx, QStringLiteral("凭证删除功能")); !refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Information);
        return;
    }
    // Who may not make vouchers is told so before being asked.
    if (!HasRight(makingTask()))
        return;
    if (ShowMsg(QStringLiteral("确定要删除此凭证吗"), MsgStyle::Question) != ModalSeam::Yes)
        return;
    // The head is read after confirmation, so a voucher removed by another user since the list was
    // read ends here with a message.
    const GlVoucherHead head = ReadGlVoucherHead(ctx, id, date);
    if (!head.found) {
        ShowMsg(QStringLiteral("数据库中已查不到此凭证,删除失败"), MsgStyle::Information);
        return;
    }
    if (!LockGlVoucher(ctx, head, QStringLiteral("凭证删除"))) {
        ShowMessages(ctx.messages);
        return;
    }
    // Checked again once the lock is held; every exit from here on unlocks first.
    const QString refusal = VoucherChangeRefusal(ctx, id, date, QStringLiteral("删除"));
    if (!refusal.isEmpty() || !TaskBegin(makingTask(), true)) {
        UnlockGlVoucher(ctx, head);
        if (!refusal.isEmpty())
            ShowMsg(refusal, MsgStyle::Information);
        return;
    }
    // The task ends before the unlock, in reverse order of taking; the row leaves the list only if
    // deletion succeeded.
    const bool deleted = DeleteModuleVoucher(ctx, id, date);
    TaskEnd(makingTask());
    UnlockGlVoucher(ctx, head);
    if (deleted)
        removeCurrentLine();
    ShowMessages(ctx.messages);
}

void frmPZCX1::ReverseVoucher()
{
    QString id;
    QDate date;
    if (!currentLine(id, date))
        return;
    EngineContext ctx = SessionEngineContext();
    if (const QString refusal = YearClosedRefusal(ctx, QStringLiteral("执行冲销功能")); !refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Information);
        return;
    }
    // Only a posted voucher is found, so an unposted one is refused here.
    const GlVoucherHead head = ReadPostedVoucher(ctx, id, date);
    if (!head.found) {
        ShowMsg(QStringLiteral("未记账凭证不能执行冲销功能！"), MsgStyle::Information);
        return;
    }
    // A list read before another user reversed the voucher asks no question.
    if (IsReversedVoucher(ctx, id)) {
        ShowMsg(QStringLiteral("此凭证已冲销,不能再次冲销！"), MsgStyle::Information);
        return;
    }
    if (!HasRight(makingTask()))
        return;
    // Asked before the lock is taken: nobody waits on a question. The red
    // voucher's staging and save check the reversal again under it.
    const QString number = SpGrid->TextMatrix(SpGrid->Row(), ColVoucherNo);
    // currentLine() has already checked that the current row is a data row, so its voucher number
    // can be read.
    if (ShowMsg(QStringLiteral("确定要冲销凭证[%1]吗").arg(number), MsgStyle::Question) != ModalSeam::Yes)
        return;
    if (!LockGlVoucher(ctx, head, QStringLiteral("凭证红冲"))) {
        ShowMessages(ctx.messages);
        return;
    }
    // MakeRedPz sets saved through the pointer when the red voucher was saved; the row is removed
    // only then.
    bool saved = false;
    // A red voucher undoes the voucher's links: only who may make vouchers
    // may make one. The voucher's lock goes when the red voucher's window does.
    if (TaskBegin(makingTask(), true)) {
        const TaskHold held(makingTask());
        try {
            FrmZzPzVoucher window(this);
            MakeRedPz(ctx, id, window, &saved);
        } catch (const KdError &e) {
            // A KdError becomes a stop message, so the unlock below still runs.
            ctx.messages.add(e.description(), MsgStyle::Stop);
        }
    }
    // Unlocks whether or not the task began or the red voucher was saved.
    UnlockGlVoucher(ctx, head);
    if (saved)
        removeCurrentLine();
    ShowMessages(ctx.messages);
}
