/*
 * Month-end dialogs for the current ledger side. frmEnd closes a month, frmEndMX lists the details
 * behind one close check, and frmQXJZ reopens the last closed month. frmEnd is a two-page wizard:
 * the user marks a month in a grid filled by FillMonthGrid, then Next runs six checks and enables
 * 结账 only when CloseRefusal returns nothing. confirm then calls CloseMonth. frmEnd and frmQXJZ
 * copy into gSession.iLastClosedPeriod the month that CloseMonth or CancelClose reports, and end
 * their rights task once, from done() or the destructor.
 */
#include "ledgerui/monthenddialogs.h"

#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "platform/controls/supergrid.h"
#include "kit/kderror.h"
#include "platform/kdlogin.h"
#include "platform/modalseam.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// markMonth compares these texts with what FillMonthGrid wrote, so both must use the same strings.
// The heading text is also what row 0 holds in the flag column.
const QString kClosed = QStringLiteral("已结账");
const QString kNotStarted = QStringLiteral("系统未启用");
const QString kFlagHeading = QStringLiteral("结账标志");
const QString kMarked = QStringLiteral("Y");

// Task id is the side flag followed by the given code.
QString sideTask(const char *code)
{
    return gSession.cFlag + QLatin1String(code);
}

// Read-only two-column grid whose row 0 is the fixed heading. The row count includes the heading,
// so 13 gives 12 data rows.
SuperGrid *twoColumnGrid(QWidget *parent, const QString &name, int rows, const QString &first,
                         const QString &second, int firstWidth, int secondWidth)
{
    auto *grid = new SuperGrid(parent);
    grid->setObjectName(name);
    grid->SetReadOnly(true);
    grid->SetCols(2);
    grid->SetFixedCols(0);
    grid->SetRows(rows);
    grid->SetFixedRows(1);
    grid->SetTextMatrix(0, 0, first);
    grid->SetTextMatrix(0, 1, second);
    grid->SetColWidth(0, firstWidth);
    grid->SetColWidth(1, secondWidth);
    for (int col = 0; col < 2; ++col) {
        grid->SetColAlignment(col, 4);
        grid->SetFixedAlignment(col, 4);
    }
    grid->SetSelectionMode(1);
    return grid;
}

// Not auto-default, so Enter does not press whichever button last had focus.
QPushButton *button(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// Closes the window after a failed write; a refusal keeps it open.
bool writeFailed(const MessageLog &log, const QString &failure)
{
    // The failure text must match a message exactly; it counts even when other messages are in the
    // log.
    for (const EngineMessage &m : log.all()) {
        if (m.text == failure)
            return true;
    }
    return false;
}

} // namespace

// Returns false without calling anything when goLogin is null; otherwise returns what Operate
// reports.
bool LoginMonthEndRecord::recordLastClosed(int month)
{
    QVariant value = month;
    return goLogin && goLogin->Operate(202, value);
}

bool LoginMonthEndRecord::yearCarriedForward(const QString &side, int year)
{
    return goLogin && goLogin->OperateEx(204, side, year);
}

// Rebuilds the 12 month rows below the heading. "Before the start month" takes precedence over
// "closed". Example: with start 3 and last closed 5, months 1–2 read 系统未启用, months 3–5 read 已结账 in
// red, and months 6–12 are blank. Other cells get the default colour, which clears any red left by
// an earlier fill.
void FillMonthGrid(SuperGrid *grid, int startMonth, int lastClosed)
{
    grid->SetRedraw(false);
    grid->SetRows(13);
    for (int month = 1; month <= 12; ++month) {
        grid->SetTextMatrix(month, 0, MonthName(month));
        QString flag;
        if (month < startMonth)
            flag = kNotStarted;
        else if (month <= lastClosed)
            flag = kClosed;
        grid->SetTextMatrix(month, 1, flag);
        grid->SetCellForeColor(month, 1, flag == kClosed ? QColor(Qt::red) : QColor());
    }
    grid->SetRedraw(true);
}

// ---- frmEnd -----------------------------------------------------------------

frmEnd::frmEnd(QWidget *parent) : QDialog(parent), m_task(sideTask("0509"))
{
    setObjectName(QStringLiteral("frmEnd"));
    setWindowTitle(QStringLiteral("月末处理"));
    // m_month is the month that confirm() closes. The marked row only gates Next.
    m_lastClosed = gSession.iLastClosedPeriod;
    m_month = ClosingMonth(gSession);

    m_pages = new QStackedWidget(this);
    auto *monthPage = new QWidget(m_pages);
    m_notice = new QLabel(QStringLiteral("月末结账后,\n该月将不能再进行\n任何处理!"), monthPage);
    m_notice->setObjectName(QStringLiteral("Picture1"));
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setFrameShape(QFrame::StyledPanel);
    m_notice->setMinimumWidth(150);
    m_months = twoColumnGrid(monthPage, QStringLiteral("SuperGrid1"), 13, QStringLiteral("月    份"), kFlagHeading,
                             1300, 1500);
    FillMonthGrid(m_months, gSession.iStartMonth, m_lastClosed);
    // A row is selected only when m_month is 12 or less.
    if (m_month <= 12)
        m_months->SetRow(m_month);
    auto *monthLayout = new QHBoxLayout(monthPage);
    monthLayout->setContentsMargins(0, 0, 0, 0);
    monthLayout->addWidget(m_notice);
    monthLayout->addWidget(m_months, 1);

    // Rows 1–6 hold the checks. They show as passing until next() runs them.
    m_checks = twoColumnGrid(m_pages, QStringLiteral("SuperGrid2"), 7, QStringLiteral("处理类型"),
                             QStringLiteral("处理情况"), 3400, 1200);
    for (int check = 1; check <= 6; ++check) {
        m_checks->SetTextMatrix(check, 0, CheckCaption(check, m_lastClosed, false));
        m_checks->SetTextMatrix(check, 1, MonthCloseText::Yes);
    }
    m_checks->SetColAlignment(0, 1);
    // Which check holds the close back, so 结账 is never grey without a word.
    auto *checkPage = new QWidget(m_pages);
    m_refusal = new QLabel(checkPage);
    m_refusal->setObjectName(QStringLiteral("lblRefusal"));
    m_refusal->setWordWrap(true);
    m_refusal->setStyleSheet(QStringLiteral("color: #c00000"));
    m_refusal->hide();
    auto *checkLayout = new QVBoxLayout(checkPage);
    checkLayout->setContentsMargins(0, 0, 0, 0);
    m_checks->setParent(checkPage);
    checkLayout->addWidget(m_checks, 1);
    checkLayout->addWidget(m_refusal);
    m_pages->addWidget(monthPage);
    m_pages->addWidget(checkPage);

    m_back = button(this, QStringLiteral("cmdBack"), QStringLiteral("上一步"));
    m_next = button(this, QStringLiteral("cmdNextTip"), QStringLiteral("下一步"));
    m_ok = button(this, QStringLiteral("cmdOK"), QStringLiteral("结账"));
    QPushButton *cancel = button(this, QStringLiteral("cmdCancel"), QStringLiteral("取消"));
    // Back, Next and 结账 start disabled: Next waits for a marked month, and 结账 waits for checks
    // that pass.
    for (QPushButton *b : {m_back, m_next, m_ok})
        b->setEnabled(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {m_back, m_next, m_ok, cancel})
        buttons->addWidget(b);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
    resize(520, 420);

    connect(m_months, &GridBase::DblClick, this, [this](int row, int) { markMonth(row); });
    // Space marks the month from the keyboard as a double click does.
    connect(m_months, &GridBase::KeyDown, this, [this](int &key, int) {
        if (key == 32) {
            markMonth(m_months->Row());
            key = 0;
        }
    });
    connect(m_checks, &GridBase::DblClick, this, [this](int row, int) { showDetail(row); });
    connect(m_next, &QPushButton::clicked, this, &frmEnd::next);
    connect(m_back, &QPushButton::clicked, this, &frmEnd::back);
    connect(m_ok, &QPushButton::clicked, this, &frmEnd::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

frmEnd::~frmEnd()
{
    if (!m_ended)
        TaskEnd(m_task);
}

void frmEnd::done(int result)
{
    if (!m_ended) {
        m_ended = true;
        TaskEnd(m_task);
    }
    QDialog::done(result);
}

// Only the month right after the last closed or not-started month can be marked, and only one
// month at a time. Refusals are tried in this order: the month is already closed; the previous
// month is blank; the month is not started; the previous month is none of closed, not started or
// the heading (for example, it is marked Y). Row 1 looks at the heading, so it passes the
// previous-month tests. Double-clicking the marked row unmarks it and disables Next.
void frmEnd::markMonth(int row)
{
    if (row < 1 || row > 12)
        return;
    const QString flag = m_months->TextMatrix(row, 1);
    const QString previous = m_months->TextMatrix(row - 1, 1).trimmed();
    QString refusal;
    if (flag == kClosed)
        refusal = MonthName(row) + kClosed;
    else if (previous.isEmpty())
        refusal = MonthName(row - 1) + QStringLiteral("未结账");
    else if (flag == kNotStarted)
        refusal = MonthName(row) + kNotStarted;
    else if (previous != kNotStarted && previous != kClosed && previous != kFlagHeading)
        refusal = MonthName(row - 1) + QStringLiteral("未结账");
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Warning);
        return;
    }
    const bool marking = flag.isEmpty();
    m_months->SetTextMatrix(row, 1, marking ? kMarked : QString());
    m_next->setEnabled(marking);
}

// A KdError from the checks or from the refusal inputs keeps the first page and leaves the buttons
// as they were.
void frmEnd::next()
{
    EngineContext ctx = SessionEngineContext();
    MonthEndChecks checks{};
    try {
        checks = RunMonthEndChecks(ctx, m_month);
        for (int check = 1; check <= 6; ++check)
            m_checks->SetTextMatrix(check, 1, checks[check - 1] ? MonthCloseText::Yes : MonthCloseText::No);
        const QString refusal =
            CloseRefusal(checks, ctx.options().iRegDateStyle, VouchersBeforeClose(ctx), m_lastClosed);
        // 结账 is enabled only when there is no refusal; otherwise the reason is shown in red under
        // the checks.
        m_ok->setEnabled(refusal.isEmpty());
        m_refusal->setText(refusal.isEmpty() ? QString() : QStringLiteral("不能结账：") + refusal);
        m_refusal->setVisible(!refusal.isEmpty());
    } catch (const KdError &e) {
        // The checks could not be read: nothing may be closed on them.
        ShowMsg(e.description(), MsgStyle::Stop);
        return;
    }
    m_pages->setCurrentIndex(1);
    m_next->setEnabled(false);
    m_back->setEnabled(true);
}

// Going back disables 结账, so the checks must run again before a close.
void frmEnd::back()
{
    m_pages->setCurrentIndex(0);
    m_back->setEnabled(false);
    m_ok->setEnabled(false);
    m_next->setEnabled(true);
}

// The heading and rows outside 1–6 are ignored. The detail dialog opens already on the chosen
// check.
void frmEnd::showDetail(int check)
{
    if (check < 1 || check > 6)
        return;
    frmEndMX detail(m_month, m_lastClosed, this);
    detail.setKind(check);
    ModalSeam::execDialog(&detail);
}

// CloseMonth updates lastClosed in place, and the session takes the new value only when the close
// succeeded. The messages are shown in every case. The window closes on success or on a failed
// write, and stays open on a refusal so the user can go back.
void frmEnd::confirm()
{
    EngineContext ctx = SessionEngineContext();
    int lastClosed = gSession.iLastClosedPeriod;
    const bool closed = CloseMonth(ctx, m_month, *m_record, lastClosed);
    if (closed)
        gSession.iLastClosedPeriod = lastClosed;
    const bool failed = writeFailed(ctx.messages, MonthCloseText::CloseFailed);
    ShowMessages(ctx.messages);
    if (closed || failed)
        accept();
}

// ---- frmEndMX ---------------------------------------------------------------

frmEndMX::frmEndMX(int month, int lastClosed, QWidget *parent) : QDialog(parent), m_month(month)
{
    setObjectName(QStringLiteral("frmEndMX"));
    setWindowTitle(QStringLiteral("月末处理详细"));
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("cmbType"));
    for (int check = 1; check <= 6; ++check)
        m_type->addItem(CheckCaption(check, lastClosed, true));
    // Starts at index -1, so setKind(1) still changes the index and fires fill().
    m_type->setCurrentIndex(-1);

    m_grid = new SuperGrid(this);
    m_grid->setObjectName(QStringLiteral("SuperGrid1"));
    m_grid->SetReadOnly(true);
    m_grid->SetCols(5);
    m_grid->SetFixedCols(0);
    m_grid->SetRows(1);
    m_grid->SetFixedRows(1);
    const bool ar = gSession.cFlag == QLatin1String("AR");
    const QStringList headings{QStringLiteral("单据类型"), QStringLiteral("单据编号"), QStringLiteral("日期"),
                               ar ? QStringLiteral("客户名称") : QStringLiteral("供应商名称"), QStringLiteral("余额")};
    const int widths[] = {1500, 1600, 1300, 2800, 1300};
    const int aligns[] = {4, 4, 4, 1, 7};
    for (int col = 0; col < 5; ++col) {
        m_grid->SetTextMatrix(0, col, headings.at(col));
        m_grid->SetColWidth(col, widths[col]);
        m_grid->SetColAlignment(col, aligns[col]);
        m_grid->SetFixedAlignment(col, 4);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_type);
    layout->addWidget(m_grid, 1);
    resize(640, 400);
    connect(m_type, &QComboBox::currentIndexChanged, this, [this](int index) { fill(index + 1); });
}

void frmEndMX::setKind(int kind)
{
    m_type->setCurrentIndex(kind - 1);
}

// The grid is cleared to its heading first, so a failed query leaves an empty list instead of the
// previous check's rows.
void frmEndMX::fill(int kind)
{
    m_grid->SetRows(1);
    EngineContext ctx = SessionEngineContext();
    QVector<QStringList> rows;
    try {
        rows = MonthEndDetails(ctx, kind, m_month);
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Stop);
        return;
    }
    m_grid->SetRedraw(false);
    for (const QStringList &row : rows)
        m_grid->AddItem(row.join(QLatin1Char('\t')));
    m_grid->SetRedraw(true);
}

// ---- frmQXJZ ----------------------------------------------------------------

frmQXJZ::frmQXJZ(QWidget *parent) : QDialog(parent), m_task(sideTask("0806"))
{
    setObjectName(QStringLiteral("frmQXJZ"));
    setWindowTitle(QStringLiteral("取消结账"));
    // Only the last closed month is reopened, whatever row is selected.
    m_months = twoColumnGrid(this, QStringLiteral("SpGrid"), 13, QStringLiteral("月    份"), kFlagHeading, 1300, 1500);
    showMonths(gSession.iLastClosedPeriod);
    QPushButton *ok = button(this, QStringLiteral("cmdOK"), QStringLiteral("确认"));
    QPushButton *exit = button(this, QStringLiteral("cmdExit"), QStringLiteral("取消"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(exit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_months, 1);
    layout->addLayout(buttons);
    resize(360, 420);
    connect(ok, &QPushButton::clicked, this, &frmQXJZ::confirm);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

frmQXJZ::~frmQXJZ()
{
    if (!m_ended)
        TaskEnd(m_task);
}

void frmQXJZ::done(int result)
{
    if (!m_ended) {
        m_ended = true;
        TaskEnd(m_task);
    }
    QDialog::done(result);
}

// m_month follows the last closed month. A row is selected only when at least one month is closed.
void frmQXJZ::showMonths(int lastClosed)
{
    m_month = lastClosed;
    FillMonthGrid(m_months, gSession.iStartMonth, lastClosed);
    if (lastClosed >= 1)
        m_months->SetRow(lastClosed);
}

// CancelClose reports the current last closed month in lastClosed, and the session takes that
// value even on a refusal. When the value differs from m_month, the grid and m_month are refreshed
// before the messages appear. The window closes on success or on a failed write.
void frmQXJZ::confirm()
{
    EngineContext ctx = SessionEngineContext();
    int lastClosed = m_month;
    const bool reopened = CancelClose(ctx, m_month, *m_record, lastClosed);
    gSession.iLastClosedPeriod = lastClosed;
    const bool failed = writeFailed(ctx.messages, MonthCloseText::ReopenFailed);
    // another user closed or reopened a month since they were shown
    if (!reopened && lastClosed != m_month)
        showMonths(lastClosed);
    ShowMessages(ctx.messages);
    if (reopened || failed)
        accept();
}
