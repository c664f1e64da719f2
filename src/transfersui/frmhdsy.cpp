/*
 * Runs the exchange gain and loss calculation as a two-page dialog. Page one takes a calculation
 * date and the currencies ticked in SuperGrid1. next checks the date, loads items for each ticked
 * currency into m_items, and opens page two. Month-end mode is read once in the constructor. In
 * that mode, page two shows per-currency totals in SuperGrid2, where the rate cell is the only
 * editable one and is applied through takeRate. Otherwise page two lists the items in SuperGrid3
 * to be ticked one by one. ok posts m_items and closes the dialog, frmDetail reads the items per
 * currency, and the task named by m_task is ended once, by done or else by the destructor.
 */
#include "transfersui/frmhdsy.h"

#include "common/currency.h"
#include "common/dates.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "commonui/clstask.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "kit/kderror.h"
#include "ledger/posting.h"
#include "platform/controls/kdcalendar.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "print/printreport.h"
#include "vouchersui/makevoucherui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ExchangeGainLoss;

namespace {

// Print template number shared by margin loading, margin saving and printing.
constexpr int kHdsyTemplate = 32;

// Formats the rate with six decimals, then removes trailing zeros and a bare point. 6.5 becomes
// 6.500000 and then 6.5, and 7 becomes 7. The point test keeps 100 from losing its own zeros:
// after 100. loses its point the loop stops.
QString hdsyRateText(double rate)
{
    QString t = QString::number(rate, 'f', 6);
    while (t.contains(QLatin1Char('.')) && (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char('.'))))
        t.chop(1);
    return t;
}

// One column per width, no fixed columns, and a single fixed heading row whose headings come from
// the format string.
SuperGrid *makeGrid(QWidget *parent, const QString &name, const QString &format, const QList<int> &widths)
{
    auto *g = new SuperGrid(parent);
    g->setObjectName(name);
    g->SetCols(int(widths.size()));
    g->SetFixedCols(0);
    g->SetRows(1);
    g->SetFixedRows(1);
    g->SetFormatString(format);
    for (int c = 0; c < widths.size(); ++c)
        g->SetColWidth(c, widths.at(c));
    return g;
}

// Party heading: supplier name when the session flag is AP, customer name otherwise.
QString dwHeading()
{
    return gSession.cFlag == QLatin1String("AP") ? QStringLiteral("供应商名称") : QStringLiteral("客户名称");
}


// Locks or frees one cell through the grid's current cell.
void lockCell(SuperGrid *grid, int row, int col, bool locked)
{
    // Leaves the grid's current cell on (row, col). Callers that need the cursor elsewhere move it
    // back afterwards, as fillTotals does.
    grid->SetRow(row);
    grid->SetCol(col);
    grid->SetCellLocked(locked);
}

} // namespace

// The task name is the session flag followed by 0507.
frmHDSY::frmHDSY(QWidget *parent) : QDialog(parent), m_task(gSession.cFlag + QLatin1String("0507"))
{
    setObjectName(QStringLiteral("frmHDSY"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    EngineContext ctx = SessionEngineContext();
    // Month-end mode chooses page two's grid, the role of the detail and print buttons, and how
    // items are loaded and posted.
    m_monthEnd = MonthEndMode(ctx);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    cmdDate = new QToolButton(this);
    cmdDate->setObjectName(QStringLiteral("cmdDate"));
    cmdDate->setText(QStringLiteral("..."));
    // The date button takes no focus, so Tab passes over it.
    cmdDate->setFocusPolicy(Qt::NoFocus);
    connect(cmdDate, &QToolButton::clicked, this, [this] {
        KdCalendar calendar(this);
        calendar.SetCaption(QStringLiteral("处理日期"));
        calendar.SetDateSeparator(QStringLiteral("-"));
        calendar.SetStartDate(Edit1->text());
        // An empty result leaves the field unchanged.
        const QString chosen = calendar.ShowDate(Edit1);
        if (!chosen.isEmpty())
            Edit1->setText(chosen);
    });
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("计算日期"), this));
    top->addWidget(Edit1);
    top->addWidget(cmdDate);
    top->addStretch();

    SuperGrid1 = makeGrid(this, QStringLiteral("SuperGrid1"), QStringLiteral("^币    种|^上次计算时间|^选择标志"),
                          {1800, 1800, 1200});
    SuperGrid1->SetReadOnly(true);
    SuperGrid2 = makeGrid(this, QStringLiteral("SuperGrid2"),
                          QStringLiteral("^币    种|^外币余额|^本币余额|^月末汇率|^调整后本币余额|^差    额"),
                          {1100, 1400, 1400, 1100, 1600, 1300});
    // Column 3, the month-end rate, is the column set up for decimal input, with six places to
    // match hdsyRateText.
    SuperGrid2->DefineCol(3, 8, 0, SuperGrid::DecimalInput, 6);
    SuperGrid3 = makeGrid(this, QStringLiteral("SuperGrid3"),
                          QStringLiteral("^单据类型|^单据编号|^") + dwHeading() + QStringLiteral("|^币    种|^本币余额|^选择标志"),
                          {1200, 1300, 1800, 900, 1400, 900});
    SuperGrid3->SetReadOnly(true);
    for (int c = 1; c <= 5; ++c)
        SuperGrid2->SetColAlignment(c, 7);
    SuperGrid3->SetColAlignment(4, 7);

    auto button = [this](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(true);
        return b;
    };
    cmdAll = button(QStringLiteral("cmdAll"), QStringLiteral("全选"));
    cmdNone = button(QStringLiteral("cmdNone"), QStringLiteral("全消"));
    // Outside month-end mode, page two's side buttons tick and untick SuperGrid3 instead of
    // showing detail and printing. Their captions and keys follow that choice.
    cmdDetail = button(QStringLiteral("cmdDetail"), m_monthEnd ? QStringLiteral("明细") : QStringLiteral("全选"));
    cmdPrint = button(QStringLiteral("cmdPrint"), m_monthEnd ? QStringLiteral("打印") : QStringLiteral("全消"));
    cmdBack = button(QStringLiteral("cmdBack"), QStringLiteral("上一步"));
    cmdNext = button(QStringLiteral("cmdNext"), QStringLiteral("下一步"));
    cmdOk = button(QStringLiteral("cmdOk"), QStringLiteral("完成"));
    cmdCancel = button(QStringLiteral("cmdCancel"), QStringLiteral("取消"));
    // Every button by keys too: the grids keep Tab. A page shows one pair
    // of the side buttons, each keyed by what it does there.
    const QKeySequence tickAllKey(Qt::CTRL | Qt::Key_A), untickAllKey(Qt::CTRL | Qt::Key_U);
    cmdAll->setShortcut(tickAllKey);
    cmdNone->setShortcut(untickAllKey);
    cmdDetail->setShortcut(m_monthEnd ? QKeySequence(Qt::CTRL | Qt::Key_D) : tickAllKey);
    cmdPrint->setShortcut(m_monthEnd ? QKeySequence(QKeySequence::Print) : untickAllKey);
    cmdBack->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    cmdNext->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    cmdOk->setShortcut(QKeySequence(Qt::Key_F6));
    auto *side = new QVBoxLayout;
    for (QPushButton *b : {cmdAll, cmdNone, cmdDetail, cmdPrint})
        side->addWidget(b);
    for (QPushButton *b : {cmdAll, cmdNone, cmdDetail, cmdPrint, cmdBack, cmdNext, cmdOk})
        b->setToolTip(b->shortcut().toString(QKeySequence::NativeText));
    side->addStretch();
    auto *middle = new QHBoxLayout;
    middle->addWidget(SuperGrid1, 1);
    middle->addWidget(SuperGrid2, 1);
    middle->addWidget(SuperGrid3, 1);
    middle->addLayout(side);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    for (QPushButton *b : {cmdBack, cmdNext, cmdCancel, cmdOk})
        bottom->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
    resize(760, 380);

    connect(cmdAll, &QPushButton::clicked, this, [this] { tickAll(true); });
    connect(cmdNone, &QPushButton::clicked, this, [this] { tickAll(false); });
    connect(cmdDetail, &QPushButton::clicked, this, [this] {
        if (m_monthEnd)
            showDetail();
        else
            tickAll(true);
    });
    // Printing in month-end mode needs at least one currency row in SuperGrid2.
    connect(cmdPrint, &QPushButton::clicked, this, [this] {
        if (!m_monthEnd)
            tickAll(false);
        else if (SuperGrid2->Rows() > 1)
            PrnSet(PrintPrint);
    });
    connect(cmdNext, &QPushButton::clicked, this, &frmHDSY::next);
    connect(cmdBack, &QPushButton::clicked, this, &frmHDSY::back);
    connect(cmdOk, &QPushButton::clicked, this, &frmHDSY::ok);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The tick column is 2 in SuperGrid1 and 5 in SuperGrid3. A click toggles only when it lands
    // in that column.
    for (SuperGrid *g : {SuperGrid1, SuperGrid3}) {
        const int col = g == SuperGrid1 ? 2 : 5;
        connect(g, &GridBase::Click, this, [this, g, col] {
            if (g->Col() == col)
                toggle(g, g->Row(), col);
        });
        connect(g, &GridBase::KeyDown, this, [this, g, col](int &key, int) {
            if (key == 32) {            // Space, as the grid reports it
                toggle(g, g->Row(), col);
                // The key is zeroed so the grid does not handle the Space itself.
                key = 0;
            }
        });
    }
    // Only the rate column is checked. A refused rate sets cancel and leaves items and totals
    // untouched.
    connect(SuperGrid2, &SuperGrid::CellCheck, this, [this](QString &text, int &cancel, int row, int col) {
        if (col == 3 && !takeRate(row, text))
            cancel = 1;
    });

    // Margins for the template are loaded here and saved again in done.
    PrnMarginCls().MarginInit(this, kHdsyTemplate);
    Edit1->setText(ShownDateText(DefaultDate(ctx)));
    // A failure reading currencies is shown, and the dialog still opens with no currency rows.
    try {
        const QVector<CurrencyRow> currencies = Currencies(ctx);
        SuperGrid1->SetRows(int(currencies.size()) + 1);
        for (int i = 0; i < currencies.size(); ++i) {
            SuperGrid1->SetTextMatrix(i + 1, 0, currencies.at(i).name);
            SuperGrid1->SetTextMatrix(i + 1, 1, currencies.at(i).lastRun);
        }
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Stop);
    }
    if (SuperGrid1->Rows() > 1)
        SuperGrid1->SetRow(1);
    showPage(1);
}

frmHDSY::~frmHDSY()
{
    // Ends the task only if done has not already ended it.
    if (!m_task.isEmpty())
        TaskEnd(m_task);
}

void frmHDSY::done(int result)
{
    if (!m_task.isEmpty()) {
        // std::exchange empties m_task, so the destructor will not end the task again. Margins are
        // saved only on this first pass.
        TaskEnd(std::exchange(m_task, QString()));
        PrnMarginCls().MarginSave(this, kHdsyTemplate);
    }
    QDialog::done(result);
}

void frmHDSY::showPage(int page)
{
    const bool first = page == 1;
    setWindowTitle(first ? QStringLiteral("汇兑损益-币种选择") : QStringLiteral("汇兑损益试算"));
    SuperGrid1->setVisible(first);
    // The date field and date button are disabled on page two, so the date cannot change once
    // items have been loaded for it.
    SuperGrid2->setVisible(!first && m_monthEnd);
    SuperGrid3->setVisible(!first && !m_monthEnd);
    cmdAll->setVisible(first);
    cmdNone->setVisible(first);
    cmdAll->setEnabled(first);
    cmdNone->setEnabled(first);
    cmdDetail->setVisible(!first);
    cmdPrint->setVisible(!first);
    cmdNext->setEnabled(first);
    cmdBack->setEnabled(!first);
    Edit1->setEnabled(first);
    cmdDate->setEnabled(first);
    // On page one OK is always off. On page two its state is left to next and updateOk.
    if (first)
        cmdOk->setEnabled(false);
    (first ? SuperGrid1 : m_monthEnd ? SuperGrid2 : SuperGrid3)->setFocus();
}

void frmHDSY::toggle(SuperGrid *grid, int row, int col)
{
    // Heading and out-of-range rows are ignored.
    if (row < 1 || row >= grid->Rows())
        return;
    grid->SetTextMatrix(row, col, grid->TextMatrix(row, col) == QLatin1String("Y") ? QString() : QStringLiteral("Y"));
    // Row r of SuperGrid3 stands for m_items[r - 1], so its tick is mirrored into picked. This
    // requires the rows to be filled in m_items order, as next does.
    if (grid == SuperGrid3)
        m_items[row - 1].picked = grid->TextMatrix(row, col) == QLatin1String("Y");
}

void frmHDSY::tickAll(bool on)
{
    // Works on SuperGrid1 while page one is showing, and on SuperGrid3 otherwise.
    SuperGrid *grid = SuperGrid1->isVisible() ? SuperGrid1 : SuperGrid3;
    const int col = grid == SuperGrid1 ? 2 : 5;
    for (int r = 1; r < grid->Rows(); ++r) {
        grid->SetTextMatrix(r, col, on ? QStringLiteral("Y") : QString());
        if (grid == SuperGrid3)
            m_items[r - 1].picked = on;
    }
}

// Currency names in SuperGrid2's row order, used for frmDetail's combo.
QStringList frmHDSY::currenciesShown() const
{
    QStringList list;
    for (int r = 1; r < SuperGrid2->Rows(); ++r)
        list << SuperGrid2->TextMatrix(r, 0);
    return list;
}

void frmHDSY::next()
{
    EngineContext ctx = SessionEngineContext();
    // CheckDate returns a message for a bad date and otherwise stores the date in m_date. The
    // field is then rewritten in its shown form.
    const QString message = CheckDate(ctx, Edit1->text(), &m_date);
    if (!message.isEmpty()) {
        ShowMsg(message, MsgStyle::Warning);
        Edit1->setFocus();
        Edit1->selectAll();
        return;
    }
    Edit1->setText(ShownDateText(m_date));
    QStringList picked;
    for (int r = 1; r < SuperGrid1->Rows(); ++r)
        if (SuperGrid1->TextMatrix(r, 2) == QLatin1String("Y"))
            picked << SuperGrid1->TextMatrix(r, 0);
    if (picked.isEmpty()) {
        ShowMsg(QStringLiteral("请您选择进行汇兑损益的币种！"), MsgStyle::Warning);
        return;
    }
    // Items are rebuilt from scratch on each pass. A failure part way through shows the error and
    // stays on page one.
    m_items.clear();
    try {
        for (const QString &currency : picked) {
            // Month-end items are loaded with the currency's month-end rate. Otherwise the cleared
            // items up to the date are loaded.
            m_items += m_monthEnd ? MonthEndItems(ctx, currency, m_date, MonthEndRate(ctx, currency))
                                  : ClearedItems(ctx, currency, m_date);
        }
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Stop);
        return;
    }
    // No ticked currency produced any item, so the dialog stays on page one.
    if (m_items.isEmpty()) {
        ShowMsg(QStringLiteral("您所选择的币种没有汇兑损益！"), MsgStyle::Warning);
        return;
    }
    if (m_monthEnd) {
        fillTotals();
        updateOk();
    } else {
        // Shrinking to the heading row first drops rows from an earlier pass.
        SuperGrid3->SetRows(1);
        SuperGrid3->SetRows(int(m_items.size()) + 1);
        for (int i = 0; i < m_items.size(); ++i) {
            const Item &it = m_items.at(i);
            SuperGrid3->SetTextMatrix(i + 1, 0, it.typeName);
            SuperGrid3->SetTextMatrix(i + 1, 1, it.id);
            SuperGrid3->SetTextMatrix(i + 1, 2, it.dwName);
            SuperGrid3->SetTextMatrix(i + 1, 3, it.currency);
            SuperGrid3->SetTextMatrix(i + 1, 4, it.local.toGroupedString());
        }
        SuperGrid3->SetRow(1);
        // Outside month-end mode, OK turns on as soon as items are listed. Whether any item is
        // picked is checked in ok.
        cmdOk->setEnabled(true);
    }
    showPage(2);
}

void frmHDSY::fillTotals()
{
    QStringList currencies;
    // One row per currency, in order of first appearance. Items in USD, EUR and USD give rows USD,
    // then EUR.
    for (const Item &it : m_items)
        if (!currencies.contains(it.currency))
            currencies << it.currency;
    SuperGrid2->SetRows(1);
    SuperGrid2->SetRows(int(currencies.size()) + 1);
    for (int i = 0; i < currencies.size(); ++i) {
        const QString &c = currencies.at(i);
        const Totals t = TotalsOf(m_items, c);
        double rate = 0;
        // The rate shown is that of the currency's last item.
        for (const Item &it : m_items)
            if (it.currency == c)
                rate = it.rate;
        const int r = i + 1;
        SuperGrid2->SetTextMatrix(r, 0, c);
        SuperGrid2->SetTextMatrix(r, 1, t.foreign.toGroupedString());
        SuperGrid2->SetTextMatrix(r, 2, t.local.toGroupedString());
        // No month-end rate kept: the cell stays empty until one is typed.
        SuperGrid2->SetTextMatrix(r, 3, rate > 0 ? hdsyRateText(rate) : QString());
        SuperGrid2->SetTextMatrix(r, 4, t.adjusted.toGroupedString());
        SuperGrid2->SetTextMatrix(r, 5, t.diff.toGroupedString());
        // Every cell except the rate is locked.
        for (int col = 0; col < 6; ++col)
            lockCell(SuperGrid2, r, col, col != 3);
    }
    // lockCell moved the current cell, so the cursor is put back on the first rate.
    SuperGrid2->SetRow(1);
    SuperGrid2->SetCol(3);
}

bool frmHDSY::takeRate(int row, const QString &text)
{
    // An empty rate is refused.
    if (text.trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("月末汇率不能为空！"), MsgStyle::Warning);
        return false;
    }
    // "nan", "inf" or letters are no rate: said so, and nothing revalued
    double rate = 0;
    if (!ReadNumber(text, &rate)) {
        ShowMsg(NotANumberRefusal(QStringLiteral("月末汇率")), MsgStyle::Warning);
        return false;
    }
    // A rate of zero or less is refused.
    if (rate <= 0) {
        ShowMsg(QStringLiteral("汇率应大于零！"), MsgStyle::Warning);
        return false;
    }
    const QString currency = SuperGrid2->TextMatrix(row, 0);
    bool multiply = true;
    try {
        EngineContext ctx = SessionEngineContext();
        // The result is passed to Revalue as multiply for this currency. A failure to read it
        // refuses the rate.
        multiply = GetExchBCal(ctx, currency);
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Stop);
        return false;
    }
    // Revalued on a copy: a refused rate leaves the items and totals as they were.
    QVector<Item> revalued = m_items;
    Totals t;
    try {
        for (Item &it : revalued)
            if (it.currency == currency)
                Revalue(it, rate, multiply);
        // Revaluing or totalling beyond the money range throws KdError, which is reported together
        // with the typed rate.
        t = TotalsOf(revalued, currency);
    } catch (const KdError &) {
        ShowMsg(QStringLiteral("按月末汇率%1调整后的本币余额超出金额范围，请重新输入。").arg(text.trimmed()),
                MsgStyle::Warning);
        return false;
    }
    // Retyping the rate that every item of the currency already carries skips the plausibility
    // question.
    const bool retyped = std::all_of(m_items.cbegin(), m_items.cend(),
                                     [&](const Item &it) { return it.currency != currency || it.rate == rate; });
    // A changed rate is compared with the book rate of the unrevalued totals. Declining the
    // question keeps the old items.
    if (!retyped && !rateLooksIntended(TotalsOf(m_items, currency), t, rate))
        return false;
    // Only an accepted rate replaces the items and updates the shown rate, adjusted balance and
    // difference.
    m_items = std::move(revalued);
    SuperGrid2->SetTextMatrix(row, 3, hdsyRateText(rate));
    SuperGrid2->SetTextMatrix(row, 4, t.adjusted.toGroupedString());
    SuperGrid2->SetTextMatrix(row, 5, t.diff.toGroupedString());
    updateOk();
    return true;
}

// A rate twice the book rate or more (or half or less) is most likely a slip
// of the keyboard: the user confirms it before it is taken.
bool frmHDSY::rateLooksIntended(const Totals &before, const Totals &after, double rate)
{
    // Without a foreign or local balance there is no book rate to compare with, so any rate
    // passes.
    if (before.foreign.isZero() || before.local.isZero())
        return true;
    // Foreign 1,000 and local 7,000 give a book rate of 7. A rate that adjusts local to 70,000
    // implies 70, a ratio of 10, and the user is asked. One giving 10,000 implies 10, a ratio of
    // about 1.43, and passes.
    const double bookRate = before.local.toDouble() / before.foreign.toDouble();
    const double implied = after.adjusted.toDouble() / before.foreign.toDouble();
    // A non-positive book or implied rate skips the check.
    if (bookRate <= 0 || implied <= 0)
        return true;
    const double ratio = implied / bookRate;
    if (ratio < 2 && ratio > 0.5)
        return true;
    const QString question = QStringLiteral("月末汇率%1与账面汇率%2相差过大，差额为%3，是否继续？")
                                 .arg(hdsyRateText(rate), hdsyRateText(bookRate), after.diff.toGroupedString());
    // The rate is taken only on a Yes answer.
    return ShowMsg(question, MsgStyle::Question + 256) == ModalSeam::Yes;
}

void frmHDSY::updateOk()
{
    // A currency without a rate still lets 完成 say which one it is.
    bool any = false;
    for (const Item &it : m_items)
        any = any || !it.diff.isZero() || it.rate <= 0;
    cmdOk->setEnabled(any);
}

void frmHDSY::ok()
{
    // OK goes off at once so it cannot be pressed again while this runs. checkRates turns it back
    // on when it stops at a missing rate.
    cmdOk->setEnabled(false);
    // An open rate edit must close with result 2, so that takeRate has run on it.
    if (m_monthEnd && SuperGrid2->EditState() && SuperGrid2->EndEdit() != 2)
        return;
    if (m_monthEnd && !checkRates())
        return;
    if (!m_monthEnd) {
        // Outside month-end mode, at least one item must be ticked.
        bool any = false;
        for (const Item &it : m_items)
            any = any || it.picked;
        if (!any) {
            ShowMsg(QStringLiteral("请您选择进行汇兑损益的单据"), MsgStyle::Warning);
            return;
        }
    }
    EngineContext ctx = SessionEngineContext();
    QString no;
    try {
        // Posts all items with the date and mode. A KdError is added to the messages as a failed
        // posting.
        no = Post(ctx, m_items, m_date, m_monthEnd);
    } catch (const KdError &e) {
        ctx.messages.add(QStringLiteral("记账失败，原因是[") + e.description() + QStringLiteral("]"), MsgStyle::Stop);
    }
    ShowMessages(ctx.messages);
    // A returned number means the items were posted, and a voucher is offered for it. Success and
    // failure notes appear only in month-end mode, and the dialog closes either way.
    if (!no.isEmpty()) {
        if (ShowMsg(QStringLiteral("是否立即制单"), MsgStyle::Question) == 6)
            MakeVoucherNowUi(QStringLiteral("9M"), no);
        if (m_monthEnd)
            ShowMsg(QStringLiteral("操作成功！"), MsgStyle::Information);
    } else if (m_monthEnd) {
        ShowMsg(QStringLiteral("操作失败！"), MsgStyle::Information);
    }
    accept();
}

bool frmHDSY::checkRates()
{
    // Stops at the first currency without a rate, puts the cursor on that rate and turns OK back
    // on.
    for (int r = 1; r < SuperGrid2->Rows(); ++r) {
        if (!SuperGrid2->TextMatrix(r, 3).trimmed().isEmpty())
            continue;
        ShowMsg(SuperGrid2->TextMatrix(r, 0) + QStringLiteral("：请输入月末汇率！"), MsgStyle::Warning);
        SuperGrid2->SetRow(r);
        SuperGrid2->SetCol(3);
        SuperGrid2->setFocus();
        cmdOk->setEnabled(true);
        return false;
    }
    return true;
}

void frmHDSY::back()
{
    showPage(1);
    cmdAll->setEnabled(true);
    cmdNone->setEnabled(true);
}

void frmHDSY::showDetail()
{
    // The detail window reads this dialog's items through its owner while it is open.
    frmDetail detail(*this, this);
    ModalSeam::execDialog(&detail);
}

void frmHDSY::PrnSet(int prntype)
{
    gPrnCaption.Caption = QStringLiteral("汇兑损益");
    // The date and period the figures were calculated for.
    gPrnCaption.ItemName1 = QStringLiteral("计算日期");
    gPrnCaption.ItemStr1 = ShownDateText(m_date);
    gPrnCaption.ItemName2 = QStringLiteral("会计期间");
    // Period text is the session year and the period in which m_date falls.
    gPrnCaption.ItemStr2 = QStringLiteral("%1年第%2期").arg(gSession.iYear).arg(PeriodOf(SessionEngineContext(), m_date));
    // Export first prepares the column formats. If that preparation fails, nothing is exported.
    if (prntype == PrintExport && !PrepareGridExport(this, SuperGrid2, {{1, 5}, {2, 5}, {3, 7}, {4, 5}, {5, 5}}))
        return;
    PrintReport(this, SuperGrid2, kHdsyTemplate, prntype, 1, 0);
}

// ---- frmDetail ----------------------------------------------------------

frmDetail::frmDetail(const frmHDSY &owner, QWidget *parent) : QDialog(parent), m_owner(owner)
{
    setObjectName(QStringLiteral("frmDetail"));
    setWindowTitle(QStringLiteral("汇兑损益明细"));
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    // The combo offers the currencies shown in SuperGrid2. Each change of currency rebuilds the
    // grid for the chosen one.
    Combo1->addItems(owner.currenciesShown());
    SuperGrid1 = makeGrid(this, QStringLiteral("SuperGrid1"),
                          QStringLiteral("^单据类型|^单据编号|^") + dwHeading()
                              + QStringLiteral("|^外币余额|^本币余额|^月末汇率|^调整后本币余额|^差    额"),
                          {1200, 1300, 1800, 1300, 1300, 1000, 1500, 1200});
    SuperGrid1->SetReadOnly(true);
    for (int c = 3; c <= 7; ++c)
        SuperGrid1->SetColAlignment(c, 7);
    auto *close = new QPushButton(QStringLiteral("退出"), this);
    close->setObjectName(QStringLiteral("Command2"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("币    种"), this));
    top->addWidget(Combo1);
    top->addStretch();
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(SuperGrid1, 1);
    layout->addLayout(bottom);
    resize(860, 420);
    connect(Combo1, &QComboBox::currentTextChanged, this, &frmDetail::fill);
    // An empty combo leaves only the heading row.
    if (Combo1->count() > 0)
        fill(Combo1->currentText());
}

void frmDetail::fill(const QString &currency)
{
    // Drops the rows of the previous currency.
    SuperGrid1->SetRows(1);
    int last = 0;
    for (const Item &it : m_owner.items()) {
        if (it.currency != currency)
            continue;
        // Only consecutive items of one document merge: same type, same number, and same party
        // name ignoring surrounding spaces. If the same document appears again later, it starts a
        // new row.
        if (last > 0 && SuperGrid1->TextMatrix(last, 0) == it.typeName && SuperGrid1->TextMatrix(last, 1) == it.id
            && SuperGrid1->TextMatrix(last, 2).trimmed() == it.dwName.trimmed()) {
            // The lines of one document add up on its row.
            for (const auto &[col, amount] : {std::pair{3, it.foreign}, std::pair{4, it.local}, std::pair{6, it.adjusted},
                                              std::pair{7, it.diff}})
                SuperGrid1->SetTextMatrix(last, col,
                                          (Money::fromString(SuperGrid1->TextMatrix(last, col)) + amount).toGroupedString());
            continue;
        }
        // A new document starts a row. Its rate cell keeps the first line's rate when later lines
        // are added to it.
        last = SuperGrid1->Rows();
        SuperGrid1->SetRows(last + 1);
        SuperGrid1->SetTextMatrix(last, 0, it.typeName);
        SuperGrid1->SetTextMatrix(last, 1, it.id);
        SuperGrid1->SetTextMatrix(last, 2, it.dwName);
        SuperGrid1->SetTextMatrix(last, 3, it.foreign.toGroupedString());
        SuperGrid1->SetTextMatrix(last, 4, it.local.toGroupedString());
        SuperGrid1->SetTextMatrix(last, 5, hdsyRateText(it.rate));
        SuperGrid1->SetTextMatrix(last, 6, it.adjusted.toGroupedString());
        SuperGrid1->SetTextMatrix(last, 7, it.diff.toGroupedString());
    }
}
