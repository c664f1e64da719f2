/*
 * Builds the filter dialog for the document list and turns its fields into a VouchListFilter. The
 * constructor lays out captioned fields and ranges in a grid, picks customer or vendor references
 * and default ticks from the session's side, and fills the currency, direction and type combos. On
 * OK, checkFields validates the filled fields in a fixed order, rewrites names to codes and builds
 * the filter. cmdOK_Click then hands the filter and a fields() snapshot to the open list, or to a
 * new one. The object names set here are the keys that fields() and setFields() share with the
 * list.
 */
#include "documentsui/frmvouchtj.h"

#include "common/archivelookups.h"
#include "commonui/clstask.h"
#include "commonui/combos.h"
#include "commonui/dateinput.h"
#include "common/dates.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "common/values.h"
#include "documentsui/frmvouch.h"
#include "platform/controls/kdedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Reference kinds handed to SelectRef through refer; the counterpart kind is picked by side in the
// constructor.
constexpr int kVendorRef = 1;
constexpr int kCustomerRef = 0;
constexpr int kDepartmentRef = 9;
constexpr int kPersonRef = 10;

// Every edit gets its object name here, because fields() and setFields() key the values by that
// name.
KdEdit *field(QWidget *parent, const char *name, KdEdit::Kind kind = KdEdit::TextField)
{
    auto *edit = new KdEdit(kind, parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// The centred separator placed in grid column 2 between the two fields of a range.
QLabel *dash(QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("—"), parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The task id is the session flag with a fixed suffix, so with the flag AR it is AR0501; reject
// hands it to TaskEnd.
QString documentTask()
{
    return gSession.cFlag + QStringLiteral("0501");
}

} // namespace

frmVouchTJ::frmVouchTJ(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmVouchTJ"));
    setWindowTitle(QStringLiteral("单据过滤条件"));
    setProperty("HelpContextID", gSession.isReceivables() ? 34002001 : 35002001);

    CboVouchName = new QComboBox(this);
    CboVouchName->setObjectName(QStringLiteral("CboVouchName"));
    CboVouchType = new QComboBox(this);
    CboVouchType->setObjectName(QStringLiteral("CboVouchType"));
    // Stays disabled until CboVouchName_Click fills and enables it at the end of the constructor.
    CboVouchType->setEnabled(false);
    CboExchName = new QComboBox(this);
    CboExchName->setObjectName(QStringLiteral("CboExchName"));
    CboDirection = new QComboBox(this);
    CboDirection->setObjectName(QStringLiteral("CboDirection"));

    txtDwCode1 = field(this, "txtDwCode1", KdEdit::CodeField);
    txtDwCode2 = field(this, "txtDwCode2", KdEdit::CodeField);
    txtDep = field(this, "txtDep", KdEdit::CodeField);
    txtPsn = field(this, "txtPsn", KdEdit::CodeField);
    txtVouchID1 = field(this, "txtVouchID1");
    txtVouchID2 = field(this, "txtVouchID2");
    txtVouchDate1 = field(this, "txtVouchDate1", KdEdit::DateField);
    txtVouchDate2 = field(this, "txtVouchDate2", KdEdit::DateField);
    txtAmount_f1 = field(this, "txtAmount_f1");
    txtAmount_f2 = field(this, "txtAmount_f2");
    txtAmount1 = field(this, "txtAmount1");
    txtAmount2 = field(this, "txtAmount2");
    // Only the code and date fields are named here; an edit whose kind has no button returns no
    // Button(), hence the check.
    const std::pair<KdEdit *, const char *> buttons[] = {{txtDwCode1, "cmdDw1"}, {txtDwCode2, "cmdDw2"},
                                                         {txtDep, "cmdDep"},     {txtPsn, "cmdPsn"},
                                                         {txtVouchDate1, "cmdDate1"}, {txtVouchDate2, "cmdDate2"}};
    for (const auto &[edit, name] : buttons) {
        if (edit->Button())
            edit->Button()->setObjectName(QLatin1String(name));
    }
    // Captured by value, so both counterpart fields open customer references on the receivables
    // side and vendor references otherwise.
    const int dwKind = gSession.isReceivables() ? kCustomerRef : kVendorRef;
    connect(txtDwCode1, &KdEdit::ButtonClick, this, [this, dwKind] { refer(txtDwCode1, dwKind); });
    connect(txtDwCode2, &KdEdit::ButtonClick, this, [this, dwKind] { refer(txtDwCode2, dwKind); });
    connect(txtDep, &KdEdit::ButtonClick, this, [this] { refer(txtDep, kDepartmentRef); });
    connect(txtPsn, &KdEdit::ButtonClick, this, [this] { refer(txtPsn, kPersonRef); });

    // Column 0 holds captions, 1 and 3 the from and to fields, 2 the dash; equal minimum widths
    // keep both halves of a range aligned.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setColumnMinimumWidth(1, 150);
    grid->setColumnMinimumWidth(3, 150);
    int row = 0;
    // Both helpers advance row, so the order of the calls below is the order of the rows; a single
    // widget spans columns 1 to 3.
    const auto single = [&](const QString &caption, QWidget *w) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        grid->addWidget(w, row++, 1, 1, 3);
    };
    const auto range = [&](const QString &caption, QWidget *from, QWidget *to) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        grid->addWidget(from, row, 1);
        grid->addWidget(dash(this), row, 2);
        grid->addWidget(to, row++, 3);
    };
    single(QStringLiteral("单据名称"), CboVouchName);
    single(QStringLiteral("单据类型"), CboVouchType);
    range(counterpartWord(), txtDwCode1, txtDwCode2);
    single(QStringLiteral("部门"), txtDep);
    single(QStringLiteral("业务员"), txtPsn);
    range(QStringLiteral("单据编号"), txtVouchID1, txtVouchID2);
    range(QStringLiteral("单据日期"), txtVouchDate1, txtVouchDate2);
    single(QStringLiteral("币种"), CboExchName);
    single(QStringLiteral("方向"), CboDirection);
    range(QStringLiteral("原币金额"), txtAmount_f1, txtAmount_f2);
    range(QStringLiteral("本币金额"), txtAmount1, txtAmount2);

    auto *checkFrame = new QGroupBox(this);
    checkFrame->setObjectName(QStringLiteral("fraCheck"));
    chkNoCheck = new QCheckBox(QStringLiteral("未审核"), checkFrame);
    chkNoCheck->setObjectName(QStringLiteral("chkNoCheck"));
    chkChecked = new QCheckBox(QStringLiteral("已审核"), checkFrame);
    chkChecked->setObjectName(QStringLiteral("chkChecked"));
    auto *checkRow = new QHBoxLayout(checkFrame);
    checkRow->addWidget(chkNoCheck);
    checkRow->addWidget(chkChecked);

    // Kept as a member because its visibility depends on the purchasing flag set below.
    settleFrame = new QGroupBox(this);
    settleFrame->setObjectName(QStringLiteral("fraSettle"));
    chkSettled = new QCheckBox(QStringLiteral("已报销"), settleFrame);
    chkSettled->setObjectName(QStringLiteral("chkSettled"));
    chkNoSettle = new QCheckBox(QStringLiteral("未报销"), settleFrame);
    chkNoSettle->setObjectName(QStringLiteral("chkNoSettle"));
    auto *settleRow = new QHBoxLayout(settleFrame);
    settleRow->addWidget(chkSettled);
    settleRow->addWidget(chkNoSettle);

    // Never shown and unticked here, so checkFields restricts bPayment to 0 unless setFields ticks
    // it.
    chkPayment = new QCheckBox(QStringLiteral("包含已现结发票"), this);
    chkPayment->setObjectName(QStringLiteral("chkPayment"));
    chkPayment->setVisible(false);

    cmdOK = new QPushButton(QStringLiteral("确 认"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("取 消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    KdEdit::MarkExitButton(cmdCancel);
    connect(cmdOK, &QPushButton::clicked, this, &frmVouchTJ::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmVouchTJ::cmdCancel_Click);

    auto *frames = new QHBoxLayout;
    frames->addWidget(checkFrame);
    frames->addWidget(settleFrame);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(cmdOK);
    buttonRow->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(frames);
    layout->addWidget(chkPayment);
    layout->addLayout(buttonRow);

    // The pairs of marks: one of each stays ticked.
    connect(chkNoCheck, &QCheckBox::clicked, this, [this] { pairClicked(chkNoCheck, chkChecked); });
    connect(chkChecked, &QCheckBox::clicked, this, [this] { pairClicked(chkChecked, chkNoCheck); });
    connect(chkSettled, &QCheckBox::clicked, this, [this] { pairClicked(chkSettled, chkNoSettle); });
    connect(chkNoSettle, &QCheckBox::clicked, this, [this] { pairClicked(chkNoSettle, chkSettled); });

    // Defaults: unaudited only, so iCheck is 2. On the purchasing side only settled is ticked
    // (iSettle 1); elsewhere the frame is hidden and both stay ticked (iSettle 3).
    chkNoCheck->setChecked(true);
    const bool purchasing = !gSession.isReceivables() && gSession.bPUStarted;
    settleFrame->setVisible(purchasing);
    chkSettled->setChecked(true);
    chkNoSettle->setChecked(!purchasing);

    // A blank first item plus index -1 shows no currency; checkFields then passes the empty
    // current text.
    CboExchName->addItem(QString());
    FillExchCombo(CboExchName, 0);
    CboExchName->setCurrentIndex(-1);
    // Index -1 or the blank item 0 means no direction; checkFields maps item 1 to 1 and item 2 to
    // 0.
    CboDirection->addItems({QString(), QStringLiteral("正向"), QStringLiteral("负向")});
    CboDirection->setCurrentIndex(-1);
    CboVouchName->addItem(gSession.isReceivables() ? QStringLiteral("应收单") : QStringLiteral("应付单"));
    // activated fires only on a user's choice, so the first fill is done by the direct call below.
    connect(CboVouchName, qOverload<int>(&QComboBox::activated), this, [this] { CboVouchName_Click(); });
    CboVouchName->setCurrentIndex(0);
    CboVouchName_Click();

    // Each control is chained to the next, giving tab focus the grid's reading order.
    QWidget *const order[] = {CboVouchName, CboVouchType, txtDwCode1, txtDwCode2, txtDep, txtPsn, txtVouchID1,
                              txtVouchID2, txtVouchDate1, txtVouchDate2, CboExchName, CboDirection, txtAmount_f1,
                              txtAmount_f2, txtAmount1, txtAmount2, chkNoCheck, chkChecked, chkSettled, chkNoSettle,
                              cmdOK, cmdCancel};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Used both as the counterparts' row caption and at the start of their error message.
QString frmVouchTJ::counterpartWord() const
{
    return gSession.isReceivables() ? QStringLiteral("客户") : QStringLiteral("供应商");
}

// Clearing first keeps repeated activations from piling up entries; the types come from
// FilterVouchTypes for the session's engine context.
void frmVouchTJ::CboVouchName_Click()
{
    CboVouchType->clear();
    CboVouchType->setEnabled(true);
    EngineContext ctx = SessionEngineContext();
    // The blank entry, first and chosen, lists every type.
    CboVouchType->addItem(QString());
    CboVouchType->addItems(FilterVouchTypes(ctx));
    CboVouchType->setCurrentIndex(0);
}

// Runs after the click has toggled the box. It only ticks the partner and never unticks it: with
// only chkNoCheck ticked, unticking it ticks chkChecked, giving iCheck 1.
void frmVouchTJ::pairClicked(QCheckBox *unticked, QCheckBox *other)
{
    if (!unticked->isChecked())
        other->setChecked(true);
}

// The field gets the focus back after the choice.
void frmVouchTJ::refer(KdEdit *edit, int kind)
{
    // A cancelled reference empties the field.
    edit->setText(SelectRef(kind));
    edit->setFocus();
}

// Returns false so each check can end with return refuse(...); the field is focused and selected
// for retyping.
bool frmVouchTJ::refuse(KdEdit *edit, const QString &message)
{
    ShowMsg(message, MsgStyle::Information);
    edit->setFocus();
    edit->selectAll();
    return false;
}

// Checks run in the order counterparts, dates, date order, amounts, department, person, and stop
// at the first failure; fields checked before it keep their rewritten text.
bool frmVouchTJ::checkFields(VouchListFilter &f)
{
    EngineContext ctx = SessionEngineContext();
    for (KdEdit *edit : {txtDwCode1, txtDwCode2}) {
        const QString text = edit->text().trimmed();
        if (text.isEmpty())
            continue;
        // The result is written back before it is tested, so a counterpart that is not found is
        // emptied when refused; a known one typed by name becomes its code.
        const QString code = GetDwNameEx(ctx, text, 1);
        edit->setText(code);
        if (code.isEmpty())
            return refuse(edit, counterpartWord() + QStringLiteral("非法！"));
    }
    for (KdEdit *edit : {txtVouchDate1, txtVouchDate2}) {
        if (edit->text().trimmed().isEmpty())
            continue;
        // The normalized form replaces the typed date, so the comparison and TypedDate below see
        // the same text.
        const QString date = NormalizeDate(edit->text(), false);
        if (date.isEmpty())
            return refuse(edit, QStringLiteral("日期非法！"));
        edit->setText(date);
    }
    // A reversed range would list nothing and look like an empty ledger.
    if (!txtVouchDate1->text().isEmpty() && !txtVouchDate2->text().isEmpty()
        && TypedDate(txtVouchDate1->text()) > TypedDate(txtVouchDate2->text()))
        return refuse(txtVouchDate2, QStringLiteral("截止日期不能早于起始日期，请重新输入。"));
    // Blank amounts mean no bound; others must pass IsNumText after trimming.
    for (KdEdit *edit : {txtAmount_f1, txtAmount_f2, txtAmount1, txtAmount2}) {
        if (!edit->text().trimmed().isEmpty() && !IsNumText(edit->text().trimmed()))
            return refuse(edit, QStringLiteral("金额不合法！"));
    }
    // Unlike the counterparts, a refused department or person keeps its typed text, since the code
    // is written only when found.
    if (!txtDep->text().trimmed().isEmpty()) {
        const QString code = GetDepName(ctx, txtDep->text().trimmed(), 1);
        if (code.isEmpty())
            return refuse(txtDep, QStringLiteral("部门非法！"));
        txtDep->setText(code);
    }
    if (!txtPsn->text().trimmed().isEmpty()) {
        const QString code = GetPersonName(ctx, txtPsn->text().trimmed(), 1);
        if (code.isEmpty())
            return refuse(txtPsn, QStringLiteral("业务员非法！"));
        txtPsn->setText(code);
    }

    // Reset so that unset members, such as dates left blank, carry no value from an earlier call.
    f = VouchListFilter();
    f.cDwCode1 = txtDwCode1->text();
    f.cDwCode2 = txtDwCode2->text();
    // Only the code part of the chosen type's text goes into the filter.
    f.cVouchType = GetCodePart(CboVouchType->currentText());
    f.cVouchID1 = txtVouchID1->text();
    f.cVouchID2 = txtVouchID2->text();
    if (!txtVouchDate1->text().trimmed().isEmpty())
        f.dVouchDate1 = TypedDate(txtVouchDate1->text());
    if (!txtVouchDate2->text().trimmed().isEmpty())
        f.dVouchDate2 = TypedDate(txtVouchDate2->text());
    f.iAmount_f1 = txtAmount_f1->text().trimmed();
    f.iAmount_f2 = txtAmount_f2->text().trimmed();
    f.iAmount1 = txtAmount1->text().trimmed();
    f.iAmount2 = txtAmount2->text().trimmed();
    f.cDepCode = txtDep->text();
    f.cPersonCode = txtPsn->text();
    f.cExchName = CboExchName->currentText();
    // Worked mapping: index 1 gives 2 - 1 = 1, index 2 gives 0, and -1 or the blank 0 give a null
    // variant.
    const int direction = CboDirection->currentIndex();
    f.bDir = direction <= 0 ? QVariant() : QVariant(2 - direction);
    // Two bits per pair: 1 when chkChecked is ticked, 2 when chkNoCheck is, 3 for both; chkSettled
    // and chkNoSettle encode iSettle the same way.
    f.iCheck = (chkChecked->isChecked() ? 1 : 0) + 2 * (chkNoCheck->isChecked() ? 1 : 0);
    f.iSettle = (chkSettled->isChecked() ? 1 : 0) + 2 * (chkNoSettle->isChecked() ? 1 : 0);
    f.bPayment = chkPayment->isChecked() ? QVariant() : QVariant(0);
    return true;
}

// The fields are snapshotted before accept hides the dialog, and accept rather than reject keeps
// TaskEnd from running. An open list is reused and only a new one is maximized; either way it gets
// the filter and the snapshot, then LoadVData reloads it.
void frmVouchTJ::cmdOK_Click()
{
    VouchListFilter filter;
    if (!checkFields(filter))
        return;
    const QVariantMap shown = fields();
    frmVouch *list = frmVouch::openList();
    const bool fresh = !list;
    if (fresh)
        list = frmVouch::create(parentWidget() ? parentWidget()->window() : nullptr);
    accept();
    list->filter = filter;
    list->setFilterFields(shown);
    if (fresh)
        list->showMaximized();
    list->LoadVData();
}

// Goes through reject so that Cancel and Escape end the task the same way.
void frmVouchTJ::cmdCancel_Click()
{
    reject();
}

void frmVouchTJ::reject()
{
    // With no list to take it over, the rights task ends here.
    if (!frmVouch::openList())
        TaskEnd(documentTask());
    // The base reject closes the dialog with the Rejected result after the task is handled.
    QDialog::reject();
}

// Every KdEdit child is stored by text, the three combos by index (CboVouchName is left out), and
// every check box, the hidden chkPayment included, by ticked state.
QVariantMap frmVouchTJ::fields() const
{
    QVariantMap values;
    for (const KdEdit *edit : findChildren<KdEdit *>())
        values.insert(edit->objectName(), edit->text());
    for (const QComboBox *combo : {CboVouchType, CboExchName, CboDirection})
        values.insert(combo->objectName(), combo->currentIndex());
    for (const QCheckBox *check : findChildren<QCheckBox *>())
        values.insert(check->objectName(), check->isChecked());
    return values;
}

// Only keys present are applied and the other controls keep their values. setChecked does not emit
// clicked, so pairClicked does not run and a restored pair may be left fully unticked.
void frmVouchTJ::setFields(const QVariantMap &values)
{
    for (KdEdit *edit : findChildren<KdEdit *>()) {
        if (values.contains(edit->objectName()))
            edit->setText(values.value(edit->objectName()).toString());
    }
    for (QComboBox *combo : {CboVouchType, CboExchName, CboDirection}) {
        if (values.contains(combo->objectName()))
            combo->setCurrentIndex(values.value(combo->objectName()).toInt());
    }
    for (QCheckBox *check : findChildren<QCheckBox *>()) {
        if (values.contains(check->objectName()))
            check->setChecked(values.value(check->objectName()).toBool());
    }
}
