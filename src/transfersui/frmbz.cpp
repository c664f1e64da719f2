/*
 * Merges one party's open receivable or payable documents into another party. The user fills in
 * the date, the transferring party, the receiving party, the currency, the department, the person
 * and the kinds. find locks the transferring party and loads its lines into the grid. Each line
 * carries a merge amount, the balance by default, and the last two rows hold the debit and credit
 * totals. ok checks the merge, posts it, offers a voucher and then clears the grid. m_lines[i] is
 * grid row i+1, m_lock holds the locked party from find until done, and m_refused passes a refused
 * cell edit on to ok.
 */
#include "transfersui/frmbz.h"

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
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace MergeOffset;
using namespace OffsetFrame;

namespace {

// The labels of the two total rows at the bottom of the grid, shown in the type column.
const QString kDebitTotal = QStringLiteral("  借方合计");
const QString kCreditTotal = QStringLiteral("  贷方合计");

} // namespace

// The lock key depends on the side, and the task code joins the session flag to a fixed suffix.
frmBZ::frmBZ(QWidget *parent)
    : QDialog(parent), m_lock(receivables() ? QStringLiteral("90") : QStringLiteral("91")),
      m_task(gSession.cFlag + QLatin1String("050504"))
{
    setObjectName(QStringLiteral("frmBZ"));
    setWindowTitle(bySide("应付冲应付", "应收冲应收"));
    setProperty("HelpContextID", receivables() ? 34006004 : 35005004);

    const auto edit = [this](const QString &name, int width = 130) { return newField(this, name, this, width); };
    // Every reference button is kept in m_buttons, which FieldEvents also receives, and it presses
    // pressButton for its own field.
    const auto refButton = [this](QLineEdit *field, const QString &name) {
        return newRefButton(this, field, name, m_buttons, [this, field] { pressButton(field); });
    };
    edtDate = edit(QStringLiteral("edtDate"), 110);
    edtDw1 = edit(QStringLiteral("edtDw1"));
    edtDw2 = edit(QStringLiteral("edtDw2"));
    edtDept = edit(QStringLiteral("edtDept"));
    edtPsn = edit(QStringLiteral("edtPsn"));
    cmdBz = new QComboBox(this);
    cmdBz->setObjectName(QStringLiteral("cmdBz"));
    // The combo gets the same event filter as the fields, so FieldEvents also handles its key and
    // focus events.
    cmdBz->installEventFilter(this);
    FillExchCombo(cmdBz, 0);
    edtRate = edit(QStringLiteral("edtRate"), 100);
    // The rate is not typed; choosing a currency calls proposeRate to fill it.
    edtRate->setEnabled(false);
    ChkHk = new QCheckBox(QStringLiteral("货款"), this);
    ChkHk->setObjectName(QStringLiteral("ChkHk"));
    ChkHk->setChecked(true);
    ChkPre = new QCheckBox(bySide("预付款", "预收款"), this);
    ChkPre->setObjectName(QStringLiteral("ChkPre"));
    ChkYsk = new QCheckBox(bySide("其他应付款", "其他应收款"), this);
    ChkYsk->setObjectName(QStringLiteral("ChkYsk"));
    ChkYsk->setChecked(true);

    auto *fields = new QGridLayout;
    // Each group takes three grid columns: a label at c, the widget at c+1 and an optional button
    // at c+2. The groups start at columns 0, 3 and 6.
    const auto row = [&](int r, int c, const QString &label, QWidget *w, QToolButton *b = nullptr) {
        fields->addWidget(new QLabel(label, this), r, c);
        fields->addWidget(w, r, c + 1);
        if (b)
            fields->addWidget(b, r, c + 2);
    };
    row(0, 0, QStringLiteral("日  期"), edtDate, refButton(edtDate, QStringLiteral("cmdDate")));
    row(1, 0, QStringLiteral("转出户"), edtDw1, refButton(edtDw1, QStringLiteral("cmdDw1")));
    row(2, 0, QStringLiteral("转入户"), edtDw2, refButton(edtDw2, QStringLiteral("cmdDw2")));
    row(0, 3, QStringLiteral("币  种"), cmdBz);
    row(1, 3, QStringLiteral("汇  率"), edtRate);
    row(0, 6, QStringLiteral("部  门"), edtDept, refButton(edtDept, QStringLiteral("cmdDept")));
    row(1, 6, QStringLiteral("业务员"), edtPsn, refButton(edtPsn, QStringLiteral("cmdPsn")));
    auto *kinds = new QHBoxLayout;
    for (QCheckBox *c : {ChkHk, ChkPre, ChkYsk})
        kinds->addWidget(c);
    fields->addLayout(kinds, 2, 3, 1, 6);
    // Columns 2 and 8 hold the buttons, and the stretch in column 9 keeps the fields packed to the
    // left.
    fields->setColumnMinimumWidth(2, 26);
    fields->setColumnMinimumWidth(8, 26);
    fields->setColumnStretch(9, 1);

    const auto button = [this](const QString &name, const QString &text) { return newButton(this, name, text); };
    cmdFind = button(QStringLiteral("cmdFind"), QStringLiteral("查找"));
    cmdAll = button(QStringLiteral("cmdAll"), QStringLiteral("全选"));
    cmdNone = button(QStringLiteral("cmdNone"), QStringLiteral("全消"));
    cmdOk = button(QStringLiteral("cmdOk"), QStringLiteral("确认"));
    cmdCancel = button(QStringLiteral("cmdCancel"), QStringLiteral("取消"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {cmdFind, cmdAll, cmdNone})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);

    SuperGrid1 = new SuperGrid(this);
    SuperGrid1->setObjectName(QStringLiteral("SuperGrid1"));
    SuperGrid1->SetCols(Cols);
    SuperGrid1->SetFixedCols(0);
    SuperGrid1->SetRows(2);
    SuperGrid1->SetFixedRows(1);
    // The grid has a header row, one row per line and two total rows.
    SuperGrid1->SetFormatString(QStringLiteral("主号|子号|^ 单据类型 |^ 单据编号 |单据日期|摘    要|产品名称|^方向|^ 金    额 "
                                               "|^ 余    额 |并账金额"));
    const bool byLine = gAccPara.iVertStyle == 3;
    // The main and sub number columns are hidden, and the product name shows only when iVertStyle
    // is 3.
    const int widths[] = {0, 0, 1100, 1400, 1300, 1600, byLine ? 1400 : 0, 500, 1300, 1300, 1300};
    for (int c = 0; c < Cols; ++c)
        SuperGrid1->SetColWidth(c, widths[c]);
    for (int c : {ColAmount, ColBalance, ColMerge})
        SuperGrid1->SetColAlignment(c, 7);
    // The merge amount is the only column that is typed, with two decimals.
    SuperGrid1->DefineCol(ColMerge, 16, 0, SuperGrid::DecimalInput, 2);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(SuperGrid1, 1);
    layout->addLayout(buttons);
    resize(940, 520);

    connect(cmdFind, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { find(); }); });
    connect(cmdAll, &QPushButton::clicked, this, &frmBZ::selectAll);
    connect(cmdNone, &QPushButton::clicked, this, &frmBZ::selectNone);
    connect(cmdOk, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { ok(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdBz, &QComboBox::activated, this, [this] { proposeRate(cmdBz->currentText(), dateOf(edtDate), {edtRate}); });
    // Setting cancel to 1 refuses a merge amount that checkAmount rejects, and the edit stays
    // open.
    connect(SuperGrid1, &SuperGrid::CellCheck, this, [this](QString &text, int &cancel, int row, int col) {
        if (col == ColMerge && !checkAmount(row, text))
            cancel = 1;
    });
    // When an edit ends, the totals are recomputed on a later turn of the event loop rather than
    // inside the signal.
    connect(SuperGrid1, &SuperGrid::EditStateChange, this, [this](bool editing) {
        if (!editing)
            QTimer::singleShot(0, this, [this] { sumMerged(); });
    });
    // A double-click toggles a line, filling an empty merge cell with the full balance and
    // clearing a filled one. Clicks on the merge column itself, on the header and on the total
    // rows are ignored.
    connect(SuperGrid1, &GridBase::DblClick, this, [this](int row, int col) {
        if (col == ColMerge || row < 1 || row > m_lines.size())
            return;
        const bool set = SuperGrid1->TextMatrix(row, ColMerge).trimmed().isEmpty();
        SuperGrid1->SetTextMatrix(row, ColMerge, set ? SuperGrid1->TextMatrix(row, ColBalance) : QString());
        sumMerged();
    });

    // Down the columns of the fields, then the kinds and the list.
    QWidget *order[] = {edtDate, edtDw1, edtDw2, cmdBz, edtRate, edtDept, edtPsn, ChkHk, ChkPre, ChkYsk,
                        cmdFind, cmdAll, cmdNone, cmdOk, cmdCancel, SuperGrid1};
    // Links each widget to the next, in the order of the array.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The date defaults to the login date, and the grid starts with one empty row that is locked.
    edtDate->setText(NormalizeDate(gSession.dLoginDate, false));
    empty();
    edtDate->setFocus();
}

frmBZ::~frmBZ()
{
    // Ends the task only if done() has not already ended it.
    if (!m_task.isEmpty())
        TaskEnd(m_task);
}

void frmBZ::done(int result)
{
    // The party lock is released on every way the dialog closes.
    m_lock.release();
    if (!m_task.isEmpty())
        TaskEnd(std::exchange(m_task, QString()));
    QDialog::done(result);
}

bool frmBZ::eventFilter(QObject *watched, QEvent *event)
{
    // FieldEvents receives the dialog, the cancel button, the reference buttons and the check and
    // press callbacks. Events it does not take go on to QDialog.
    const OffsetFrame::FieldEvents events{this, cmdCancel, &m_buttons, [this](QLineEdit *f) { return checkField(f); },
                                          [this](QLineEdit *f) { pressButton(f); }};
    return events.filter(watched, event) || QDialog::eventFilter(watched, event);
}

// Turns the text shown for a party into its code with mode 1, whereas checkField uses mode 2 to
// get the text to show.
QString frmBZ::codeOf(const QString &text) const
{
    EngineContext ctx = SessionEngineContext();
    return GetDwNameEx(ctx, text, 1);
}

bool frmBZ::checkField(QLineEdit *field)
{
    const QString text = field->text().trimmed();
    // Empty fields pass, and so does the rate field, which ok parses as a number.
    if (text.isEmpty() || field == edtRate)
        return true;
    EngineContext ctx = SessionEngineContext();
    if (field == edtDate) {
        const QString date = NormalizeDate(text, false);
        if (date.isEmpty()) {
            ShowMsg(QStringLiteral("日期非法"), MsgStyle::Warning);
            return false;
        }
        field->setText(date);
        return true;
    }
    // An unknown party is refused and its field cleared, and a known one is shown in its resolved
    // form.
    if (field == edtDw1 || field == edtDw2) {
        const QString shown = GetDwNameEx(ctx, text, 2);
        if (shown.isEmpty()) {
            ShowMsg(bySide("供应商非法", "客户非法"), MsgStyle::Warning);
            field->clear();
            return false;
        }
        field->setText(shown);
        return true;
    }
    if (field == edtDept)
        return checkDeptField(field, QStringLiteral("部门非法"), MsgStyle::Warning);
    // Anything left is the person field.
    return checkPersonField(field, QStringLiteral("业务员非法"), MsgStyle::Warning);
}

void frmBZ::pressButton(QLineEdit *field)
{
    if (field == edtDate) {
        pickDateInto(this, field, QStringLiteral("日期"));
        return;
    }
    // Party fields open picker kind 0 for receivables and 1 otherwise; the department opens 9 and
    // the person 10.
    pickInto(field, field == edtDw1 || field == edtDw2 ? (receivables() ? 0 : 1) : field == edtDept ? 9 : 10);
}

void frmBZ::find()
{
    const QString text = edtDw1->text().trimmed();
    if (text.isEmpty()) {
        ShowMsg(QStringLiteral("请您选择输入转出户"), MsgStyle::Warning);
        edtDw1->setFocus();
        return;
    }
    // A blank date falls back to the login date before CheckDate judges it.
    if (edtDate->text().trimmed().isEmpty())
        edtDate->setText(NormalizeDate(gSession.dLoginDate, false));
    if (const QString refusal = CheckDate(SessionEngineContext(), dateOf(edtDate)); !refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Warning);
        edtDate->setFocus();
        return;
    }
    if (!ChkHk->isChecked() && !ChkYsk->isChecked() && !ChkPre->isChecked()) {
        ShowMsg(Text::NoKind, MsgStyle::Warning);
        return;
    }
    // With no currency chosen, the first entry is used.
    if (cmdBz->currentIndex() < 0)
        cmdBz->setCurrentIndex(0);
    const QString code = codeOf(text);
    // If the party cannot be locked, find stops and the lines already shown stay as they were.
    if (!m_lock.take(text, code))
        return;
    EngineContext ctx = SessionEngineContext();
    Search s;
    s.dwCode = code;
    s.currency = cmdBz->currentText();
    s.date = dateOf(edtDate);
    const QString dept = edtDept->text().trimmed(), person = edtPsn->text().trimmed();
    // Department and person are turned into codes, and blank fields pass empty strings.
    s.deptCode = dept.isEmpty() ? QString() : GetDepName(ctx, dept, 1);
    s.person = person.isEmpty() ? QString() : GetPersonName(ctx, person, 1);
    s.goods = ChkHk->isChecked();
    s.others = ChkYsk->isChecked();
    s.prepayments = ChkPre->isChecked();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QVector<Line> lines;
    // The wait cursor is restored on both paths; on an error the grid keeps its previous lines.
    try {
        lines = Lines(ctx, s);
    } catch (const KdError &e) {
        QApplication::restoreOverrideCursor();
        ShowMsg(e.description(), MsgStyle::Stop);
        return;
    }
    QApplication::restoreOverrideCursor();
    fill(lines);
}

void frmBZ::empty()
{
    SuperGrid1->SetRows(1);
    SuperGrid1->SetRows(2);
    for (int c = 0; c < Cols; ++c)
        lockCell(SuperGrid1, 1, c, true);
    // With m_lines empty, the select buttons are disabled and ok does nothing.
    m_lines.clear();
    cmdAll->setEnabled(false);
    cmdNone->setEnabled(false);
}

void frmBZ::fill(const QVector<Line> &lines)
{
    empty();
    if (lines.isEmpty())
        return;
    SuperGrid1->SetRows(1);
    // The row count is the header, one row per line and two total rows, so four lines give seven
    // rows with the totals in rows 5 and 6.
    SuperGrid1->SetRows(int(lines.size()) + 3);
    Money debit[2], credit[2];
    for (int i = 0; i < lines.size(); ++i) {
        const Line &l = lines.at(i);
        const int r = i + 1;
        // The inventory code and line id are written only when the line id is non-zero.
        if (l.doc.lineId) {
            SuperGrid1->SetTextMatrix(r, ColInv, l.doc.invCode);
            SuperGrid1->SetTextMatrix(r, ColLine, QString::number(l.doc.lineId));
        }
        SuperGrid1->SetTextMatrix(r, ColType, l.doc.typeName);
        SuperGrid1->SetTextMatrix(r, ColId, l.doc.id);
        SuperGrid1->SetTextMatrix(r, ColDate, l.doc.date.toString(QStringLiteral("yyyy-MM-dd")));
        SuperGrid1->SetTextMatrix(r, ColDigest, l.doc.digest);
        SuperGrid1->SetTextMatrix(r, ColInvName, l.doc.invName);
        SuperGrid1->SetTextMatrix(r, ColDir, l.debit ? QStringLiteral("借") : QStringLiteral("贷"));
        SuperGrid1->SetTextMatrix(r, ColAmount, money(l.doc.amount_f));
        SuperGrid1->SetTextMatrix(r, ColBalance, money(l.doc.balance_f));
        // The merge amount starts at the full balance, so every line is selected by default.
        SuperGrid1->SetTextMatrix(r, ColMerge, money(l.doc.balance_f));
        // Index 0 totals the amounts and index 1 the balances, kept apart for debit and credit
        // lines.
        Money *sums = l.debit ? debit : credit;
        sums[0] += l.doc.amount_f;
        sums[1] += l.doc.balance_f;
        for (int c = 0; c < Cols; ++c) {
            lockCell(SuperGrid1, r, c, c != ColMerge);
            // Lines with a negative balance are painted red in every column before the merge
            // column.
            if (l.doc.balance_f < Money() && c < ColMerge)
                SuperGrid1->SetCellForeColor(r, c, QColor(Qt::red));
        }
    }
    const int last = SuperGrid1->Rows() - 1;
    SuperGrid1->SetTextMatrix(last - 1, ColType, kDebitTotal);
    SuperGrid1->SetTextMatrix(last, ColType, kCreditTotal);
    for (int r : {last - 1, last}) {
        const Money *sums = r == last ? credit : debit;
        SuperGrid1->SetTextMatrix(r, ColAmount, money(sums[0]));
        SuperGrid1->SetTextMatrix(r, ColBalance, money(sums[1]));
        for (int c = 0; c < Cols; ++c)
            lockCell(SuperGrid1, r, c, true);
    }
    // m_lines is set only after the rows are written; sumMerged and the row checks depend on it.
    m_lines = lines;
    sumMerged();
    cmdAll->setEnabled(true);
    cmdNone->setEnabled(true);
    SuperGrid1->SetRow(1);
    SuperGrid1->SetCol(ColMerge);
}

void frmBZ::sumMerged()
{
    // Without lines there are no total rows to write.
    if (m_lines.isEmpty())
        return;
    Money debit, credit;
    // Adds each line's merge cell to the debit or credit total by its direction; an empty cell is
    // parsed as money like any other.
    for (int i = 0; i < m_lines.size(); ++i)
        (m_lines.at(i).debit ? debit : credit) += cellMoney(SuperGrid1, i + 1, ColMerge);
    const int last = SuperGrid1->Rows() - 1;
    SuperGrid1->SetTextMatrix(last - 1, ColMerge, money(debit));
    SuperGrid1->SetTextMatrix(last, ColMerge, money(credit));
}

bool frmBZ::checkAmount(int row, QString &text)
{
    // The flag is reset on every check, so ok reads only the result of the edit it has just ended.
    m_refused = false;
    // Rows outside the lines, meaning the header and the totals, are never checked.
    if (row < 1 || row > m_lines.size())
        return true;
    const Money amount = Money::fromString(text.trimmed().remove(QLatin1Char(',')));
    const QString refusal = CheckAmount(amount, m_lines.at(row - 1).doc.balance_f);
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Stop);
        m_refused = true;
        return false;
    }
    // A zero amount is stored as an empty cell, which a double-click then treats as unselected.
    text = amount.isZero() ? QString() : money(amount);
    return true;
}

void frmBZ::selectAll()
{
    // Ends any open edit before the whole column is rewritten.
    SuperGrid1->EndEdit();
    for (int i = 0; i < m_lines.size(); ++i)
        SuperGrid1->SetTextMatrix(i + 1, ColMerge, SuperGrid1->TextMatrix(i + 1, ColBalance));
    sumMerged();
}

void frmBZ::selectNone()
{
    SuperGrid1->EndEdit();
    for (int i = 0; i < m_lines.size(); ++i)
        SuperGrid1->SetTextMatrix(i + 1, ColMerge, QString());
    sumMerged();
}

void frmBZ::ok()
{
    // Commits a pending edit; if checkAmount refused it, nothing is posted.
    if (SuperGrid1->EditState()) {
        SuperGrid1->EndEdit();
        if (m_refused)
            return;
    }
    if (edtDate->text().trimmed().isEmpty())
        edtDate->setText(NormalizeDate(gSession.dLoginDate, false));
    // Puts the locked party's text back into the field, so the field matches the lines even if it
    // was edited after find.
    if (!m_lock.text().isEmpty())
        edtDw1->setText(m_lock.text());
    if (m_lines.isEmpty())
        return;
    EngineContext ctx = SessionEngineContext();
    Merge merge;
    // The source code comes from the lock, not from the field.
    merge.fromCode = m_lock.code();
    const QString target = edtDw2->text().trimmed();
    merge.toCode = target.isEmpty() ? QString() : codeOf(target);
    merge.currency = cmdBz->currentText();
    // Commas are removed, and text that cannot be read gives a rate of 0.
    merge.rate = edtRate->text().trimmed().remove(QLatin1Char(',')).toDouble();
    merge.date = dateOf(edtDate);
    merge.lines = m_lines;
    // merge.amounts runs parallel to merge.lines, in row order.
    for (int i = 0; i < m_lines.size(); ++i)
        merge.amounts << cellMoney(SuperGrid1, i + 1, ColMerge);
    const QString refusal = Check(ctx, merge);
    if (!refusal.isEmpty()) {
        // Three refusals are shown as Stop and the rest as Warning. Focus then moves to the field
        // the refusal concerns, and date refusals are recognised by their prefix.
        const bool stop = refusal == Text::Inconsistent || refusal == Text::Illegal || refusal == Text::OverBalance;
        ShowMsg(refusal, stop ? MsgStyle::Stop : MsgStyle::Warning);
        if (refusal == Text::NoTarget || refusal == Text::SameParty || refusal == Text::UnknownTarget)
            edtDw2->setFocus();
        else if (refusal == Text::BadRate)
            edtRate->setFocus();
        else if (refusal.startsWith(QStringLiteral("转账日期")))
            edtDate->setFocus();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Result r;
    try {
        // A KdError is caught into r.error, so the cursor is restored and the engine messages are
        // shown either way.
        r = Post(ctx, merge);
    } catch (const KdError &e) {
        r.error = e.description();
    }
    QApplication::restoreOverrideCursor();
    ShowMessages(ctx.messages);
    // An empty cancel number counts as a failed posting. On success, only the answer 6 makes the
    // voucher, under kind "BZ".
    if (r.cancelNo.isEmpty()) {
        ShowMsg(QStringLiteral("记账失败"), MsgStyle::Warning);
    } else {
        if (ShowMsg(QStringLiteral("是否立即制单"), MsgStyle::Question) == 6)
            MakeVoucherNowUi(QStringLiteral("BZ"), r.cancelNo);
        ShowMsg(PrepayOffset::Text::Success(), MsgStyle::Information);
    }
    // The grid is cleared after either outcome, but the lock is not released here.
    empty();
}
