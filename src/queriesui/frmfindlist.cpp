/*
 * Shows the rows of a query in one shared window. A condition dialog calls ShowQuery, which stores
 * the view, filter and form index; LoadHead then builds the grid's columns from the view's column
 * set, and LoadVouch computes the totals and reads the first page. Further pages are read by
 * fetchRows as the user scrolls near the end, continuing from the key of the last row read, with
 * the total row kept as the grid's last row throughout. Toolbar keys go through ButtonClick to
 * printing, the row commands and column editing; closing saves widths and margins, ends the form's
 * task and clears the shared pointer.
 */
#include "queriesui/frmfindlist.h"

#include "common/archivelookups.h"
#include "common/sessioncontext.h"
#include "commonui/clstask.h"
#include "commonui/gridfetch.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "commonui/toolbuttons.h"
#include "kit/kderror.h"
#include "platform/controls/kdgrid.h"
#include "platform/modalseam.h"
#include "print/printreport.h"
#include "queriesui/documentviewer.h"
#include "queriesui/guarded.h"
#include "queriesui/querycolumns.h"
#include "queriesui/querylaunch.h"
#include "settlementui/frmfinddjjs.h"
#include "vouchersui/frmzzpzvoucher.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Template number shared by the margin set-up, the margin save on close and PrintReport, so all
// three use the same stored settings.
constexpr int kTemplate = 20;

const ToolButtonDef kFindlistButtons[] = {
    {"PrintSetup", "设置"}, {"Print", "打印"}, {"Preview", "预览"}, {"Output", "输出"}, {"S1", nullptr},
    {"find", "查询"},       {"TB_DanJu", "单据"}, {"TB_XX", "详细"},  {"TB_PZ", "凭证"},  {"TB_Set", "格式"},
    {"S2", nullptr},        {"Help", "帮助"},     {"Quit", "退出"},
};

// The one open list; closeEvent clears it so that the next instance(true) builds a new window.
FrmFindList *gList = nullptr;

} // namespace

FrmFindList *FrmFindList::instance(bool create, QWidget *parent)
{
    // Without a parent the main window owns the list. An existing list is returned as it is,
    // whatever `parent` is passed.
    if (!gList && create)
        gList = new FrmFindList(parent ? parent : gfrmMain);
    return gList;
}

FrmFindList *FrmFindList::ShowQuery(int indxfrm, const QString &title, const QString &view, const QueryFilter &filter,
                                    const QString &strExch)
{
    FrmFindList *list = instance(true);
    // The members are set before LoadHead, which compares cTbName with the loaded column set.
    // LoadHead runs before LoadVouch, which takes its fields and ordering from the columns
    // LoadHead set up.
    list->cTbName = list->cDataTbl = view;
    list->cWhere = filter;
    list->indxfrm = indxfrm;
    list->strExch = strExch;
    list->Label5->setText(title);
    list->setProperty("Tag", title);
    list->showMaximized();
    list->raise();
    list->activateWindow();
    list->LoadHead();
    list->LoadVouch();
    list->kdGrid1->setFocus();
    return list;
}

FrmFindList::FrmFindList(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FrmFindList"));
    setWindowFlag(Qt::Window);
    // Deleted on close; closeEvent resets gList, so no pointer to the deleted window remains.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("单据查询结果列表"));
    Toolbar1 = addToolBar(QStringLiteral("Toolbar1"));
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Every toolbar action passes its key to ButtonClick inside RunGuarded.
    AddToolButtons(Toolbar1, kFindlistButtons, [this](const QString &key) { RunGuarded([this, key] { ButtonClick(key); }); });
    TBReDraw();

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *top = new QHBoxLayout;
    LblCaption = new QLabel(central);
    LblCaption->setObjectName(QStringLiteral("LblCaption"));
    Label5 = new QLabel(central);
    Label5->setObjectName(QStringLiteral("Label5"));
    QFont titleFont(QStringLiteral("宋体"), 14, QFont::Bold);
    titleFont.setUnderline(true);
    Label5->setFont(titleFont);
    Label5->setAlignment(Qt::AlignCenter);
    ProgressBar1 = new QProgressBar(central);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setMaximumWidth(200);
    ProgressBar1->hide();
    top->addWidget(LblCaption, 1);
    top->addWidget(Label5, 2);
    top->addWidget(ProgressBar1, 1);
    kdGrid1 = new KdGrid(central);
    kdGrid1->setObjectName(QStringLiteral("kdGrid1"));
    kdGrid1->SetBackColor(Qt::white);
    Label1 = new QLabel(central);
    Label1->setObjectName(QStringLiteral("Label1"));
    layout->addLayout(top);
    layout->addWidget(kdGrid1, 1);
    layout->addWidget(Label1);
    setCentralWidget(central);
    connect(kdGrid1, &KdGrid::DblClick, this, [this](int row, int) { RunGuarded([this, row] { ShowDocument(row); }); });
    connect(kdGrid1, &KdGrid::EnterCell, this, &FrmFindList::fetchIfNear);
    connect(kdGrid1, &KdGrid::Scroll, this, &FrmFindList::fetchIfNear);
    // Enter on a row opens its document, as a double-click does; the
    // row commands have keys of their own.
    kdGrid1->installEventFilter(this);
    const struct { const char *key; QKeySequence keys; } shortcuts[] = {
        {"Print", QKeySequence::Print}, {"find", QKeySequence::Find}, {"TB_DanJu", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"TB_XX", QKeySequence(Qt::CTRL | Qt::Key_L)}, {"TB_PZ", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {"Quit", QKeySequence(Qt::Key_Escape)},
    };
    // Shortcuts go onto the toolbar actions by key, so Ctrl+D takes the same path as the 单据
    // button; a key with no action is skipped.
    for (const auto &sc : shortcuts)
        if (QAction *a = button(QLatin1String(sc.key)))
            a->setShortcut(sc.keys);
    PrnMarginCls().MarginInit(this, kTemplate);
    resize(900, 600);
}

bool FrmFindList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == kdGrid1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RunGuarded([this] { ShowDocument(kdGrid1->Row()); });
            // Returning true consumes the key, so the grid does not also move its current row.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QAction *FrmFindList::button(const QString &key) const
{
    return ToolButtonOf(Toolbar1, key);
}

void FrmFindList::TBReDraw()
{
    SetToolButtonCaptions(Toolbar1, kFindlistButtons);
    const bool ar = gSession.cFlag == QLatin1String("AR");
    const struct { const char *key; QString tip; } tips[] = {
        {"TB_DanJu", ar ? QStringLiteral("联查对应的收款单") : QStringLiteral("联查对应的付款单")},
        {"TB_XX", ar ? QStringLiteral("查看当前收款单的详细结算情况") : QStringLiteral("查看当前付款单的详细结算情况")},
        {"TB_PZ", QStringLiteral("联查结算单生成的会计凭证")},
        {"TB_Set", QStringLiteral("设置当前界面的单据显示内容")},
    };
    for (const auto &t : tips)
        if (QAction *a = button(QLatin1String(t.key)))
            a->setToolTip(t.tip);
}

QString FrmFindList::countText() const
{
    return Label1->text();
}

QString FrmFindList::title() const
{
    return Label5->text();
}

void FrmFindList::LoadHead()
{
    // The column set is reloaded only when the view changes; running the same view again keeps the
    // loaded set and any column edits made through TB_Set.
    if (oColSet.cTbName != cTbName) {
        oColSet = KdColSet();
        oColSet.PreLoadFlag = true;
        oColSet.SetDefaults(QueryDefaultColumns(cTbName));
        oColSet.Load(*gSession.oDB, cTbName);
    }
    kdGrid1->SetBackColor(Qt::white);
    kdGrid1->SetRows(1);
    kdGrid1->SetFixedRows(1);
    kdGrid1->SetCols(int(oColSet.Columns.size()));
    kdGrid1->SetFixedCols(oColSet.FixedCols);
    // Scrolled to the first column, which is not fixed by default.
    kdGrid1->SetLeftCol(oColSet.FixedCols);
    m_orderBy.clear();
    for (const KdColumn &c : oColSet.Columns) {
        kdGrid1->SetTextMatrix(0, c.Index, c.Caption);
        // A stored set keeps its saved widths for visible columns. Otherwise visible columns take
        // their own width and hidden ones get width 0, which leaves them in the grid for cell() to
        // read.
        if (oColSet.Stored && c.Visible)
            kdGrid1->KeepColWidth(c.Index, c.Width);
        else
            kdGrid1->SetColWidth(c.Index, c.Visible ? c.Width : 0);
        kdGrid1->SetColAlignment(c.Index, 0);
        // Each column with a sort order adds one ordering term in column order, e.g. field
        // cVouchID with order ASC gives "cVouchID ASC".
        if (!c.SortOrder.isEmpty())
            m_orderBy << c.FieldName + QLatin1Char(' ') + c.SortOrder;
    }
    // The total fields and iExchRate get alignment 1 in place of the 0 every column was given
    // above.
    for (const QString &field : QueryTotalFields() + QStringList{QStringLiteral("iExchRate")})
        if (const KdColumn *c = oColSet.Column(field))
            kdGrid1->SetColAlignment(c->Index, 1);
    kdGrid1->setFont(QFont(QStringLiteral("宋体"), 9));
}

namespace {

// Rows a fetch adds: a few screens, so that scrolling rarely waits.
constexpr int kPage = 500;

} // namespace

bool FrmFindList::LoadVouch()
{
    // The find button stays disabled and m_loading set for the whole load, so neither a new query,
    // a close nor a scroll fetch can start midway; processEvents lets the caption and the busy bar
    // (range 0 to 0) paint first.
    button(QStringLiteral("find"))->setEnabled(false);
    LblCaption->setText(QStringLiteral("正在组织单据信息，请稍侯..."));
    ProgressBar1->setRange(0, 0);
    ProgressBar1->show();
    m_loading = true;
    QApplication::processEvents();

    m_statement = QueryListStatement{cDataTbl, {}, m_orderBy, cWhere};
    for (const KdColumn &c : oColSet.Columns)
        m_statement.fields << c.FieldName;
    // A new statement starts from no key, so the first fetch reads from the top.
    m_lastKey.clear();
    m_more = false;
    kdGrid1->SetRows(1);
    kdGrid1->SetRedraw(false);
    // The totals and the count come from one aggregate; the rows as they
    // are shown.
    QueryListTotals totals;
    bool ok = true;
    try {
        totals = QueryListAggregate(SessionEngineContext(), m_statement);
    } catch (const KdError &e) {
        // A view or column the account lacks: said, and the list stays usable.
        ok = false;
        ShowMsg(QStringLiteral("查询单据失败：") + e.description(), MsgStyle::Warning);
    }
    // The total row has one cell per column: "合计" in the first, the sums of the first four total
    // fields in their columns where the column set has them, the rest empty.
    QStringList total(oColSet.Columns.size());
    if (!total.isEmpty())
        total[0] = QStringLiteral("合计");
    for (int t = 0; t < 4; ++t)
        if (const KdColumn *c = oColSet.Column(QueryTotalFields().at(t)))
            total[c->Index] = QueryTotalText(totals.sums[t]);
    kdGrid1->AddRowText(total.join(QLatin1Char('\t')));
    // After a failed aggregate or a count of 0, nothing is fetched and the grid keeps only the
    // header and the total row.
    m_more = ok && totals.count > 0;
    fetchRows(kPage);
    kdGrid1->SetRedraw(true);
    // With at least one data row (Rows() above 2) the first data row becomes current; otherwise
    // the header row does.
    kdGrid1->SetRow(kdGrid1->Rows() > 2 ? 1 : 0);
    ProgressBar1->hide();
    Label1->setText(QStringLiteral("单据张数:") + QString::number(totals.count));
    LblCaption->clear();
    m_loading = false;
    button(QStringLiteral("find"))->setEnabled(true);
    return ok;
}

void FrmFindList::fetchRows(int count)
{
    // m_fetching stops a second fetch started by the grid's own scroll or cell signals while rows
    // are added; the scope guard clears it on every exit.
    if (!m_more || m_fetching)
        return;
    m_fetching = true;
    const auto fetched = qScopeGuard([this] { m_fetching = false; });
    const bool redraw = kdGrid1->Redraw();
    // Drawing is put back to its earlier state at the end, so when called from LoadVouch the grid
    // stays undrawn until LoadVouch turns drawing on itself.
    kdGrid1->SetRedraw(false);
    // The total row stays last: out while rows come in, back after.
    const int totalRow = kdGrid1->Rows() - 1;
    const int current = kdGrid1->Row();
    QStringList total;
    for (int col = 0; col < kdGrid1->Cols(); ++col)
        total << kdGrid1->TextMatrix(totalRow, col);
    kdGrid1->SetRows(totalRow);
    try {
        // A reader per fetch: no statement stays open while the list is shown.
        QueryListReader reader(SessionEngineContext(), m_statement, count, m_lastKey);
        int added = 0;
        for (QStringList cells; (count <= 0 || added < count) && reader.next(cells); ++added)
            kdGrid1->AddRowText(cells.join(QLatin1Char('\t')));
        m_lastKey = reader.lastKey();
        // A full page means more rows may follow: with count 500, reading 500 rows leaves m_more
        // true, reading 320 sets it false. A count of 0 reads to the end, so nothing is left.
        m_more = count > 0 && added == count;
    } catch (const KdError &e) {
        m_more = false;
        ShowMsg(QStringLiteral("查询单据失败：") + e.description(), MsgStyle::Warning);
    }
    kdGrid1->AddRowText(total.join(QLatin1Char('\t')));
    // A user who stepped onto the total row stays on that row, now the
    // first of those fetched.
    if (kdGrid1->Row() != current)
        kdGrid1->SetRow(current);
    kdGrid1->SetRedraw(redraw);
}

void FrmFindList::fetchIfNear()
{
    // Rows() - 2 is the last data row, just above the total row. Nothing is fetched here during
    // LoadVouch, which fetches the first page itself.
    if (m_more && !m_loading && NearLastFetchedRow(kdGrid1, kdGrid1->Rows() - 2))
        fetchRows(kPage);
}

void FrmFindList::FetchAll()
{
    if (!m_more)
        return;
    WaitCursor wait;
    // A count of 0 reads every remaining row in one pass.
    fetchRows(0);
}

int FrmFindList::columnOf(const QString &fieldName) const
{
    const KdColumn *c = oColSet.Column(fieldName);
    return c ? c->Index : -1;
}

QString FrmFindList::cell(int row, const QString &fieldName) const
{
    const int col = columnOf(fieldName);
    // A field not in the column set gives an empty string, not an error.
    return col < 0 ? QString() : kdGrid1->TextMatrix(row, col);
}

QString FrmFindList::getColValue(const QString &fieldName) const
{
    return cell(kdGrid1->Row(), fieldName);
}

bool FrmFindList::isDataRow(int row) const
{
    // Excludes header row 0 and the total row: with Rows() at 5, rows 1 to 3 are data.
    return row > 0 && row < kdGrid1->Rows() - 1;
}

void FrmFindList::ShowDocument(int row)
{
    // Besides the header and total rows, an empty cell under the current column also stops the
    // lookup.
    if (kdGrid1->Rows() <= 1 || !isDataRow(row) || kdGrid1->TextMatrix(row, kdGrid1->Col()).isEmpty())
        return;
    EngineContext ctx = SessionEngineContext();
    const QString type = GetVouchTypeName(ctx, cell(row, QStringLiteral("cTypeName")), 1);
    const QString dw = GetDwNameEx(ctx, cell(row, QStringLiteral("cDwCode")), 1);
    // The type and unit names are looked up from the row's codes first; a false result means no
    // matching document was found.
    if (!ShowVouchDocument(this, ctx, gSession.cFlag, type, cell(row, QStringLiteral("cVouchID")), dw))
        ShowMsg(QStringLiteral("未找到符合条件的原始单据！"), MsgStyle::Warning);
}

void FrmFindList::ShowHistory(int row)
{
    if (kdGrid1->Rows() <= 1 || !isDataRow(row))
        return;
    // The row is made current first because the history window reads further fields through
    // getColValue, which reads the current row.
    kdGrid1->SetRow(row);
    EngineContext ctx = SessionEngineContext();
    FrmFindDjJS history(this);
    history.ix = 3000;
    history.iy = 100;
    history.iZJe = Money::fromString(cell(row, QStringLiteral("iAmount")));
    history.iZJe_f = Money::fromString(cell(row, QStringLiteral("iAmount_f")));
    history.indx = indxfrm + 1;
    history.iw = width();
    history.ih = height();
    history.cBiZh = strExch;
    history.cVouchID = cell(row, QStringLiteral("cVouchID"));
    history.cVouchType = GetVouchTypeName(ctx, cell(row, QStringLiteral("cTypeName")), 1);
    history.cDwCode = GetDwNameEx(ctx, cell(row, QStringLiteral("cDwCode")), 1);
    history.getColValue = [this](const QString &field) { return getColValue(field); };
    history.Show();
}

void FrmFindList::ShowVoucher()
{
    const int row = kdGrid1->Row();
    if (kdGrid1->Rows() <= 1 || !isDataRow(row))
        return;
    // A row without a voucher number has nothing to open and is passed over silently; a number the
    // database no longer has gets a warning.
    const QString pzNum = cell(row, QStringLiteral("cPZNum")).trimmed();
    if (pzNum.isEmpty())
        return;
    EngineContext ctx = SessionEngineContext();
    const std::optional<QString> id = FindQueryVoucher(ctx, pzNum, cell(row, QStringLiteral("doutbilldate")));
    if (!id) {
        ShowMsg(QStringLiteral("数据库中已查不到此凭证,联查失败"), MsgStyle::Warning);
        return;
    }
    ViewLedgerVoucher(this, ctx, *id);
}

void FrmFindList::ButtonClick(const QString &key)
{
    if (key == QLatin1String("Help"))
        return PressHelpKey(this);
    if (key == QLatin1String("PrintSetup"))
        PrnSet(PrintPageSetup);
    else if (key == QLatin1String("Print"))
        PrnSet(PrintPrint);
    else if (key == QLatin1String("Preview"))
        PrnSet(PrintPreview);
    else if (key == QLatin1String("Output")) {
        // Export needs at least one row beyond the header.
        if (kdGrid1->Rows() >= 2)
            PrnSet(PrintExport);
    } else if (key == QLatin1String("find")) {
        ShowQueryConditions(indxfrm, this);
    } else if (key == QLatin1String("TB_DanJu"))
        ShowDocument(kdGrid1->Row());
    else if (key == QLatin1String("TB_XX"))
        ShowHistory(kdGrid1->Row() <= 0 ? 1 : kdGrid1->Row());
    else if (key == QLatin1String("TB_PZ"))
        ShowVoucher();
    else if (key == QLatin1String("TB_Set")) {
        // Only a confirmed column edit rebuilds the head and reloads the rows.
        if (oColSet.EditColumns(this)) {
            LoadHead();
            LoadVouch();
        }
    } else if (key == QLatin1String("Quit"))
        close();
}

void FrmFindList::PrnSet(int mode)
{
    // Print, preview and export first read every remaining row, so they cover the whole query and
    // not just the pages scrolled so far; page set-up needs no rows.
    if (mode != PrintPageSetup)
        FetchAll();
    gPrnCaption.Caption = Label5->text();
    gPrnCaption.ItemStr1 = Label1->text();
    if (mode == PrintExport) {
        // Every grid column from 1 is listed, then the column set's first column and each total
        // field's column again with other figures; a false return from PrepareGridExportColumns
        // cancels the export.
        QList<GridExportColumn> columns;
        for (int col = 1; col < kdGrid1->Cols(); ++col)
            columns.append({col, 10, 100});
        if (!oColSet.Columns.isEmpty())
            columns.append({oColSet.Columns.first().Index, 8, 0});
        for (const QString &field : QueryTotalFields())
            if (const int col = columnOf(field); col >= 0)
                columns.append({col, 5, 0});
        if (!PrepareGridExportColumns(this, kdGrid1, columns))
            return;
    }
    PrintReport(this, kdGrid1, kTemplate, mode, 1, 0);
}

bool FrmFindList::widthsChanged()
{
    bool changed = false;
    for (KdColumn &c : oColSet.Columns) {
        // Only a width the user dragged: one the grid widened to its texts
        // follows the texts again next time.
        const int width = kdGrid1->ColWidth(c.Index);
        // A width counts as changed only when the grid kept it as set and it differs by more than
        // 10 from the stored one: with 80 stored, 95 shown is saved and 88 is not.
        if (c.Visible && kdGrid1->ColWidthKept(c.Index) && std::abs(width - c.Width) > 10) {
            c.Width = width;
            changed = true;
        }
    }
    return changed;
}

void FrmFindList::closeEvent(QCloseEvent *event)
{
    // A close during LoadVouch is refused while the load is still filling the grid.
    if (m_loading) {
        event->ignore();
        return;
    }
    if (widthsChanged() && ShowMsg(QStringLiteral("是否保存列宽？"), MsgStyle::Question) == ModalSeam::Yes) {
        try {
            // A failed save is reported and the close goes on.
            oColSet.SaveWidths();
        } catch (const KdError &e) {
            ShowMsg(e.description(), MsgStyle::Warning);
        }
    }
    PrnMarginCls().MarginSave(this, kTemplate);
    static const char *const tasks[] = {"060101", "060102", "060103"};
    // indxfrm picks the task to end, prefixed with the session flag: the settlement dialog passes
    // 2, which gives "060103", the code its confirmation begins. Other values end no task.
    if (indxfrm >= 0 && indxfrm < 3)
        TaskEnd(gSession.cFlag + QLatin1String(tasks[indxfrm]));
    if (gList == this)
        gList = nullptr;
    event->accept();
}
