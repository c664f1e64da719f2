/*
 * Shows the bad-debt query in two read-only report windows that share one base class.
 * BadDebtReport lays out a toolbar, a centred title and a grid, and sends toolbar keys to
 * printing, refresh, help or close; any other key goes to the subclass's act(). frmBfind fills a
 * one-line summary of opening balance, provision, occurrences, recoveries and remaining provision,
 * and opens frmBdetail from its detail button or from a grid click. frmBdetail lists each
 * occurrence or recovery. Each constructor shapes the grid before it calls refresh(), and print
 * margins are initialised at construction and saved on the first close.
 */
#include "transfersui/frmbfind.h"

#include "common/sessioncontext.h"
#include "commonui/clstask.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "platform/controls/supergrid.h"
#include "print/printreport.h"
#include "transfers/baddebts.h"
#include "toolsui/reportwindows.h"
#include "commonui/toolbuttons.h"
#include "transfersui/baddebtfields.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

using namespace BadDebts;

namespace {

// The query's own right: it shows the provision and every bad debt.
const QString kQueryTask = QStringLiteral("AR050604");

// The two tables differ only in the detail key; frmBdetail has no act() override, so it offers no
// button that would need one.
const ToolButtonDef kFindButtons[] = {{"print", "打印"},   {"preview", "预览"}, {"out", "输出"},
                                      {nullptr, nullptr},  {"detail", "详细"},  {"refresh", "刷新"},
                                      {nullptr, nullptr},  {"help", "帮助"},    {"exit", "退出"}};
const ToolButtonDef kDetailButtons[] = {{"print", "打印"},  {"preview", "预览"}, {"out", "输出"},
                                        {nullptr, nullptr}, {"refresh", "刷新"}, {nullptr, nullptr},
                                        {"help", "帮助"},   {"exit", "退出"}};

// Every amount cell in both windows is formatted here, so both show the same two-decimal grouped
// form.
QString money(Money m)
{
    return m.toGroupedString(2);
}

} // namespace

// ---- BadDebtReport ---------------------------------------------------------------

BadDebtReport::BadDebtReport(const QString &name, const QString &title, int table,
                             std::span<const ToolButtonDef> buttons, QWidget *parent)
    : QWidget(parent, Qt::Window), m_title(title), m_table(table), m_buttons(buttons)
{
    setObjectName(name);
    setWindowTitle(title);
    setProperty("HelpContextID", 34005004);
    Toolbar1 = AddReportToolbar(this, buttons, [this](const QString &key) { Toolbar1_ButtonClick(key); });
    // Shortcuts are looked up by key, so one map serves both button tables.
    SetToolKeys(Toolbar1, {{"detail", QKeySequence(Qt::CTRL | Qt::Key_D)},
                           {"refresh", QKeySequence(Qt::Key_F5)},
                           {"exit", QKeySequence(Qt::Key_Escape)}});
    auto *Label1 = new QLabel(title, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont font = Label1->font();
    font.setPointSizeF(14.25);
    font.setBold(true);
    font.setUnderline(true);
    Label1->setFont(font);
    // Row 0 is the fixed header and every cell is read-only; the subclass constructors set columns
    // and rows after this constructor returns.
    SuperGrid1 = new SuperGrid(this);
    SuperGrid1->setObjectName(QStringLiteral("SuperGrid1"));
    SuperGrid1->SetReadOnly(true);
    SuperGrid1->SetFixedCols(0);
    SuperGrid1->SetFixedRows(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->addWidget(Toolbar1);
    layout->addWidget(Label1);
    layout->addWidget(SuperGrid1, 1);
    // Margins are kept under m_table, and closeEvent saves them under the same number.
    PrnMarginCls().MarginInit(this, m_table);
}

BadDebtReport::~BadDebtReport() = default;

void BadDebtReport::closeEvent(QCloseEvent *event)
{
    // std::exchange sets the flag and returns its old value, so margins are saved on the first
    // close only, even if closeEvent runs again.
    if (!std::exchange(m_marginsSaved, true))
        PrnMarginCls().MarginSave(this, m_table);
    QWidget::closeEvent(event);
}

void BadDebtReport::TBReDraw()
{
    SetToolButtonCaptions(Toolbar1, m_buttons);
}

void BadDebtReport::Toolbar1_ButtonClick(const QString &key)
{
    // A nonzero mode marks a print key; zero falls through to the named keys, and any other key
    // reaches act(), which is empty unless a subclass overrides it.
    if (const int mode = PrintModeOfKey(key))
        PrnSet(mode);
    else if (key == QLatin1String("refresh"))
        RunShowingErrors([this] { refresh(); });
    else if (key == QLatin1String("help"))
        PressHelpKey(this);
    else if (key == QLatin1String("exit"))
        close();
    else
        act(key);
}

void BadDebtReport::PrnSet(int prntype)
{
    // amountColumns() tells the printer which columns hold money: all five in frmBfind, only
    // columns 3 and 4 in frmBdetail.
    PrintBadDebtGrid(this, SuperGrid1, m_title, m_table, prntype, amountColumns());
}

// ---- frmBfind ------------------------------------------------------------------

frmBfind::frmBfind(QWidget *parent)
    : BadDebtReport(QStringLiteral("frmBfind"), QStringLiteral("坏账查询"), 30, kFindButtons, parent)
{
    // One header row and one data row, because the summary is a single line.
    SuperGrid1->SetCols(5);
    SuperGrid1->SetRows(2);
    SuperGrid1->SetFormatString(QStringLiteral("^坏账准备期初余额|^坏账计提|^坏账发生|^坏账收回|^坏账准备余额"));
    // Under the direct write-off setting that refresh() tests, columns 0 and 3 get width 0 and
    // vanish, giving widths 0,1500,1500,0,1500; otherwise they are 2000,1500,1500,1500,1500.
    const bool direct = gAccPara.iBadAccDeal == 4;
    for (int c = 0; c < 5; ++c) {
        SuperGrid1->SetColWidth(c, direct && (c == 0 || c == 3) ? 0 : c == 0 ? 2000 : 1500);
        SuperGrid1->SetColAlignment(c, 7);
    }
    // A click opens the detail only while the detail button is enabled, and refresh() ties that to
    // whether any rows exist, so an empty query opens nothing.
    connect(SuperGrid1, &GridBase::Click, this, [this] {
        if (ToolButtonOf(Toolbar1, QStringLiteral("detail"))->isEnabled())
            openDetail();
    });
    resize(660, 220);
    // Runs only after the columns exist, because refresh() writes into row 1.
    RunShowingErrors([this] { refresh(); });
}

// The query ends its right when it goes.
void frmBfind::closeEvent(QCloseEvent *event)
{
    TaskEnd(kQueryTask);
    BadDebtReport::closeEvent(event);
}

void frmBfind::refresh()
{
    EngineContext ctx = SessionEngineContext();
    // One read supplies every cell. Occurrences and recoveries are written first because they show
    // under every setting.
    const Summary s = ReadSummary(ctx);
    SuperGrid1->SetTextMatrix(1, 2, money(s.occurred));
    SuperGrid1->SetTextMatrix(1, 3, money(s.recovered));
    // This is set before either early return, so the detail button follows the rows even under
    // direct write-off.
    ToolButtonOf(Toolbar1, QStringLiteral("detail"))->setEnabled(s.anyRows);
    // Direct write-off keeps no provision.
    if (gAccPara.iBadAccDeal == 4)
        return;
    // Without parameters the provision cells stay blank and every button except help and exit is
    // disabled, including refresh, so nothing can re-enable them from this window.
    if (!s.parameters) {
        ShowMsg(Text::NoParameters, MsgStyle::Warning);
        for (const char *key : {"print", "preview", "out", "detail", "refresh"})
            ToolButtonOf(Toolbar1, QLatin1String(key))->setEnabled(false);
        return;
    }
    SuperGrid1->SetTextMatrix(1, 0, money(s.opening));
    SuperGrid1->SetTextMatrix(1, 1, money(s.provided));
    SuperGrid1->SetTextMatrix(1, 4, money(s.remain));
}

void frmBfind::act(const QString &key)
{
    if (key == QLatin1String("detail"))
        openDetail();
}

void frmBfind::openDetail()
{
    // The detail window takes this window's parent rather than this window, so it is a sibling
    // that can outlive the summary. WA_DeleteOnClose frees it on close, and each call opens a new
    // one.
    auto *detail = new frmBdetail(parentWidget());
    detail->setAttribute(Qt::WA_DeleteOnClose);
    detail->show();
    detail->raise();
}

// ---- frmBdetail ----------------------------------------------------------------

frmBdetail::frmBdetail(QWidget *parent)
    : BadDebtReport(QStringLiteral("frmBdetail"), QStringLiteral("坏账详细查询"), 31, kDetailButtons, parent)
{
    SuperGrid1->SetCols(5);
    SuperGrid1->SetRows(2);
    SuperGrid1->SetFormatString(QStringLiteral("^日    期|^客户名称|^类    型|^原币金额|^本币金额"));
    const int widths[] = {1200, 2200, 1100, 1500, 1500};
    for (int c = 0; c < 5; ++c)
        SuperGrid1->SetColWidth(c, widths[c]);
    // Only the two amount columns take this alignment, matching amountColumns().
    SuperGrid1->SetColAlignment(3, 7);
    SuperGrid1->SetColAlignment(4, 7);
    resize(700, 420);
    RunShowingErrors([this] { refresh(); });
}

// Opening and refresh read the same rows: cancelled ones are left out.
void frmBdetail::refresh()
{
    EngineContext ctx = SessionEngineContext();
    const QVector<DetailLine> lines = ReadDetail(ctx);
    // Shrinking to the header first drops the rows of a longer earlier result. The grid then keeps
    // at least one data row: an empty result shows one blank line, and 3 lines give 4 rows.
    SuperGrid1->SetRows(1);
    SuperGrid1->SetRows(qMax<int>(2, int(lines.size()) + 1));
    for (int i = 0; i < lines.size(); ++i) {
        const DetailLine &l = lines.at(i);
        SuperGrid1->SetTextMatrix(i + 1, 0, l.date.toString(QStringLiteral("yyyy-MM-dd")));
        SuperGrid1->SetTextMatrix(i + 1, 1, l.customer);
        // The recovery flag picks the type label; every other line reads as an occurrence.
        SuperGrid1->SetTextMatrix(i + 1, 2, l.recovery ? QStringLiteral("坏账收回") : QStringLiteral("坏账发生"));
        SuperGrid1->SetTextMatrix(i + 1, 3, money(l.amount_f));
        SuperGrid1->SetTextMatrix(i + 1, 4, money(l.amount));
    }
}
