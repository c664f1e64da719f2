/*
 * The step dialogs of the note register. NewNoteStep picks a dialog by the step's name. Each
 * dialog adds its fields to the frmNoteStep frame and pre-fills them from the note as read, and
 * checkField recomputes the dependent amounts as a field is left. ok() gathers the field texts
 * into the step's input and runs the engine's check; a refusal shows its message and focuses the
 * named field, otherwise OK is disabled, the step is posted, and the returned number goes to
 * booked() with the step's process style. Engine errors while filling are swallowed so the dialog
 * still opens, become a refusal without a field during the check, and count as no number during
 * the posting.
 */
#include "notesui/notestepdialogs.h"

#include "common/archivelookups.h"
#include "common/bytestring.h"
#include "common/dates.h"
#include "common/sessioncontext.h"
#include "common/vouchlocks.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTimer>

using namespace Notes;

namespace {

// Two decimals without grouping; the transfer-out fields use this form, the other steps use
// grouped().
QString plain(Money m)
{
    return m.toString(2);
}

QString grouped(Money m)
{
    return m.toGroupedString(2);
}

// A refusal of a step's checks: its message, then the focus on its field.
template <typename Fields>
bool refused(const StepCheck &check, const Fields &fields)
{
    // A passing check returns false, so the caller goes on to post.
    if (check.ok())
        return false;
    ShowMsg(check.message, MsgStyle::Warning);
    // The focus goes only to the widget paired with the refused field; StepField::None or a null
    // widget gets the message alone.
    for (const auto &[field, widget] : fields)
        if (field == check.focus && widget)
            frmNoteStep::focusField(widget);
    return true;
}

// The step's checks and posting, an engine error counting as a failed posting.
template <typename Run>
QString runPosting(EngineContext &ctx, Run run)
{
    // A KdError from run leaves the number empty, which booked() takes as a failed posting. The
    // context's messages are shown either way.
    QString no;
    try {
        no = run();
    } catch (const KdError &) {
        no.clear();
    }
    ShowMessages(ctx.messages);
    return no;
}

// Keeps a bank's name to 30 bytes without most punctuation.
void limitBankText(QComboBox *combo)
{
    // The validator rejects the listed ASCII punctuation; it cannot count bytes, hence the length
    // cut below.
    combo->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^!\"#$%&'*+,\\-.:;<=>?@\\\\^_`|~\\x7f]*")), combo));
    // The limit is in bytes, not characters, so text of mixed widths is cut by CutByBytes after
    // each edit once it passes 30 bytes.
    QObject::connect(combo, &QComboBox::editTextChanged, combo, [combo](const QString &text) {
        if (ByteLen(text) > 30)
            combo->setEditText(CutByBytes(text, 30));
    });
}

} // namespace

// An unknown step name gives an empty pointer. The register is both the dialog's register and its
// Qt parent.
std::unique_ptr<frmNoteStep> NewNoteStep(const QString &op, frmPJsign *reg)
{
    if (op == QStringLiteral("结算"))
        return std::make_unique<frmPJsettle>(reg, reg);
    if (op == QStringLiteral("计息"))
        return std::make_unique<frmPJJX>(reg, reg);
    if (op == QStringLiteral("转出"))
        return std::make_unique<frmPJchange>(reg, reg);
    if (op == QStringLiteral("贴现"))
        return std::make_unique<frmPJtx>(reg, reg);
    if (op == QStringLiteral("背书"))
        return std::make_unique<frmPJBack>(reg, reg);
    if (op == QStringLiteral("退票"))
        return std::make_unique<frmPJTP>(reg, reg);
    return {};
}

// ---- interest ----------------------------------------------------------------

frmPJJX::frmPJJX(frmPJsign *registerWindow, QWidget *parent)
    : frmNoteStep(registerWindow, QStringLiteral("frmPJJX"), QStringLiteral("票据计息"), parent)
{
    // As the first field added, this becomes m_date with the login date.
    addField(QStringLiteral("Edit1_0"), QStringLiteral("计息日期"));
    m_interest = addField(QStringLiteral("Edit1_1"), QStringLiteral("利    息"));
    m_interest->setText(QStringLiteral("0.00"));
    finishLayout();
    // Run once the layout exists, so the interest is proposed for the login date at once.
    suggest();
}

void frmPJJX::suggest()
{
    // An unreadable date, or an engine error below, leaves the interest as it stands.
    const QDate date = TypedDate(m_date->text());
    if (!date.isValid())
        return;
    EngineContext ctx = SessionEngineContext();
    try {
        m_interest->setText(grouped(SuggestInterest(ctx, m_note.autoId, date)));
    } catch (const KdError &) {
    }
}

bool frmPJJX::checkField(QLineEdit *field)
{
    // A non-blank interest is only normalized and skips the base date check; a blank one falls
    // through to it.
    if (field == m_interest && !field->text().trimmed().isEmpty()) {
        field->setText(grouped(AmountOf(field->text())));
        return true;
    }
    if (!frmNoteStep::checkField(field))
        return false;
    // Only a date that passed the base check and isn't blank proposes the interest anew.
    if (field == m_date && !field->text().trimmed().isEmpty())
        suggest();
    return true;
}

void frmPJJX::ok()
{
    EngineContext ctx = SessionEngineContext();
    const InterestInput in{dateText(), m_interest->text()};
    StepCheck check;
    try {
        check = CheckInterest(ctx, m_note, in);
    } catch (const KdError &e) {
        check = Detail::Refuse(e.description(), StepField::None);
    }
    // A date refusal whose message begins with "处理日期" also resets the interest to zero before the
    // refusal is shown.
    if (check.focus == StepField::Date && check.message.startsWith(QStringLiteral("处理日期")))
        m_interest->setText(QStringLiteral("0.00"));
    if (refused(check, std::initializer_list<std::pair<StepField, QWidget *>>{{StepField::Date, m_date},
                                                                              {StepField::Interest, m_interest}}))
        return;
    // Disabled before posting so a second click cannot post the step twice.
    cmdOk->setEnabled(false);
    booked(QStringLiteral("9B"), runPosting(ctx, [&] { return PostInterest(ctx, m_note, in); }));
}

// ---- transfer out ------------------------------------------------------------

frmPJchange::frmPJchange(frmPJsign *registerWindow, QWidget *parent)
    : frmNoteStep(registerWindow, QStringLiteral("frmPJchange"), QStringLiteral("票据转出"), parent)
{
    // Receivables or payables: picks the labels of the account and the type list.
    const bool ar = gSession.isReceivables();
    m_amount = addField(QStringLiteral("Edit1_0"), QStringLiteral("转出金额"));
    m_interest = addField(QStringLiteral("Edit1_1"), QStringLiteral("利    息"));
    m_expense = addField(QStringLiteral("Edit1_2"), QStringLiteral("费    用"));
    // The date is added fourth, after the amount, so m_date is pointed at it below and given the
    // login date; the amount's own prefill is then replaced by the balance.
    QLineEdit *date = addField(QStringLiteral("Edit1_3"), QStringLiteral("转出日期"));
    m_account = addField(QStringLiteral("Edit1_5"), ar ? QStringLiteral("应收单科目") : QStringLiteral("应付单科目"));
    markAccount(m_account);
    Combo1 = addCombo(QStringLiteral("Combo1"), ar ? QStringLiteral("应收单类型") : QStringLiteral("应付单类型"), false);
    m_date = date;
    m_date->setText(NormalizeDate(gSession.dLoginDate, false));
    // The amount proposed is the whole balance, with no interest or expense.
    m_amount->setText(grouped(balance()));
    m_interest->setText(QStringLiteral("0.00"));
    m_expense->setText(QStringLiteral("0.00"));
    EngineContext ctx = SessionEngineContext();
    try {
        // An engine error leaves the type list empty for CheckTransferOut to refuse.
        Combo1->addItems(TransferTypes(ctx));
    } catch (const KdError &) {
    }
    finishLayout();
    m_amount->setFocus();
    m_amount->selectAll();
}

bool frmPJchange::checkField(QLineEdit *field)
{
    // Leaving the amount refills interest and expense from SplitOf of the balance and that amount,
    // then normalizes the amount.
    if (field == m_amount && !field->text().trimmed().isEmpty()) {
        const Money amount = AmountOf(field->text());
        const Split split = SplitOf(balance(), amount);
        m_interest->setText(plain(split.interest));
        m_expense->setText(plain(split.expense));
        field->setText(plain(amount));
        return true;
    }
    if ((field == m_interest || field == m_expense) && !field->text().trimmed().isEmpty()) {
        field->setText(plain(AmountOf(field->text())));
        return true;
    }
    // Any other field, including a blank one, gets the base check.
    return frmNoteStep::checkField(field);
}

void frmPJchange::ok()
{
    EngineContext ctx = SessionEngineContext();
    const TransferInput in{dateText(), m_amount->text(), m_interest->text(), m_expense->text(), m_account->text(),
                           Combo1->currentText()};
    StepCheck check;
    try {
        check = CheckTransferOut(ctx, m_note, in);
    } catch (const KdError &e) {
        check = Detail::Refuse(e.description(), StepField::None);
    }
    if (refused(check, std::initializer_list<std::pair<StepField, QWidget *>>{{StepField::Amount, m_amount},
                                                                              {StepField::Date, m_date},
                                                                              {StepField::Account, m_account},
                                                                              {StepField::Type, Combo1}}))
        return;
    cmdOk->setEnabled(false);
    // An engine error here counts as due, so no question is asked.
    bool notDue = false;
    try {
        notDue = NotDueYet(ctx, m_note.autoId);
    } catch (const KdError &) {
    }
    // A note not yet due asks first; any answer but 1 closes the dialog without posting, and the
    // frame frees the lock.
    if (notDue && ShowMsg(QStringLiteral("此票据未到期,要转出吗"), 33) != 1) {
        reject();
        return;
    }
    booked(QStringLiteral("9C"), runPosting(ctx, [&] { return PostTransferOut(ctx, m_note, in); }));
}

// ---- discount ----------------------------------------------------------------

frmPJtx::frmPJtx(frmPJsign *registerWindow, QWidget *parent)
    : frmNoteStep(registerWindow, QStringLiteral("frmPJtx"), QStringLiteral("票据贴现"), parent)
{
    // The bank is a combo, so the first addField below (the discount date) still becomes m_date.
    Combo1 = addCombo(QStringLiteral("Combo1"), QStringLiteral("贴现银行"), true);
    limitBankText(Combo1);
    addField(QStringLiteral("Edit1"), QStringLiteral("贴现日期"));
    m_rate = addField(QStringLiteral("Edit2"), QStringLiteral("贴 现 率(%)"));
    m_net = addField(QStringLiteral("Edit3"), QStringLiteral("贴现净额"));
    m_interest = addField(QStringLiteral("Edit4"), QStringLiteral("利    息"));
    m_expense = addField(QStringLiteral("Edit5"), QStringLiteral("费    用"));
    m_account = addField(QStringLiteral("Edit6"), QStringLiteral("结算科目"));
    markAccount(m_account);
    // The net starts at the full balance, meaning no discount charge.
    m_net->setText(grouped(balance()));
    m_interest->setText(QStringLiteral("0.00"));
    m_expense->setText(QStringLiteral("0.00"));
    EngineContext ctx = SessionEngineContext();
    try {
        // Bank names in code order, trimmed; an error midway keeps those already added.
        for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cBName FROM bank ORDER BY cBCode")); r.Next();)
            Combo1->addItem(r.Text(QStringLiteral("cBName")).trimmed());
    } catch (const KdError &) {
    }
    finishLayout();
    Combo1->setFocus();
}

void frmPJtx::netFromRate()
{
    // Unreadable text reads as zero: "abc" clears the field and puts the net back to the balance.
    const double rate = m_rate->text().trimmed().toDouble();
    m_rate->setText(rate == 0 ? QString() : QString::number(rate));
    if (rate == 0) {
        m_net->setText(grouped(balance()));
    } else {
        EngineContext ctx = SessionEngineContext();
        bool found = false;
        Money net;
        try {
            const QDate date = TypedDate(dateText());
            net = DiscountNet(ctx, m_note, rate, date, &found);
        } catch (const KdError &) {
            found = false;
        }
        // With no result, or an engine error, the net is left as it was and interest and expense
        // are not recomputed.
        if (!found)
            return;
        m_net->setText(grouped(net));
    }
    // Leaving the net's check to split the new net into interest and expense keeps the three
    // fields in step.
    checkField(m_net);
}

bool frmPJtx::checkField(QLineEdit *field)
{
    // The rate is always accepted; netFromRate handles its text.
    if (field == m_rate) {
        netFromRate();
        return true;
    }
    // As for the transfer amount: the net and the split from the balance are shown grouped.
    if (field == m_net && !field->text().trimmed().isEmpty()) {
        const Money net = AmountOf(field->text());
        const Split split = SplitOf(balance(), net);
        field->setText(grouped(net));
        m_interest->setText(grouped(split.interest));
        m_expense->setText(grouped(split.expense));
        return true;
    }
    if (!frmNoteStep::checkField(field))
        return false;
    // The discount runs from the discount date: a new date, a new net amount.
    if (field == m_date && !m_rate->text().trimmed().isEmpty())
        netFromRate();
    return true;
}

void frmPJtx::ok()
{
    EngineContext ctx = SessionEngineContext();
    const DiscountInput in{Combo1->currentText(), dateText(),        m_rate->text(),   m_net->text(),
                           m_interest->text(),    m_expense->text(), m_account->text()};
    StepCheck check;
    try {
        check = CheckDiscount(ctx, m_note, in);
    } catch (const KdError &e) {
        check = Detail::Refuse(e.description(), StepField::None);
    }
    if (refused(check, std::initializer_list<std::pair<StepField, QWidget *>>{{StepField::Bank, Combo1},
                                                                              {StepField::Date, m_date},
                                                                              {StepField::Net, m_net},
                                                                              {StepField::Account, m_account}}))
        return;
    cmdOk->setEnabled(false);
    booked(QStringLiteral("9D"), runPosting(ctx, [&] { return PostDiscount(ctx, m_note, in); }));
}

// ---- return ------------------------------------------------------------------

frmPJTP::frmPJTP(frmPJsign *registerWindow, QWidget *parent)
    : frmNoteStep(registerWindow, QStringLiteral("frmPJTP"), QStringLiteral("票据退票"), parent)
{
    // The first field added, so it is m_date with the login date.
    addField(QStringLiteral("edtDate"), QStringLiteral("退票日期"));
    m_party = addField(QStringLiteral("edtDw"), QStringLiteral("退票单位"));
    m_amount = addField(QStringLiteral("edtAmount"), QStringLiteral("退票金额"));
    cmbType = addCombo(QStringLiteral("cmbType"), QStringLiteral("应付单类型"), false);
    m_account = addField(QStringLiteral("edtKm"), QStringLiteral("应付单科目"));
    markAccount(m_account);
    EngineContext ctx = SessionEngineContext();
    try {
        // A single throw stops the rest: a failed amount lookup leaves the party and the type list
        // empty.
        m_amount->setText(grouped(ReturnAmountOf(ctx, m_note.autoId)));
        m_party->setText(ReturnPartyOf(ctx, m_note.autoId));
        cmbType->addItems(ReturnTypes(ctx));
    } catch (const KdError &) {
    }
    // The second type is proposed; a single one is taken at OK.
    cmbType->setCurrentIndex(cmbType->count() > 1 ? 1 : -1);
    finishLayout();
}

bool frmPJTP::checkField(QLineEdit *field)
{
    // Only a non-blank account is checked when left; any message, or an engine error's
    // description, keeps the focus in it.
    if (field == m_account && !field->text().trimmed().isEmpty()) {
        EngineContext ctx = SessionEngineContext();
        QString message;
        try {
            message = CheckReturnAccount(ctx, field->text());
        } catch (const KdError &e) {
            message = e.description();
        }
        if (!message.isEmpty()) {
            ShowMsg(message, MsgStyle::Warning);
            return false;
        }
        return true;
    }
    // A non-blank amount is normalized only; its limit is left to CheckReturn at OK.
    if (field == m_amount && !field->text().trimmed().isEmpty()) {
        field->setText(grouped(AmountOf(field->text())));
        return true;
    }
    return frmNoteStep::checkField(field);
}

void frmPJTP::ok()
{
    EngineContext ctx = SessionEngineContext();
    const ReturnInput in{dateText(), m_party->text(), m_amount->text(), cmbType->currentText(), m_account->text()};
    StepCheck check;
    try {
        check = CheckReturn(ctx, m_note, in);
    } catch (const KdError &e) {
        check = Detail::Refuse(e.description(), StepField::None);
    }
    if (refused(check, std::initializer_list<std::pair<StepField, QWidget *>>{{StepField::Date, m_date},
                                                                              {StepField::Amount, m_amount},
                                                                              {StepField::Party, m_party},
                                                                              {StepField::Type, cmbType},
                                                                              {StepField::Account, m_account}}))
        return;
    cmdOk->setEnabled(false);
    // Posted under process style "TP", the only one here not of the "9x" form.
    booked(QStringLiteral("TP"), runPosting(ctx, [&] { return PostReturn(ctx, m_note, in); }));
}
