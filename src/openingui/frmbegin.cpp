/*
 * The opening-balance list window: a FlexGrid with one row per opening document, a toolbar, a
 * domestic-currency total and a hidden sort panel. LoadVData refills the grid from LoadOpeningList
 * using cVouchFilter and the sort panel's order clause. SetHJ then recomputes the total from the
 * grid's text, and RefreshToolbar enables buttons from the row count, current row and read-only
 * flag. Every button and shortcut runs through command. A row's card opens modally for estimated
 * payables and otherwise through the opener installed with setCardOpener. AddListRow,
 * UpdateListRow and RemoveListRow patch single rows, matching them by type name and number.
 */
#include "openingui/frmbegin.h"
#include "openingui/frmqcdz.h"
#include "openingui/frmzgyf.h"
#include "openingui/sortpanel.h"


#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "commonui/toolbuttons.h"
#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/launchchecks.h"
#include "common/sessioncontext.h"
#include "documents/documentlookups.h"
#include "documentsui/frmtypesel.h"
#include "kit/kderror.h"
#include "opening/openingposting.h"
#include "opening/openingsave.h"
#include "platform/controls/controlunits.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/rtprn.h"
#include "platform/modalseam.h"
#include "print/printreport.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The PrintEx table used both for loading and saving margins and for PrintReport.
constexpr int kPrintTable = 21;

// key becomes the action's object name and the string that command dispatches on; separatorAfter,
// when set, names a separator added right after the action.
struct BeginButton
{
    const char *key;
    const char *caption;
    const char *separatorAfter;
};

// The order here is the toolbar's order. RefreshToolbar hides S3 together with Compare when the
// ledger is not started.
const BeginButton kBeginButtons[] = {
    {"PrintSetup", "设置", nullptr}, {"Print", "打印", nullptr}, {"Preview", "预览", nullptr},
    {"Output", "输出", "S1"},        {"Add", "增加", nullptr},   {"Delete", "删除", "S2"},
    {"Filter", "过滤", nullptr},     {"Locate", "定位", nullptr}, {"Vouch", "单据", nullptr},
    {"Order", "排序", nullptr},      {"Update", "刷新", "S3"},   {"Compare", "对账", "S4"},
    {"Help", "帮助", nullptr},       {"Quit", "退出", nullptr},
};

struct Heading
{
    const char *text;
    int width;
    int alignment;   // 1 left, 4 centre, 7 right
};

// One heading per column, in the column order that writeRow and the Col constants use. Columns of
// width 0 hold codes the code reads but does not show, and PrnSet's export counts only columns of
// nonzero width.
const Heading kHeadings[frmBegin::ColCount] = {
    {"单据类型", 1600, 1}, {"单据编号", 1600, 1}, {"单据日期", 1200, 1}, {"供应商编号", 1200, 1},
    {"供应商", 2000, 1},   {"科目", 1500, 1},     {"币种", 800, 1},      {"摘要", 3000, 1},
    {"方向", 560, 4},      {"原币余额", 1600, 7}, {"本币余额", 1600, 7}, {"部门编号", 0, 1},
    {"部门", 1200, 1},     {"项目大类编号", 0, 1}, {"项目编号", 0, 1},   {"项目", 1200, 1},
    {"业务员编号", 0, 1},  {"业务员", 1200, 1},
};

// A function-local static, so the opener installed by setCardOpener is shared by every list
// window.
frmBegin::CardOpener &cardOpener()
{
    static frmBegin::CardOpener opener;
    return opener;
}

QString sideTask()
{
    // The task ended in closeEvent, built from the session flag with a fixed suffix appended.
    return gSession.cFlag + QStringLiteral("0306");
}

} // namespace

frmBegin::frmBegin(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmBegin"));
    setWindowTitle(QStringLiteral("期初余额"));
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("HelpContextID", 35001006);

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Actions start with empty text; captions and tooltips are set afterwards by TBReDraw, which
    // must run after every action exists because button() is dereferenced there.
    for (const BeginButton &b : kBeginButtons) {
        const QString key = QLatin1String(b.key);
        QAction *action = Toolbar1->addAction(QString());
        action->setObjectName(key);
        connect(action, &QAction::triggered, this, [this, key] { command(key); });
        if (b.separatorAfter)
            Toolbar1->addSeparator()->setObjectName(QLatin1String(b.separatorAfter));
    }
    TBReDraw();

    Label1 = new QLabel(QStringLiteral("期初余额明细表"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont title(QStringLiteral("宋体"));
    title.setPointSize(15);
    title.setBold(true);
    title.setUnderline(true);
    Label1->setFont(title);
    Label1->setAlignment(Qt::AlignCenter);
    lblNatSum = new QLabel(QStringLiteral("本币合计"), this);
    lblNatSum->setObjectName(QStringLiteral("lblNatSum"));
    txtNatSum = new QLineEdit(this);
    txtNatSum->setObjectName(QStringLiteral("txtNatSum"));
    txtNatSum->setReadOnly(true);
    txtNatSum->setFocusPolicy(Qt::NoFocus);
    txtNatSum->setAlignment(Qt::AlignRight);
    txtNatSum->setMaximumWidth(160);

    Grid = new FlexGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    // The grid starts with only its heading row, and the first two columns stay fixed while
    // scrolling.
    Grid->SetCols(ColCount);
    Grid->SetRows(1);
    Grid->SetFixedRows(1);
    Grid->SetFixedCols(2);
    Grid->SetAllowUserResizing(1);
    Grid->SetSelectionMode(1);
    Grid->SetHighLight(1);
    Grid->SetFocusRect(0);
    for (int col = 0; col < ColCount; ++col) {
        Grid->SetTextMatrix(0, col, QString::fromUtf8(kHeadings[col].text));
        Grid->SetColWidth(col, kHeadings[col].width);
        Grid->SetColAlignment(col, kHeadings[col].alignment);
        Grid->SetFixedAlignment(col, 4);
    }
    // A double click goes through RunShowingErrors, as command does, so a database error is
    // reported instead of escaping the slot.
    connect(Grid, &FlexGrid::DblClick, this, [this](int, int) { RunShowingErrors([this] { OpenCurrentRow(); }); });
    connect(Grid, &FlexGrid::EnterCell, this, &frmBegin::RefreshToolbar);
    // The window's keys reach it before the grid acts on them.
    connect(Grid, &FlexGrid::KeyDown, this, [this](int &code, int shift) {
        const auto run = [&](const char *key) {
            // Zeroing the code swallows the key so the grid never acts on it, even when the button
            // is disabled.
            code = 0;
            if (button(QLatin1String(key))->isEnabled())
                command(QLatin1String(key));
        };
        // These handlers mirror keyPressEvent's shortcuts for keys the grid receives. Return opens
        // a card only on a data row with no shift state.
        if (code == KeyCode::fromQtKey(Qt::Key_F5))
            run("Add");
        else if (code == KeyCode::Delete)
            run("Delete");
        else if (code == 'K' && shift == 2)
            run("Filter");
        else if (code == 'P' && shift == 2)
            run("Print");
        else if (code == KeyCode::Return && shift == 0 && isDataRow(Grid->Row()))
            run("Vouch");
    });

    auto *totalRow = new QHBoxLayout;
    totalRow->addStretch();
    totalRow->addWidget(lblNatSum);
    totalRow->addWidget(txtNatSum);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Toolbar1);
    Picture2 = new SortPanel(this);
    Picture2->hide();
    // Confirming the sort panel replaces the order clause and reloads the whole list.
    connect(Picture2, &SortPanel::confirmed, this, [this](const QString &orderClause) {
        m_orderClause = orderClause;
        LoadVData();
        Grid->setFocus();
    });
    auto *gridRow = new QHBoxLayout;
    gridRow->addWidget(Grid, 1);
    gridRow->addWidget(Picture2);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(6, 4, 6, 6);
    body->addWidget(Label1);
    body->addLayout(totalRow);
    body->addLayout(gridRow, 1);
    layout->addLayout(body, 1);
    resize(1000, 600);
    // Restores the saved margins of kPrintTable; closeEvent saves them back.
    PrnMarginCls().MarginInit(this, kPrintTable);
    // Totals the empty grid so the total box is filled before any load.
    SetHJ();
    RefreshToolbar();
}

frmBegin::~frmBegin() = default;

frmBegin *frmBegin::openList()
{
    // Returns the first visible list among the top-level windows, or null when none is visible;
    // hidden instances are skipped.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *list = qobject_cast<frmBegin *>(w);
        if (list && list->isVisible())
            return list;
    }
    return nullptr;
}

void frmBegin::setCardOpener(CardOpener opener)
{
    cardOpener() = std::move(opener);
}

QAction *frmBegin::button(const QString &key) const
{
    // Returns null for a key not in kBeginButtons, and callers dereference the result, so only
    // those keys may be passed.
    return Toolbar1->findChild<QAction *>(key, Qt::FindDirectChildrenOnly);
}

void frmBegin::TBReDraw()
{
    for (const BeginButton &b : kBeginButtons) {
        QAction *action = button(QLatin1String(b.key));
        action->setText(QString::fromUtf8(b.caption));
        action->setToolTip(QString::fromUtf8(b.key) == QLatin1String("Preview") ? QStringLiteral("打印预览")
                           : QString::fromUtf8(b.key) == QLatin1String("Vouch") ? QStringLiteral("单据卡片")
                                                                                 : QString::fromUtf8(b.caption));
    }
}

bool frmBegin::isDataRow(int row) const
{
    // The heading row is excluded: with one fixed row and four rows, only rows 1 to 3 count.
    return row >= Grid->FixedRows() && row < Grid->Rows();
}

void frmBegin::RefreshToolbar()
{
    // Print, set-up, preview, output and Locate need at least one data row. Delete and Vouch also
    // need the current row to be a data row.
    const bool rows = Grid->Rows() > Grid->FixedRows();
    for (const char *key : {"Print", "PrintSetup", "Preview", "Output"})
        button(QLatin1String(key))->setEnabled(rows);
    button(QStringLiteral("Add"))->setEnabled(!bReadOnly);
    button(QStringLiteral("Delete"))->setEnabled(isDataRow(Grid->Row()) && !bReadOnly);
    button(QStringLiteral("Vouch"))->setEnabled(isDataRow(Grid->Row()));
    button(QStringLiteral("Locate"))->setEnabled(rows);
    // Compare and its separator follow bGLStarted on each refresh.
    button(QStringLiteral("Compare"))->setVisible(gSession.bGLStarted);
    if (QAction *s3 = Toolbar1->findChild<QAction *>(QStringLiteral("S3")))
        s3->setVisible(gSession.bGLStarted);
    button(QStringLiteral("Compare"))->setEnabled(gSession.bGLStarted);
}

void frmBegin::writeRow(int row, const OpeningListRow &d)
{
    // The cell order must match kHeadings. Amounts are written grouped, which is why listedRow
    // strips commas when reading them back.
    const QStringList cells{d.typeName,   d.number,    d.date.toString(QStringLiteral("yyyy-MM-dd")),
                            d.dwCode,     d.dwName,    d.code,
                            d.currency,   d.digest,    d.direction,
                            d.amount_f.toGroupedString(), d.amount.toGroupedString(), d.deptCode,
                            d.deptName,   d.itemClass, d.itemCode,
                            d.itemName,   d.personCode, d.personName};
    // A red estimated payable shows red on grey.
    const bool red = d.typeCode == EstimatedPayables::Type && d.amount_f < Money();
    // Non-red rows get default colours, so a reused row loses any earlier red.
    for (int col = 0; col < ColCount; ++col) {
        Grid->SetTextMatrix(row, col, cells.at(col));
        Grid->SetCellForeColor(row, col, red ? QColor(Qt::red) : QColor());
        Grid->SetCellBackColor(row, col, red ? QColor(0xE0, 0xE0, 0xE0) : QColor());
    }
}

void frmBegin::LoadVData()
{
    // Each load clears the row read-only flag.
    bRowReadOnly = false;
    QVector<OpeningListRow> rows;
    EngineContext ctx = SessionEngineContext();
    try {
        rows = LoadOpeningList(ctx, cVouchFilter, m_orderClause);
    } catch (const KdError &) {
        // The rows shown before stay.
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Grid->SetRedraw(false);
    // The grid is resized to exactly the fixed rows plus the loaded rows, which drops every old
    // row.
    Grid->SetRows(Grid->FixedRows() + int(rows.size()));
    for (int i = 0; i < rows.size(); ++i)
        writeRow(Grid->FixedRows() + i, rows.at(i));
    // Selects the first data row from the first scrolling column across to the last one; an empty
    // result leaves the selection as it is.
    if (!rows.isEmpty()) {
        Grid->SetRow(Grid->FixedRows());
        Grid->SetCol(Grid->FixedCols());
        Grid->SetColSel(Grid->Cols() - 1);
    }
    Grid->SetRedraw(true);
    QApplication::restoreOverrideCursor();
    SetHJ();
    RefreshToolbar();
}

void frmBegin::SetHJ()
{
    // Sums the domestic amounts, adding rows marked 借 and subtracting every other direction; blank
    // cells are skipped. For example, 100 借 and 30 贷 give 70.
    Money net;
    for (int row = Grid->FixedRows(); row < Grid->Rows(); ++row) {
        const QString text = Grid->TextMatrix(row, ColAmount);
        if (text.trimmed().isEmpty())
            continue;
        const Money amount = Money::fromString(text);
        net += Grid->TextMatrix(row, ColDirection) == QStringLiteral("借") ? amount : -amount;
    }
    txtNatSum->setText(OpeningTotalText(net));
}

bool frmBegin::LocateRow(const OpeningListFilter &criteria)
{
    // Every document that meets the criteria is tried in ledger order, so a
    // match the list does not show never hides a later one it does.
    OpeningListFilter both = criteria;
    // With a list filter active, both where clauses are joined with AND in parentheses. The
    // parameters are concatenated with the list filter's first, matching the order of the
    // placeholders: "a=?" and "b=?" give "(a=?) AND (b=?)".
    if (!cVouchFilter.isEmpty()) {
        both.where = QStringLiteral("(") + cVouchFilter.where + QStringLiteral(") AND (") + criteria.where
                     + QStringLiteral(")");
        both.params = cVouchFilter.params + criteria.params;
    }
    QVector<OpeningListRow> matches;
    try {
        matches = LoadOpeningList(SessionEngineContext(), both);
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
        return false;
    }
    // Matches that are absent from the grid are skipped. The first match found in the grid is
    // selected across all columns and scrolled to the top. The method returns false when nothing
    // matches or when the load fails.
    for (const OpeningListRow &match : matches) {
        const int row = findRow(match.typeName, match.number);
        if (row < 0)
            continue;
        Grid->SetRow(row);
        Grid->SetCol(0);
        Grid->SetTopRow(row);
        Grid->SetColSel(Grid->Cols() - 1);
        return true;
    }
    return false;
}

int frmBegin::findRow(const QString &typeName, const QString &number) const
{
    for (int row = Grid->FixedRows(); row < Grid->Rows(); ++row) {
        // A row is identified by type name plus number, and the first row found wins.
        if (Grid->TextMatrix(row, ColTypeName) == typeName && Grid->TextMatrix(row, ColNumber) == number)
            return row;
    }
    return -1;
}

void frmBegin::AddListRow(const OpeningListRow &row)
{
    // The row is appended at the end rather than at its sorted place, and the total is not
    // recomputed here.
    Grid->SetRows(Grid->Rows() + 1);
    writeRow(Grid->Rows() - 1, row);
    Grid->SetRow(Grid->Rows() - 1);
    RefreshToolbar();
}

bool frmBegin::UpdateListRow(const QString &typeName, const QString &oldNumber, const OpeningListRow &row)
{
    // Looking the row up by its old number lets a renumbered document still be found.
    const int at = findRow(typeName, oldNumber);
    if (at < 0)
        return false;
    writeRow(at, row);
    return true;
}

void frmBegin::RemoveListRow(const QString &typeName, const QString &number)
{
    const int at = findRow(typeName, number);
    if (at < 0)
        return;
    // When only one data row remains, it is dropped by resizing the grid to its fixed rows instead
    // of calling RemoveItem.
    if (Grid->Rows() - 1 == Grid->FixedRows())
        Grid->SetRows(Grid->FixedRows());
    else
        Grid->RemoveItem(at);
    RefreshToolbar();
}

QString frmBegin::currentNumber() const
{
    return isDataRow(Grid->Row()) ? Grid->TextMatrix(Grid->Row(), ColNumber) : QString();
}

QString frmBegin::currentDwCode() const
{
    return isDataRow(Grid->Row()) ? Grid->TextMatrix(Grid->Row(), ColDwCode) : QString();
}

bool frmBegin::directionOf(EngineContext &ctx, int row, const QString &type, const QString &number) const
{
    // A nonzero original amount decides the direction by its sign, with zero or more giving true;
    // "-50.00" gives false. A zero amount falls back to the direction stored for the document.
    const Money original = Money::fromString(Grid->TextMatrix(row, ColAmount_f));
    return original.isZero() ? GetStoredDirection(ctx, type, number) : original >= Money();
}

void frmBegin::OpenCurrentRow()
{
    const int row = Grid->Row();
    if (!isDataRow(row))
        return;
    EngineContext ctx = SessionEngineContext();
    const QString typeName = Grid->TextMatrix(row, ColTypeName);
    const QString type = OpeningTypeOfName(ctx, typeName);
    const QString number = Grid->TextMatrix(row, ColNumber);
    // If the document no longer exists, the clerk is warned, its row is dropped and the total is
    // recomputed.
    if (!IsVouchCodeExist(ctx, number, type)) {
        ShowMsg(QStringLiteral("可能其他人已经将当前单据删除，请执行刷新功能后再试。"), MsgStyle::Warning);
        RemoveListRow(typeName, number);
        SetHJ();
        return;
    }
    VouchStatus = 0;
    // An opening invoice opens for viewing only if the clerk answers Yes; bRowReadOnly stays true
    // while openCard runs.
    if (IsOpeningInvoice(ctx, type, number)) {
        if (ShowMsg(QStringLiteral("本发票为上年未结算且尚未完全付款的单据,\r\n不能修改只能查看,是否继续?"),
                    MsgStyle::Question)
            != ModalSeam::Yes)
            return;
        bRowReadOnly = true;
    }
    OpeningCardRequest request;
    request.CVouch = OpeningKindName(type);
    request.cTypeCode = type;
    request.cVouchDir = Grid->TextMatrix(row, ColDirection);
    request.bDirection = directionOf(ctx, row, type, number);
    request.number = number;
    openCard(request);
    // The flag is cleared as soon as openCard returns, which for an opener that does not block is
    // before the card is closed.
    bRowReadOnly = false;
}

void frmBegin::openCard(const OpeningCardRequest &request)
{
    // An estimated payable has a card of its own, shown modally.
    if (request.cTypeCode == EstimatedPayables::Type) {
        // The QPointer means a card already deleted by the time the dialog returns is not deleted
        // twice.
        QPointer<frmZGYF> card = new frmZGYF(this, request.number, request.bDirection, this);
        ModalSeam::execDialog(card);
        delete card.data();
        return;
    }
    // When no opener is installed, cards other than estimated payables do not open.
    if (cardOpener())
        cardOpener()(*this, request);
}

void frmBegin::AddOpeningDocument()
{
    EngineContext ctx = SessionEngineContext();
    // The lock check's messages are shown whether or not it is locked, and a locked state stops
    // the add.
    const bool locked = IsBeginLocked(ctx, true);
    ShowMessages(ctx.messages);
    if (locked)
        return;
    VouchStatus = 2;
    auto *dialog = new frmTypeSel(this);
    dialog->setCaller(frmTypeSel::Caller::BeginList);
    QPointer<frmBegin> self(this);
    // The callback checks the QPointer because the list may be gone by the time a choice arrives.
    // The request's number is empty for a new document.
    dialog->fillForBeginList([self](const frmTypeSel::OpeningChoice &choice) {
        if (!self)
            return;
        self->VouchStatus = 2;
        self->openCard({choice.CVouch, choice.cTypeCode, choice.cVouchDir, choice.bDirection, {}});
    });
    QPointer<frmTypeSel> guard(dialog);
    ModalSeam::execDialog(dialog);
    delete guard.data();
}

OpeningListRow frmBegin::listedRow(EngineContext &ctx, int row) const
{
    const auto cell = [&](int col) { return Grid->TextMatrix(row, col); };
    // Commas are stripped because writeRow writes amounts grouped.
    const auto amount = [&](int col) { return Money::fromString(cell(col).remove(u',')); };
    // Only the type, number, date, supplier code and the two amounts are read back from the grid;
    // the other fields stay default.
    OpeningListRow r;
    r.typeName = cell(ColTypeName);
    r.typeCode = OpeningTypeOfName(ctx, r.typeName);
    r.number = cell(ColNumber);
    r.date = TypedDate(cell(ColDate));
    r.dwCode = cell(ColDwCode);
    r.amount_f = amount(ColAmount_f);
    r.amount = amount(ColAmount);
    return r;
}

bool frmBegin::DeleteCurrentDocument()
{
    const int row = Grid->Row();
    if (!isDataRow(row))
        return false;
    EngineContext ctx = SessionEngineContext();
    const QString typeName = Grid->TextMatrix(row, ColTypeName);
    const QString number = Grid->TextMatrix(row, ColNumber);
    OpeningListDelete result = OpeningListDelete::Kept;
    OpeningListRow now;
    try {
        const OpeningListRow shown = listedRow(ctx, row);
        // Deletes using the row as shown, its direction, a ledger posting and a Yes/No question
        // callback. If the document has changed, `now` receives its current state.
        result = DeleteListedVouch(ctx, shown, directionOf(ctx, row, shown.typeCode, number), LedgerOpeningPosting(),
                                   [](const QString &question) {
                                       return ShowMsg(question, MsgStyle::Question) == ModalSeam::Yes;
                                   },
                                   &now);
    } catch (const KdError &e) {
        // A failure becomes a warning among the context's messages and leaves the result as Kept.
        ctx.messages.add(e.description(), MsgStyle::Warning);
    }
    // the row as it now stands before the clerk is told
    if (result == OpeningListDelete::Changed)
        UpdateListRow(typeName, number, now);
    ShowMessages(ctx.messages);
    // Deleted and Gone both drop the row, but only Deleted counts as success.
    if (result == OpeningListDelete::Deleted || result == OpeningListDelete::Gone)
        RemoveListRow(typeName, number);
    return result == OpeningListDelete::Deleted;
}

void frmBegin::PrnSet(int printType)
{
    // The caption globals are set before the enabled check, so they change even when printing
    // stops.
    gPrnCaption.Caption = Label1->text();
    gPrnCaption.ItemName1 = lblNatSum->text() + QStringLiteral(":");
    gPrnCaption.ItemStr1 = txtNatSum->text();
    const char *keys[] = {nullptr, "Print", "Preview", "Output"};
    // Modes 1 to 3 need their button enabled; page set-up is not checked.
    if (printType >= 1 && printType <= 3 && !button(QLatin1String(keys[printType]))->isEnabled())
        return;
    if (printType == PrintExport) {
        RTPrn &prn = *RTPrn::of(this);
        int shown = 0;
        // Export counts the visible columns (nonzero width), starts the printer with that count
        // and formats the two amount columns. It stops at the first nonzero result, which is shown
        // as a number.
        for (int col = 0; col < Grid->Cols(); ++col)
            shown += Grid->ColWidth(col) != 0;
        long result = prn.InitPrint(-1, QString(), 10, shown);
        for (int col : {int(ColAmount_f), int(ColAmount)}) {
            if (result == 0)
                result = PrnGrid(Grid, prn, col, QString(), 5, 0);
        }
        if (result != 0) {
            ShowMsg(QString::number(result), MsgStyle::SystemModal);
            return;
        }
    }
    PrintReport(this, Grid, kPrintTable, printType, 1, 0);
}

// Every button and key of the list comes here: a failing database is
// told and the list stays open.
void frmBegin::command(const QString &key)
{
    RunShowingErrors([&] { runCommand(key); });
}

void frmBegin::runCommand(const QString &key)
{
    if (key == QLatin1String("PrintSetup"))
        PrnSet(PrintPageSetup);
    else if (key == QLatin1String("Print"))
        PrnSet(PrintPrint);
    else if (key == QLatin1String("Preview"))
        PrnSet(PrintPreview);
    else if (key == QLatin1String("Output"))
        PrnSet(PrintExport);
    else if (key == QLatin1String("Add"))
        AddOpeningDocument();
    else if (key == QLatin1String("Delete")) {
        // Deleting the current document is followed by recomputing the total and returning focus
        // to the grid, whatever the outcome.
        DeleteCurrentDocument();
        SetHJ();
        Grid->setFocus();
    }
    else if (key == QLatin1String("Filter")) {
        // The filter dialog is parented to this window's parent and restored from the saved filter
        // state. Through the QPointer, it is deleted only if still alive.
        QPointer<frmbFilter> dialog = new frmbFilter(parentWidget(), this);
        dialog->bReadOnly = bReadOnly;
        dialog->restore(m_filterState);
        ModalSeam::execDialog(dialog);
        delete dialog.data();
    } else if (key == QLatin1String("Vouch"))
        OpenCurrentRow();
    else if (key == QLatin1String("Locate")) {
        QPointer<frmJDQuery> dialog = new frmJDQuery(this, this);
        dialog->bReadOnly = bReadOnly;
        ModalSeam::execDialog(dialog);
        delete dialog.data();
        Grid->setFocus();
    } else if (key == QLatin1String("Order")) {
        Picture2->show();
        Picture2->grid()->setFocus();
    } else if (key == QLatin1String("Compare")) {
        QPointer<frmQCDZ> dialog = new frmQCDZ(this);
        // The account-comparison dialog runs maximised and modal.
        dialog->setWindowState(Qt::WindowMaximized);
        ModalSeam::execDialog(dialog);
        delete dialog.data();
    }
    else if (key == QLatin1String("Update")) {
        // Lets pending events run before the reload.
        QCoreApplication::processEvents();
        LoadVData();
    } else if (key == QLatin1String("Help")) {
        PressHelpKey(this);
    } else if (key == QLatin1String("Quit")) {
        // Quit returns without refreshing the toolbar, since closeEvent may destroy the window or
        // refuse to close.
        close();
        return;
    }
    // Help leaves the toolbar as it is; every other command refreshes it.
    if (key != QLatin1String("Help"))
        RefreshToolbar();
}

void frmBegin::keyPressEvent(QKeyEvent *event)
{
    // A shortcut runs only while its button is enabled, the same rule the grid's key handler
    // follows.
    const auto run = [this](const char *key) {
        if (button(QLatin1String(key))->isEnabled())
            command(QLatin1String(key));
    };
    if (event->key() == Qt::Key_F5) {
        run("Add");
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        run("Delete");
        return;
    }
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_K) {
        run("Filter");
        return;
    }
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_P) {
        run("Print");
        return;
    }
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Escape) {
        run("Quit");
        return;
    }
    // Return or Enter opens a card only with no modifier and on a data row.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier
        && isDataRow(Grid->Row())) {
        run("Vouch");
        return;
    }
    // Other keys go to the base class.
    QWidget::keyPressEvent(event);
}

void frmBegin::closeEvent(QCloseEvent *event)
{
    // A card with changes that refuses to close keeps the list open.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Every other visible card window is asked to close first, and the first refusal cancels
        // this close.
        if (w != this && w->isVisible() && w->objectName() == QLatin1String("frmBeginLr") && !w->close()) {
            event->ignore();
            return;
        }
    }
    // m_closed makes the clean-up run once. It ends the side task only when the list is not
    // read-only, saves margins and clears the filter.
    if (!m_closed) {
        m_closed = true;
        if (!bReadOnly)
            TaskEnd(sideTask());
        PrnMarginCls().MarginSave(this, kPrintTable);
        cVouchFilter = {};
    }
    QWidget::closeEvent(event);
}

void frmBegin::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Showing or re-activating the window refreshes the toolbar, which reads bGLStarted again, and
    // returns focus to the grid.
    RefreshToolbar();
    Grid->setFocus();
}

void frmBegin::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        RefreshToolbar();
        Grid->setFocus();
    }
}
