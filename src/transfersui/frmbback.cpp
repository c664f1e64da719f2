/*
 * A dialog for recovering a bad debt: customer, date, currency and rate, amount, department,
 * salesman and receipt number. Leaving a field swaps a typed name for its code through checkField.
 * The reference buttons and F2 open a calendar, a reference picker or the customer's open
 * receipts. OK runs checks in order, builds a clsHzsh request, posts it through
 * PostAndOfferVoucher with "9H", then accepts. The task named in m_task is ended once, by done or
 * by the destructor.
 */
#include "transfersui/frmbback.h"

#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/sessioncontext.h"
#include "common/vouchkinds.h"
#include "commonui/clstask.h"
#include "commonui/combos.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/pickers.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "kit/kderror.h"
#include "ledger/redblueposting.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/kdcalendar.h"
#include "platform/modalseam.h"
#include "transfers/baddebts.h"
#include "transfers/processdate.h"
#include "transfersui/baddebtfields.h"
#include "transfersui/offsetframe.h"
#include "vouchersui/makevoucherui.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <tuple>

frmBback::frmBback(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBback"));
    setWindowTitle(QStringLiteral("坏账收回"));
    setProperty("HelpContextID", 34005003);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    // f lives only in the constructor; each button keeps its own copy of the press lambda.
    BadDebtFields f(this, &m_buttons, this, [this](QLineEdit *field) { pressButton(field); });
    m_cust = f.edit(QStringLiteral("Edit1(0)"));
    m_date = f.edit(QStringLiteral("Edit1(1)"));
    std::tie(Combo1, edtRate) = f.currencyAndRate();
    m_amount = f.edit(QStringLiteral("Edit1(2)"));
    m_amount->setAlignment(Qt::AlignRight);
    m_dept = f.edit(QStringLiteral("Edit1(3)"));
    m_person = f.edit(QStringLiteral("Edit1(4)"));
    m_receipt = f.edit(QStringLiteral("Edit1(5)"));
    // The receipt button is built by hand, outside m_buttons, so it stays visible rather than
    // showing only with focus; it waits disabled until a customer is typed.
    cmdJsd = new QToolButton(this);
    cmdJsd->setObjectName(QStringLiteral("cmdJsd"));
    cmdJsd->setText(QStringLiteral("..."));
    cmdJsd->setFocusPolicy(Qt::NoFocus);
    cmdJsd->setEnabled(false);
    connect(cmdJsd, &QToolButton::clicked, this, [this] { RunShowingErrors([this] { cmdJsd_Click(); }); });

    auto *grid = new QGridLayout;
    f.row(grid, 0, 0, QStringLiteral("客    户"), m_cust, f.button(m_cust, QStringLiteral("cmdCust")));
    f.row(grid, 1, 0, QStringLiteral("日    期"), m_date, f.button(m_date, QStringLiteral("cmdDate")));
    f.row(grid, 2, 0, QStringLiteral("币    种"), Combo1);
    f.row(grid, 3, 0, QStringLiteral("汇    率"), edtRate);
    f.row(grid, 4, 0, QStringLiteral("金    额"), m_amount);
    f.row(grid, 5, 0, QStringLiteral("部    门"), m_dept, f.button(m_dept, QStringLiteral("cmdDept")));
    f.row(grid, 6, 0, QStringLiteral("业 务 员"), m_person, f.button(m_person, QStringLiteral("CmdPerson")));
    f.row(grid, 7, 0, QStringLiteral("结算单号"), m_receipt, cmdJsd);
    grid->setColumnMinimumWidth(2, 26);

    cmdOk = OffsetFrame::newButton(this, QStringLiteral("cmdOk"), QStringLiteral("确认"));
    cmdOk->setDefault(true);
    cmdCancel = OffsetFrame::newButton(this, QStringLiteral("cmdCancel"), QStringLiteral("取消"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(OffsetFrame::footButtons(nullptr, cmdOk, cmdCancel));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOk, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { cmdOk_Click(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Combo1, &QComboBox::activated, this, [this] {
        // The rate of a foreign currency is typed or comes with the receipt.
        edtRate->setEnabled(foreign());
        if (!foreign())
            edtRate->clear();
    });
    // Any text change recomputes it: the receipt button is enabled whenever the customer field is
    // not blank.
    for (QLineEdit *e : {m_cust, m_date, m_amount, m_dept, m_person, m_receipt})
        connect(e, &QLineEdit::textChanged, this, [this] { cmdJsd->setEnabled(!m_cust->text().trimmed().isEmpty()); });
    QWidget *order[] = {m_cust, m_date, Combo1, edtRate, m_amount, m_dept, m_person, m_receipt, cmdOk, cmdCancel};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    m_date->setText(NormalizeDate(gSession.dLoginDate, false));
    m_cust->setFocus();
}

frmBback::~frmBback()
{
    if (!m_task.isEmpty())
        TaskEnd(m_task);
}

// std::exchange empties m_task, so the destructor does not end the task a second time.
void frmBback::done(int result)
{
    if (!m_task.isEmpty())
        TaskEnd(std::exchange(m_task, QString()));
    QDialog::done(result);
}

// An empty currency counts as local.
bool frmBback::foreign() const
{
    const QString currency = Combo1->currentText();
    return !currency.isEmpty() && currency != gSession.cLocalExchName;
}

bool frmBback::eventFilter(QObject *watched, QEvent *event)
{
    // F2 in the receipt field opens the receipt list when its button is enabled and is swallowed
    // when it is not.
    if (watched == m_receipt && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F2) {
        if (cmdJsd->isEnabled())
            RunShowingErrors([this] { cmdJsd_Click(); });
        return true;
    }
    // Every other event goes to OffsetFrame::FieldEvents with this dialog's check and button
    // handlers, then to QDialog.
    const OffsetFrame::FieldEvents events{this, cmdCancel, &m_buttons, [this](QLineEdit *f) { return checkField(f); },
                                          [this](QLineEdit *f) { pressButton(f); }};
    return events.filter(watched, event) || QDialog::eventFilter(watched, event);
}

// Leaving a field puts the code of what it names into it.
bool frmBback::checkField(QLineEdit *field)
{
    const QString text = field->text().trimmed();
    // Amount, receipt and rate are free text, and an empty field passes; the date is only
    // normalised.
    if (text.isEmpty() || field == m_amount || field == m_receipt || field == edtRate)
        return true;
    if (field == m_date)
        return NormalizeDateField(field);
    EngineContext ctx = SessionEngineContext();
    // An unknown name empties the field; the message keeps what was typed.
    const auto unknown = [&](const QString &what) {
        field->clear();
        ShowMsg(what + text + QStringLiteral("不存在"), MsgStyle::Information);
        return false;
    };
    // A known customer also enables the receipt button.
    if (field == m_cust) {
        const QString code = GetCusName(ctx, text, 1);
        if (code.isEmpty())
            return unknown(QStringLiteral("客户"));
        field->setText(code);
        cmdJsd->setEnabled(true);
        return true;
    }
    // What remains is the department or the salesman field.
    const bool dept = field == m_dept;
    const QString code = dept ? GetDepName(ctx, text, 1) : GetPersonName(ctx, text, 1);
    if (code.isEmpty())
        return unknown(dept ? QStringLiteral("部门") : QStringLiteral("业务员"));
    field->setText(code);
    return true;
}

void frmBback::pressButton(QLineEdit *field)
{
    QString chosen;
    if (field == m_date) {
        KdCalendar calendar(this);
        calendar.SetCaption(QStringLiteral("收回日期"));
        calendar.SetDateSeparator(QStringLiteral("-"));
        calendar.SetStartDate(field->text());
        chosen = calendar.ShowDate(field);
    } else {
        // Other fields open SelectRef for customer, department or salesman. A cancelled choice
        // leaves the text, and focus comes back to the field either way.
        chosen = SelectRef(field == m_cust ? 0 : field == m_dept ? 9 : 10);
    }
    if (!chosen.isEmpty())
        field->setText(chosen);
    field->setFocus();
}

void frmBback::cmdJsd_Click()
{
    EngineContext ctx = SessionEngineContext();
    // The customer text is resolved to a code again here, since the button can be pressed while
    // the field still holds a typed name.
    const QString code = GetCusName(ctx, m_cust->text().trimmed(), 1);
    if (code.isEmpty()) {
        ShowMsg(QStringLiteral("请输入客户！"), MsgStyle::Information);
        return;
    }
    // With no currency chosen the first entry, the local currency, is used.
    if (Combo1->currentIndex() < 0)
        Combo1->setCurrentIndex(0);
    const QVector<BadDebts::Receipt> receipts = BadDebts::OpenReceipts(ctx, code, Combo1->currentText());
    if (receipts.isEmpty()) {
        ShowMsg(QStringLiteral("没有合适的收款单!"), MsgStyle::Information);
        return;
    }
    frmKmRef picker(this, this);
    picker.setWindowTitle(QStringLiteral("收款单参照"));
    picker.cDwCode = code;
    // Each receipt is one picker row: its id, a tab, then its balance grouped with two decimals.
    for (const BadDebts::Receipt &r : receipts)
        picker.Grid()->AddItem(r.id + QLatin1Char('\t') + r.balance.toGroupedString(2));
    picker.move(pos() + QPoint(212, 192));
    ModalSeam::execDialog(&picker);
    // After the picker closes, focus goes back to the receipt field.
    activateWindow();
    m_receipt->setFocus();
}

// The checks of OK in their order; false after the first refusal, shown.
bool frmBback::checks(QString &custCode)
{
    const auto refuse = [](const QString &text, QWidget *focus) {
        ShowMsg(text, MsgStyle::Information);
        if (focus)
            focus->setFocus();
        return false;
    };
    // An empty date falls back to the login date before any check.
    if (m_date->text().trimmed().isEmpty())
        m_date->setText(NormalizeDate(gSession.dLoginDate, false));
    EngineContext ctx = SessionEngineContext();
    const QString normal = NormalizeDate(m_date->text().trimmed(), false);
    // An unreadable date is refused with the account-year message.
    if (normal.isEmpty())
        return refuse(QStringLiteral("收回日期应在本会计年内"), m_date);
    m_date->setText(normal);
    QString message;
    const DateRefusal refusal = CheckProcessDate(ctx, YmdToDate(normal), QStringLiteral("收回日期"), &message);
    // After-login is told in this dialog's own words; every other refusal shows CheckProcessDate's
    // message.
    if (refusal == DateRefusal::AfterLogin)
        return refuse(QStringLiteral("收回日期应小于当前业务日期"), m_date);
    if (refusal != DateRefusal::None)
        return refuse(message, m_date);
    if (m_cust->text().trimmed().isEmpty())
        return refuse(QStringLiteral("请您输入客户名称"), m_cust);
    // A rate must be above 0: a negative one would book negative amounts.
    if (foreign() && edtRate->text().trimmed().toDouble() <= 0)
        return refuse(QStringLiteral("请您输入汇率"), edtRate);
    if (Combo1->currentIndex() < 0)
        Combo1->setCurrentIndex(0);
    const QString receipt = m_receipt->text().trimmed();
    if (receipt.isEmpty())
        return refuse(QStringLiteral("请您输入结算单号"), m_receipt);
    // CheckReceipt sees the customer's code and the typed amount; its refusal moves no focus.
    custCode = GetCusName(ctx, m_cust->text().trimmed(), 1);
    const QString problem = BadDebts::CheckReceipt(ctx, custCode, receipt, Combo1->currentText(),
                                                   Money::fromString(m_amount->text().trimmed()));
    if (!problem.isEmpty())
        return refuse(problem, nullptr);
    return true;
}

void frmBback::cmdOk_Click()
{
    QString custCode;
    if (!checks(custCode))
        return;
    EngineContext ctx = SessionEngineContext();
    clsHzsh request;
    request.cCustCode = custCode;
    request.dDate = TypedDate(m_date->text());
    // An empty currency books as local and a local one at rate 1; the local amount is converted
    // from the typed one.
    request.cexch_name = Combo1->currentText().isEmpty() ? gSession.cLocalExchName : Combo1->currentText();
    request.iexchrate = foreign() ? edtRate->text().trimmed().toDouble() : 1;
    request.iAmount_f = Money::fromString(m_amount->text().trimmed());
    request.iAmount = CalcNatMoney(ctx, request.iAmount_f, request.cexch_name, request.iexchrate);
    const QString dept = m_dept->text().trimmed(), person = m_person->text().trimmed();
    // A blank department or salesman stays empty; otherwise the typed text is resolved to its
    // code.
    request.cDeptCode = dept.isEmpty() ? QString() : GetDepName(ctx, dept, 1);
    request.cPerson = person.isEmpty() ? QString() : GetPersonName(ctx, person, 1);
    request.CJsd = clsDJ(QStringLiteral("AR"), QStringLiteral("48"), m_receipt->text().trimmed());
    // A failed posting is told before the dialog goes.
    PostAndOfferVoucher([&request](EngineContext &c) { return PostBadDebtBack(c, request); }, QStringLiteral("9H"));
    // The dialog closes whether or not the posting succeeded.
    accept();
}
