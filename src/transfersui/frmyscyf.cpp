/*
 * Offsets one counterparty's open items against those of a counterparty on the other side, with
 * one list per tab: m_own on the first and m_other on the second, each with its own fields, lock,
 * grid and documents. find fills one list and locks its counterparty. Amounts are then typed,
 * toggled by double click or spread from the total by assign, and ok gathers every row into an
 * Offset, checks it and books it. automatic plans the amounts from the total and books without
 * listing. Opt1 and Opt2 stay disabled from a find until ok reaches its end or automatic returns.
 */
#include "transfersui/frmyscyf.h"

#include "common/archivelookups.h"
#include "common/sessioncontext.h"
#include "commonui/clstask.h"
#include "commonui/combos.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "commonui/uihelpers.h"
#include "kit/kderror.h"
#include "platform/controls/kdcalendar.h"
#include "platform/controls/supergrid.h"
#include "vouchersui/makevoucherui.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace PayRecOffset;
using namespace OffsetFrame;

namespace {

// Label13's two texts act as a flag: checkAmount sets the failure text on a refused amount, and
// commitEdits reads it after ending each grid's edit.
const QString kYscyfFailed = QStringLiteral("失败");
const QString kYscyfPassed = QStringLiteral("成功");

} // namespace

frmYscyf::frmYscyf(QWidget *parent) : QDialog(parent), m_task(gSession.cFlag + QLatin1String("050502"))
{
    setObjectName(QStringLiteral("frmYscyf"));
    setWindowTitle(bySide("应付冲应收", "应收冲应付"));
    // This flag steers the lookups, labels and object names chosen for each list.
    m_own.own = true;
    m_other.own = false;
    // Vendors lock as "91", customers as "90".
    m_own.lock = std::make_unique<CounterpartyLock>(receivables() ? QStringLiteral("90") : QStringLiteral("91"));
    m_other.lock = std::make_unique<CounterpartyLock>(receivables() ? QStringLiteral("91") : QStringLiteral("90"));

    Edit1 = newField(this, QStringLiteral("Edit1"), this);
    Edit1->setFixedWidth(110);
    // Date lookup button, kept in m_buttons like the buttons of the list fields.
    cmdDate = newRefButton(this, Edit1, QStringLiteral("cmdDate"), m_buttons, [this] { pressButton(Edit1); });
    Opt1 = new QRadioButton(bySide("应付冲应收", "应收冲应付"), this);
    Opt1->setObjectName(QStringLiteral("Opt1"));
    Opt1->setChecked(true);
    Opt2 = new QRadioButton(bySide("预付冲预收", "预收冲预付"), this);
    Opt2->setObjectName(QStringLiteral("Opt2"));
    chkSign = new QCheckBox(QStringLiteral("负单据"), this);
    chkSign->setObjectName(QStringLiteral("chkSign"));
    chkSign->setToolTip(QStringLiteral("过滤应收款和应付款中的红字单据"));
    txtTotal = newField(this, QStringLiteral("txtTotal"), this);
    txtTotal->setFixedWidth(130);
    // Hidden; only its text is used.
    Label13 = new QLabel(kYscyfPassed, this);
    Label13->setObjectName(QStringLiteral("Label13"));
    Label13->hide();

    auto *top = new QHBoxLayout;
    auto *lblDate = new QLabel(QStringLiteral("日  期"), this);
    lblDate->setObjectName(QStringLiteral("Label1"));
    top->addWidget(lblDate);
    top->addWidget(Edit1);
    top->addWidget(cmdDate);
    top->addSpacing(16);
    top->addWidget(Opt1);
    top->addWidget(Opt2);
    top->addSpacing(16);
    top->addWidget(chkSign);
    top->addSpacing(16);
    auto *lblTotal = new QLabel(QStringLiteral("转账总金额"), this);
    lblTotal->setObjectName(QStringLiteral("Label11"));
    top->addWidget(lblTotal);
    top->addWidget(txtTotal);
    top->addStretch();

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    // Neither the tabs nor the tab bar take focus.
    SSTab1->setFocusPolicy(Qt::NoFocus);
    SSTab1->tabBar()->setFocusPolicy(Qt::NoFocus);
    // The own page is built first, so it becomes the first tab.
    buildPage(m_own);
    buildPage(m_other);

    cmdAuto = new QPushButton(QStringLiteral("自动转账"), this);
    cmdAuto->setObjectName(QStringLiteral("cmdAuto"));
    cmdAuto->setToolTip(QStringLiteral("将转账总金额按顺序分配到应收款和应付款并完成转账"));
    // Stays disabled until the total is above zero; an empty or "0" total disables it again.
    cmdAuto->setEnabled(false);
    cmdOk = new QPushButton(QStringLiteral("确认"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setShortcut(QKeySequence(Qt::Key_F6));
    cmdOk->setToolTip(QStringLiteral("F6"));
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    for (QPushButton *b : {cmdAuto, cmdOk, cmdCancel})
        b->setAutoDefault(true);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(cmdAuto);
    bottom->addStretch();
    bottom->addWidget(cmdOk);
    bottom->addWidget(cmdCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(SSTab1, 1);
    layout->addLayout(bottom);
    resize(900, 560);

    connect(cmdAuto, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { automatic(); }); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { ok(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(txtTotal, &QLineEdit::textChanged, this, [this](const QString &text) {
        cmdAuto->setEnabled(Money::fromString(text.trimmed()) > Money());
    });
    // Toggling the red-document filter clears both lists, since their contents and colour depend
    // on it.
    connect(chkSign, &QCheckBox::clicked, this, [this] {
        empty(m_own);
        empty(m_other);
    });

    Edit1->setText(NormalizeDate(gSession.dLoginDate, false));
    empty(m_own);
    empty(m_other);
    // Each list learns whether it works by product. This shows or hides its product column and,
    // for the own list, decides whether netting runs.
    EngineContext ctx = SessionEngineContext();
    m_other.byProduct = ByProduct(ctx, false);
    m_own.byProduct = ByProduct(ctx, true);
    for (List *list : {&m_own, &m_other})
        list->grid->SetColWidth(ColInv, list->byProduct ? 1400 : 0);
    Edit1->setFocus();
}

frmYscyf::~frmYscyf()
{
    // Ends the task only if done has not already emptied m_task.
    if (!m_task.isEmpty())
        TaskEnd(m_task);
}

void frmYscyf::done(int result)
{
    // Both counterparty locks are released before the dialog closes. std::exchange makes TaskEnd
    // run only once.
    m_own.lock->release();
    m_other.lock->release();
    if (!m_task.isEmpty())
        TaskEnd(std::exchange(m_task, QString()));
    QDialog::done(result);
}

// The lambdas keep a reference to list, which is a member of this dialog and so outlives every
// connection made here.
void frmYscyf::buildPage(List &list)
{
    const bool own = list.own;
    auto *page = new QWidget(SSTab1);
    const auto edit = [this, page](const QString &name, int width = 130) { return newField(page, name, this, width); };
    const auto refButton = [this, page](QLineEdit *field, const QString &name) {
        return newRefButton(page, field, name, m_buttons, [this, field] { pressButton(field); });
    };
    // The own fields are Edit2_0 to Edit2_3, with the rate at Edit2_2 and the person at Edit2_3.
    // The other list uses Edit3_0 to Edit3_2 and edtRate2.
    const QString n = own ? QStringLiteral("Edit2_%1") : QStringLiteral("Edit3_%1");
    list.dw = edit(n.arg(0));
    list.dept = edit(n.arg(1));
    list.person = edit(own ? n.arg(3) : n.arg(2));
    list.rate = edit(own ? n.arg(2) : QStringLiteral("edtRate2"), 100);
    list.rate->setEnabled(false);
    list.currency = new QComboBox(page);
    list.currency->setObjectName(own ? QStringLiteral("Combo1") : QStringLiteral("CmbMoney2"));
    list.currency->installEventFilter(this);
    FillExchCombo(list.currency, 0);
    // No currency is chosen yet; prepareSearch and automatic supply one while it is still unset.
    list.currency->setCurrentIndex(-1);

    // Own vendors and other customers on the payables side.
    const bool vendors = own != receivables();
    auto *grid = new QGridLayout;
    // The label follows the side of this list's counterparty.
    auto *lblDw = new QLabel(vendors ? QStringLiteral("供应商") : QStringLiteral("客  户"), page);
    lblDw->setObjectName(own ? QStringLiteral("Label2") : QStringLiteral("Label7"));
    grid->addWidget(lblDw, 0, 0);
    grid->addWidget(list.dw, 0, 1);
    grid->addWidget(refButton(list.dw, own ? QStringLiteral("cmdCus") : QStringLiteral("cmdSup")), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("部  门"), page), 1, 0);
    grid->addWidget(list.dept, 1, 1);
    grid->addWidget(refButton(list.dept, own ? QStringLiteral("cmdDeptAR") : QStringLiteral("cmdDeptAP")), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("业务员"), page), 2, 0);
    grid->addWidget(list.person, 2, 1);
    grid->addWidget(refButton(list.person, own ? QStringLiteral("cmdPersonAR") : QStringLiteral("cmdPersonAP")), 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("币  种"), page), 0, 3);
    grid->addWidget(list.currency, 0, 4);
    auto *lblRate = new QLabel(QStringLiteral("汇  率"), page);
    if (!own)
        lblRate->setObjectName(QStringLiteral("lblAPRate"));
    grid->addWidget(lblRate, 1, 3);
    grid->addWidget(list.rate, 1, 4);
    grid->setColumnMinimumWidth(2, 26);
    grid->setColumnStretch(5, 1);

    auto *find = new QPushButton(QStringLiteral("过滤"), page);
    find->setObjectName(own ? QStringLiteral("cmdFindAr") : QStringLiteral("cmdFindAp"));
    auto *spread = new QPushButton(QStringLiteral("分摊"), page);
    spread->setObjectName(own ? QStringLiteral("cmdAllAr") : QStringLiteral("cmdAllAp"));
    spread->setToolTip(QStringLiteral("将转账总金额按顺序分配到应收款和应付款"));
    // Only the own page's spread button depends on the accounting style. Both spread buttons run
    // assign, which fills both lists.
    if (own)
        spread->setEnabled(gAccPara.iVertStyle != 3);
    for (QPushButton *b : {find, spread})
        b->setAutoDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(find);
    buttons->addWidget(spread);
    buttons->addStretch();

    list.grid = new SuperGrid(page);
    SuperGrid *sg = list.grid;
    sg->setObjectName(own ? QStringLiteral("SuperGrid1") : QStringLiteral("SuperGrid2"));
    // Nine columns with one fixed header row. Only ColAmount accepts input, as a decimal with two
    // places.
    sg->SetCols(Cols);
    sg->SetFixedCols(0);
    sg->SetRows(2);
    sg->SetFixedRows(1);
    sg->SetFormatString(QStringLiteral("主号|子号|^ 单据类型 |^ 单据编号 |单据日期|产品名称|^ 金    额 |^ 转账金额 |摘    要"));
    const int widths[] = {0, 0, 1100, 1300, 1300, 1400, 1400, 1400, 2000};
    for (int c = 0; c < Cols; ++c)
        sg->SetColWidth(c, widths[c]);
    for (int c : {ColBalance, ColAmount})
        sg->SetColAlignment(c, 7);
    sg->DefineCol(ColAmount, 16, 0, SuperGrid::DecimalInput, 2);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addWidget(sg, 1);
    SSTab1->addTab(page, own ? bySide("  应付  ", "  应收  ") : bySide("  应收  ", "  应付  "));

    connect(find, &QPushButton::clicked, this, [this, own] { RunShowingErrors([this, own] { this->find(own); }); });
    connect(spread, &QPushButton::clicked, this, &frmYscyf::assign);
    connect(list.currency, &QComboBox::activated, this, [this, &list] { currencyChosen(list); });
    // A refused amount sets cancel, so the grid rejects the typed text.
    connect(sg, &SuperGrid::CellCheck, this, [this, &list](QString &text, int &cancel, int row, int col) {
        if (col == ColAmount && !checkAmount(list, row, text))
            cancel = 1;
    });
    // When editing ends, netting and the totals run from the event loop, after the grid has
    // finished ending the edit.
    connect(sg, &SuperGrid::EditStateChange, this, [this, &list](bool editing) {
        if (!editing)
            QTimer::singleShot(0, this, [this, &list] {
                netRedLines(list, list.grid->Row());
                sum(list);
            });
    });
    // A double click on any data cell outside the amount column toggles that row: an empty or zero
    // amount is filled with the whole balance, and any other amount is cleared. Example: a balance
    // of 300 with no amount gives 300, while an amount of 120 becomes blank. On a red row,
    // checkAmount refuses the negative balance. Either way, netting and the totals then run.
    connect(sg, &GridBase::DblClick, this, [this, &list](int row, int col) {
        if (col == ColAmount || row < 1 || row > list.docs.size())
            return;
        QString text = cellMoney(list.grid, row, ColAmount).isZero() ? list.grid->TextMatrix(row, ColBalance)
                                                                     : QString();
        if (checkAmount(list, row, text))
            list.grid->SetTextMatrix(row, ColAmount, text);
        netRedLines(list, row);
        sum(list);
    });
}

bool frmYscyf::eventFilter(QObject *watched, QEvent *event)
{
    const OffsetFrame::FieldEvents events{this, cmdCancel, &m_buttons, [this](QLineEdit *f) { return checkField(f); },
                                          [this](QLineEdit *f) { pressButton(f); }};
    return events.filter(watched, event) || QDialog::eventFilter(watched, event);
}

// The own list resolves through GetDwNameEx, and the other list through the vendor or customer
// archive chosen by side. The result is used as the code.
QString frmYscyf::codeOf(const List &list, const QString &text) const
{
    EngineContext ctx = SessionEngineContext();
    if (list.own)
        return GetDwNameEx(ctx, text, 1);
    return receivables() ? GetVenName(ctx, text, 1) : GetCusName(ctx, text, 1);
}

// The same lookups as in codeOf, called with 2, giving the text shown in the field.
QString frmYscyf::shownName(const List &list, const QString &text) const
{
    EngineContext ctx = SessionEngineContext();
    if (list.own)
        return GetDwNameEx(ctx, text, 2);
    return receivables() ? GetVenName(ctx, text, 2) : GetCusName(ctx, text, 2);
}

bool frmYscyf::checkField(QLineEdit *field)
{
    const QString text = field->text().trimmed();
    // The date and the total have their own checks. The total is accepted whatever checkTotalField
    // finds.
    if (field == Edit1)
        return checkDateField(field);
    if (field == txtTotal) {
        checkTotalField(field);
        return true;
    }
    // Either rate field copies its text to the other one; ok and automatic read only m_own.rate.
    if (field == m_own.rate || field == m_other.rate) {
        (field == m_own.rate ? m_other.rate : m_own.rate)->setText(field->text());
        return true;
    }
    if (text.isEmpty())
        return true;
    EngineContext ctx = SessionEngineContext();
    // A counterparty is rewritten as its shown name, or cleared and refused if unknown. A
    // department goes to checkDeptField, and a person field is the only case left.
    for (List *list : {&m_own, &m_other}) {
        if (field == list->dw) {
            const QString shown = shownName(*list, text);
            if (shown.isEmpty()) {
                ShowMsg(QStringLiteral("单位非法"), MsgStyle::Information);
                field->clear();
                return false;
            }
            field->setText(shown);
            return true;
        }
        if (field == list->dept)
            return checkDeptField(field, QStringLiteral("部门非法"), MsgStyle::Information);
    }
    return checkPersonField(field, QStringLiteral("业务员非法"), MsgStyle::Information);
}

void frmYscyf::pressButton(QLineEdit *field)
{
    if (field == Edit1) {
        pickDateInto(this, field, bySide("应付冲应收日期", "应收冲应付日期"));
        return;
    }
    if (field == m_own.dw || field == m_other.dw) {
        // Kind 1 for vendors and 0 for customers, decided by which list the field belongs to and
        // by the side.
        const bool vendors = (field == m_own.dw) != receivables();
        pickInto(field, vendors ? 1 : 0);
        return;
    }
    pickInto(field, field == m_own.dept || field == m_other.dept ? 9 : 10);
}

void frmYscyf::currencyChosen(List &list)
{
    // Choosing a currency in one list selects it in the other, clearing the other when it lacks
    // that currency, and proposes a rate into both rate fields.
    List &other = list.own ? m_other : m_own;
    const QString currency = list.currency->currentText();
    other.currency->setCurrentIndex(other.currency->findText(currency));
    proposeRate(currency, dateOf(Edit1), {m_own.rate, m_other.rate});
}

Kind frmYscyf::kind() const
{
    // The second radio button selects prepayments; the check box selects red documents.
    return {.prepayments = Opt2->isChecked(), .red = chkSign->isChecked()};
}

Search frmYscyf::searchOf(const List &list) const
{
    // Department and person codes are looked up from the trimmed text; empty fields give empty
    // codes.
    EngineContext ctx = SessionEngineContext();
    Search s;
    s.own = list.own;
    s.dwCode = codeOf(list, list.dw->text().trimmed());
    const QString dept = list.dept->text().trimmed(), person = list.person->text().trimmed();
    s.deptCode = dept.isEmpty() ? QString() : GetDepName(ctx, dept, 1);
    s.person = person.isEmpty() ? QString() : GetPersonName(ctx, person, 1);
    s.currency = list.currency->currentText().trimmed();
    s.date = dateOf(Edit1);
    s.kind = kind();
    return s;
}

// Returns true only with a valid date, a known counterparty and that counterparty's lock taken.
bool frmYscyf::prepareSearch(List &list)
{
    if (!checkProcessDate(Edit1))
        return false;
    List &other = list.own ? m_other : m_own;
    // The own list always needs a counterparty. The other list borrows the own list's text when
    // left empty, then looks it up in its own archive.
    if (list.dw->text().trimmed().isEmpty()) {
        if (list.own || other.dw->text().trimmed().isEmpty()) {
            const bool vendors = list.own != receivables();
            ShowMsg(vendors ? QStringLiteral("请您选择输入供应商名称") : QStringLiteral("请您选择输入客户名称"),
                    MsgStyle::Information);
            return false;
        }
        list.dw->setText(other.dw->text());
    }
    // An unset currency follows the other list's currency, or takes the first entry when neither
    // list has one.
    if (list.currency->currentIndex() < 0) {
        const int index = other.currency->currentIndex() >= 0 ? list.currency->findText(other.currency->currentText())
                                                               : 0;
        list.currency->setCurrentIndex(index);
    }
    const QString text = list.dw->text().trimmed();
    const QString code = codeOf(list, text);
    if (code.isEmpty()) {
        EngineContext ctx = SessionEngineContext();
        ShowMsg(list.own ? Text::UnknownOwn(ctx) : Text::UnknownOther(ctx), MsgStyle::Information);
        return false;
    }
    // When take refuses, the field shows the counterparty this list already holds.
    if (!list.lock->take(text, code)) {
        list.dw->setText(list.lock->text());
        return false;
    }
    return true;
}

void frmYscyf::find(bool own)
{
    List &list = own ? m_own : m_other;
    if (!prepareSearch(list))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QVector<OpenDoc> docs;
    try {
        EngineContext ctx = SessionEngineContext();
        docs = Items(ctx, searchOf(list));
    } catch (const KdError &e) {
        QApplication::restoreOverrideCursor();
        ShowMsg(e.description(), MsgStyle::Stop);
        return;
    }
    QApplication::restoreOverrideCursor();
    fill(list, docs);
    // Records the currency the list was read in, which ok puts back later. The options are locked
    // after any find, even one that finds nothing.
    list.money = list.currency->currentText();
    optionsEnabled(false);
}

void frmYscyf::empty(List &list)
{
    // Clears the list to a single blank data row, locked in every column, and forgets the
    // documents.
    list.grid->SetRows(1);
    list.grid->SetRows(2);
    for (int c = 0; c < Cols; ++c)
        lockCell(list.grid, 1, c, true);
    list.docs.clear();
}

void frmYscyf::fill(List &list, const QVector<OpenDoc> &docs)
{
    SuperGrid *grid = list.grid;
    // The text is red when the red-document filter is on.
    grid->SetForeColor(chkSign->isChecked() ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    if (docs.isEmpty()) {
        empty(list);
        return;
    }
    grid->SetRows(1);
    // One header row, one row per document and a total row: three documents take rows 1 to 3, and
    // the total goes in row 4.
    grid->SetRows(int(docs.size()) + 2);
    for (int i = 0; i < docs.size(); ++i) {
        const OpenDoc &d = docs.at(i);
        const int r = i + 1;
        // A zero line id leaves the cell empty.
        if (d.lineId)
            grid->SetTextMatrix(r, ColLine, QString::number(d.lineId));
        grid->SetTextMatrix(r, ColType, d.typeName);
        grid->SetTextMatrix(r, ColId, d.id);
        grid->SetTextMatrix(r, ColDate, d.date.toString(QStringLiteral("yyyy-MM-dd")));
        grid->SetTextMatrix(r, ColInv, d.invName);
        grid->SetTextMatrix(r, ColBalance, money(d.balance_f));
        grid->SetTextMatrix(r, ColDigest, d.digest);
        // A red line is netted by its document's blue lines, never typed.
        for (int c = 0; c < Cols; ++c)
            lockCell(grid, r, c, c != ColAmount || d.balance_f < Money());
    }
    // The total row is labelled and locked; sum fills in its amounts.
    const int last = grid->Rows() - 1;
    grid->SetTextMatrix(last, ColType, kTotal);
    for (int c = 0; c < Cols; ++c)
        lockCell(grid, last, c, true);
    list.docs = docs;
    sum(list);
    grid->SetRow(1);
    grid->SetCol(ColAmount);
}

void frmYscyf::sum(List &list)
{
    SuperGrid *grid = list.grid;
    // Returns early, so the blank data row of an empty list never receives totals.
    if (list.docs.isEmpty())
        return;
    // Example: balances of 500 and 300, with amounts of 200 and blank, write 800 and 200 into the
    // total row.
    Money balance, amount;
    for (int r = 1; r <= list.docs.size(); ++r) {
        balance += cellMoney(grid, r, ColBalance);
        amount += cellMoney(grid, r, ColAmount);
    }
    const int last = grid->Rows() - 1;
    grid->SetTextMatrix(last, ColBalance, money(balance));
    grid->SetTextMatrix(last, ColAmount, money(amount));
}

bool frmYscyf::checkAmount(List &list, int row, QString &text)
{
    // Rows outside the documents, the total row among them, pass unchecked.
    if (row < 1 || row > list.docs.size())
        return true;
    const Money value = Money::fromString(text.trimmed().remove(QLatin1Char(',')));
    const Money balance = cellMoney(list.grid, row, ColBalance);
    const auto refuse = [&](const QString &message) {
        ShowMsg(message, MsgStyle::Information);
        Label13->setText(kYscyfFailed);
        list.grid->setFocus();
        return false;
    };
    // A non-zero amount above the balance, or any negative amount, is refused. With a balance of
    // 500, "600" and "-5" both fail, while "1,200" on a balance of 1500 passes as 1200 once the
    // comma is stripped.
    if (!value.isZero() && value > balance)
        return refuse(QStringLiteral("转账金额应小于余额"));
    if (value < Money())
        return refuse(QStringLiteral("转账金额应大于0"));
    // An accepted text is rewritten in money format, and a blank one stays blank. Only the own
    // list sets the flag back to success here.
    text = text.trimmed().isEmpty() ? QString() : money(value);
    if (list.own)
        Label13->setText(kYscyfPassed);
    return true;
}

void frmYscyf::netRedLines(List &list, int row)
{
    // The own list nets only by product; the other list always.
    if ((list.own && !list.byProduct) || row < 1 || row > list.docs.size())
        return;
    // Gathers every row of the same document, matched by type and id, with its balance and amount;
    // NetRedLines then adjusts the amounts.
    SuperGrid *grid = list.grid;
    const QString type = grid->TextMatrix(row, ColType).trimmed(), id = grid->TextMatrix(row, ColId);
    QVector<int> rows;
    QVector<Money> balances, amounts;
    for (int r = 1; r <= list.docs.size(); ++r) {
        if (grid->TextMatrix(r, ColType).trimmed() != type || grid->TextMatrix(r, ColId) != id)
            continue;
        rows << r;
        balances << cellMoney(grid, r, ColBalance);
        amounts << cellMoney(grid, r, ColAmount);
    }
    PrepayOffset::NetRedLines(balances, amounts);
    // Only red rows, those with negative balances, get their amount written back, left blank when
    // it is zero. Blue rows keep what was typed.
    for (int i = 0; i < rows.size(); ++i)
        if (balances.at(i) < Money())
            grid->SetTextMatrix(rows.at(i), ColAmount, amounts.at(i).isZero() ? QString() : money(amounts.at(i)));
}

void frmYscyf::assign()
{
    // The same total is spread over each list separately.
    const Money total = Money::fromString(txtTotal->text().trimmed());
    for (List *list : {&m_own, &m_other}) {
        // A pending edit is ended first, so it cannot overwrite the amounts written below.
        list->grid->EndEdit();
        for (int r = 1; r <= list->docs.size(); ++r)
            list->grid->SetTextMatrix(r, ColAmount, QString());
        // Take's picks fill the first rows in order, one pick per row; rows past the last pick
        // stay blank.
        const QVector<Pick> picks = Take(list->docs, total);
        for (int i = 0; i < picks.size(); ++i)
            list->grid->SetTextMatrix(i + 1, ColAmount, money(picks.at(i).amount));
        sum(*list);
    }
}

bool frmYscyf::commitEdits()
{
    // Ending an edit runs CellCheck and so checkAmount, which marks Label13 as failed on a
    // refusal. The flag is checked after each list, so a refused own amount stops the commit
    // before the other grid is touched.
    Label13->setText(kYscyfPassed);
    for (List *list : {&m_own, &m_other}) {
        if (list->grid->EditState())
            list->grid->EndEdit();
        if (Label13->text() == kYscyfFailed)
            return false;
    }
    return true;
}

void frmYscyf::optionsEnabled(bool enabled)
{
    Opt1->setEnabled(enabled);
    Opt2->setEnabled(enabled);
}

void frmYscyf::ok()
{
    // Stops on a refused pending amount, and stops silently when neither list has documents.
    if (!commitEdits())
        return;
    if (m_own.docs.isEmpty() && m_other.docs.isEmpty())
        return;
    for (List *list : {&m_own, &m_other}) {
        // Each listed grid's combo goes back to the currency its list was read in.
        if (!list->docs.isEmpty() && list->currency->currentText() != list->money)
            list->currency->setCurrentIndex(list->currency->findText(list->money));
    }
    EngineContext ctx = SessionEngineContext();
    Offset o;
    // A list with no documents takes the other list's currency. The rate is read from m_own.rate
    // only.
    o.ownCurrency = m_own.docs.isEmpty() ? m_other.money : m_own.money;
    o.otherCurrency = m_other.docs.isEmpty() ? o.ownCurrency : m_other.money;
    o.rateGiven = !m_own.rate->text().trimmed().isEmpty();
    o.rate = m_own.rate->text().trimmed().remove(QLatin1Char(',')).toDouble();
    o.kind = kind();
    for (List *list : {&m_own, &m_other}) {
        QVector<Pick> &picks = list->own ? o.own : o.other;
        // Every listed row becomes a pick, zero amounts included. amountTyped records whether any
        // amount cell holds text.
        for (int i = 0; i < list->docs.size(); ++i) {
            picks.append({list->docs.at(i), cellMoney(list->grid, i + 1, ColAmount)});
            o.amountTyped = o.amountTyped || !list->grid->TextMatrix(i + 1, ColAmount).trimmed().isEmpty();
        }
    }
    QString refusal = CheckAmounts(ctx, o);
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Information);
        // A refusal that mentions the rate moves the focus to the rate field.
        if (refusal.contains(QStringLiteral("汇率")))
            m_own.rate->setFocus();
        return;
    }
    // The fields show the locked counterparties again, so the codes looked up below are those of
    // the listed documents.
    for (List *list : {&m_own, &m_other})
        if (!list->docs.isEmpty())
            list->dw->setText(list->lock->text());
    const QString question = RemainderQuestion(ctx, o);
    // Any reply other than 6 cancels.
    if (!question.isEmpty() && ShowMsg(question, MsgStyle::Question) != 6)
        return;
    if (Edit1->text().trimmed().isEmpty())
        Edit1->setText(NormalizeDate(gSession.dLoginDate, false));
    o.date = dateOf(Edit1);
    o.ownCode = codeOf(m_own, m_own.dw->text().trimmed());
    o.otherCode = codeOf(m_other, m_other.dw->text().trimmed());
    const Search own = searchOf(m_own);
    // The department and person come from the own list only.
    o.deptCode = own.deptCode;
    o.person = own.person;
    refusal = CheckBooking(ctx, o);
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Information);
        // A refusal that mentions the date or the closing moves the focus to the date field.
        if (refusal.contains(QStringLiteral("日期")) || refusal.contains(QStringLiteral("结账")))
            Edit1->setFocus();
        return;
    }
    // After booking, both lists are cleared and the options re-enabled, whether or not the posting
    // succeeded.
    book(o);
    empty(m_own);
    empty(m_other);
    optionsEnabled(true);
}

void frmYscyf::book(const Offset &offset)
{
    EngineContext ctx = SessionEngineContext();
    Result r;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        r = Post(ctx, offset);
    } catch (const KdError &e) {
        // A KdError is kept in r.error, and the posting counts as failed through its empty
        // cancelNo.
        r.error = e.description();
    }
    QApplication::restoreOverrideCursor();
    ShowMessages(ctx.messages);
    if (r.cancelNo.isEmpty()) {
        ShowMsg(PrepayOffset::Text::Failure(), MsgStyle::Information);
        return;
    }
    // The voucher prompt comes before the success message.
    if (ShowMsg(QStringLiteral("是否立即制单"), MsgStyle::Question) == 6)
        MakeVoucherNowUi(ProcStyle(ctx), r.cancelNo);
    ShowMsg(PrepayOffset::Text::Success(), MsgStyle::Information);
}

void frmYscyf::automatic()
{
    // Both lists are emptied first; the plan does not use any listed rows.
    if (!checkProcessDate(Edit1))
        return;
    empty(m_own);
    empty(m_other);
    EngineContext ctx = SessionEngineContext();
    const QString ownText = m_own.dw->text().trimmed(), otherText = m_other.dw->text().trimmed();
    const QString ownCode = codeOf(m_own, ownText), otherCode = codeOf(m_other, otherText);
    // When both counterparties are unknown, the message names the own one.
    if (ownCode.isEmpty() || otherCode.isEmpty()) {
        ShowMsg(ownCode.isEmpty() ? Text::UnknownOwn(ctx) : Text::UnknownOther(ctx), MsgStyle::Information);
        return;
    }
    // With no currency chosen, both lists take the local currency. An other list still unset then
    // takes the own list's currency.
    if (m_own.currency->currentIndex() < 0) {
        m_own.currency->setCurrentIndex(m_own.currency->findText(gSession.cLocalExchName));
        m_other.currency->setCurrentIndex(m_other.currency->findText(gSession.cLocalExchName));
    }
    if (m_other.currency->currentIndex() < 0)
        m_other.currency->setCurrentIndex(m_other.currency->findText(m_own.currency->currentText()));
    const Search own = searchOf(m_own), other = searchOf(m_other);
    // Only a foreign currency needs a rate above zero.
    if (own.currency != gSession.cLocalExchName) {
        const QString rate = m_own.rate->text().trimmed();
        if (rate.isEmpty() || QString(rate).remove(QLatin1Char(',')).toDouble() <= 0) {
            ShowMsg(rate.isEmpty() ? QStringLiteral("请您输入汇率") : QStringLiteral("汇率应大于0"),
                    MsgStyle::Information);
            m_own.rate->setFocus();
            return;
        }
    }
    if (own.currency != other.currency) {
        ShowMsg(Text::CurrenciesDiffer(ctx, own.currency, other.currency), MsgStyle::Information);
        return;
    }
    // Both counterparties are held for the click only, whatever happens.
    m_own.lock->release();
    m_other.lock->release();
    // Runs on every return from here, whether or not anything is booked: it releases both locks
    // and re-enables the options.
    const auto releaseAll = qScopeGuard([this] {
        m_own.lock->release();
        m_other.lock->release();
        optionsEnabled(true);
    });
    // If either take fails, the click ends and the guard frees whatever was taken.
    if (!m_own.lock->take(ownText, ownCode) || !m_other.lock->take(otherText, otherCode))
        return;
    AutoPlan plan = Plan(ctx, own, other, Money::fromString(txtTotal->text().trimmed()));
    // When nothing is found on either side, the click ends without booking.
    if (plan.offset.own.isEmpty() && plan.offset.other.isEmpty()) {
        ShowMsg(Text::NothingFound(), MsgStyle::Information);
        return;
    }
    const QString question = ShortfallQuestion(plan);
    // Any reply other than 6 to the shortfall question cancels.
    if (!question.isEmpty() && ShowMsg(question, MsgStyle::Question) != 6)
        return;
    // The plan gets the rate typed in the own list.
    plan.offset.rateGiven = !m_own.rate->text().trimmed().isEmpty();
    plan.offset.rate = m_own.rate->text().trimmed().remove(QLatin1Char(',')).toDouble();
    const QString refusal = CheckBooking(ctx, plan.offset);
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Information);
        return;
    }
    book(plan.offset);
}
