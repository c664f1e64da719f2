/*
 * Two yearly bad-debt provision dialogs share one base. ProvisionDialog builds the toolbar from
 * kBpreButtons, ends any grid edit through finishEdit before acting on a click, and then prints,
 * confirms, shows help or closes. frmBpre shows one row: a base, a rate and the provision, plus
 * the balance and this year's change when it works on receivables. frmAge shows one row per aging
 * interval and totals the provisions below the grid. Each fill stores the figures it read so that
 * confirm can pass, in a Basis, only those the user left untouched. record then either refills the
 * window after a refusal or closes it and offers a voucher.
 */
#include "transfersui/frmbpre.h"

#include "common/sessioncontext.h"
#include "commonui/clstask.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "commonui/toolbuttons.h"
#include "kit/kderror.h"
#include "platform/controls/supergrid.h"
#include "print/printreport.h"
#include "transfers/baddebtprovision.h"
#include "transfersui/baddebtfields.h"
#include "vouchersui/makevoucherui.h"

#include <QAction>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using namespace BadDebtProvision;

namespace {

// The same template number goes to MarginInit, MarginSave and PrintBadDebtGrid, so margins and
// printing stay paired.
constexpr int kTemplate = 30;
// frmBpre keeps one of these two texts in its hidden Label1, so takeBase can tell finishEdit
// whether the last edit was refused.
const QString kFailed = QStringLiteral("失败");
const QString kPassed = QStringLiteral("成功");

// One toolbar entry; a null key stands for a separator.
struct BpreButton
{
    const char *key;
    const char *caption;
};
// The order here is the toolbar order, and both the constructor and TBReDraw walk it. The "exit"
// key is replaced by the dialog's own exit key, which frmAge gives as "quit".
const BpreButton kBpreButtons[] = {{"print", "打印"}, {"preview", "预览"}, {"out", "输出"}, {nullptr, nullptr},
                           {"jz", "确认"},    {nullptr, nullptr},  {"help", "帮助"}, {"exit", "退出"}};

// Reads a grid cell as Money after trimming the padding. It serves both typed and computed cells.
Money cell(const SuperGrid *grid, int row, int col)
{
    return Money::fromString(grid->TextMatrix(row, col).trimmed());
}

// A rate as shown: three decimals and "%".
QString rateText(double percent)
{
    return QString::number(percent, 'f', 3) + QLatin1Char('%');
}

double percentOf(const QString &text)
{
    return text.trimmed().chopped(text.trimmed().endsWith(QLatin1Char('%')) ? 1 : 0).toDouble();
}

// The amount times a percentage, to the cent.
Money percentOfAmount(Money amount, double percent)
{
    // The sum goes through double. For example, 1,234.56 at 5.000 gives 61.728, which rounds to
    // 61.73.
    return Money::fromDouble(amount.toDouble() * percent / 100).rounded(2);
}

} // namespace

// ---- ProvisionDialog ---------------------------------------------------------

ProvisionDialog::ProvisionDialog(const QString &name, const QString &exitKey, QWidget *parent)
    : QDialog(parent), m_exitKey(exitKey)
{
    // PrnSet compares this name with "frmAge" to choose the amount columns.
    setObjectName(name);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint
                   & ~Qt::WindowMinMaxButtonsHint);
    setProperty("HelpContextID", 34005001);
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each action gets an empty text here and its caption later in TBReDraw. Its object name is
    // the key, which lets button() find it.
    for (const BpreButton &b : kBpreButtons) {
        if (!b.key) {
            Toolbar1->addSeparator();
            continue;
        }
        const QString key = QLatin1String(b.key) == QLatin1String("exit") ? exitKey : QLatin1String(b.key);
        QAction *action = Toolbar1->addAction(QString());
        action->setObjectName(key);
        connect(action, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
    }
    // The toolbar takes no focus: F6 confirms, as in the offset windows.
    button(QStringLiteral("jz"))->setShortcut(QKeySequence(Qt::Key_F6));
    // This must run after every action exists, because TBReDraw dereferences button(key) without a
    // null check.
    TBReDraw();
    SuperGrid1 = new SuperGrid(this);
    SuperGrid1->setObjectName(QStringLiteral("SuperGrid1"));
    SuperGrid1->SetFixedCols(0);
    // Row 0 is the header, so the figures start at row 1.
    SuperGrid1->SetFixedRows(1);
    // Restores the margins saved by done() under the same template.
    PrnMarginCls().MarginInit(this, kTemplate);
}

ProvisionDialog::~ProvisionDialog()
{
    // Ends the task only if done() has not already ended it.
    if (!m_task.isEmpty())
        TaskEnd(m_task);
}

void ProvisionDialog::done(int result)
{
    if (!m_task.isEmpty()) {
        // std::exchange clears m_task, so the destructor and any second done() neither end the
        // task again nor save the margins again.
        TaskEnd(std::exchange(m_task, QString()));
        PrnMarginCls().MarginSave(this, kTemplate);
    }
    QDialog::done(result);
}

QAction *ProvisionDialog::button(const QString &key) const
{
    // Searches only the toolbar's direct children by object name; an unknown key gives null.
    return Toolbar1->findChild<QAction *>(key, Qt::FindDirectChildrenOnly);
}

void ProvisionDialog::TBReDraw()
{
    for (const BpreButton &b : kBpreButtons)
        if (b.key) {
            const QString key = QLatin1String(b.key) == QLatin1String("exit") ? m_exitKey : QLatin1String(b.key);
            button(key)->setText(QString::fromUtf8(b.caption));
        }
}

void ProvisionDialog::Toolbar1_ButtonClick(const QString &key)
{
    // Every button, exit and help included, first ends the grid edit, so a refused value blocks
    // all of them until it is corrected.
    if (!finishEdit())
        return;
    // A non-zero print mode sends the key to PrnSet; zero falls through to the other keys.
    if (const int mode = PrintModeOfKey(key))
        PrnSet(mode);
    else if (key == QLatin1String("jz"))
        RunShowingErrors([this] { confirm(); });
    else if (key == QLatin1String("help"))
        PressHelpKey(this);
    else if (key == m_exitKey)
        close();
}

void ProvisionDialog::PrnSet(int prntype)
{
    // The amount columns: the provision's, and the aging window's last two.
    QList<int> amounts;
    // Column 1 is always left out, and frmAge also leaves out columns 0 to 2. A five-column
    // frmBpre passes 0, 2, 3 and 4, a three-column one passes 0 and 2, and frmAge passes 3 and 4.
    for (int c = 0; c < SuperGrid1->Cols(); ++c)
        if (c != 1 && !(objectName() == QLatin1String("frmAge") && c < 3))
            amounts.append(c);
    PrintBadDebtGrid(this, SuperGrid1, QStringLiteral("坏账计提"), kTemplate, prntype, amounts);
}

bool ProvisionDialog::record(Money amount, const Basis &basis)
{
    EngineContext ctx = SessionEngineContext();
    bool moved = false;
    // An empty cancel number means the record was refused; moved reports that a stored figure no
    // longer matched.
    const QString cancelNo = Record(ctx, amount, basis, &moved);
    if (cancelNo.isEmpty()) {
        ShowMessages(ctx.messages);
        if (moved)
            fill();
        return false;
    }
    // The window closes before the question is asked. Only the answer 6 makes the voucher, under
    // kind "9F" with the cancel number.
    close();
    if (ShowMsg(QStringLiteral("是否立即制单"), MsgStyle::Question) == 6)
        MakeVoucherNowUi(QStringLiteral("9F"), cancelNo);
    return true;
}

// ---- frmBpre -----------------------------------------------------------------

frmBpre::frmBpre(QWidget *parent) : ProvisionDialog(QStringLiteral("frmBpre"), QStringLiteral("exit"), parent)
{
    // The mode comes from the global parameter once. After that, bySales infers it from the column
    // count, so the count must stay 3 or 5.
    const bool sales = gAccPara.iBadAccDeal == SalesPercent;
    setWindowTitle(sales ? QStringLiteral("销售收入百分比法") : QStringLiteral("应收账款百分比法"));
    SuperGrid1->SetCols(sales ? 3 : 5);
    SuperGrid1->SetRows(2);
    SuperGrid1->SetFormatString(sales ? QStringLiteral("^   销售总额   |^   计提比率   |^   坏账准备   ")
                                      : QStringLiteral("^ 应收账款总额 |^  计提比率 |^  坏账准备 |^ 坏账准备余额 |^  本次计提 "));
    // SetRow and SetCol choose the cell that SetCellLocked acts on; only the base in column 0
    // stays editable.
    for (int c = 0; c < SuperGrid1->Cols(); ++c) {
        SuperGrid1->SetColWidth(c, 1700);
        SuperGrid1->SetColAlignment(c, 7);
        SuperGrid1->SetRow(1);
        SuperGrid1->SetCol(c);
        SuperGrid1->SetCellLocked(c != 0);
    }
    SuperGrid1->DefineCol(0, 16, 0, SuperGrid::DecimalInput, 2);
    Label1 = new QLabel(kPassed, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->hide();
    // Setting cancel to 1 refuses the typed base and keeps the edit open.
    connect(SuperGrid1, &SuperGrid::CellCheck, this, [this](QString &text, int &cancel, int, int col) {
        if (col == 0 && !takeBase(text))
            cancel = 1;
    });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Toolbar1);
    layout->addWidget(SuperGrid1);
    resize(sales ? 560 : 820, 150);
}

bool frmBpre::bySales() const
{
    return SuperGrid1->Cols() == 3;
}

void frmBpre::showEvent(QShowEvent *event)
{
    ProvisionDialog::showEvent(event);
    // The window fills only on its first show; std::exchange sets the flag as it tests it.
    if (!std::exchange(m_filled, true))
        RunShowingErrors([this] { fill(); });
}

void frmBpre::fill()
{
    EngineContext ctx = SessionEngineContext();
    const Parameters p = ReadParameters(ctx);
    // The rate is kept for computeProvision, and the base and balance for confirm's comparison.
    m_rateGiven = p.rateGiven;
    m_rate = p.rate;
    const Money base = Base(ctx, bySales() ? SalesPercent : ReceivablesPercent);
    m_readBase = base;
    m_readRemain = p.remain;
    SuperGrid1->SetTextMatrix(1, 0, base.toGroupedString());
    // A stored rate of 0.005 shows as "0.500%". Without a given rate the cell reads "100%", but
    // computeProvision works from m_rateGiven and m_rate, not from this text.
    SuperGrid1->SetTextMatrix(1, 1, p.rateGiven ? rateText(p.rate * 100) : QStringLiteral("100%"));
    if (!bySales())
        SuperGrid1->SetTextMatrix(1, 3, p.remain.toGroupedString());
    computeProvision(base);
    SuperGrid1->SetRow(1);
    SuperGrid1->SetCol(0);
}

void frmBpre::computeProvision(Money base)
{
    // Only the two rate fields are set; Provision receives the other Parameters members at their
    // defaults.
    Parameters p;
    p.rateGiven = m_rateGiven;
    p.rate = m_rate;
    const Money provision = Provision(base, p);
    SuperGrid1->SetTextMatrix(1, 2, provision.toGroupedString());
    if (!bySales())
        SuperGrid1->SetTextMatrix(1, 4, (provision - cell(SuperGrid1, 1, 3)).toGroupedString());
}

bool frmBpre::takeBase(QString &text)
{
    bool ok = false;
    // Commas are removed before parsing, so grouped text such as "12,500.00" is read.
    const Money base = Money::fromString(text.trimmed().remove(QLatin1Char(',')), &ok);
    // Empty, unreadable and negative bases are refused and zero is accepted; Label1 records the
    // outcome for finishEdit.
    if (text.trimmed().isEmpty() || !ok || base < Money()) {
        ShowMsg(QStringLiteral("总额应大于等于0"), MsgStyle::Warning);
        Label1->setText(kFailed);
        return false;
    }
    // The text is written back through the reference, so the cell keeps the grouped form.
    text = base.toGroupedString();
    computeProvision(base);
    Label1->setText(kPassed);
    return true;
}

bool frmBpre::finishEdit()
{
    // The flag is set to passed first. EndEdit then runs CellCheck, and takeBase may set it to
    // failed, so false means only that the pending edit was just refused.
    Label1->setText(kPassed);
    if (SuperGrid1->EditState())
        SuperGrid1->EndEdit();
    return Label1->text() != kFailed;
}

void frmBpre::confirm()
{
    const bool sales = bySales();
    const QString baseText = SuperGrid1->TextMatrix(1, 0).trimmed();
    // The empty case is tested separately because cell() would read an empty cell as a number.
    if (baseText.isEmpty()) {
        ShowMsg(sales ? QStringLiteral("请您输入销售总额") : QStringLiteral("请您输入应收账款总额"), MsgStyle::Warning);
        return;
    }
    if (cell(SuperGrid1, 1, 0) < Money()) {
        ShowMsg(sales ? QStringLiteral("销售总额应大于等于0") : QStringLiteral("应收账款总额应大于等于0"),
                MsgStyle::Warning);
        return;
    }
    // In sales mode the amount is the provision in column 2; otherwise it is the change in column
    // 4.
    const Money amount = cell(SuperGrid1, 1, sales ? 2 : 4);
    if (amount.isZero()) {
        ShowMsg(Text::NoAmount, MsgStyle::Warning);
        return;
    }
    // By sales the provision is the whole amount: the balance takes no part.
    Basis basis;
    if (!sales)
        basis.remain = m_readRemain;
    // The read base joins the basis only while the shown base still equals it to the cent; a base
    // the user typed goes out without it.
    if (cell(SuperGrid1, 1, 0) == m_readBase.rounded(2))
        basis.bases.append({sales ? SalesPercent : ReceivablesPercent, {}, m_readBase});
    record(amount, basis);
}

// ---- frmAge ------------------------------------------------------------------

frmAge::frmAge(QWidget *parent) : ProvisionDialog(QStringLiteral("frmAge"), QStringLiteral("quit"), parent)
{
    setWindowTitle(QStringLiteral("账龄分析法"));
    SuperGrid1->SetCols(5);
    // Only the header exists until fill adds one row per interval.
    SuperGrid1->SetRows(1);
    SuperGrid1->SetFormatString(QStringLiteral("账龄|^   账龄区间   |^  比    率  |^    余    额    |^   计 提 数   "));
    // The zero width hides column 0, which holds each interval's end.
    const int widths[] = {0, 1600, 1200, 1800, 1800};
    for (int c = 0; c < 5; ++c)
        SuperGrid1->SetColWidth(c, widths[c]);
    for (int c : {3, 4})
        SuperGrid1->SetColAlignment(c, 7);
    SuperGrid1->DefineCol(3, 16, 0, SuperGrid::DecimalInput, 2);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Both fields are read-only totals: Edit1 is the provision balance and Edit2 is what this year
    // adds, written by sumProvisions.
    Edit1->setReadOnly(true);
    Edit1->setAlignment(Qt::AlignRight);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setReadOnly(true);
    Edit2->setAlignment(Qt::AlignRight);
    // This check never refuses; takeBalance accepts any text and reformats it.
    connect(SuperGrid1, &SuperGrid::CellCheck, this, [this](QString &text, int &, int row, int col) {
        if (col == 3)
            takeBalance(row, text);
    });
    auto *sums = new QFormLayout;
    sums->addRow(QStringLiteral("坏账准备余额"), Edit1);
    sums->addRow(QStringLiteral("本次提取"), Edit2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Toolbar1);
    layout->addWidget(SuperGrid1, 1);
    layout->addLayout(sums);
    resize(640, 360);
    // frmAge fills in its constructor, whereas frmBpre waits for its first show.
    RunShowingErrors([this] { fill(); });
}

void frmAge::fill()
{
    EngineContext ctx = SessionEngineContext();
    const QVector<Interval> intervals = Intervals(ctx);
    m_intervals = intervals;
    m_readSums.clear();
    // With no intervals, every button but help and quit is disabled. m_intervals and m_readSums
    // stay empty, and the grid keeps only its header.
    if (intervals.isEmpty()) {
        ShowMsg(QStringLiteral("坏账龄区间尚未设置"), MsgStyle::Warning);
        for (const char *key : {"print", "preview", "out", "jz"})
            button(QLatin1String(key))->setEnabled(false);
        return;
    }
    const Parameters p = ReadParameters(ctx);
    // Edit1 is filled only when the parameter row exists, while m_readRemain is taken either way.
    if (p.exists)
        Edit1->setText(p.remain.toGroupedString());
    m_readRemain = p.remain;
    SuperGrid1->SetRows(int(intervals.size()) + 1);
    for (int i = 0; i < intervals.size(); ++i) {
        const Interval &in = intervals.at(i);
        const int r = i + 1;
        // Each row's balance is the overdue sum between the interval's from and to.
        const Money balance = GetOverdueSum(ctx, in.from, in.to);
        m_readSums.append(balance);
        SuperGrid1->SetTextMatrix(r, 0, QString::number(in.to));
        SuperGrid1->SetTextMatrix(r, 1, in.caption);
        SuperGrid1->SetTextMatrix(r, 2, rateText(in.ratePercent));
        SuperGrid1->SetTextMatrix(r, 3, balance.toGroupedString());
        // A balance of 10,000.00 at 5.000 gives a provision of 500.00.
        SuperGrid1->SetTextMatrix(r, 4, (percentOfAmount(balance, in.ratePercent)).toGroupedString());
        // Only the balance in column 3 can be edited.
        for (int c = 0; c < 5; ++c) {
            SuperGrid1->SetRow(r);
            SuperGrid1->SetCol(c);
            SuperGrid1->SetCellLocked(c != 3);
        }
    }
    sumProvisions();
    SuperGrid1->SetRow(1);
    SuperGrid1->SetCol(3);
}

void frmAge::takeBalance(int row, QString &text)
{
    // The new provision uses the rate parsed back from its shown three-decimal text, not the
    // interval's stored rate.
    const Money balance = Money::fromString(text.trimmed().remove(QLatin1Char(',')));
    text = balance.toGroupedString();
    SuperGrid1->SetTextMatrix(row, 4, percentOfAmount(balance, percentOf(SuperGrid1->TextMatrix(row, 2))).toGroupedString());
    // The total is refreshed on a later turn of the event loop instead of inside the cell check.
    QTimer::singleShot(0, this, [this] { sumProvisions(); });
}

void frmAge::sumProvisions()
{
    Money total;
    // Sums the provisions in column 4 from row 1 and subtracts the balance in Edit1. For example,
    // 500.00 and 300.00 with a balance of 650.00 give 150.00.
    for (int r = 1; r < SuperGrid1->Rows(); ++r)
        total += cell(SuperGrid1, r, 4);
    Edit2->setText((total - Money::fromString(Edit1->text().trimmed())).toGroupedString());
}

bool frmAge::finishEdit()
{
    if (SuperGrid1->EditState())
        SuperGrid1->EndEdit();
    // The sum runs synchronously here, so confirm reads an up-to-date Edit2. The result is always
    // true because takeBalance refuses nothing.
    sumProvisions();
    return true;
}

void frmAge::confirm()
{
    const Money amount = Money::fromString(Edit2->text().trimmed());
    if (amount.isZero()) {
        ShowMsg(Text::NoAmount, MsgStyle::Information);
        return;
    }
    Basis basis;
    basis.remain = m_readRemain;
    // Row i+1 belongs to interval i, and an interval joins the basis only while its balance still
    // equals the read sum to the cent.
    for (int i = 0; i < m_intervals.size(); ++i)
        if (cell(SuperGrid1, i + 1, 3) == m_readSums.at(i).rounded(2))
            basis.bases.append({Aging, m_intervals.at(i), m_readSums.at(i)});
    record(amount, basis);
}
