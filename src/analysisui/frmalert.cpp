/*
 * Runs the credit or discount period alert and shows its result in a single list window.
 * clsAlert::ShowMe finds or creates the open frmAlert, makes sure the list holds a current
 * clsAlert, and runs the query. It then fills the counterparty combo and the grid under a Filling
 * guard, which disables the toolbar and bReQuery. A counterparty chosen in the combo sets both
 * codes on the current object and runs it again. The rights task begun before a run is ended by
 * closeEvent, by the destructor when no close came first, or by ShowMe when the run fails or shows
 * nothing.
 */
#include "analysisui/frmalert.h"

#include "analysis/itementries.h"
#include "analysisui/analysisframe.h"
#include "analysisui/analysiswindows.h"
#include "analysisui/frmalerttj.h"
#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "commonui/toolbuttons.h"
#include "common/archivelookups.h"
#include "common/values.h"
#include "common/sessioncontext.h"
#include "kit/kderror.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/rtprn.h"
#include "print/printreport.h"
#include "queriesui/documentviewer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <optional>

using namespace AnalysisWindows;

namespace {

// The rights task's id: the session's cFlag with a fixed suffix. TaskBegin and every TaskEnd here
// use the same id.
QString task()
{
    return gSession.cFlag + QStringLiteral("060105");
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// One column of the list: its heading, its width in the grid's units, and the alignment passed to
// SetColAlignment, which is 1 on the rate and amount columns.
struct Column
{
    const char *heading;
    int width;
    int align;
};

// Seventeen entries, one for each column InitAlertGrid creates. The empty heading at index 3 is
// replaced by the counterparty heading of the side.
const Column kColumns[] = {
    {"单据类型", 1100, 0}, {"单据编号", 1500, 0}, {"单据日期", 1200, 0}, {"", 1600, 0},       {"部门", 1000, 0},
    {"业务员", 800, 0},    {"项目", 800, 0},      {"币种", 800, 0},      {"汇率", 1200, 1},   {"原币金额", 1400, 1},
    {"原币余额", 1400, 1}, {"本币金额", 1400, 1}, {"本币余额", 1400, 1}, {"付款条件", 1200, 0}, {"到期日", 1000, 0},
    {"备注", 1000, 0},     {"报警级别", 800, 0},
};

// The list being filled: the toolbar off and the combo's clicks ignored.
class Filling
{
public:
    // While the guard lives, the disabled toolbar makes press and closeEvent refuse, and the false
    // bReQuery makes CombItem_Click return at once.
    explicit Filling(frmAlert *window) : m_window(window)
    {
        m_window->Toolbar1->setEnabled(false);
        m_window->bReQuery = false;
    }
    ~Filling()
    {
        if (m_window) {
            m_window->Toolbar1->setEnabled(true);
            m_window->bReQuery = true;
        }
    }

private:
    // A QPointer, so if the window is deleted while events are processed during the fill, the
    // destructor touches nothing.
    QPointer<frmAlert> m_window;
};

} // namespace

// A new set of conditions becomes the open list's current object at once. When no list is open,
// ShowMe later hands the list a copy.
std::shared_ptr<clsAlert> clsAlert::create()
{
    auto alert = std::make_shared<clsAlert>();
    if (frmAlert *window = frmAlert::instance(false))
        window->oAlert = alert;
    return alert;
}

void clsAlert::ShowMe(bool bShowNull)
{
    // Records whether the list was open before, so a failed or empty run closes only a list it
    // created itself.
    const bool wasOpen = frmAlert::instance(false) != nullptr;
    frmAlert *window = frmAlert::instance(true);
    // The object that runs is the list's current one.
    if (!window->oAlert || window->oAlert.get() != this) {
        // When this object is not the current one, the list keeps a copy of it. A later
        // counterparty choice then reruns these conditions, while the caller's object stays
        // separate.
        std::shared_ptr<clsAlert> self = std::make_shared<clsAlert>(*this);
        window->oAlert = self;
    }
    // The wait cursor and the loading caption are painted by processing events without user input,
    // so no click reaches the list before the run.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    window->LblCaption->setText(QStringLiteral("正在装入报警单据信息，请稍侯..."));
    window->LblExch->setText(QStringLiteral("提前天数："));
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    EngineContext ctx = SessionEngineContext();
    QVector<Alert::Row> rows;
    QVector<QStringList> cells;
    std::optional<QString> failure;
    // The query and the grid rows both run inside the try, so a failure in either is reported
    // before the window's contents are touched.
    try {
        rows = Alert::Ap_Proc_Alert(ctx, props);
        cells = Alert::gridRows(ctx, rows);   // the alarm levels read the database too
    } catch (const KdError &e) {
        failure = e.description();
    }
    QApplication::restoreOverrideCursor();
    // With bShowNull false, as at startup, an empty result ends quietly; with bShowNull true, an
    // empty list stays on screen.
    if (failure || (rows.isEmpty() && !bShowNull)) {
        // The reason after the fixed text tells the user what to correct.
        if (failure)
            ShowMsg(QStringLiteral("报警查询存储过程出现异常，请与当地代理商或开发商联系！\n") + *failure, MsgStyle::Stop);
        window->LblCaption->clear();
        // A list opened only for this run does not stay behind empty.
        if (!wasOpen) {
            window->oAlert.reset();
            window->close();
        }
        TaskEnd(task());
        return;
    }
    window->txtexch->setText(QString::number(props.iAlertDays));
    window->TxtJZRQ->setText(props.dCurDate);
    {
        Filling filling(window);
        // The combo is filled only on the first fill, so reruns keep its entries and the user's
        // choice. The loop picks the entry whose code equals cDwCode1, with the last such entry
        // winning. With no code, or no match, index 0 stays, which CombItem_Click reads as no
        // counterparty.
        if (window->CombItem->count() == 0) {
            window->CombItem->addItems(Analysis::itemEntries(ctx, QStringLiteral("cDwCode"), QString(), QString(), false));
            int chosen = 0;
            for (int i = 1; !props.cDwCode1.isEmpty() && i < window->CombItem->count(); ++i) {
                if (Analysis::itemCode(window->CombItem->itemText(i)) == props.cDwCode1)
                    chosen = i;
            }
            window->CombItem->setCurrentIndex(chosen);
        }
        window->lblTitle->setText(props.iAlertType == 0 ? QStringLiteral("信用期报警单") : QStringLiteral("折扣期报警单"));
        KdGrid *grid = window->kdGrid1;
        // Cutting the grid to one row removes the previous run's rows and keeps the heading row.
        grid->SetRows(1);
        grid->SetFixedRows(1);
        grid->SetFixedCols(2);
        grid->SetRedraw(false);
        int count = 0;
        for (const QStringList &row : cells) {
            grid->AddRowText(row.join(QLatin1Char('\t')));
            // Redraw stays off while rows are added, except at every hundredth row: with 250 rows
            // the grid repaints after rows 100 and 200, and once more at the end.
            if (++count % 100 == 0) {
                grid->SetRedraw(true);
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                grid->SetRedraw(false);
            }
        }
        grid->SetRedraw(true);
        window->LblCaption->clear();
    }
    // Messages gathered by the engine are shown only after the list is filled.
    ShowMessages(ctx.messages);
    window->show();
    window->raise();
}

// An alert style of 2 or more means no startup alert. Otherwise the style also becomes iAlertType,
// which picks the list's title. ShowMe runs only when TaskBegin grants the task, and with false,
// so an empty result leaves nothing open.
void ShowStartupAlert()
{
    if (gAccPara.iAlertStyle >= 2)
        return;
    std::shared_ptr<clsAlert> alert = clsAlert::create();
    Alert::Conditions &p = alert->props;
    p.cFlag = gSession.cFlag;
    p.iAlertType = gAccPara.iAlertStyle;
    p.iAlertDays = gAccPara.iAlertDays;
    p.dCurDate = gSession.dLoginDate.toString(QStringLiteral("yyyy-MM-dd"));
    p.iCheck = 1;
    p.iBill = 3;
    if (TaskBegin(task()))
        alert->ShowMe(false);
}

frmAlert::frmAlert(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmAlert"));
    // The window is deleted on close, and its help id depends on the side.
    setAttribute(Qt::WA_DeleteOnClose);
    const bool ar = receivables();
    setWindowTitle(QStringLiteral("报警单"));
    setProperty("HelpContextID", ar ? 34010001 : 35009001);

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const struct
    {
        const char *key;
        const char *caption;
        QStyle::StandardPixmap icon;
    } buttons[] = {
        {"TB_Print", "打印", QStyle::SP_FileIcon},        {"TB_View", "预览", QStyle::SP_FileDialogContentsView},
        {"TB_Out", "输出", QStyle::SP_DialogSaveButton},  {"", "", QStyle::SP_CustomBase},
        {"TB_Find", "过滤", QStyle::SP_FileDialogStart}, {"TB_Vouch", "单据", QStyle::SP_FileDialogInfoView},
        {"", "", QStyle::SP_CustomBase},                  {"TB_Help", "帮助", QStyle::SP_DialogHelpButton},
        {"TB_Exit", "退出", QStyle::SP_DialogCloseButton},
    };
    // Empty keys give separators; every action, help included, goes to onButton.
    for (const auto &b : buttons) {
        if (!*b.key) {
            Toolbar1->addSeparator();
            continue;
        }
        QAction *action = Toolbar1->addAction(style()->standardIcon(b.icon), QString::fromUtf8(b.caption));
        action->setObjectName(QLatin1String(b.key));
        action->setToolTip(QString::fromUtf8(b.caption));
        const QString key = QLatin1String(b.key);
        connect(action, &QAction::triggered, this, [this, key] { onButton(key); });
    }

    Picture1 = new QFrame(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    LblCaption = label(Picture1, "LblCaption", QString());
    QPalette blue = LblCaption->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    LblCaption->setPalette(blue);
    // Uses the shared title label so the list's title matches the analysis frames.
    lblTitle = AnalysisFrame::titleLabel(Picture1, "lblTitle");
    lblTitle->setText(QStringLiteral("信用期报警单"));
    LblItem = label(Picture1, "LblItem", ar ? QStringLiteral("客户") : QStringLiteral("供应商"));
    CombItem = new QComboBox(Picture1);
    CombItem->setObjectName(QStringLiteral("CombItem"));
    CombItem->setMinimumWidth(220);
    LblExch = label(Picture1, "LblExch", QStringLiteral("提前天数："));
    txtexch = label(Picture1, "txtexch", QString());
    LblRQ = label(Picture1, "LblRQ", QStringLiteral("报警日期:"));
    TxtJZRQ = label(Picture1, "TxtJZRQ", QString());
    auto *head = new QGridLayout(Picture1);
    head->setContentsMargins(8, 4, 8, 4);
    head->addWidget(lblTitle, 0, 0, 1, 7);
    head->addWidget(LblItem, 1, 0);
    head->addWidget(CombItem, 1, 1);
    head->setColumnStretch(2, 1);
    head->addWidget(LblExch, 1, 3);
    head->addWidget(txtexch, 1, 4);
    head->addWidget(LblRQ, 1, 5);
    head->addWidget(TxtJZRQ, 1, 6);
    // LblCaption spans the last header row and shows the loading text during a run.
    head->addWidget(LblCaption, 2, 0, 1, 7);

    kdGrid1 = new KdGrid(this);
    kdGrid1->setObjectName(QStringLiteral("kdGrid1"));
    Picture2 = new QFrame(this);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setMinimumHeight(22);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Toolbar1);
    layout->addWidget(Picture1);
    layout->addWidget(kdGrid1, 1);
    layout->addWidget(Picture2);
    resize(1000, 600);

    InitAlertGrid();
    // activated fires only for user choices, not for the items and index set while filling.
    connect(CombItem, &QComboBox::activated, this, [this] { CombItem_Click(); });
    connect(kdGrid1, &KdGrid::DblClick, this, [this](int, int) { drill(); });
    connect(kdGrid1, &KdGrid::CellBackColor, this, [](int row, int, const QString &, QColor &color) {
        if (row == 0)
            color = Qt::white;
    });
}

// Ends the task only when closeEvent has not already ended it.
frmAlert::~frmAlert()
{
    if (!m_closed)
        TaskEnd(task());
}

// A closed list is skipped because its deletion on close happens later, so it can still be among
// the top-level widgets. A new list gets the main window as parent.
frmAlert *frmAlert::instance(bool create)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<frmAlert *>(w); window && !window->m_closed)
            return window;
    }
    return create ? new frmAlert(gfrmMain) : nullptr;
}

void frmAlert::InitAlertGrid()
{
    kdGrid1->SetCols(17);
    kdGrid1->SetRows(1);
    kdGrid1->SetFixedRows(1);
    kdGrid1->SetFixedCols(2);
    for (int col = 0; col < 17; ++col) {
        const Column &c = kColumns[col];
        QString heading = QString::fromUtf8(c.heading);
        if (col == 3)
            heading = receivables() ? QStringLiteral("客户") : QStringLiteral("供应商");
        kdGrid1->SetCellText(0, col, heading);
        kdGrid1->SetColWidth(col, c.width);
        kdGrid1->SetColAlignment(col, c.align);
    }
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    kdGrid1->setFont(font);
}

// Ignored during a fill and when the list has no current object. Index 0 gives an empty code;
// otherwise both cDwCode1 and cDwCode2 take the choice's code part. ShowMe(true) keeps the list on
// screen even when nothing is due.
void frmAlert::CombItem_Click()
{
    if (!bReQuery || !oAlert)
        return;
    const QString code = CombItem->currentIndex() <= 0 ? QString() : GetCodePart(CombItem->currentText());
    oAlert->props.cDwCode1 = code;
    oAlert->props.cDwCode2 = code;
    oAlert->ShowMe(true);
}

// Row 0 is the heading row. The type text in column 0 is turned into a type code, and the number
// in column 1 opens the document; a warning follows when none is found.
void frmAlert::drill()
{
    const int row = kdGrid1->Row();
    if (row < 1)
        return;
    EngineContext ctx = SessionEngineContext();
    const QString type = GetVouchTypeName(ctx, kdGrid1->CellText(row, 0), 1);
    if (!ShowVouchDocument(this, ctx, gSession.cFlag, type, kdGrid1->CellText(row, 1), QString()))
        ShowMsg(QStringLiteral("未找到符合条件的原始单据！"), MsgStyle::Warning);
}

// Nothing prints when only the heading row is present. An export sets up column 8 with one format
// value and columns 9 to 12 with another, stopping at the first nonzero result, which is shown as
// a number and ends the print.
void frmAlert::PrnSet(int printType)
{
    if (kdGrid1->Rows() < 2)
        return;
    gPrnCaption.Caption = lblTitle->text();
    gPrnCaption.ItemName1 = LblItem->text() + QStringLiteral("：");
    gPrnCaption.ItemStr1 = CombItem->currentText();
    gPrnCaption.Exch = LblExch->text() + txtexch->text();
    gPrnCaption.sDate = LblRQ->text() + TxtJZRQ->text();
    if (printType == PrintExport) {
        RTPrn &prn = *RTPrn::of(this);
        int shown = 0;
        for (int col = 0; col < kdGrid1->Cols(); ++col)
            shown += kdGrid1->ColWidth(col) != 0;
        long result = prn.InitPrint(-1, QString(), 10, shown);
        if (result == 0)
            result = PrnGrid(kdGrid1, prn, 8, QString(), 7, 0);
        for (int col = 9; col <= 12 && result == 0; ++col)
            result = PrnGrid(kdGrid1, prn, col, QString(), 5, 0);
        if (result != 0) {
            ShowMsg(QString::number(result), MsgStyle::SystemModal);
            return;
        }
    }
    PrintReport(this, kdGrid1, 18, printType, 1, 0);
}

// Also refused while the toolbar is disabled during a fill.
void frmAlert::press(const QString &key)
{
    QAction *action = Toolbar1->findChild<QAction *>(key);
    if (action && action->isEnabled() && Toolbar1->isEnabled())
        action->trigger();
}

void frmAlert::onButton(const QString &key)
{
    if (key == QLatin1String("TB_Print"))
        PrnSet(PrintPrint);
    else if (key == QLatin1String("TB_View"))
        PrnSet(PrintPreview);
    else if (key == QLatin1String("TB_Out"))
        PrnSet(PrintExport);
    else if (key == QLatin1String("TB_Find"))
        frmAlertTJ::open(parentWidget());
    else if (key == QLatin1String("TB_Vouch"))
        drill();
    else if (key == QLatin1String("TB_Help"))
        PressHelpKey(this);
    else if (key == QLatin1String("TB_Exit"))
        close();
}

void frmAlert::keyPressEvent(QKeyEvent *event)
{
    if (!CloseOnEscape(this, event))
        QWidget::keyPressEvent(event);
}

void frmAlert::closeEvent(QCloseEvent *event)
{
    // Refused while the alert fills the list.
    if (!Toolbar1->isEnabled()) {
        event->ignore();
        return;
    }
    // Marking the list closed makes instance skip it and the destructor leave the task alone. The
    // current object is then released and any open conditions dialog is closed.
    m_closed = true;
    oAlert.reset();
    frmAlertTJ::closeOpen();
    TaskEnd(task());
    event->accept();
}
