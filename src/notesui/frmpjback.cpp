/*
 * Runs a note's endorsement step and, when the endorsement offsets payables, a second dialog that
 * spreads the amount over the endorsee's open payables. frmPJBack gathers its fields into an
 * EndorseInput and has CheckEndorsement judge them. It then either posts a plain endorsement or
 * resolves the endorsee to a vendor and loads that vendor's open payables. With no open payables
 * the whole amount may go as a prepayment. Otherwise frmBackAP lists the payables, lets the user
 * set each offset through its EndorseOffsets and posts the endorsement with them. Both routes post
 * under process type "9E".
 */
#include "notesui/notestepdialogs.h"

#include "common/archivelookups.h"
#include "common/sessioncontext.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "kit/kderror.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "vouchersui/makevoucherui.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Notes;

namespace {

// Reference-window kind that SelectRef receives for the endorsee's F2 lookup.
constexpr int kVendorRef = 1;
// Grid columns of frmBackAP; OffsetCols is their count, 8. OffMain and OffLine get width 0 and
// stay hidden, and OffLine is filled only when offsets go by line.
enum OffsetCol { OffMain, OffLine, OffType, OffNumber, OffDate, OffProduct, OffRemain, OffAmount, OffsetCols };

} // namespace

// ---- frmPJBack -----------------------------------------------------------------

frmPJBack::frmPJBack(frmPJsign *registerWindow, QWidget *parent)
    : frmNoteStep(registerWindow, QStringLiteral("frmPJBack"), QStringLiteral("票据背书"), parent)
{
    // The date field is not kept here; ok() and input() read it through the base's m_date.
    addField(QStringLiteral("Edit1_0"), QStringLiteral("背书日期"));
    m_amount = addField(QStringLiteral("Edit1_1"), QStringLiteral("背书金额"));
    m_endorsee = addField(QStringLiteral("Edit1_2"), QStringLiteral("被背书单位"));
    m_interest = addField(QStringLiteral("Edit1_3"), QStringLiteral("利    息"));
    m_expense = addField(QStringLiteral("Edit1_4"), QStringLiteral("费    用"));
    m_account = addField(QStringLiteral("Edit1_5"), QStringLiteral("对应科目"));
    markAccount(m_account);
    auto *way = new QGroupBox(QStringLiteral("背书方式"), this);
    Option1 = new QRadioButton(QStringLiteral("冲销应付账款"), way);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option2 = new QRadioButton(QStringLiteral("其    他"), way);
    Option2->setObjectName(QStringLiteral("Option2"));
    auto *ways = new QHBoxLayout(way);
    ways->addWidget(Option1);
    ways->addWidget(Option2);
    // The plain way is the default, so a plain endorsement stays reachable when Option1 is
    // disabled below.
    Option2->setChecked(true);
    addRow({}, way);
    Label7 = new QLabel(QStringLiteral("失败"), this);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->hide();
    // The amount proposes the whole balance, which leaves nothing over or under it, so interest
    // and expense start at 0.00.
    m_amount->setText(balance().toGroupedString(2));
    m_interest->setText(QStringLiteral("0.00"));
    m_expense->setText(QStringLiteral("0.00"));
    EngineContext ctx = SessionEngineContext();
    bool offsetWay = false;
    // A failing settings query leaves offsetWay false, which disables the offset way instead of
    // stopping the dialog.
    try {
        offsetWay = OffsetWayEnabled(ctx);
    } catch (const KdError &) {
    }
    Option1->setEnabled(offsetWay);
    connect(Option1, &QRadioButton::toggled, this, [this] { wayChosen(); });
    finishLayout();
}

EndorseInput frmPJBack::input() const
{
    EndorseInput in;
    in.date = m_date->text();
    in.amount = m_amount->text();
    in.endorsee = m_endorsee->text();
    in.interest = m_interest->text();
    in.expense = m_expense->text();
    in.account = m_account->text();
    in.offsetPayables = Option1->isChecked();
    return in;
}

void frmPJBack::wayChosen()
{
    // Offsetting posts against payables instead of a typed account, so the account is cleared and
    // locked. Switching back only unlocks it and leaves it empty.
    const bool offset = Option1->isChecked();
    if (offset)
        m_account->clear();
    m_account->setEnabled(!offset);
}

bool frmPJBack::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_endorsee && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F2) {
        // F2 replaces the endorsee with the reference window's choice on either way. The event is
        // consumed, so the base filter never sees this key.
        m_endorsee->setText(SelectRef(kVendorRef));
        m_endorsee->setFocus();
        return true;
    }
    return frmNoteStep::eventFilter(watched, event);
}

bool frmPJBack::checkField(QLineEdit *field)
{
    // A typed amount derives interest and expense from the balance. With a balance of 1,000.00,
    // typing 1,050 sets interest 50.00 and expense 0.00, while 950 sets interest 0.00 and expense
    // 50.00.
    if (field == m_amount && !field->text().trimmed().isEmpty()) {
        const Money amount = AmountOf(field->text());
        const Split split = SplitOf(balance(), amount);
        m_interest->setText(split.interest.toString(2));
        m_expense->setText(split.expense.toString(2));
        field->setText(amount.toString(2));
        return true;
    }
    if ((field == m_interest || field == m_expense) && !field->text().trimmed().isEmpty()) {
        field->setText(AmountOf(field->text()).toGroupedString(2));
        return true;
    }
    // The endorsee must be a known vendor only on the offset way. Its text becomes the name
    // GetVenName returns, and an unknown one is cleared and refused.
    if (field == m_endorsee && Option1->isChecked() && !field->text().trimmed().isEmpty()) {
        EngineContext ctx = SessionEngineContext();
        const QString name = GetVenName(ctx, field->text().trimmed(), 0);
        if (name.isEmpty()) {
            ShowMsg(QStringLiteral("被背书单位不存在!"), MsgStyle::Stop);
            field->clear();
            return false;
        }
        field->setText(name);
        return true;
    }
    return frmNoteStep::checkField(field);
}

void frmPJBack::ok()
{
    EngineContext ctx = SessionEngineContext();
    dateText();
    const EndorseInput in = input();
    StepCheck check;
    try {
        // Engine errors become a refusal with no focus field, so they take the same message path
        // as failed checks.
        check = CheckEndorsement(ctx, m_note, in);
    } catch (const KdError &e) {
        check = Detail::Refuse(e.description(), StepField::None);
    }
    // Only this refusal also resets the amount to 0.00.
    if (check.message == QStringLiteral("背书日期应大于等于收到日期"))
        m_amount->setText(QStringLiteral("0.00"));
    if (!check.ok()) {
        ShowMsg(check.message, MsgStyle::Warning);
        // Only date, amount, party and account refusals move the focus. Any other focus value
        // hands focusField a null widget.
        QWidget *field = check.focus == StepField::Date     ? static_cast<QWidget *>(m_date)
                         : check.focus == StepField::Amount  ? m_amount
                         : check.focus == StepField::Party   ? m_endorsee
                         : check.focus == StepField::Account ? m_account
                                                             : nullptr;
        focusField(field);
        return;
    }
    // OK is disabled from here so a second click cannot post twice. The plain route does not
    // re-enable it itself.
    cmdOk->setEnabled(false);
    if (!in.offsetPayables) {
        QString no;
        try {
            // A posting exception is handled like a failed posting: booked() gets an empty number.
            no = PostEndorsement(ctx, m_note, in);
        } catch (const KdError &) {
            no.clear();
        }
        ShowMessages(ctx.messages);
        booked(QStringLiteral("9E"), no);
        return;
    }
    QString vendor;
    try {
        // The endorsee is resolved again here with mode 1, where the focus-out check used mode 0.
        // The name it yields keys the payables lookup.
        vendor = GetVenName(ctx, in.endorsee.trimmed(), 1);
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
        cmdOk->setEnabled(true);
        return;
    }
    if (vendor.isEmpty()) {
        ShowMsg(QStringLiteral("被背书单位") + in.endorsee + QStringLiteral("不存在"), MsgStyle::Warning);
        cmdOk->setEnabled(true);
        return;
    }
    // check.date is the step date that the check accepted, and it is passed on to the payables
    // lookup.
    offsetPayables(in, vendor, check.date);
    // offsetPayables may have accepted this dialog. OK comes back only while the dialog is still
    // open, for example after the offsets dialog was cancelled.
    if (isVisible())
        cmdOk->setEnabled(true);
}

void frmPJBack::offsetPayables(const EndorseInput &in, const QString &vendor, const QDate &date)
{
    EngineContext ctx = SessionEngineContext();
    QVector<OffsetRow> rows;
    bool byLine = false;
    try {
        // byLine decides both the payables query and whether the grid shows the line and product
        // columns.
        byLine = OffsetByLine(ctx);
        rows = EndorseeOpenPayables(ctx, vendor, date, byLine);
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Stop);
        return;
    }
    if (rows.isEmpty()) {
        // 6 is the Yes answer. Any other answer leaves the step open without posting.
        if (ShowMsg(Text::AllAsPrepay, MsgStyle::Question) != 6)
            return;
        QString no;
        try {
            // An empty EndorseOffsets posts the endorsement with no payable offset.
            no = PostEndorsementOffset(ctx, m_note, in, EndorseOffsets({}));
        } catch (const KdError &) {
            no.clear();
        }
        ShowMessages(ctx.messages);
        booked(QStringLiteral("9E"), no);
        return;
    }
    // The offsets dialog posts by itself. This dialog learns only through succeeded() whether it
    // did.
    frmBackAP offsets(m_note, in, rows, byLine, this);
    ModalSeam::execDialog(&offsets);
    if (offsets.succeeded()) {
        Label7->setText(QStringLiteral("成功"));
        // Only on success is the register refreshed and this step closed. A cancelled or failed
        // offsets dialog leaves the step open for another try.
        m_register->refresh();
        accept();
    }
}

// ---- frmBackAP -----------------------------------------------------------------

frmBackAP::frmBackAP(const StepNote &note, const EndorseInput &in, QVector<OffsetRow> rows, bool byLine,
                     QWidget *parent)
    : QDialog(parent), m_note(note), m_input(in), m_offsets(std::move(rows))
{
    setObjectName(QStringLiteral("frmBackAP"));
    setWindowTitle(QStringLiteral("冲销应付账款"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    SuperGrid1 = new SuperGrid(this);
    SuperGrid1->setObjectName(QStringLiteral("SuperGrid1"));
    SuperGrid1->SetCols(OffsetCols);
    SuperGrid1->SetFixedCols(0);
    SuperGrid1->SetFixedRows(1);
    // Row 0 is the header, rows 1 to n hold the payables and the last row holds the total. Three
    // payables give 5 rows, with the total in row 4.
    SuperGrid1->SetRows(int(m_offsets.rows().size()) + 2);
    SuperGrid1->SetFormatString(
        QStringLiteral("主号|子号|< 单据类型 |< 单据编号 |< 单据日期 |< 产品名称 |>  余    额  |>  冲销金额  "));
    // The product column has width only when payables go by line.
    const int widths[OffsetCols] = {0, 0, 1200, 1200, 1000, byLine ? 1000 : 0, 1600, 1600};
    for (int c = 0; c < OffsetCols; ++c) {
        SuperGrid1->SetColWidth(c, widths[c]);
        SuperGrid1->SetFixedAlignment(c, 4);
    }
    // The offset column takes decimal input with 2 places.
    SuperGrid1->DefineCol(OffAmount, 0, 0, SuperGrid::DecimalInput, 2);
    Money sum;
    for (int i = 0; i < m_offsets.rows().size(); ++i) {
        const OffsetRow &r = m_offsets.rows().at(i);
        const int row = i + 1;
        if (byLine)
            SuperGrid1->SetTextMatrix(row, OffLine, QString::number(r.lineId));
        SuperGrid1->SetTextMatrix(row, OffType, r.typeName);
        SuperGrid1->SetTextMatrix(row, OffNumber, r.number);
        SuperGrid1->SetTextMatrix(row, OffDate, r.date.toString(QStringLiteral("yyyy-MM-dd")));
        SuperGrid1->SetTextMatrix(row, OffProduct, r.product);
        SuperGrid1->SetTextMatrix(row, OffRemain, r.balance.toGroupedString(2));
        sum += r.balance;
    }
    // The total row sums the balances of all listed payables.
    const int total = SuperGrid1->Rows() - 1;
    SuperGrid1->SetTextMatrix(total, OffType, QStringLiteral("合    计"));
    SuperGrid1->SetTextMatrix(total, OffRemain, sum.toGroupedString(2));
    showAmounts();
    // Only the offset of a document's row takes typing; a red row follows
    // its document's blue rows.
    const auto lockCell = [this] {
        // Grid row r shows payables row r-1. The header and total rows fall outside 0..n-1 and
        // stay locked, as does any row whose balance is not positive.
        const int row = SuperGrid1->Row(), col = SuperGrid1->Col();
        const int index = row - 1;
        const bool open = col == OffAmount && index >= 0 && index < m_offsets.rows().size()
                          && m_offsets.rows().at(index).balance > Money();
        SuperGrid1->SetCellLocked(!open);
    };
    connect(SuperGrid1, &GridBase::EnterCell, this, lockCell);
    connect(SuperGrid1, &SuperGrid::CellCheck, this, [this](QString &text, int &cancel, int row, int) {
        // When enter refuses the text, the grid cancels the edit. Otherwise the cell shows the
        // amount EndorseOffsets kept, blank when the row holds none, in place of the typed text.
        enter(row - 1, text, &cancel);
        if (!cancel) {
            const auto a = m_offsets.amount(row - 1);
            text = a ? a->toGroupedString(2) : QString();
        }
    });
    connect(SuperGrid1, &GridBase::DblClick, this, [this](int row, int col) {
        // A double-click on any other column of a payables row toggles its offset, while the
        // amount column is left to typing. The header and total rows are ignored.
        if (col == OffAmount || row < 1 || row > m_offsets.rows().size())
            return;
        const QString refusal = m_offsets.toggle(row - 1);
        if (!refusal.isEmpty())
            ShowMsg(refusal, MsgStyle::Warning);
        // All amounts are redrawn after each toggle, whether it was refused or not.
        showAmounts();
    });

    auto *ok = new QPushButton(QStringLiteral("确认"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setAutoDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setAutoDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(SuperGrid1, 1);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { this->ok(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 360);
    SuperGrid1->setFocus();
    // With at least one payables row, the cursor starts on the first row's offset. lockCell is run
    // once by hand so that the starting cell's lock matches it.
    if (SuperGrid1->Rows() > 2) {
        SuperGrid1->SetRow(1);
        SuperGrid1->SetCol(OffAmount);
    }
    lockCell();
}

void frmBackAP::enter(int row, const QString &text, int *cancel)
{
    const QString refusal = m_offsets.enter(row, text);
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Warning);
        *cancel = 1;
        return;
    }
    // The other rows of the document follow after the grid took this one.
    QTimer::singleShot(0, this, [this] { showAmounts(); });
}

void frmBackAP::showAmounts()
{
    // Rows without an amount show blank, and the total row shows the total of EndorseOffsets.
    for (int i = 0; i < m_offsets.rows().size(); ++i) {
        const auto a = m_offsets.amount(i);
        SuperGrid1->SetTextMatrix(i + 1, OffAmount, a ? a->toGroupedString(2) : QString());
    }
    SuperGrid1->SetTextMatrix(SuperGrid1->Rows() - 1, OffAmount, m_offsets.total().toGroupedString(2));
}

void frmBackAP::ok()
{
    // EndEdit commits the open cell, and a result of 1 stops OK before any check.
    if (SuperGrid1->EndEdit() == 1)
        return;
    QString message;
    // The offsets are judged against the endorsement amount. Refused ends here, and AskPrepay
    // posts only after a Yes (6).
    const EndorseOffsets::Verdict verdict = m_offsets.check(AmountOf(m_input.amount), &message);
    if (verdict == EndorseOffsets::Verdict::Refused) {
        ShowMsg(message, MsgStyle::Warning);
        return;
    }
    if (verdict == EndorseOffsets::Verdict::AskPrepay && ShowMsg(message, MsgStyle::Question) != 6)
        return;
    EngineContext ctx = SessionEngineContext();
    QString no;
    try {
        no = PostEndorsementOffset(ctx, m_note, m_input, m_offsets);
    } catch (const KdError &) {
        no.clear();
    }
    ShowMessages(ctx.messages);
    // A failed post still closes this dialog, with succeeded() left false so that the endorsement
    // step stays open.
    if (no.isEmpty()) {
        ShowMsg(Text::PostFailed, MsgStyle::Plain);
    } else {
        m_cancelNo = no;
        m_succeeded = true;
        // A voucher is offered only after a successful post, under type "9E" and the new number.
        if (ShowMsg(QStringLiteral("是否立即制单"), MsgStyle::Question) == 6)
            MakeVoucherNowUi(QStringLiteral("9E"), no);
    }
    // Every path that reaches the post closes the dialog, whether the post succeeded or not.
    accept();
}
