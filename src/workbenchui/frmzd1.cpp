/*
 * Runs the voucher-making bench: one window, kept in a QPointer, lists the operations that can be
 * vouchered for one or two kind entries, and lets the user group them into vouchers. fill() loads
 * candidates per entry and remembers the entries and conditions. The mark column holds a group
 * key, set by All, None, Add and double-click. makeVouchers() checks the category and date and
 * turns each visible marked row into a clsZD request carrying its mark. It then passes the list to
 * MakeVouchers, which removes each made group through removeGroup; a refused run reloads from the
 * remembered entries and conditions. The destructor ends the making task code, plus AP0403 on the
 * payables side.
 */
#include "workbenchui/frmzd1.h"

#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "commonui/clstask.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "commonui/toolbuttons.h"
#include "kit/kddatabase.h"
#include "platform/controls/kdcalendar.h"
#include "platform/controls/supergrid.h"
#include "platform/kdbizservice.h"
#include "platform/modalseam.h"
#include "queriesui/documentviewer.h"
#include "queriesui/frmxjlist.h"
#include "queriesui/guarded.h"
#include "vouchers/voucherrun.h"
#include "vouchersui/frmzzpzvoucher.h"
#include "workbenchui/frmdigset.h"
#include "workbenchui/frmzdcx.h"
#include "workbenchui/listwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const ToolButtonDef kZd1Buttons[] = {
    {"All", "全选"},  {"None", "全消"}, {"Add", "合并"}, {"S1", nullptr}, {"Find", "查询"}, {"ZD", "制单"},
    {"DJ", "单据"},   {"S2", nullptr}, {"digest", "摘要"}, {"Help", "帮助"}, {"Exit", "退出"},
};

// Cleared when the window is deleted on close, so instance(true) makes a new bench afterwards.
QPointer<frmZD1> gBench;

} // namespace

frmZD1 *frmZD1::instance(bool create)
{
    if (!gBench && create)
        gBench = new frmZD1(gfrmMain);
    return gBench;
}

frmZD1::frmZD1(QWidget *parent) : QMainWindow(parent)
{
    const bool ar = gSession.isReceivables();
    setObjectName(QStringLiteral("frmZD1"));
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ar ? QStringLiteral("客户往来制单") : QStringLiteral("供应商往来制单"));
    Toolbar1 = AddListToolbar(this, QStringLiteral("Toolbar1"), kZd1Buttons,
                        [this](const QString &key) { ButtonClick(key); });
    ToolButtonOf(Toolbar1, QStringLiteral("DJ"))->setToolTip(QStringLiteral("单据联查"));
    ToolButtonOf(Toolbar1, QStringLiteral("digest"))->setToolTip(QStringLiteral("设置生成的凭证上的摘要内容"));
    ToolButtonOf(Toolbar1, QStringLiteral("ZD"))->setShortcut(QKeySequence(Qt::Key_F6));
    ToolButtonOf(Toolbar1, QStringLiteral("Exit"))->setShortcut(QKeySequence(Qt::Key_Escape));

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    lblTitle = NewTitleLabel(QStringLiteral("lblTitle"), QString(), central);
    layout->addWidget(lblTitle);

    auto *bar = new QHBoxLayout;
    auto *signLabel = new QLabel(QStringLiteral("凭证类别"), central);
    cboSign = new QComboBox(central);
    cboSign->setObjectName(QStringLiteral("cboSign"));
    cboSign->setMinimumWidth(140);
    signLabel->setBuddy(cboSign);
    auto *dateLabel = new QLabel(QStringLiteral("制单日期"), central);
    txtDate = new QLineEdit(central);
    txtDate->setObjectName(QStringLiteral("txtDate"));
    txtDate->setFixedWidth(110);
    // The making date defaults to the login date.
    txtDate->setText(gSession.dLoginDate.toString(QStringLiteral("yyyy-MM-dd")));
    dateLabel->setBuddy(txtDate);
    cmdViewCal = new QToolButton(central);
    cmdViewCal->setObjectName(QStringLiteral("cmdViewCal"));
    cmdViewCal->setText(QStringLiteral("..."));
    cmdViewCal->setFocusPolicy(Qt::NoFocus);
    Label1 = new QLabel(QStringLiteral("共 0 条"), central);
    Label1->setObjectName(QStringLiteral("Label1"));
    bar->addWidget(signLabel);
    bar->addWidget(cboSign);
    bar->addSpacing(24);
    bar->addWidget(dateLabel);
    bar->addWidget(txtDate);
    bar->addWidget(cmdViewCal);
    bar->addStretch();
    bar->addWidget(Label1);
    layout->addLayout(bar);

    Grid = new SuperGrid(central);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetFixedCols(0);
    Grid->SetCols(ColCount);
    Grid->SetFormatString(QStringLiteral("^选择标志|<凭证类别|<业务类型|<处理类型|<处 理 号|<单据类型编码|<单据类型|<单 据 号|"
                                         "<日    期|<%1|<部    门|<业 务 员|>金    额|<对应单据类型|<对应单据号")
                              .arg(ar ? QStringLiteral("客户名称") : QStringLiteral("供应商名称")));
    // Zero-width columns stay hidden but hold the codes that buildRequests and showDocuments read;
    // fill() widens the two counterpart-document columns only for cash.
    const int widths[ColCount] = {900, 1100, 0, 0, 0, 0, 1100, 1300, 1400, 2000, 1400, 1200, 1500, 0, 0};
    for (int col = 0; col < ColCount; ++col)
        Grid->SetColWidth(col, widths[col]);
    Grid->SetRows(1);
    Grid->DefineCol(ColMark, 4, 0, SuperGrid::TextInput);
    layout->addWidget(Grid, 1);
    setCentralWidget(central);
    resize(1100, 640);
    // Tab goes from the grid to the category and then to the date.
    setTabOrder(Grid, cboSign);
    setTabOrder(cboSign, txtDate);

    // Only the mark takes typing.
    connect(Grid, &GridBase::EnterCell, this, [this] { Grid->SetCellLocked(Grid->Col() != ColMark); });
    connect(Grid, &GridBase::DblClick, this, [this](int row, int) { gridDblClick(row); });
    SortOnHeadingClick(Grid);
    connect(cboSign, &QComboBox::activated, this, [this] { categoryChosen(); });
    connect(cmdViewCal, &QToolButton::clicked, this, [this] { pickDate(); });
    // Checks only once focus has really left the field; a bad date puts focus back, so it must be
    // corrected.
    connect(txtDate, &QLineEdit::editingFinished, this, [this] {
        if (!txtDate->hasFocus() && !checkDate())
            txtDate->setFocus();
    });

    {
        EngineContext ctx = SessionEngineContext();
        // Same category query as frmPZ, in i_id then cSign order; the names are later turned back
        // into signs by GetPzSignByText.
        for (KdReader r = ctx.db.Query(QStringLiteral("SELECT ctext FROM dsign ORDER BY i_id, cSign")); r.Next();)
            cboSign->addItem(r.Text(QStringLiteral("ctext")));
    }
    // With no categories, categoryChosen and makeVouchers return at once.
    if (cboSign->count() == 0)
        ShowMsg(QStringLiteral("请先输入凭证类别"), MsgStyle::Warning);
    else
        cboSign->setCurrentIndex(0);
}

frmZD1::~frmZD1()
{
    // Ends the making task; the payables side also ends AP0403.
    TaskEnd(gSession.cFlag + QStringLiteral("0402"));
    if (!gSession.isReceivables())
        TaskEnd(QStringLiteral("AP0403"));
}

void frmZD1::closeEvent(QCloseEvent *event)
{
    // Finishes any open cell edit before the window closes.
    Grid->EndEdit();
    QMainWindow::closeEvent(event);
}

int frmZD1::dataRows() const
{
    // Rows() counts the heading row, which is not data.
    return Grid->Rows() - 1;
}

void frmZD1::showCount()
{
    Label1->setText(QStringLiteral("共 %1 条").arg(dataRows()));
}

void frmZD1::fill(const QList<int> &entries, const ZdConditions &conditions)
{
    const bool ar = gSession.isReceivables();
    // Kept so makeVouchers can reload the same list after a refused run.
    m_entries = entries;
    m_conditions = conditions;
    Grid->SetRows(1);
    // pStyle is the first entry's code, and pStyle1 the second's when two are given; the digest
    // dialog opens on pStyle, or on pStyle1 if pStyle is empty.
    pStyle = VoucherKindCodes::code(entries.value(0), ar);
    pStyle1 = entries.size() > 1 ? VoucherKindCodes::code(entries.value(1), ar) : QString();
    lblTitle->setText(entries.size() > 1 ? VoucherKindCodes::invoicesAndDocumentsTitle(ar)
                                         : VoucherKindCodes::title(entries.value(0), ar));
    Label1->setText(QStringLiteral("正在读取可制单信息..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    Grid->SetRedraw(false);
    bool cash = false;
    try {
        EngineContext ctx = SessionEngineContext();
        // Entries load in order, each appended after the last. cash is overwritten per entry, so
        // it ends true only when the last entry is XJ: {XJ, other} gives false.
        for (int entry : entries) {
            const QString kind = VoucherKindCodes::code(entry, ar);
            appendRows(LoadZdCandidates(ctx, kind, conditions));
            cash = kind == QLatin1String("XJ");
        }
    } catch (...) {
        // Restores redraw, cursor and count before rethrowing, so the grid stays usable with
        // whatever rows were already appended.
        Grid->SetRedraw(true);
        QApplication::restoreOverrideCursor();
        showCount();
        throw;
    }
    Grid->SetColWidth(ColCoType, cash ? 1500 : 0);
    Grid->SetColWidth(ColCoNumber, cash ? 1200 : 0);
    Grid->SetRedraw(true);
    QApplication::restoreOverrideCursor();
    showCount();
    // Puts the cursor on the first row's mark so typing a group starts there.
    if (dataRows() > 0) {
        Grid->SetRow(1);
        Grid->SetCol(ColMark);
    }
    Grid->SetLeftCol(0);
    Grid->setFocus();
}

void frmZD1::appendRows(const QVector<ZdCandidate> &rows)
{
    // Every new row takes the currently chosen category; categoryChosen rewrites it for all rows
    // when the choice changes.
    const QString category = cboSign->currentText();
    for (const ZdCandidate &c : rows)
        Grid->AddItem(QStringList{QString(), category, c.kind, c.cProcStyle, c.cCancelNo, c.cVouchType, c.cProcStyle1,
                                  c.cVouchID, c.dVouchDate.toString(QStringLiteral("yyyy-MM-dd")), c.cDwName, c.cDepName,
                                  c.cPersonName, c.amount.toGroupedString(), c.cCoVouchType, c.cCoVouchID}
                          .join(QLatin1Char('\t')));
}

// Closes any open edit first, then writes mark(row) into the mark column of every data row, hidden
// rows included.
void frmZD1::setMarks(const std::function<QString(int row)> &mark)
{
    Grid->EndEdit();
    for (int row = 1; row < Grid->Rows(); ++row)
        Grid->SetTextMatrix(row, ColMark, mark(row));
}

void frmZD1::ButtonClick(const QString &key)
{
    if (key == QLatin1String("Help"))
        return PressHelpKey(this);
    if (key == QLatin1String("All")) {
        // All gives each row its own row number, so each becomes its own group; Add gives every
        // row 1, one group for all; None clears every mark.
        setMarks([](int row) { return QString::number(row); });
    } else if (key == QLatin1String("None")) {
        setMarks([](int) { return QString(); });
    } else if (key == QLatin1String("Add")) {
        setMarks([](int) { return QStringLiteral("1"); });
    } else if (key == QLatin1String("Find")) {
        Grid->EndEdit();
        frmZdCX dialog(this);
        ModalSeam::execDialog(&dialog);
    } else if (key == QLatin1String("ZD")) {
        Grid->EndEdit();
        makeVouchers();
    } else if (key == QLatin1String("DJ")) {
        Grid->EndEdit();
        showDocuments();
    } else if (key == QLatin1String("digest")) {
        Grid->EndEdit();
        frmDigset dialog(pStyle.isEmpty() ? pStyle1 : pStyle, this);
        ModalSeam::execDialog(&dialog);
    } else if (key == QLatin1String("Exit")) {
        close();
    }
}

// A double-click takes a row out of its group, or gives it a group of its own.
void frmZD1::gridDblClick(int row)
{
    // Out-of-range rows, the heading among them, are ignored.
    if (row < 1 || row >= Grid->Rows())
        return;
    Grid->EndEdit();
    if (!Grid->TextMatrix(row, ColMark).trimmed().isEmpty()) {
        Grid->SetTextMatrix(row, ColMark, QString());
        return;
    }
    // The new group is one past the largest numeric mark; non-numeric marks count as 0 through
    // toInt. Marks 1, 3 and empty give the next row 4.
    int largest = 0;
    for (int r = 1; r < Grid->Rows(); ++r)
        largest = std::max(largest, Grid->TextMatrix(r, ColMark).trimmed().toInt());
    Grid->SetTextMatrix(row, ColMark, QString::number(largest + 1));
}

void frmZD1::categoryChosen()
{
    if (cboSign->count() == 0)
        return;
    const QString category = cboSign->currentText();
    for (int row = 1; row < Grid->Rows(); ++row)
        Grid->SetTextMatrix(row, ColCategory, category);
}

bool frmZD1::checkDate()
{
    // An empty result means the text is no date; otherwise the field is rewritten as yyyy-MM-dd.
    const QString text = NormalizedDateText(txtDate->text());
    if (text.isEmpty()) {
        ShowMsg(QStringLiteral("制单日期非法！"), MsgStyle::Information);
        return false;
    }
    txtDate->setText(TypedDate(text).toString(QStringLiteral("yyyy-MM-dd")));
    return true;
}

void frmZD1::pickDate()
{
    KdCalendar calendar(this);
    calendar.SetCaption(QStringLiteral("制单日期"));
    calendar.SetDateSeparator(QStringLiteral("-"));
    calendar.SetStartDate(txtDate->text());
    const QString text = calendar.ShowDate(txtDate);
    // An empty result from the calendar leaves the field as it was; focus returns to it either
    // way.
    if (!text.isEmpty())
        txtDate->setText(TypedDate(text).toString(QStringLiteral("yyyy-MM-dd")));
    txtDate->setFocus();
}

bool frmZD1::buildRequests(const QDate &date, clsZDList &list)
{
    EngineContext ctx = SessionEngineContext();
    for (int row = 1; row < Grid->Rows(); ++row) {
        // Rows marked - are cleared and skipped; empty marks and zero-height rows are skipped too.
        QString mark = Grid->TextMatrix(row, ColMark).trimmed();
        if (mark == QLatin1String("-")) {
            Grid->SetTextMatrix(row, ColMark, QString());
            continue;
        }
        if (mark.isEmpty() || Grid->RowHeight(row) == 0)
            continue;
        clsZD request;
        // The mark is sent as cPH; removeGroup later matches the group MakeVouchers reports
        // against these marks.
        request.cPH = mark;
        request.cPzlb = GetPzSignByText(ctx, Grid->TextMatrix(row, ColCategory));
        request.cProcSign = Grid->TextMatrix(row, ColKind);
        request.cProcStyle = Grid->TextMatrix(row, ColProcStyle);
        request.cCancelNo = Grid->TextMatrix(row, ColCancelNo);
        // Only GetCodePart of the unit text is sent.
        request.cDwCode = GetCodePart(Grid->TextMatrix(row, ColDw));
        request.dBillDate = date;
        list.Add(request);
    }
    // False when no row qualified, which makeVouchers reports as nothing selected.
    return list.Count() > 0;
}

void frmZD1::makeVouchers()
{
    // Checks in order: a category exists, the date parses, VoucherDateRefusal passes, and no
    // marked visible row is dated after the making date.
    if (cboSign->count() == 0)
        return;
    const QDate date = TypedDate(txtDate->text());
    if (!date.isValid()) {
        ShowMsg(QStringLiteral("制单日期非法！"), MsgStyle::Information);
        txtDate->setFocus();
        return;
    }
    EngineContext ctx = SessionEngineContext();
    if (const QString refusal = VoucherDateRefusal(ctx, date); !refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Warning);
        txtDate->setFocus();
        return;
    }
    for (int row = 1; row < Grid->Rows(); ++row) {
        if (Grid->TextMatrix(row, ColMark).trimmed().isEmpty() || Grid->RowHeight(row) == 0)
            continue;
        // A voucher may not be dated before any marked document it covers.
        if (date < TypedDate(Grid->TextMatrix(row, ColDate))) {
            ShowMsg(QStringLiteral("制单日期不能小于单据日期！"), MsgStyle::Warning);
            txtDate->setFocus();
            return;
        }
    }
    clsZDList list;
    if (!buildRequests(date, list)) {
        ShowMsg(QStringLiteral("请选择要制单的单据！"), MsgStyle::Warning);
        return;
    }
    bool made = false;
    {
        FrmZzPzVoucher window(this);
        // removeGroup drops each group as MakeVouchers reports it made; the window is destroyed at
        // the end of the block, before the messages show.
        made = MakeVouchers(ctx, list, window, [this](const QString &group) { removeGroup(group); });
    }
    ShowMessages(ctx.messages);
    // A refused run may have met operations another user undid or vouchered
    // since the list was read: the list is read again.
    if (!made)
        fill(m_entries, m_conditions);
    // After a reload or a partial run, every remaining mark is cleared and the count is redrawn.
    setMarks([](int) { return QString(); });
    showCount();
}

void frmZD1::removeGroup(const QString &group)
{
    if (group.isEmpty())
        return;
    // Walks from the bottom so removing a row does not shift rows still to be checked.
    for (int row = Grid->Rows() - 1; row >= 1; --row)
        if (Grid->TextMatrix(row, ColMark).trimmed() == group)
            Grid->RemoveItem(row);
    showCount();
}

void frmZD1::showDocuments()
{
    const int row = Grid->Row();
    if (row < 1 || row >= Grid->Rows())
        return;
    const QString kind = Grid->TextMatrix(row, ColKind);
    const QString side = gSession.cFlag;
    EngineContext ctx = SessionEngineContext();
    bool found = true;
    // Cash rows open the cash list on the processing number and return without the not-found
    // message.
    if (kind == QLatin1String("XJ")) {
        FrmXjList::open(Grid->TextMatrix(row, ColCancelNo), this);
        return;
    }
    if (kind == QLatin1String("HX") || kind == QLatin1String("ZZ") || kind == QLatin1String("SY")) {
        int n = 0;
        KdBizService::ShowSource(this, ctx.db, side, Grid->TextMatrix(row, ColCancelNo), n);
        // For these kinds ShowSource sets n, and a value of 1 counts as not found.
        found = n != 1;
    } else {
        // Kind BZ looks the document up by type code and unit name; other kinds use the processing
        // style with no unit.
        const QString dw = kind == QLatin1String("BZ") ? GetDwNameEx(ctx, Grid->TextMatrix(row, ColDw), 1) : QString();
        const QString type = kind == QLatin1String("BZ") ? Grid->TextMatrix(row, ColTypeCode)
                                                         : Grid->TextMatrix(row, ColProcStyle);
        found = ShowVouchDocument(this, ctx, side, type, Grid->TextMatrix(row, ColNumber), dw);
    }
    if (!found)
        ShowMsg(QStringLiteral("未找到符合条件的原始单据！"), MsgStyle::Warning);
}
