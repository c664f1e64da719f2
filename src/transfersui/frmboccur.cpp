/*
 * Runs the bad-debt write-off in two windows that share one OccurRun. The frmBoccur dialog checks
 * the occurrence date and the conditions, takes the customer lock, and reads the customer's open
 * receivables. It hands them to a frmBlost list window, which it creates once and then reuses. In
 * the list the user ticks documents and types an amount for each row. Confirming posts those
 * amounts with the values the last search saved in OccurRun, then updates the list in place. The
 * list's find button reopens the dialog on the same run, so the lock and the task end only when
 * the last holder of OccurRun lets it go.
 */
#include "transfersui/frmboccur.h"

#include "common/archivelookups.h"
#include "common/sessioncontext.h"
#include "common/vouchlocks.h"
#include "commonui/clstask.h"
#include "commonui/combos.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "commonui/toolbuttons.h"
#include "toolsui/reportwindows.h"
#include "common/dates.h"
#include "kit/kderror.h"
#include "ledger/redblueposting.h"
#include "platform/controls/kdcalendar.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "transfers/processdate.h"
#include "transfersui/baddebtfields.h"
#include "transfersui/offsetframe.h"
#include "vouchersui/makevoucherui.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <tuple>

using namespace BadDebts;

namespace {

// kCols counts every grid column. Columns 1 and 2 have no Col name and get width 0 below, so they
// stay hidden.
constexpr int kCols = 11;
enum Col { ColFlag = 0, ColType = 3, ColId = 4, ColDate = 5, ColDue = 6, ColBalance = 7, ColDept = 8, ColPerson = 9,
           ColAmount = 10 };

const ToolButtonDef kBoccurButtons[] = {{"all", "全选"},    {"none", "全消"}, {nullptr, nullptr}, {"find", "查询"},
                                  {nullptr, nullptr}, {"ok", "确认"},   {nullptr, nullptr}, {"help", "帮助"},
                                  {"cancel", "退出"}};

QString ymd(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// ---- the run and its lock ------------------------------------------------------

OccurRun::~OccurRun()
{
    // Runs once, when the last of the dialog and the list holding the shared run drops it.
    lock.release();
    TaskEnd(task);
}

// ---- frmBoccur -----------------------------------------------------------------

frmBoccur::frmBoccur(QWidget *parent) : frmBoccur(std::make_shared<OccurRun>(), parent) {}

// A dialog opened from the list takes the list's run, so a new search keeps the same lock and the
// same results window.
frmBoccur::frmBoccur(std::shared_ptr<OccurRun> run, QWidget *parent) : QDialog(parent), m_run(std::move(run))
{
    setObjectName(QStringLiteral("frmBoccur"));
    setWindowTitle(QStringLiteral("坏账发生"));
    setProperty("HelpContextID", 34005002);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    build();
    // The occurrence date starts at the login date, and a customer the run already holds is shown
    // again, so the same customer stays chosen.
    m_date->setText(NormalizeDate(gSession.dLoginDate, false));
    if (!m_run->lock.text().isEmpty())
        m_cust->setText(m_run->lock.text());
    m_date->setFocus();
}

void frmBoccur::build()
{
    BadDebtFields f(this, &m_buttons, this, [this](QLineEdit *field) { pressButton(field); });
    m_date = f.edit(QStringLiteral("Edit1(1)"));
    m_cust = f.edit(QStringLiteral("Edit1(0)"));
    m_dept = f.edit(QStringLiteral("Edit1(2)"));
    m_person = f.edit(QStringLiteral("Edit1(3)"));
    std::tie(Combo1, edtRate) = f.currencyAndRate();
    auto *upper = new QGridLayout;
    f.row(upper, 0, 0, QStringLiteral("日    期"), m_date, f.button(m_date, QStringLiteral("cmdDate")));
    f.row(upper, 1, 0, QStringLiteral("部    门"), m_dept, f.button(m_dept, QStringLiteral("cmdDept")));
    f.row(upper, 2, 0, QStringLiteral("币    种"), Combo1);
    f.row(upper, 0, 3, QStringLiteral("客    户"), m_cust, f.button(m_cust, QStringLiteral("cmdCust")));
    f.row(upper, 1, 3, QStringLiteral("业 务 员"), m_person, f.button(m_person, QStringLiteral("CmdPerson")));
    f.row(upper, 2, 3, QStringLiteral("汇    率"), edtRate);
    // Rows start at columns 0 and 3, and a minimum width on column 2 keeps a gap between the left
    // and right halves.
    upper->setColumnMinimumWidth(2, 26);

    // The further conditions live in m_more, hidden until 辅助条件 or Esc shows them. readConditions
    // reads these fields whether or not they are visible.
    m_more = new QWidget(this);
    BadDebtFields g(m_more, &m_buttons, this, [this](QLineEdit *field) { pressButton(field); });
    CboVouchName = g.combo(QStringLiteral("CboVouchName"));
    // Index order matters: readConditions and fillTypes read indexes 1 and 2 as families, and the
    // blank index 0 means any.
    CboVouchName->addItems({QString(), QStringLiteral("销售发票"), QStringLiteral("应收单")});
    Combo2 = g.combo(QStringLiteral("Combo2"));
    // Combo2 starts with only the blank entry; fillTypes adds types once a family is chosen.
    Combo2->addItem(QString());
    txtBh1 = g.edit(QStringLiteral("txtBh1"));
    txtBh2 = g.edit(QStringLiteral("txtBh2"));
    txtDate1 = g.edit(QStringLiteral("txtDate1"));
    txtDate2 = g.edit(QStringLiteral("txtDate2"));
    txtDqr1 = g.edit(QStringLiteral("txtDqr1"));
    txtDqr2 = g.edit(QStringLiteral("txtDqr2"));
    txtye1 = g.edit(QStringLiteral("txtye1"));
    txtye2 = g.edit(QStringLiteral("txtye2"));
    auto *lower = new QGridLayout(m_more);
    lower->setContentsMargins(0, 6, 0, 0);
    g.row(lower, 0, 0, QStringLiteral("单据名称"), CboVouchName);
    g.row(lower, 0, 3, QStringLiteral("单据类型"), Combo2);
    g.pair(lower, 1, QStringLiteral("单据编号"), txtBh1, nullptr, txtBh2, nullptr);
    g.pair(lower, 2, QStringLiteral("单据日期"), txtDate1, g.button(txtDate1, QStringLiteral("cmdDate1")), txtDate2,
           g.button(txtDate2, QStringLiteral("cmdDate2")));
    g.pair(lower, 3, QStringLiteral("到 期 日"), txtDqr1, g.button(txtDqr1, QStringLiteral("cmdEDate1")), txtDqr2,
           g.button(txtDqr2, QStringLiteral("cmdEDate2")));
    g.pair(lower, 4, QStringLiteral("余    额"), txtye1, nullptr, txtye2, nullptr);
    lower->setColumnMinimumWidth(2, 26);
    m_more->hide();

    cmdSuper = OffsetFrame::newButton(this, QStringLiteral("cmdSuper"), QStringLiteral("辅助条件"));
    cmdOk = OffsetFrame::newButton(this, QStringLiteral("cmdOk"), QStringLiteral("确认"));
    cmdOk->setDefault(true);
    cmdCancel = OffsetFrame::newButton(this, QStringLiteral("cmdCancel"), QStringLiteral("取消"));
    QHBoxLayout *buttons = OffsetFrame::footButtons(cmdSuper, cmdOk, cmdCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(upper);
    layout->addWidget(m_more);
    layout->addLayout(buttons);
    // The fixed-size constraint makes the dialog follow its layout, so showing or hiding m_more
    // resizes it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdSuper, &QPushButton::clicked, this, &frmBoccur::toggleConditions);
    // Anything the search throws, such as a failed read of receivables, is shown to the user
    // instead of escaping the slot.
    connect(cmdOk, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { cmdOk_Click(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Choosing a currency proposes a rate into edtRate for the date in the occurrence date field.
    connect(Combo1, &QComboBox::activated, this,
            [this] { OffsetFrame::proposeRate(Combo1->currentText(), OffsetFrame::dateOf(m_date), {edtRate}); });
    connect(CboVouchName, &QComboBox::activated, this, &frmBoccur::fillTypes);
    // Only the balance bounds are rewritten on leaving: a value that parses is shown with two
    // decimals and grouping, and anything else is cleared.
    for (QLineEdit *amount : {txtye1, txtye2})
        connect(amount, &QLineEdit::editingFinished, this, [amount] {
            // An empty bound stays open: only a typed amount bounds the list.
            bool ok = false;
            const QString text = amount->text().trimmed();
            const Money value = Money::fromString(text, &ok);
            amount->setText(ok && !text.isEmpty() ? value.toGroupedString(2) : QString());
        });
    // Tab follows this array, hidden conditions included, and ends on the three buttons.
    QWidget *order[] = {m_date,  m_cust,   m_dept,   m_person, Combo1,  edtRate, CboVouchName, Combo2, txtBh1,
                        txtBh2,  txtDate1, txtDate2, txtDqr1,  txtDqr2, txtye1,  txtye2,       cmdSuper, cmdOk,
                        cmdCancel};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

bool frmBoccur::eventFilter(QObject *watched, QEvent *event)
{
    // Each event builds a fresh FieldEvents bound to this dialog's field check and lookup; events
    // it does not take go on to QDialog's filter.
    const OffsetFrame::FieldEvents events{this, cmdCancel, &m_buttons, [this](QLineEdit *f) { return checkField(f); },
                                          [this](QLineEdit *f) { pressButton(f); }};
    return events.filter(watched, event) || QDialog::eventFilter(watched, event);
}

// Esc shows or hides the further conditions, as 辅助条件 does; 取消 closes.
void frmBoccur::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Esc toggles the conditions. Esc with modifiers falls through to QDialog, which
    // would otherwise reject the dialog on Esc.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        toggleConditions();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Leaving a field only normalises a date; the search checks the rest.
bool frmBoccur::checkField(QLineEdit *field)
{
    const bool date = field == m_date || field == txtDate1 || field == txtDate2 || field == txtDqr1 || field == txtDqr2;
    return !date || NormalizeDateField(field);
}

void frmBoccur::pressButton(QLineEdit *field)
{
    QString chosen;
    if (field == m_cust) {
        chosen = SelectRef(0);
    } else if (field == m_dept) {
        chosen = SelectRef(9);
    } else if (field == m_person) {
        chosen = SelectRef(10);
    } else {
        KdCalendar calendar(this);
        calendar.SetCaption(QStringLiteral("发生日期"));
        calendar.SetDateSeparator(QStringLiteral("-"));
        calendar.SetStartDate(field->text());
        chosen = calendar.ShowDate(field);
    }
    // An empty result leaves the field's text as it was; focus returns to the field either way.
    if (!chosen.isEmpty())
        field->setText(chosen);
    field->setFocus();
}

void frmBoccur::fillTypes()
{
    // The list is rebuilt from scratch on each activation, always with a blank first entry that
    // means no type.
    Combo2->clear();
    Combo2->addItem(QString());
    EngineContext ctx = SessionEngineContext();
    const int family = CboVouchName->currentIndex();
    if (family == 1) {
        // Family 1 uses a fixed set of codes and keeps only those whose names resolve. Family 2
        // lists every type whose code starts with R, in code order. Index 0 leaves only the blank
        // entry.
        for (const char *code : {"26", "27", "28", "29"}) {
            const QString name = GetVouchTypeName(ctx, QLatin1String(code), 0, QStringLiteral("R"));
            if (!name.isEmpty())
                Combo2->addItem(name);
        }
    } else if (family == 2) {
        for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cTypeName FROM Ap_VouchType WHERE cTypeCode LIKE 'R%'"
                                                      " ORDER BY cTypeCode"));
             r.Next();)
            Combo2->addItem(r.Text(QStringLiteral("cTypeName")));
    }
    Combo2->setCurrentIndex(0);
}

void frmBoccur::toggleConditions()
{
    m_more->setVisible(!m_more->isVisible());
    // Together with the fixed-size layout, this grows or shrinks the dialog to fit.
    adjustSize();
}

bool frmBoccur::checkDate(QLineEdit *field, const QString &words)
{
    // A blank field is first filled with the login date, so a blank date is never refused for
    // being empty.
    if (field->text().trimmed().isEmpty())
        field->setText(NormalizeDate(gSession.dLoginDate, false));
    const QString normal = NormalizeDate(field->text().trimmed(), false);
    QString message = QStringLiteral("日期非法");
    if (!normal.isEmpty()) {
        field->setText(normal);
        EngineContext ctx = SessionEngineContext();
        // Text NormalizeDate cannot read keeps the 日期非法 message. A readable date still goes to
        // CheckProcessDate, which may replace the message with its own refusal; on any refusal
        // focus returns to the field.
        if (CheckProcessDate(ctx, YmdToDate(normal), words, &message) == DateRefusal::None)
            return true;
    }
    ShowMsg(message, MsgStyle::Information);
    field->setFocus();
    return false;
}

// The conditions in the order the dialog checks them; false after the
// first refusal, shown.
bool frmBoccur::readConditions(OccurSearch &s)
{
    // Shows the message, focuses the widget if one is given, and returns false, so each check can
    // end with return refuse(...).
    const auto refuse = [](const QString &text, QWidget *focus = nullptr) {
        ShowMsg(text, MsgStyle::Information);
        if (focus)
            focus->setFocus();
        return false;
    };
    EngineContext ctx = SessionEngineContext();
    const QString cust = m_cust->text().trimmed();
    // The customer is required and checked before the rate, so a missing customer is reported
    // first.
    if (cust.isEmpty())
        return refuse(QStringLiteral("请您输入客户名称"));
    const QString currency = Combo1->currentText();
    // A blank or local currency needs no rate. A foreign currency needs a rate above zero: with
    // rate 0 the dialog refuses and focuses edtRate.
    const bool foreign = !currency.isEmpty() && currency != gSession.cLocalExchName;
    if (foreign && Money::fromString(edtRate->text().trimmed()) <= Money())
        return refuse(QStringLiteral("请您输入汇率"), edtRate);
    // An empty code back from the lookup means no such customer.
    s.custCode = GetCusName(ctx, cust, 1);
    if (s.custCode.isEmpty())
        return refuse(QStringLiteral("客户") + m_cust->text() + QStringLiteral("不存在"));
    const QString dept = m_dept->text().trimmed();
    // Department and salesperson are optional, but when typed they must resolve, and the
    // department must also be a leaf.
    if (!dept.isEmpty()) {
        s.deptCode = GetDepName(ctx, dept, 1);
        if (s.deptCode.isEmpty())
            return refuse(QStringLiteral("部门") + m_dept->text() + QStringLiteral("不存在"));
        if (!IsDepEnd(ctx, s.deptCode))
            return refuse(QStringLiteral("部门应为末级部门"), m_dept);
    }
    const QString person = m_person->text().trimmed();
    if (!person.isEmpty()) {
        s.person = GetPersonName(ctx, person, 1);
        if (s.person.isEmpty())
            return refuse(QStringLiteral("业务员") + m_person->text() + QStringLiteral("不存在"));
    }
    // With no selection the first currency is selected before it is read.
    if (Combo1->currentIndex() < 0)
        Combo1->setCurrentIndex(0);
    s.currency = Combo1->currentText().trimmed();
    // Each date bound is checked only if typed. A readable one is written back normalised and
    // stored; an unreadable one refuses with focus on that field.
    const std::pair<QLineEdit *, QDate *> dates[] = {
        {txtDate1, &s.dateFrom}, {txtDate2, &s.dateTo}, {txtDqr1, &s.dueFrom}, {txtDqr2, &s.dueTo}};
    for (const auto &[field, date] : dates) {
        if (field->text().trimmed().isEmpty())
            continue;
        const QString normal = NormalizeDate(field->text().trimmed(), false);
        if (normal.isEmpty())
            return refuse(QStringLiteral("日期非法"), field);
        field->setText(normal);
        *date = YmdToDate(normal);
    }
    // Indexes 1 and 2 become the family keys for the search, and the blank entry leaves family
    // empty.
    s.family = CboVouchName->currentIndex() == 1 ? QStringLiteral("2")
               : CboVouchName->currentIndex() == 2 ? QStringLiteral("R")
                                                   : QString();
    // The selected type name is turned back into a code only when a type is chosen.
    if (!Combo2->currentText().isEmpty())
        s.typeCode = GetVouchTypeName(ctx, Combo2->currentText(), 1, QStringLiteral("R"));
    s.idFrom = txtBh1->text().trimmed();
    s.idTo = txtBh2->text().trimmed();
    // A bound is set only from text that parses; an empty or unparsable field leaves that bound at
    // its default.
    for (const auto &[field, bound] : {std::pair{txtye1, &s.balanceFrom}, std::pair{txtye2, &s.balanceTo}}) {
        bool ok = false;
        const QString text = field->text().trimmed();
        const Money value = Money::fromString(text, &ok);
        if (ok && !text.isEmpty())
            *bound = value;
    }
    return true;
}

void frmBoccur::cmdOk_Click()
{
    // The date is checked first, then the conditions, then the lock, so a refused field never
    // takes the lock.
    if (!checkDate(m_date, QStringLiteral("发生日期")))
        return;
    OccurSearch s;
    if (!readConditions(s))
        return;
    // When the lock is refused, the field is reset to the customer the run still holds.
    if (!m_run->lock.take(m_cust->text(), s.custCode)) {
        m_cust->setText(m_run->lock.text());
        return;
    }
    EngineContext ctx = SessionEngineContext();
    // The wait cursor is restored on both the normal and the throwing path, and the exception
    // still reaches RunShowingErrors.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QVector<OccurDoc> docs;
    try {
        docs = OpenReceivables(ctx, s);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // These are saved only after the search succeeds. confirm() posts with them rather than with
    // the dialog's fields, since the dialog is gone by then.
    m_run->custCode = s.custCode;
    m_run->currency = s.currency;
    m_run->deptCode = s.deptCode;
    m_run->person = s.person;
    m_run->date = TypedDate(m_date->text());
    m_run->rate = edtRate->text().trimmed().toDouble();
    // QPointer turns null once the list is deleted on close, so a closed list is recreated and an
    // open one is refilled.
    if (!m_run->results) {
        // The list outlives this dialog: it lies over the main window.
        m_run->results = new frmBlost(m_run, parentWidget());
        m_run->results->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_run->results->fill(docs);
    m_run->results->showMaximized();
    m_run->results->raise();
    m_run->results->activateWindow();
    // Accepting closes the dialog, while the run stays alive through the list's shared pointer.
    accept();
}

// ---- frmBlost ------------------------------------------------------------------

frmBlost::frmBlost(std::shared_ptr<OccurRun> run, QWidget *parent) : QWidget(parent, Qt::Window), m_run(std::move(run))
{
    setObjectName(QStringLiteral("frmBlost"));
    setWindowTitle(QStringLiteral("发生坏账损失"));
    setProperty("HelpContextID", 34005002);
    Toolbar1 = AddReportToolbar(this, kBoccurButtons, [this](const QString &key) { Toolbar1_ButtonClick(key); });
    SetToolKeys(Toolbar1, {{"all", QKeySequence(Qt::CTRL | Qt::Key_A)},
                           {"none", QKeySequence(Qt::CTRL | Qt::Key_D)},
                           {"find", QKeySequence(Qt::Key_F3)},
                           {"ok", QKeySequence(Qt::Key_F6)},
                           {"cancel", QKeySequence(Qt::Key_Escape)}});
    auto *lblTopic = new QLabel(QStringLiteral("坏账发生单据明细"), this);
    lblTopic->setObjectName(QStringLiteral("lblTopic"));
    lblTopic->setAlignment(Qt::AlignCenter);
    QFont font = lblTopic->font();
    font.setPointSizeF(14.25);
    font.setBold(true);
    font.setUnderline(true);
    lblTopic->setFont(font);
    lblTopic->setStyleSheet(QStringLiteral("color: #000080;"));

    SuperGrid1 = new SuperGrid(this);
    SuperGrid1->setObjectName(QStringLiteral("SuperGrid1"));
    SuperGrid1->SetCols(kCols);
    SuperGrid1->SetFixedCols(0);
    // Only the header at first; fill() adds rows.
    SuperGrid1->SetRows(1);
    SuperGrid1->SetFixedRows(1);
    SuperGrid1->SetRowHeight(0, 500);
    SuperGrid1->SetFormatString(QStringLiteral("^选择标志|主号|子号|^单据类型|^单据编号|^单据日期|^到 期 日|^余    额"
                                               "|^部    门|^业 务 员|^本次发生坏账金额"));
    const int widths[] = {900, 0, 0, 1000, 1200, 1200, 1200, 1600, 1600, 1200, 1700};
    for (int c = 0; c < kCols; ++c)
        SuperGrid1->SetColWidth(c, widths[c]);
    SuperGrid1->SetColAlignment(ColFlag, 4);
    SuperGrid1->SetColAlignment(ColBalance, 7);
    SuperGrid1->SetColAlignment(ColAmount, 7);
    // Only the amount column takes typed decimal input with two places, and showRows locks every
    // other cell.
    SuperGrid1->DefineCol(ColAmount, 16, 0, SuperGrid::DecimalInput, 2);
    // A click outside the amount column ticks or unticks that row; clicks in the amount column are
    // left to editing.
    connect(SuperGrid1, &GridBase::Click, this, [this] {
        if (SuperGrid1->Col() != ColAmount)
            toggle(SuperGrid1->Row());
    });
    connect(SuperGrid1, &GridBase::KeyDown, this, [this](int &keyCode, int) {
        // Space ticks the current row, as a click on it does.
        if (keyCode == Qt::Key_Space && SuperGrid1->Col() != ColAmount && !SuperGrid1->EditState()) {
            toggle(SuperGrid1->Row());
            keyCode = 0;
        }
    });
    // Each edited amount passes through checkAmount before the grid keeps it, and setting cancel
    // refuses the edit.
    connect(SuperGrid1, &SuperGrid::CellCheck, this, [this](QString &text, int &cancel, int row, int col) {
        if (col == ColAmount)
            checkAmount(row, text, cancel);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->addWidget(Toolbar1);
    layout->addWidget(lblTopic);
    layout->addWidget(SuperGrid1, 1);
    resize(1000, 560);
}

void frmBlost::TBReDraw()
{
    SetToolButtonCaptions(Toolbar1, kBoccurButtons);
}

int frmBlost::totalRow() const
{
    // With n rows the total sits at grid row n+1, so 3 rows put it at row 4. An empty list has no
    // total, and -1 makes every row-range check fail.
    return m_list.isEmpty() ? -1 : int(m_list.rows().size()) + 1;
}

void frmBlost::fill(const QVector<OccurDoc> &docs)
{
    // Replacing the list drops earlier ticks and amounts. Focus goes to the first document's flag,
    // or to the header when nothing came back.
    m_list.reset(docs);
    showRows();
    SuperGrid1->SetRow(SuperGrid1->Rows() > 1 ? 1 : 0);
    SuperGrid1->SetCol(ColFlag);
    SuperGrid1->setFocus();
}

// The grid from the list: a row per document and the total row last.
void frmBlost::showRows()
{
    const QVector<OccurList::Row> &rows = m_list.rows();
    // Shrinking to the header first clears a longer earlier list; an empty list shows only the
    // header and no total row.
    SuperGrid1->SetRows(1);
    if (rows.isEmpty())
        return;
    // Header, rows and total: 3 documents give 5 grid rows.
    SuperGrid1->SetRows(int(rows.size()) + 2);
    for (int i = 0; i < rows.size(); ++i) {
        const OccurList::Row &r = rows.at(i);
        const int g = i + 1;
        SuperGrid1->SetTextMatrix(g, ColFlag, r.ticked ? QStringLiteral("Y") : QString());
        SuperGrid1->SetTextMatrix(g, ColType, r.doc.typeName);
        SuperGrid1->SetTextMatrix(g, ColId, r.doc.id);
        SuperGrid1->SetTextMatrix(g, ColDate, ymd(r.doc.date));
        SuperGrid1->SetTextMatrix(g, ColDue, ymd(r.doc.due));
        SuperGrid1->SetTextMatrix(g, ColBalance, r.doc.balance.toGroupedString());
        SuperGrid1->SetTextMatrix(g, ColDept, r.doc.depName);
        SuperGrid1->SetTextMatrix(g, ColPerson, r.doc.personName);
        // An unset amount shows as blank, not zero.
        SuperGrid1->SetTextMatrix(g, ColAmount, r.amount ? (*r.amount).toGroupedString() : QString());
        // Locking is reapplied on every redraw because the rows are rebuilt each time.
        for (int c = 0; c < kCols; ++c)
            OffsetFrame::lockCell(SuperGrid1, g, c, c != ColAmount);
    }
    // The total row shows the balance of ticked rows and the sum of typed amounts, and every cell
    // in it is locked.
    const int t = totalRow();
    SuperGrid1->SetTextMatrix(t, ColFlag, OffsetFrame::kTotal);
    SuperGrid1->SetTextMatrix(t, ColBalance, m_list.tickedBalance().toGroupedString());
    SuperGrid1->SetTextMatrix(t, ColAmount, m_list.amountTotal().toGroupedString());
    for (int c = 0; c < kCols; ++c)
        OffsetFrame::lockCell(SuperGrid1, t, c, true);
}

void frmBlost::toggle(int row)
{
    // The header, the total and out-of-range rows are ignored; grid row r maps to list row r-1.
    if (row < 1 || row >= totalRow())
        return;
    // The list decides whether the row may change and returns a message if not; the grid stays
    // untouched then.
    const QString refusal = m_list.toggle(row - 1);
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Information);
        return;
    }
    // Redrawing rebuilds every row, so the cursor is put back on the same row and column.
    const int keep = SuperGrid1->Col();
    showRows();
    SuperGrid1->SetRow(row);
    SuperGrid1->SetCol(keep);
}

void frmBlost::checkAmount(int row, QString &text, int &cancel)
{
    if (row < 1 || row >= totalRow())
        return;
    const QString typed = text.trimmed();
    // A cleared cell unsets the row's amount instead of setting it to zero.
    if (typed.isEmpty()) {
        m_list.setAmount(row - 1, std::nullopt);
    } else {
        bool ok = false;
        const Money amount = Money::fromString(typed, &ok);
        // Text that does not parse is refused as a non-positive amount; a parsed value goes to the
        // list for its own checks.
        const QString refusal = ok ? m_list.checkAmount(row - 1, amount) : Text::AmountNotPositive;
        if (!refusal.isEmpty()) {
            ShowMsg(refusal, MsgStyle::Warning);
            cancel = 1;
            return;
        }
        m_list.setAmount(row - 1, amount);
        // The accepted text is rewritten with two decimals, and only the total cell is redrawn,
        // not the whole grid.
        text = amount.toGroupedString(2);
    }
    SuperGrid1->SetTextMatrix(totalRow(), ColAmount, m_list.amountTotal().toGroupedString());
}

void frmBlost::Toolbar1_ButtonClick(const QString &key)
{
    // A refused amount stays open and stops the button.
    if (SuperGrid1->EditState() && SuperGrid1->EndEdit() == 1)
        return;
    if (key == QLatin1String("all") || key == QLatin1String("none")) {
        // Both go to the list, and then the grid is rebuilt from it.
        key == QLatin1String("all") ? m_list.tickAll() : m_list.untickAll();
        showRows();
    } else if (key == QLatin1String("find")) {
        // The dialog shares this run, so a new search finds this window through results and
        // refills it.
        frmBoccur filter(m_run, parentWidget());
        ModalSeam::execDialog(&filter);
    } else if (key == QLatin1String("ok")) {
        RunShowingErrors([this] { confirm(); });
    } else if (key == QLatin1String("help")) {
        PressHelpKey(this);
    } else if (key == QLatin1String("cancel")) {
        close();
    }
}

void frmBlost::confirm()
{
    // A total of zero or less means there is nothing to post.
    if (m_list.amountTotal() <= Money()) {
        ShowMsg(Text::NothingChosen, MsgStyle::Information);
        return;
    }
    EngineContext ctx = SessionEngineContext();
    // The request uses the values from the last successful search, not from any open dialog.
    const clsHzfs request = m_list.request(ctx, m_run->custCode, m_run->date, m_run->currency, m_run->rate,
                                           m_run->deptCode, m_run->person);
    // A failure is told: the list and the provision stay as they were.
    if (PostAndOfferVoucher([&request](EngineContext &c) { return PostBadDebtOccur(c, request); }, QStringLiteral("9G"))
            .isEmpty())
        return;
    // Only after a successful post does the list take in the posted amounts, before the grid is
    // redrawn.
    m_list.applyPosted();
    showRows();
    // The list stays for the next write-off.
    activateWindow();
    SuperGrid1->setFocus();
}
