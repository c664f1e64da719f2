/*
 * Lists one counterparty's open red documents and offsets them against blue documents, either
 * automatically through frmResult or by hand through frmHand, which is handed this dialog itself.
 * find checks the date and counterparty, locks the counterparty in m_lock, reads the documents and
 * keeps them in m_reds, whose entry i matches grid row i + 1. lblMoney then holds the listed
 * currency, which currency() and rate() follow instead of the combo. automatic and hand check the
 * current row, the date and the rate first. done releases the lock and ends the task, and the
 * destructor ends it only when done has not.
 */
#include "transfersui/frmred.h"

#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "commonui/clstask.h"
#include "commonui/combos.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "kit/kderror.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "transfersui/frmhand.h"
#include "transfersui/frmresult.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace OffsetFrame;
using RedOffset::OpenDoc;

namespace {

// Foreground colour of every cell of the red document list.
const QColor kRed(255, 0, 0);
// Width the product column takes when toggleInv shows it; the column starts hidden at width 0.
constexpr int kRedInvWidth = 1400;

} // namespace

// The lock guards the counterparty whose documents are listed: it is taken in find and released in
// done. m_task names the task that done or the destructor ends.
frmRed::frmRed(QWidget *parent)
    : QDialog(parent), m_lock(counterpartyLockType(), MsgStyle::Warning), m_task(gSession.cFlag + QLatin1String("050503"))
{
    setObjectName(QStringLiteral("frmRed"));
    setWindowTitle(QStringLiteral("红票对冲"));
    setProperty("HelpContextID", receivables() ? 34006003 : 35005003);

    // Builds a lookup button for a field and registers it in m_buttons, where the event filter
    // finds it; pressing the button runs pressButton for that field.
    const auto ref = [this](QLineEdit *field, const char *name) {
        return newRefButton(this, field, QLatin1String(name), m_buttons, [this, field] { pressButton(field); });
    };
    Edit1 = newField(this, QStringLiteral("Edit1"), this);
    Edit1->setFixedWidth(110);
    Edit2 = newField(this, QStringLiteral("Edit2"), this, 200);
    edtRate = newField(this, QStringLiteral("edtRate"), this, 100);
    edtRate->setEnabled(false);
    EdtDept = newField(this, QStringLiteral("EdtDept"), this);
    EdtPerson = newField(this, QStringLiteral("EdtPerson"), this);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    // This makes the dialog's eventFilter also see the combo's events.
    Combo1->installEventFilter(this);
    FillExchCombo(Combo1, 0);
    Combo1->setCurrentIndex(0);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("日    期"), this));
    top->addWidget(Edit1);
    top->addWidget(ref(Edit1, "cmdDate"));
    top->addStretch();

    auto *dw = new QGroupBox(bySide("供应商信息", "客户信息"), this);
    auto *fields = new QGridLayout(dw);
    // Puts a label in column c, its widget in c + 1 and an optional lookup button in c + 2, so the
    // two groups of fields start at columns 0 and 3.
    const auto row = [&](int r, int c, const QString &label, QWidget *w, QToolButton *b = nullptr) {
        fields->addWidget(new QLabel(label, dw), r, c);
        fields->addWidget(w, r, c + 1);
        if (b)
            fields->addWidget(b, r, c + 2);
    };
    row(0, 0, bySide("供应商名称", "客户名称"), Edit2, ref(Edit2, "cmdCust"));
    row(1, 0, QStringLiteral("部    门"), EdtDept, ref(EdtDept, "CmdDept"));
    row(2, 0, QStringLiteral("业 务 员"), EdtPerson, ref(EdtPerson, "CmdPerson"));
    row(0, 3, bySide("币      种", "币    种"), Combo1);
    row(1, 3, QStringLiteral("汇    率"), edtRate);
    fields->setColumnMinimumWidth(2, 26);
    fields->setColumnStretch(5, 1);

    cmdFind = newButton(this, QStringLiteral("cmdFind"), QStringLiteral("查找"));
    cmdAuto = newButton(this, QStringLiteral("cmdAuto"), QStringLiteral("自动对冲"));
    cmdAuto->setToolTip(QStringLiteral("自动将与红票信息相同的蓝票信息进行对冲"));
    cmdHand = newButton(this, QStringLiteral("cmdHand"), QStringLiteral("手工对冲"));
    cmdHand->setToolTip(bySide("弹出蓝字应付款单据，以供选择红票对冲", "弹出蓝字应收款单据，以供选择红票对冲"));
    cmdInv = newButton(this, QStringLiteral("cmdInv"), QStringLiteral("产品名称"));
    cmdInv->setToolTip(QStringLiteral("将产品名称显示在单据信息中"));
    cmdCancel = newButton(this, QStringLiteral("cmdCancel"), QStringLiteral("退出"));
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {cmdFind, cmdAuto, cmdHand, cmdInv, cmdCancel})
        buttons->addWidget(b);
    buttons->addStretch();

    auto *docs = new QGroupBox(QStringLiteral("单据信息"), this);
    // Eight columns in enum order. The main and line numbers, the product name and the offset
    // amount start at width 0; the hidden offset column holds the per-row amounts that
    // settleOffsets reads and clearOffsets empties.
    SuperGrid1 = newListGrid(docs, QStringLiteral("主号|子号|^单据类型|^单据编号|单据日期|^产品名称|^金    额|对冲金额"),
                             {0, 0, 1300, 1500, 1200, 0, 1500, 0});
    SuperGrid1->SetColAlignment(ColType, 1);
    SuperGrid1->SetColAlignment(ColId, 1);
    SuperGrid1->SetColAlignment(ColInv, 1);
    SuperGrid1->SetColAlignment(ColBalance, 7);
    SuperGrid1->SetReadOnly(true);
    SuperGrid1->SetSelectionMode(1);
    SuperGrid1->SetForeColor(kRed);
    (new QVBoxLayout(docs))->addWidget(SuperGrid1);

    auto *middle = new QHBoxLayout;
    middle->addWidget(dw, 1);
    middle->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle);
    layout->addWidget(docs, 1);
    resize(760, 520);

    // Each action runs inside RunShowingErrors, so a KdError that find rethrows after restoring
    // the cursor reaches it instead of escaping the slot.
    connect(cmdFind, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { find(); }); });
    connect(cmdAuto, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { automatic(); }); });
    connect(cmdHand, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { hand(); }); });
    connect(cmdInv, &QPushButton::clicked, this, &frmRed::toggleInv);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Only a user's choice triggers this. The rate proposed for the chosen currency at the entered
    // date goes into edtRate.
    connect(Combo1, &QComboBox::activated, this, [this] {
        RunShowingErrors([this] { proposeRate(Combo1->currentText(), dateOf(Edit1), {edtRate}); });
    });
    // A double click opens the manual offset only while cmdHand is enabled, that is, while fill
    // has listed documents.
    connect(SuperGrid1, &GridBase::DblClick, this, [this](int, int) {
        if (cmdHand->isEnabled())
            RunShowingErrors([this] { hand(); });
    });

    QWidget *order[] = {Edit1, Edit2, EdtDept, EdtPerson, Combo1, edtRate, cmdFind, cmdAuto, cmdHand, cmdInv, cmdCancel,
                        SuperGrid1};
    // Chains each widget to the next, from the date field through to the grid.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    Edit1->setText(NormalizeDate(gSession.dLoginDate, false));
    // Starts with one blank data row, no red lines and the list buttons disabled.
    empty();
    Edit1->setFocus();
}

frmRed::~frmRed()
{
    // done empties m_task, so the task ends here only when the dialog is destroyed without done.
    if (!m_task.isEmpty())
        TaskEnd(m_task);
}

void frmRed::done(int result)
{
    // The counterparty lock is released before the dialog closes. std::exchange leaves m_task
    // empty, so TaskEnd runs only once.
    m_lock.release();
    if (!m_task.isEmpty())
        TaskEnd(std::exchange(m_task, QString()));
    QDialog::done(result);
}

bool frmRed::eventFilter(QObject *watched, QEvent *event)
{
    // Rebuilt for each event, it wires field validation to checkField and the lookup buttons to
    // pressButton; unhandled events fall through to QDialog.
    const FieldEvents events{this, cmdCancel, &m_buttons, [this](QLineEdit *f) { return checkField(f); },
                             [this](QLineEdit *f) { pressButton(f); }};
    return events.filter(watched, event) || QDialog::eventFilter(watched, event);
}

bool frmRed::checkField(QLineEdit *field)
{
    // The date field has its own check. The rate field and any empty field pass without a lookup.
    if (field == Edit1)
        return checkDateField(field, MsgStyle::Warning);
    const QString text = field->text().trimmed();
    if (field == edtRate || text.isEmpty())
        return true;
    if (field == Edit2) {
        // The code part of the typed text is resolved to a code. An unknown counterparty fails; a
        // known one is rewritten as code and name, the name coming from the call with 0.
        EngineContext ctx = SessionEngineContext();
        const QString code = GetDwNameEx(ctx, GetCodePart(text), 1);
        if (code.isEmpty()) {
            ShowMsg(bySide("供应商 '", "客户 '") + text + QStringLiteral("'不存在"), MsgStyle::Warning);
            return false;
        }
        field->setText(CodeNameText(code, GetDwNameEx(ctx, code, 0)));
        return true;
    }
    if (field == EdtDept)
        return checkDeptField(field, QStringLiteral("部门 '") + text + QStringLiteral("'不存在"), MsgStyle::Warning);
    // Only EdtPerson is left at this point.
    return checkPersonField(field, QStringLiteral("业务员 '") + text + QStringLiteral("'不存在"), MsgStyle::Warning);
}

void frmRed::pressButton(QLineEdit *field)
{
    if (field == Edit1) {
        // The date gets a date picker. Every other field gets the archive picker of its kind, and
        // the counterparty's kind depends on the side.
        pickDateInto(this, field, QStringLiteral("红票对冲日期"));
        return;
    }
    pickInto(field, field == Edit2 ? (receivables() ? 0 : 1) : field == EdtDept ? 9 : 10);
    // A picked counterparty is then normalised to code and name, as if it had been typed.
    if (field == Edit2)
        checkField(field);
}

QString frmRed::shownCounterparty() const
{
    // Empty when no counterparty is locked. Otherwise it gives the locked code with its name and
    // is used to put the listed counterparty back into Edit2.
    if (m_lock.code().isEmpty())
        return {};
    EngineContext ctx = SessionEngineContext();
    return CodeNameText(m_lock.code(), GetDwNameEx(ctx, m_lock.code(), 0));
}

QString frmRed::currency() const
{
    // After a find, the currency the list was read in wins over whatever the combo now shows.
    return lblMoney.isEmpty() ? Combo1->currentText() : lblMoney;
}

bool frmRed::localCurrency() const
{
    // An empty currency counts as the local one.
    return currency().isEmpty() || currency() == gSession.cLocalExchName;
}

double frmRed::rate() const
{
    if (localCurrency())
        return 1;
    // The rate reaches the posting as a currency value of four decimals.
    return std::round(edtRate->text().trimmed().remove(QLatin1Char(',')).toDouble() * 10000) / 10000;
}

QDate frmRed::offsetDate() const
{
    return dateOf(Edit1);
}

// Uses the locked code, so it describes the listed counterparty even after Edit2 has been edited.
RedOffset::Search frmRed::search() const
{
    RedOffset::Search s;
    s.dwCode = m_lock.code();
    s.currency = currency();
    s.deptCode = deptCodeOf(EdtDept);
    s.person = personCodeOf(EdtPerson);
    s.date = offsetDate();
    return s;
}

// Checks the date first and refuses an empty counterparty, then falls back to the first currency
// when none is chosen.
void frmRed::find()
{
    if (!checkProcessDate(Edit1, QStringLiteral("对冲日期"), MsgStyle::Warning, QStringLiteral("对冲日期输入不合法")))
        return;
    const QString text = Edit2->text().trimmed();
    if (text.isEmpty()) {
        ShowMsg(bySide("请您输入供应商名称", "请您输入客户名称"), MsgStyle::Warning);
        Edit2->setFocus();
        return;
    }
    if (Combo1->currentIndex() < 0)
        Combo1->setCurrentIndex(0);
    EngineContext ctx = SessionEngineContext();
    // An unknown counterparty yields an empty code for the lock. When take refuses, Edit2 shows
    // the counterparty already locked, or nothing if none is.
    const QString code = GetDwNameEx(ctx, GetCodePart(text), 1);
    if (!m_lock.take(text, code)) {
        Edit2->setText(shownCounterparty());
        return;
    }
    // Built from the resolved code and the combo rather than from search(), because lblMoney still
    // holds the previous list's currency.
    RedOffset::Search s;
    s.dwCode = code;
    s.currency = Combo1->currentText();
    s.deptCode = deptCodeOf(EdtDept);
    s.person = personCodeOf(EdtPerson);
    s.date = offsetDate();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QVector<OpenDoc> docs;
    // On a KdError the wait cursor is restored before the error is rethrown to RunShowingErrors.
    try {
        docs = RedOffset::Reds(ctx, s);
    } catch (const KdError &) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // Recorded even when nothing is found, so currency() follows this search from now on.
    lblMoney = s.currency;
    if (docs.isEmpty()) {
        ShowMsg(QStringLiteral("没有符合条件的数据"), MsgStyle::Warning);
        empty();
        return;
    }
    fill(docs);
}

void frmRed::empty()
{
    // Shrinking to the header row drops the old contents before one blank data row is added back.
    // m_reds empties with it, so the row checks fail until the next fill.
    SuperGrid1->SetRows(1);
    SuperGrid1->SetRows(2);
    m_reds.clear();
    listedButtons(false);
}

void frmRed::listedButtons(bool enabled)
{
    for (QPushButton *b : {cmdAuto, cmdHand, cmdInv})
        b->setEnabled(enabled);
}

void frmRed::fillRow(SuperGrid *grid, int row, const OpenDoc &d)
{
    // ColMain and ColOffset are left untouched.
    grid->SetTextMatrix(row, ColLine, QString::number(d.lineId));
    grid->SetTextMatrix(row, ColType, d.typeName);
    grid->SetTextMatrix(row, ColId, d.id);
    grid->SetTextMatrix(row, ColDate, d.date.toString(QStringLiteral("yyyy-MM-dd")));
    grid->SetTextMatrix(row, ColInv, d.invName);
    grid->SetTextMatrix(row, ColBalance, money(d.balance_f));
}

void frmRed::fill(const QVector<OpenDoc> &docs)
{
    // One header row plus one row per document, so docs[i] sits in row i + 1, matching m_reds. The
    // first document row becomes current.
    SuperGrid1->SetRows(1);
    SuperGrid1->SetRows(int(docs.size()) + 1);
    for (int i = 0; i < docs.size(); ++i)
        fillRow(SuperGrid1, i + 1, docs.at(i));
    m_reds = docs;
    SuperGrid1->SetRow(1);
    listedButtons(true);
}

void frmRed::toggleInv()
{
    // Switches between hidden and kRedInvWidth.
    SuperGrid1->SetColWidth(ColInv, SuperGrid1->ColWidth(ColInv) > 0 ? 0 : kRedInvWidth);
}

bool frmRed::checkBeforeOffset()
{
    // The same date check, with the same messages, as in find.
    return checkProcessDate(Edit1, QStringLiteral("对冲日期"), MsgStyle::Warning, QStringLiteral("对冲日期输入不合法"));
}

namespace {

// The list's currency chosen again, then a foreign currency's rate checked.
bool checkRate(QComboBox *currencies, const QString &listed, QLineEdit *rate)
{
    // A changed combo is put back on the listed currency; findText gives -1 when that currency is
    // missing, which clears the selection. A local or unlisted currency then passes. A foreign one
    // needs a rate above zero once commas are stripped, so "", "0" and "abc" are refused and the
    // rate field gets the focus.
    if (!listed.isEmpty() && currencies->currentText() != listed)
        currencies->setCurrentIndex(currencies->findText(listed));
    if (listed.isEmpty() || listed == gSession.cLocalExchName)
        return true;
    const QString text = rate->text().trimmed();
    if (text.isEmpty()) {
        ShowMsg(QStringLiteral("请您输入汇率"), MsgStyle::Warning);
        rate->setFocus();
        return false;
    }
    bool ok = false;
    const double value = QString(text).remove(QLatin1Char(',')).toDouble(&ok);
    if (!ok || value <= 0) {
        ShowMsg(QStringLiteral("汇率应大于0"), MsgStyle::Warning);
        rate->setFocus();
        return false;
    }
    return true;
}

} // namespace

void frmRed::automatic()
{
    // The current row must be a listed document whose balance parses as a non-negative number.
    const int current = SuperGrid1->Row();
    bool number = false;
    const double amount = SuperGrid1->TextMatrix(current, ColBalance).remove(QLatin1Char(',')).toDouble(&number);
    if (current < 1 || current > m_reds.size() || !number || amount < 0) {
        ShowMsg(QStringLiteral("请您选择正确产品进行冲销"), MsgStyle::Warning);
        return;
    }
    if (!checkBeforeOffset())
        return;
    // Every listed red document, not only the current one, must be dated on or before the offset
    // date.
    for (const OpenDoc &d : m_reds) {
        if (d.date > offsetDate()) {
            ShowMsg(QStringLiteral("对冲日期应大于等于红票日期"), MsgStyle::Warning);
            return;
        }
    }
    // The counterparty field shows the locked counterparty again before the pairs are read.
    Edit2->setText(shownCounterparty());
    if (!checkRate(Combo1, lblMoney, edtRate))
        return;
    EngineContext ctx = SessionEngineContext();
    // Pairs are read for the whole list in the listed currency. common carries what every pair
    // shares.
    const QVector<RedOffset::Pair> pairs = RedOffset::Pairs(ctx, m_reds, dwCode(), currency());
    if (pairs.isEmpty()) {
        ShowMsg(RedOffset::Text::NoPairs, MsgStyle::Warning);
        return;
    }
    RedOffset::Offset common;
    common.dwCode = dwCode();
    common.currency = currency();
    common.rate = rate();
    common.date = offsetDate();
    frmResult result(pairs, common, this);
    ModalSeam::execDialog(&result);
    // Nothing more happens when frmResult was closed without OK.
    if (!result.ran())
        return;
    // Only what was booked is called a success.
    if (result.failed() == 0)
        ShowMsg(RedOffset::Text::Done, MsgStyle::Warning);
    else if (result.posted() > 0)
        ShowMsg(QStringLiteral("自动红冲完成：成功%1对，失败%2对。").arg(result.posted()).arg(result.failed()),
                MsgStyle::Warning);
    // With at least one pair booked, this dialog closes and done releases the lock. When every
    // pair failed, no summary is shown here and the dialog stays open.
    if (result.posted() > 0)
        accept();
}

// Example: if the current row is 3 and its document also fills rows 2 and 5, the result is {2, 3,
// 5}. An invalid current row gives an empty vector.
QVector<int> frmRed::currentDocumentRows() const
{
    QVector<int> rows;
    const int current = SuperGrid1->Row();
    if (current < 1 || current > m_reds.size())
        return rows;
    const OpenDoc &doc = m_reds.at(current - 1);
    for (int i = 0; i < m_reds.size(); ++i) {
        if (m_reds.at(i).type == doc.type && m_reds.at(i).id == doc.id)
            rows << i + 1;
    }
    return rows;
}

void frmRed::hand()
{
    const int current = SuperGrid1->Row();
    if (current < 1 || current > m_reds.size()) {
        ShowMsg(QStringLiteral("请您选择要红冲的单据"), MsgStyle::Warning);
        return;
    }
    // A negative balance in the current row is refused. Only the current red document's date is
    // compared with the offset date.
    if (cellMoney(SuperGrid1, current, ColBalance) < Money()) {
        ShowMsg(QStringLiteral("请您选择正产品进行冲销"), MsgStyle::Warning);
        return;
    }
    if (!checkBeforeOffset())
        return;
    if (offsetDate() < m_reds.at(current - 1).date) {
        ShowMsg(QStringLiteral("对冲日期应大于等于红票日期"), MsgStyle::Warning);
        return;
    }
    // Unlike automatic, the rate is checked before the counterparty field is restored.
    if (!checkRate(Combo1, lblMoney, edtRate))
        return;
    Edit2->setText(shownCounterparty());
    // frmHand gets this dialog itself. load returning false means there are no blue documents to
    // choose from.
    frmHand dialog(*this);
    if (!dialog.load()) {
        ShowMsg(QStringLiteral("没有符合条件的蓝票"), MsgStyle::Warning);
        return;
    }
    ModalSeam::execDialog(&dialog);
}

void frmRed::settleOffsets()
{
    // Walks from the last row up, so removing a row never shifts a row still to be visited.
    // Example: a balance of 500 with an offset of 200 leaves 300 in both the grid and m_reds,
    // while an offset of 500 removes the row from both.
    for (int r = int(m_reds.size()); r >= 1; --r) {
        const QString offset = SuperGrid1->TextMatrix(r, ColOffset).trimmed();
        if (offset.isEmpty())
            continue;
        const Money left = cellMoney(SuperGrid1, r, ColBalance) - Money::fromString(offset);
        SuperGrid1->SetTextMatrix(r, ColOffset, QString());
        if (left.isZero()) {
            SuperGrid1->RemoveItem(r);
            m_reds.remove(r - 1);
            continue;
        }
        SuperGrid1->SetTextMatrix(r, ColBalance, money(left));
        m_reds[r - 1].balance_f = left;
    }
    // Once every row is gone, the grid returns to its blank start and the list buttons are
    // disabled.
    if (m_reds.isEmpty())
        empty();
}

void frmRed::clearOffsets()
{
    // Empties the offset amounts without touching the balances.
    for (int r = 1; r <= m_reds.size(); ++r)
        SuperGrid1->SetTextMatrix(r, ColOffset, QString());
}
