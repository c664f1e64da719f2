/*
 * Builds and runs the modal account-options dialog. The constructor lays out the combos,
 * checkboxes, alert group and remote group. load() then reads the stored options through the
 * session engine and maps each stored code onto a combo position. input() maps the widgets back to
 * codes. confirm() checks those codes, saves them against the m_shown snapshot taken at the end of
 * load(), rereads gAccPara and updates the session's remote state. During a first start, Esc and
 * rejection are ignored, so only a successful save closes the dialog; endTask() ends the options
 * task at most once.
 */
#include "settingsui/frmaccparaset.h"

#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "common/sessioncontext.h"
#include "common/sessionload.h"
#include "kit/kderror.h"
#include "platform/dialogbuttons.h"
#include "platform/kdlogin.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QComboBox *combo(QWidget *parent, const char *name, const QStringList &items)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems(items);
    return box;
}

// A position outside the list gives index -1, so the combo shows nothing. load() relies on this
// when a stored code has no item: for example, iExchgeStyle 0 gives position -1 and an empty
// combo.
void select(QComboBox *box, int position)
{
    box->setCurrentIndex(position >= 0 && position < box->count() ? position : -1);
}

} // namespace

frmAccParaSet::frmAccParaSet(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAccParaSet"));
    setWindowTitle(QStringLiteral("账套参数设置"));
    // CustomizeWindowHint with only the title hint leaves the title bar without a close button, so
    // the dialog ends through its buttons or Esc.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    // The item order is the code order: input() turns each index back into a stored code by adding
    // a fixed offset.
    m_vert = combo(this, "Combo1", {QStringLiteral("按单据"), QStringLiteral("按产品")});
    m_basis = combo(this, "Combo3", {QStringLiteral("按供应商分类"), QStringLiteral("按供应商"), QStringLiteral("按地区分类")});
    m_prod = combo(this, "Combo7", {QStringLiteral("按存货分类"), QStringLiteral("按存货")});
    m_imprest = combo(this, "Combo2", {QStringLiteral("按余额"), QStringLiteral("按单据")});
    m_ctlMake = combo(this, "Combo4", {QStringLiteral("明细到供应商"), QStringLiteral("明细到单据")});
    m_make = combo(this, "Combo10", {QStringLiteral("明细到供应商"), QStringLiteral("明细到单据"), QStringLiteral("汇总")});
    m_regDate = combo(this, "Combo9", {QStringLiteral("单据日期"), QStringLiteral("业务日期")});
    m_exchge = combo(this, "Combo6", {QStringLiteral("外币余额结清时处理"), QStringLiteral("月末处理")});

    auto *form = new QFormLayout;
    form->addRow(AccOptionCaption::VertStyle, m_vert);
    form->addRow(AccOptionCaption::SetBasis, m_basis);
    form->addRow(AccOptionCaption::SetProdBasis, m_prod);
    form->addRow(AccOptionCaption::ImprestStyle, m_imprest);
    form->addRow(AccOptionCaption::CtlMakeShtStyle, m_ctlMake);
    form->addRow(AccOptionCaption::MakeShtStyle, m_make);
    form->addRow(AccOptionCaption::RegDateStyle, m_regDate);
    form->addRow(AccOptionCaption::ExchgeStyle, m_exchge);
    // Receivables only: the bad-debt method and the expense document type.
    m_badDebt = combo(this, "Combo5", {QStringLiteral("应收余额百分比"), QStringLiteral("销售收入百分比"),
                                       QStringLiteral("账龄分析法"), QStringLiteral("直接转销法")});
    m_badDebtLabel = new QLabel(AccOptionCaption::BadAccDeal, this);
    m_badDebtLabel->setObjectName(QStringLiteral("Label5"));
    form->addRow(m_badDebtLabel, m_badDebt);
    m_expense = combo(this, "Combo8", {});
    m_expenseLabel = new QLabel(AccOptionCaption::ExpenseType, this);
    m_expenseLabel->setObjectName(QStringLiteral("Label8"));
    form->addRow(m_expenseLabel, m_expense);
    // Only the receivables side shows the bad-debt method, and only it writes it back in input().
    // The expense type also needs sales to be started.
    const bool receivables = gSession.cFlag == QLatin1String("AR");
    for (QWidget *w : {static_cast<QWidget *>(m_badDebt), static_cast<QWidget *>(m_badDebtLabel)})
        w->setVisible(receivables);
    for (QWidget *w : {static_cast<QWidget *>(m_expense), static_cast<QWidget *>(m_expenseLabel)})
        w->setVisible(receivables && gSession.bSAStarted);
    // The start month row stays hidden until load() finds a first start and fillStartMonths()
    // shows it.
    m_startLabel = new QLabel(QStringLiteral("启用月份"), this);
    m_startLabel->setObjectName(QStringLiteral("lblStart"));
    m_start = new QComboBox(this);
    m_start->setObjectName(QStringLiteral("cmbStart"));
    form->addRow(m_startLabel, m_start);
    m_startLabel->setVisible(false);
    m_start->setVisible(false);

    m_discount = new QCheckBox(AccOptionCaption::DispCurAgio, this);
    m_discount->setObjectName(QStringLiteral("chkZK"));
    m_allMade = new QCheckBox(AccOptionCaption::ZdMonth, this);
    m_allMade->setObjectName(QStringLiteral("chkAllZD"));

    auto *alertBox = new QGroupBox(this);
    m_alert = new QCheckBox(AccOptionCaption::AlertStyle, alertBox);
    m_alert->setObjectName(QStringLiteral("chkAutoAlert"));
    m_credit = new QRadioButton(QStringLiteral("信用方式"), alertBox);
    m_credit->setObjectName(QStringLiteral("optXYBJ"));
    m_discountAlert = new QRadioButton(QStringLiteral("折扣方式"), alertBox);
    m_discountAlert->setObjectName(QStringLiteral("optZKBJ"));
    m_alertDays = new QLineEdit(alertBox);
    m_alertDays->setObjectName(QStringLiteral("txtAlertDays"));
    // The validator's 0 to 32767 range matches the spin box range, so any typed day count can also
    // be reached with the arrows.
    m_alertDays->setValidator(new QIntValidator(0, 32767, m_alertDays));
    m_alertDays->setMaximumWidth(60);
    m_upDown = new QSpinBox(alertBox);
    m_upDown->setObjectName(QStringLiteral("UpDown1"));
    m_upDown->setRange(0, 32767);
    m_upDown->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // The spin box serves only as up and down arrows beside the day field: the valueChanged lambda
    // below copies its value into the text.
    m_upDown->setFixedWidth(18);
    m_upDown->setFocusPolicy(Qt::NoFocus);
    auto *alertGrid = new QGridLayout(alertBox);
    alertGrid->addWidget(m_alert, 0, 0, 1, 2);
    alertGrid->addWidget(m_credit, 1, 0);
    alertGrid->addWidget(m_discountAlert, 1, 1);
    auto *days = new QHBoxLayout;
    days->addWidget(new QLabel(AccOptionCaption::AlertDays, alertBox));
    days->addWidget(m_alertDays);
    days->addWidget(m_upDown);
    days->addStretch();
    alertGrid->addLayout(days, 2, 0, 1, 2);

    auto *remoteBox = new QGroupBox(this);
    m_remote = new QCheckBox(AccOptionCaption::Remote, remoteBox);
    m_remote->setObjectName(QStringLiteral("chkRemote"));
    m_remoteId = new QLineEdit(remoteBox);
    m_remoteId->setObjectName(QStringLiteral("txtRemoteID"));
    m_remoteId->setMaxLength(2);
    m_remoteId->setMaximumWidth(60);
    auto *remoteLayout = new QHBoxLayout(remoteBox);
    remoteLayout->addWidget(m_remote);
    remoteLayout->addWidget(new QLabel(AccOptionCaption::RemoteId, remoteBox));
    remoteLayout->addWidget(m_remoteId);
    remoteLayout->addStretch();

    QDialogButtonBox *buttons = AddOkCancelButtons(this);
    // OK is routed to confirm() instead of accept(), so a refused check or save leaves the dialog
    // open.
    disconnect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &frmAccParaSet::confirm);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_discount);
    layout->addWidget(m_allMade);
    layout->addWidget(alertBox);
    layout->addWidget(remoteBox);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_alert, &QCheckBox::clicked, this, &frmAccParaSet::alertClicked);
    connect(m_remote, &QCheckBox::clicked, this, &frmAccParaSet::remoteClicked);
    // A zero value clears the day field instead of showing 0, which matches how load() shows zero
    // days.
    connect(m_upDown, &QSpinBox::valueChanged, this, [this](int value) {
        m_alertDays->setText(value == 0 ? QString() : QString::number(value));
    });
    load();
}

frmAccParaSet::~frmAccParaSet()
{
    // This covers a dialog destroyed without going through done(). m_taskEnded keeps the task from
    // being ended twice.
    endTask();
}

void frmAccParaSet::endTask()
{
    // The first start at log-in runs without the options task.
    if (m_taskEnded || property("bStartUp").toBool())
        return;
    // The flag is set before TaskEnd so that a later call from done() or the destructor returns at
    // once.
    m_taskEnded = true;
    TaskEnd(gSession.cFlag + QStringLiteral("0808"));
}

void frmAccParaSet::load()
{
    // The dialog shows the options as stored now: another user may have
    // changed them since this session's login.
    EngineContext ctx = SessionEngineContext();
    AccOptionsView view;
    try {
        view = ReadAccOptionsView(ctx);
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
        // If the read fails, the dialog falls back to the session's in-memory options and remote
        // settings, so it still opens with values.
        view.options = gAccPara;
        view.remote = gSession.bRemote;
        view.remoteId = gSession.cRemoteID;
    }
    // Messages gathered by the engine are shown whether the read succeeded or not.
    ShowMessages(ctx.messages);
    m_stored = view.options;
    m_storedRemoteId = view.remoteId;
    const AccPara &p = m_stored;
    // Stored vertical style 3 selects item 1 and any other value selects item 0. input() adds 2,
    // so item 1 is saved as 3 and item 0 as 2.
    select(m_vert, p.iVertStyle == 3 ? 1 : 0);
    select(m_prod, p.iSetProdBasis - 1);
    select(m_imprest, p.iImprestStyle - 1);
    // Codes 1 and 2 select items 0 and 1. Code 3 or higher has no item and falls back to item 0.
    select(m_ctlMake, p.iCtlMakeShtStyle < 3 ? p.iCtlMakeShtStyle - 1 : 0);
    select(m_make, p.iMakeShtStyle - 1);
    // The registration date code is zero-based, so it is the index itself. input() writes the
    // index back unchanged.
    select(m_regDate, p.iRegDateStyle);
    select(m_exchge, p.iExchgeStyle - 1);
    m_discount->setChecked(p.bDispCurAgio);
    // Alert style 0 means credit, 1 means discount and 2 means off. Any style below 2 turns the
    // alert on.
    m_alert->setChecked(p.iAlertStyle < 2);
    m_credit->setChecked(p.iAlertStyle == 0);
    m_discountAlert->setChecked(p.iAlertStyle == 1);
    // The day field is blank when the days are zero or the alert is off, even if a day count is
    // stored.
    m_alertDays->setText(p.iAlertDays == 0 || p.iAlertStyle >= 2 ? QString() : QString::number(p.iAlertDays));
    {
        // The blocker stops the valueChanged lambda from writing the day count back into the text
        // that the line above just left blank.
        const QSignalBlocker block(m_upDown);
        m_upDown->setValue(p.iAlertDays);
    }
    for (QWidget *w : {static_cast<QWidget *>(m_upDown), static_cast<QWidget *>(m_credit),
                       static_cast<QWidget *>(m_discountAlert)})
        w->setEnabled(m_alert->isChecked());
    m_remote->setChecked(view.remote);
    m_remoteId->setText(view.remote ? view.remoteId : QString());
    m_remoteId->setEnabled(view.remote);

    m_inventoryClassified = view.inventoryClassified;
    // Without inventory classes, the list keeps only "按存货", and input() saves code 2 whatever is
    // selected.
    if (!m_inventoryClassified) {
        m_prod->clear();
        m_prod->addItem(QStringLiteral("按存货"));
        m_prod->setCurrentIndex(0);
    }
    m_allMade->setChecked(view.zdMonth);
    m_vendorsClassified = view.vendorsClassified;
    // With vendor classes, codes 1 to 3 map to items 0 to 2. Without them, the first item is
    // dropped, so code 2 maps to 0 and code 3 to 1; code 1 maps to -1, and input() then keeps the
    // stored basis.
    if (m_vendorsClassified) {
        select(m_basis, p.iSetBasis - 1);
    } else {
        m_basis->clear();
        m_basis->addItems({QStringLiteral("按供应商"), QStringLiteral("按地区分类")});
        select(m_basis, p.iSetBasis - 2);
    }
    m_firstStart = view.firstStart;
    // The start-month choice is read only when the side has no start date yet.
    if (m_firstStart)
        fillStartMonths();
    select(m_badDebt, p.iBadAccDeal - 1);
    // A locked bad-debt method is shown but cannot be changed.
    m_badDebt->setEnabled(!view.badDebtLocked);
    m_expense->clear();
    m_expenseCodes.clear();
    for (const auto &type : view.expenseTypes) {
        m_expense->addItem(type.second);
        m_expenseCodes << type.first;
    }
    // If the stored type is not among the listed types, indexOf gives -1 and the combo stays
    // blank.
    m_expense->setCurrentIndex(int(m_expenseCodes.indexOf(view.expenseType)));
    // The snapshot is taken after every widget is set, so it holds exactly what the dialog showed.
    // The save compares against it.
    m_shown = {input(), view.rows};
}

void frmAccParaSet::fillStartMonths()
{
    m_startLabel->setVisible(true);
    m_start->setVisible(true);
    EngineContext ctx = SessionEngineContext();
    StartMonthChoice choice;
    try {
        // If the proposal fails, choice stays default-constructed and the month combo gets
        // whatever that default holds.
        choice = ProposeStartMonth(ctx);
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
    }
    m_start->addItems(choice.months);
    m_startMonths = choice.monthNumbers;
    m_start->setEnabled(choice.enabled);
    m_start->setCurrentIndex(choice.selected);
    // If every period is closed, the user is warned after the months are filled.
    if (choice.allClosed)
        ShowMsg(AccOptionText::NewYear, MsgStyle::Warning);
}

void frmAccParaSet::alertClicked()
{
    const bool on = m_alert->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(m_upDown), static_cast<QWidget *>(m_credit),
                       static_cast<QWidget *>(m_discountAlert)})
        w->setEnabled(on);
    // Turning the alert on restores nothing when no days are stored; turning it off always clears
    // the days and resets the arrows without triggering the lambda.
    if (m_stored.iAlertDays == 0 || !on) {
        m_alertDays->clear();
        const QSignalBlocker block(m_upDown);
        m_upDown->setValue(0);
    }
    // Auto-exclusive radio buttons cannot be unchecked directly. Exclusivity is lifted so both can
    // be cleared while the alert is off, then restored below.
    m_credit->setAutoExclusive(false);
    m_discountAlert->setAutoExclusive(false);
    m_credit->setChecked(on && m_stored.iAlertStyle == 0);
    m_discountAlert->setChecked(on && m_stored.iAlertStyle == 1);
    // When the alert is turned on and no stored style selects a radio button, credit is chosen so
    // the group always has one checked.
    if (on && !m_credit->isChecked() && !m_discountAlert->isChecked())
        m_credit->setChecked(true);
    m_credit->setAutoExclusive(true);
    m_discountAlert->setAutoExclusive(true);
}

void frmAccParaSet::remoteClicked()
{
    const bool on = m_remote->isChecked();
    m_remoteId->setEnabled(on);
    // Rechecking remote brings back the id read at load, not what was last typed.
    m_remoteId->setText(on ? m_storedRemoteId : QString());
}

AccOptionsInput frmAccParaSet::input() const
{
    AccOptionsInput in;
    // The vertical style is index plus 2: item 0 is saved as 2 and item 1 as 3.
    in.vertStyle = m_vert->currentIndex() + 2;
    // When vendors are classified, the basis is the index plus 1. In the shortened list it is the
    // index plus 2, so "按供应商" at item 0 is still saved as 2.
    in.setBasis = m_basis->currentIndex() + (m_vendorsClassified ? 1 : 2);
    // A stored basis the shortened list does not show is stored again as it was.
    if (m_basis->currentIndex() < 0)
        in.setBasis = m_stored.iSetBasis;
    in.setProdBasis = m_inventoryClassified ? m_prod->currentIndex() + 1 : 2;
    in.imprestStyle = m_imprest->currentIndex() + 1;
    in.ctlMakeShtStyle = m_ctlMake->currentIndex() + 1;
    in.makeShtStyle = m_make->currentIndex() + 1;
    in.exchgeStyle = m_exchge->currentIndex() + 1;
    // An empty selection (-1) is saved as 0 instead of -1.
    in.regDateStyle = qMax(0, m_regDate->currentIndex());
    in.dispCurAgio = m_discount->isChecked();
    in.zdMonth = m_allMade->isChecked();
    // Off is 2. Otherwise discount is 1 and credit is 0, and style 2 is used again if neither
    // radio button is checked.
    in.alertStyle = !m_alert->isChecked() ? 2 : m_discountAlert->isChecked() ? 1 : m_credit->isChecked() ? 0 : 2;
    // Days are sent only with an active alert style, trimmed of spaces.
    in.alertDays = in.alertStyle == 2 ? QString() : m_alertDays->text().trimmed();
    in.remote = m_remote->isChecked();
    in.remoteId = m_remoteId->text();
    const int index = m_start->currentIndex();
    // The month number comes from the list filled in fillStartMonths(). value() gives 0 for an
    // index past its end, and the start month is 0 outside a first start.
    in.startMonth = m_firstStart && index >= 0 ? m_startMonths.value(index) : 0;
    // On the payables side, the bad-debt method and the expense type keep the defaults of
    // AccOptionsInput.
    if (gSession.cFlag == QLatin1String("AR"))
        in.badAccDeal = m_badDebt->currentIndex() + 1;
    if (gSession.cFlag == QLatin1String("AR") && gSession.bSAStarted)
        in.expenseType = m_expenseCodes.value(m_expense->currentIndex());
    return in;
}

void frmAccParaSet::confirm()
{
    // The id is formatted before input() reads it, so the check and the save both see the
    // formatted form.
    if (!m_remoteId->text().isEmpty())
        m_remoteId->setText(FormatRemoteId(m_remoteId->text()));
    const AccOptionsInput in = input();
    EngineContext ctx = SessionEngineContext();
    // The check is given the stored registration date style, so it can compare the user's choice
    // against it.
    const AccOptionsRefusal refusal = CheckAccOptions(ctx, in, m_stored.iRegDateStyle);
    ShowMessages(ctx.messages);
    // Refusals about the remote id put the focus back in that field. Other refusals leave the
    // focus where it is.
    if (refusal == AccOptionsRefusal::RemoteEmpty || refusal == AccOptionsRefusal::RemoteTaken) {
        m_remoteId->setFocus();
        return;
    }
    if (refusal != AccOptionsRefusal::None)
        return;
    // Refused (an option changed by another user since it was read), the
    // dialog stays open with what the user chose.
    const AccOptionsSaved saved = SaveAccOptions(ctx, in, m_shown, m_firstStart);
    ShowMessages(ctx.messages);
    // This path calls QDialog::done directly, so it closes the dialog even during a first start,
    // which the override of done() would refuse.
    if (saved == AccOptionsSaved::OtherStation) {
        endTask();
        QDialog::done(QDialog::Rejected);
        return;
    }
    if (saved != AccOptionsSaved::Saved)
        return;
    if (m_firstStart) {
        // The start date is the first day of the chosen month in the session year: for example,
        // start month 4 gives April 1.
        gAccPara.dStartDate = QDate(gSession.iYear, in.startMonth, 1);
        if (goLogin) {
            QVariant date = gAccPara.dStartDate;
            // The login object gets the start date and then the month before it, which is 0 when
            // the start month is 1.
            goLogin->Operate(200, date);
            QVariant last = in.startMonth - 1;
            goLogin->Operate(202, last);
        }
    }
    MessageLog log;
    // gAccPara is reread from the database instead of copied from the input, so the session uses
    // exactly what was stored.
    SessionLoad::ReadAccPara(*gSession.oDB, gSession.cFlag, gAccPara, log, &gbSACredit);
    ShowMessages(log);
    gSession.bRemote = in.remote;
    gSession.cRemoteID = in.remote ? in.remoteId : QString();
    if (gfrmMain) {
        // The remote menu entries of the main window are shown or hidden to follow the new remote
        // setting.
        for (const char *name : {"mnuRemote", "mnuF5"})
            if (auto *action = gfrmMain->findChild<QAction *>(QLatin1String(name)))
                action->setVisible(gSession.bRemote);
    }
    // Accepted passes the first-start guard in done(), which also ends the task.
    done(QDialog::Accepted);
}

void frmAccParaSet::keyPressEvent(QKeyEvent *event)
{
    // Only the confirmation ends the first start.
    if (m_firstStart && event->key() == Qt::Key_Escape)
        return;
    // Keys other than Esc during a first start, and every key otherwise, get the dialog's normal
    // handling, including Esc rejecting.
    QDialog::keyPressEvent(event);
}

void frmAccParaSet::done(int result)
{
    // Cancel, Esc and other rejections do nothing during a first start, so the dialog stays until
    // a save succeeds or another station's save ends it.
    if (m_firstStart && result == QDialog::Rejected)
        return;
    endTask();
    QDialog::done(result);
}
