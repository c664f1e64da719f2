/*
 * Builds and runs the alert query-condition dialog: the constructor lays out party, voucher, date,
 * amount, department, subject and state fields, fills defaults from gAccPara, and wires pickers
 * and cross-field rules. On confirm, cmdOK_Click checks the fields in a fixed order, writes codes
 * and normalised dates back into them, copies everything into the conditions of a new clsAlert,
 * restarts the rights task and shows the alert. The file-level gKept pointer shares one dialog
 * between open, reject and closeOpen, so the entered conditions survive while the alert list stays
 * open and cancelling returns to that list.
 */
#include "analysisui/frmalerttj.h"

#include "analysisui/analysiswindows.h"
#include "analysisui/frmalert.h"
#include "commonui/clstask.h"
#include "commonui/combos.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "common/archivelookups.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "documents/documentlookups.h"
#include "kit/money.h"
#include "kit/zzpubfun.h"
#include "platform/controls/controlunits.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/subjectref.h"
#include "platform/modalseam.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace AnalysisWindows;

namespace {

// A QPointer, so it becomes null by itself if the kept dialog is destroyed; open runs this dialog
// instead of building a new one, and deletes a dialog it ran unless that dialog is the kept one.
QPointer<frmAlertTJ> gKept;     // the dialog kept while the list is open

// Creates a KdEdit of the given kind with the dialog as parent and sets its object name through
// named; the kind defaults to a plain text field.
KdEdit *field(QWidget *parent, const char *name, KdEdit::Kind kind = KdEdit::TextField)
{
    return named(new KdEdit(kind, parent), name);
}

} // namespace

frmAlertTJ::frmAlertTJ(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAlertTJ"));
    // Chooses receivables or payables wording, help id and voucher names for the whole
    // constructor; later methods call receivables() again rather than storing it.
    const bool ar = receivables();
    setWindowTitle(QStringLiteral("报警查询条件"));
    setProperty("HelpContextID", ar ? 34010001 : 35009001);

    txtAlertDays = named(new QSpinBox(this), "txtAlertDays");
    // The range is set before the value because a QSpinBox starts with a maximum of 99, which
    // would clamp a larger stored setting.
    txtAlertDays->setRange(0, 9999);
    // A value of 0 shows as a blank, while value() still returns 0 for the conditions.
    txtAlertDays->setSpecialValueText(QStringLiteral(" "));
    txtAlertDays->setValue(gAccPara.iAlertDays);
    cboExchName = named(new QComboBox(this), "cboExchName");
    // Index 0 means all currencies; cmdOK_Click turns index 0 into an empty cExchname and passes
    // any other entry's text.
    cboExchName->addItem(QStringLiteral("全部"));
    FillExchCombo(cboExchName, 0);
    cboExchName->setCurrentIndex(0);
    txtDwCode1 = field(this, "txtDwCode1", KdEdit::CodeField);
    txtDwCode2 = field(this, "txtDwCode2", KdEdit::CodeField);
    CboVouchName = named(new QComboBox(this), "CboVouchName");
    // The item order matters: vouchNameChanged and cmdOK_Click both switch on index 1 (invoice)
    // and index 2 (the other voucher kind).
    CboVouchName->addItems({QStringLiteral("全部"), ar ? QStringLiteral("销售发票") : QStringLiteral("采购发票"),
                            ar ? QStringLiteral("应收单") : QStringLiteral("应付单")});
    cboVouchType = named(new QComboBox(this), "cboVouchType");
    txtVouchID1 = field(this, "txtVouchID1");
    txtVouchID2 = field(this, "txtVouchID2");
    txtVouchDate1 = field(this, "txtVouchDate1", KdEdit::DateField);
    txtVouchDate2 = field(this, "txtVouchDate2", KdEdit::DateField);
    txtRegDate1 = field(this, "txtRegDate1", KdEdit::DateField);
    txtRegDate2 = field(this, "txtRegDate2", KdEdit::DateField);
    for (KdEdit *d : {txtVouchDate1, txtVouchDate2, txtRegDate1, txtRegDate2})
        d->SetCalendarCaption(QStringLiteral("日历参照"));
    txtJE1 = field(this, "txtJE1");
    txtJE2 = field(this, "txtJE2");
    txtYE1 = field(this, "txtYE1");
    txtYE2 = field(this, "txtYE2");
    txtDep = field(this, "txtDep", KdEdit::CodeField);
    txtPsn = field(this, "txtPsn", KdEdit::CodeField);
    txtCode = field(this, "txtCode", KdEdit::CodeField);
    txtItem = field(this, "txtItem", KdEdit::CodeField);
    // Stays disabled until subjectLeft finds an item class for the entered subject.
    txtItem->setEnabled(false);
    chkChecked = named(new QCheckBox(QStringLiteral("已审核"), this), "chkChecked");
    chkNoCheck = named(new QCheckBox(QStringLiteral("未审核"), this), "chkNoCheck");
    chkYZD = named(new QCheckBox(QStringLiteral("已制单"), this), "chkYZD");
    chkWZD = named(new QCheckBox(QStringLiteral("未制单"), this), "chkWZD");
    // With these defaults iCheck starts at 1 (audited only) and iBill at 3 (both made and not
    // made), because chkNoCheck is left unchecked.
    for (QCheckBox *b : {chkChecked, chkYZD, chkWZD})
        b->setChecked(true);
    optXy = named(new QRadioButton(QStringLiteral("信用期"), this), "optXy");
    opyZk = named(new QRadioButton(QStringLiteral("折扣期"), this), "opyZk");
    (gAccPara.iAlertStyle == 1 ? opyZk : optXy)->setChecked(true);
    cmdOK = named(new QPushButton(QStringLiteral("确 认"), this), "cmdOK");
    cmdCancel = named(new QPushButton(QStringLiteral("取 消"), this), "cmdCancel");
    cmdOK->setDefault(true);
    // Without this, the Cancel button could become the default while it has focus, and Enter would
    // cancel instead of confirming.
    cmdCancel->setAutoDefault(false);
    // OK is the default button: Enter in a field confirms rather than moving on.
    for (KdEdit *edit : findChildren<KdEdit *>())
        connect(edit, &KdEdit::KeyPress, this, [this](int &key) {
            if (key != KeyCode::Return)
                return;
            // The key arrives by reference; zeroing it before the click hands the field a null key
            // instead of Return.
            key = 0;
            cmdOK->click();
        });

    auto *grid = new QGridLayout;
    int row = 0;
    // Places a label in column 0 and the first widget in column 1, and, when a second widget is
    // given, a separator label in column 2 and that widget in column 3; each call moves to the
    // next row. For example, the department call lands on row 9 with txtDep, the label for the
    // salesperson, and txtPsn.
    const auto line = [&](const QString &label, QWidget *a, QWidget *b = nullptr,
                          const QString &between = QStringLiteral("—")) {
        grid->addWidget(new QLabel(label, this), row, 0);
        grid->addWidget(a, row, 1);
        if (b) {
            grid->addWidget(new QLabel(between, this), row, 2);
            grid->addWidget(b, row, 3);
        }
        ++row;
    };
    line(QStringLiteral("提 前 期"), txtAlertDays);
    line(QStringLiteral("币    种"), cboExchName);
    line(ar ? QStringLiteral("客    户") : QStringLiteral("供 应 商"), txtDwCode1, txtDwCode2);
    line(QStringLiteral("单据名称"), CboVouchName, cboVouchType);
    line(QStringLiteral("单据编号"), txtVouchID1, txtVouchID2);
    line(QStringLiteral("单据日期"), txtVouchDate1, txtVouchDate2);
    line(QStringLiteral("审核日期"), txtRegDate1, txtRegDate2);
    line(QStringLiteral("金    额"), txtJE1, txtJE2);
    line(QStringLiteral("余    额"), txtYE1, txtYE2);
    line(QStringLiteral("部    门"), txtDep, txtPsn, QStringLiteral("业 务 员"));
    line(QStringLiteral("科    目"), txtCode, txtItem, QStringLiteral("项    目"));
    auto *states = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{chkChecked, chkNoCheck, chkYZD, chkWZD})
        states->addWidget(w);
    states->addStretch();
    // The state boxes take row 11 across columns 1 to 3, and the alert-kind group takes row 12
    // across all four columns.
    grid->addLayout(states, row++, 1, 1, 3);
    auto *kind = new QGroupBox(QStringLiteral("报警类型"), this);
    auto *kindLayout = new QHBoxLayout(kind);
    kindLayout->addWidget(optXy);
    kindLayout->addWidget(opyZk);
    kindLayout->addStretch();
    grid->addWidget(kind, row++, 0, 1, 4);
    // The stretch goes on the empty row 13 so that extra height collects below the fields instead
    // of spreading them apart.
    grid->setRowStretch(row, 1);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);
    resize(600, 470);

    QWidget *tabs[] = {txtAlertDays, cboExchName, txtDwCode1, txtDwCode2, CboVouchName, cboVouchType, txtVouchID1,
                       txtVouchID2,  txtVouchDate1, txtVouchDate2, txtRegDate1, txtRegDate2, txtJE1, txtJE2, txtYE1,
                       txtYE2,       txtDep, txtPsn, txtCode, txtItem, chkChecked, chkNoCheck, chkYZD, chkWZD, optXy,
                       cmdOK,        cmdCancel};
    // The loop starts at 1 so that each widget is chained to the one before it: 27 widgets give 26
    // setTabOrder calls. opyZk is not in the chain.
    for (size_t i = 1; i < std::size(tabs); ++i)
        setTabOrder(tabs[i - 1], tabs[i]);

    // Handlers that query through the session engine run inside RunShowingErrors; auditRules and
    // the department and salesperson pickers are connected directly.
    connect(CboVouchName, &QComboBox::currentIndexChanged, this, [this] { RunShowingErrors([this] { vouchNameChanged(); }); });
    connect(txtCode, &KdEdit::LostFocus, this, [this] { RunShowingErrors([this] { subjectLeft(); }); });
    for (QCheckBox *b : {chkChecked, chkNoCheck, chkYZD, chkWZD})
        connect(b, &QCheckBox::toggled, this, [this, b] { auditRules(b); });
    // The same picker kind serves both ends of the party range.
    const int dwKind = receivables() ? 0 : 1;
    for (KdEdit *dw : {txtDwCode1, txtDwCode2})
        connect(dw, &KdEdit::ButtonClick, this, [dw, dwKind] {
            // Whatever SelectRef returns replaces the field text, and focus goes back to the
            // field.
            dw->SetText(SelectRef(dwKind));
            dw->setFocus();
        });
    connect(txtDep, &KdEdit::ButtonClick, this, [this] {
        txtDep->SetText(SelectRef(9));
        txtDep->setFocus();
    });
    connect(txtPsn, &KdEdit::ButtonClick, this, [this] {
        txtPsn->SetText(SelectRef(10));
        txtPsn->setFocus();
    });
    connect(txtCode, &KdEdit::ButtonClick, this, [this] { RunShowingErrors([this] { pickSubject(); }); });
    connect(txtItem, &KdEdit::ButtonClick, this, &frmAlertTJ::pickItem);
    connect(cmdOK, &QPushButton::clicked, this, &frmAlertTJ::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAlertTJ::reject);
    // The voucher-name items were added before this connection, so the signal did not fire; this
    // call fills and disables cboVouchType for the initial index 0.
    vouchNameChanged();
}

void frmAlertTJ::vouchNameChanged()
{
    // The list is rebuilt from scratch with the "all" entry at index 0, which cmdOK_Click maps to
    // an empty cVouchType.
    cboVouchType->clear();
    cboVouchType->addItem(QStringLiteral("全部"));
    cboVouchType->setEnabled(true);
    EngineContext ctx = SessionEngineContext();
    const bool ar = receivables();
    switch (CboVouchName->currentIndex()) {
    case 1:
    {
        // A fixed code list for each side; each entry is shown as the code, a space and its name
        // from GetVouchTypeName, and cmdOK_Click reads it back through GetCodePart.
        const QStringList codes = ar ? QStringList{QStringLiteral("26"), QStringLiteral("27"), QStringLiteral("28"),
                                                   QStringLiteral("29")}
                                     : QStringList{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"),
                                                   QStringLiteral("04"), QStringLiteral("05"), QStringLiteral("06")};
        for (const QString &code : codes)
            cboVouchType->addItem(code + QLatin1Char(' ') + GetVouchTypeName(ctx, code, 0));
    }
        break;
    case 2:
        // Lists the voucher types whose code begins with the last character of cFlag; if cFlag
        // ends in X, the pattern is "X%". The rows come out sorted by code.
        for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cTypeCode, cTypeName FROM Ap_VouchType WHERE cTypeCode LIKE ?"
                                                      " ORDER BY cTypeCode"),
                                       {gSession.cFlag.right(1) + QLatin1Char('%')});
             r.Next();)
            cboVouchType->addItem(r.Text(QStringLiteral("cTypeCode")) + QLatin1Char(' ') + r.Text(QStringLiteral("cTypeName")));
        break;
    default:
        // Index 0 (all voucher names) leaves only the "all" type, disabled.
        cboVouchType->setEnabled(false);
    }
    cboVouchType->setCurrentIndex(0);
}

void frmAlertTJ::subjectLeft()
{
    EngineContext ctx = SessionEngineContext();
    // txtItem is enabled only when the trimmed subject has a non-empty item class.
    const bool items = !SubjectItemClass(ctx, txtCode->Text().trimmed()).isEmpty();
    txtItem->setEnabled(items);
}

void frmAlertTJ::auditRules(QCheckBox *changed)
{
    // Each pair keeps one box set, and a voucher goes with an audit.
    if (changed == chkNoCheck && !chkNoCheck->isChecked())
        chkChecked->setChecked(true);
    else if (changed == chkChecked && !chkChecked->isChecked()) {
        // Unchecking audited forces not-audited on and clears made. That change re-enters as an
        // unchecked chkYZD, which turns chkWZD on, so at least one box stays set in each pair.
        chkNoCheck->setChecked(true);
        chkYZD->setChecked(false);
    } else if (changed == chkWZD && !chkWZD->isChecked()) {
        // Unchecking not-made forces made on. That re-entry sets chkChecked, because made implies
        // audited, and not-audited is then cleared.
        chkYZD->setChecked(true);
        chkNoCheck->setChecked(false);
    } else if (changed == chkYZD && chkYZD->isChecked())
        chkChecked->setChecked(true);
    else if (changed == chkYZD && !chkYZD->isChecked())
        chkWZD->setChecked(true);
}

void frmAlertTJ::pickSubject()
{
    // Fills a result with the current text and its code part as the start value, shows the subject
    // picker, and reads the result back.
    KdSubjRef dialog(this);
    ZzRefResult result;
    dialog.SetPubFun(goPubFun);
    dialog.SetLogin(gSession.oDB.get());
    dialog.Prepare();
    result.Viewpara1 = txtCode->Text();
    result.vStartValue = GetCodePart(txtCode->Text());
    dialog.PutResult(result);
    dialog.Show();
    dialog.GetResult(result);
    // A returned value takes precedence over a chosen subject code; if neither is present, the
    // code is empty and the field keeps its text.
    const QString code = result.Isreturn ? result.Viewreturn1 : result.bChosen ? result.cSubjCode : QString();
    if (!code.isEmpty())
        txtCode->SetText(code);
    txtCode->setFocus();
}

void frmAlertTJ::pickItem()
{
    EngineContext ctx = SessionEngineContext();
    KdItemRef dialog(this);
    ZzRefResult result;
    // The picker starts from the item class of the current subject, which is the same value
    // subjectLeft uses to enable this field.
    result.vStartValue = SubjectItemClass(ctx, txtCode->Text().trimmed());
    dialog.SetPubFun(goPubFun);
    dialog.SetLogin(gSession.oDB.get());
    dialog.PutResult(result);
    dialog.Show();
    dialog.GetResult(result);
    // Only an explicit choice writes to the field; closing the picker leaves the text unchanged.
    if (result.bChosen)
        txtItem->SetText(result.cItemCode);
    txtItem->setFocus();
}

bool frmAlertTJ::replaceByCode(KdEdit *f, const std::function<QString(const QString &)> &lookup, const QString &message)
{
    const QString text = f->Text().trimmed();
    // A blank field means no condition and passes without a lookup.
    if (text.isEmpty())
        return true;
    const QString code = lookup(text);
    if (code.isEmpty()) {
        ShowMsg(message, MsgStyle::Information);
        f->setFocus();
        return false;
    }
    // The lookup result replaces the text, so the conditions later read from the field hold the
    // looked-up code.
    f->SetText(code);
    return true;
}

bool frmAlertTJ::checkDate(KdEdit *f)
{
    if (f->Text().trimmed().isEmpty())
        return true;
    // A blank date is allowed; a non-blank one is rewritten to its normalised form so that
    // cmdOK_Click copies that form into the conditions.
    const QString date = NormalizeDate(f->Text(), false);
    if (date.isEmpty()) {
        ShowMsg(QStringLiteral("日期非法！"), MsgStyle::Information);
        f->setFocus();
        return false;
    }
    f->SetText(date);
    return true;
}

bool frmAlertTJ::checkAmount(KdEdit *f)
{
    const QString text = f->Text().trimmed();
    // A blank amount is valid. A filled one only has to parse as Money; the text is not rewritten,
    // so the trimmed input goes into the conditions as typed.
    bool ok = text.isEmpty();
    if (!ok)
        Money::fromString(text, &ok);
    if (!ok) {
        ShowMsg(QStringLiteral("金额不合法！"), MsgStyle::Information);
        f->setFocus();
    }
    return ok;
}

void frmAlertTJ::cmdOK_Click()
{
    // Disabled while the lookups run so a second click cannot start another run; every exit path
    // below enables it again.
    cmdOK->setEnabled(false);
    EngineContext ctx = SessionEngineContext();
    const QString party = receivables() ? QStringLiteral("客户非法！") : QStringLiteral("供应商非法！");
    const auto dw = [&ctx](const QString &t) { return GetDwNameEx(ctx, t, 1); };
    // The && chain stops at the first field that fails, and that field gets the message and focus.
    // txtCode is replaced by its code before the txtItem lookup reads it.
    const bool passed =
        replaceByCode(txtDwCode1, dw, party) && replaceByCode(txtDwCode2, dw, party) && checkDate(txtVouchDate1)
        && checkDate(txtVouchDate2) && checkDate(txtRegDate1) && checkDate(txtRegDate2) && checkAmount(txtJE1)
        && checkAmount(txtJE2) && checkAmount(txtYE1) && checkAmount(txtYE2)
        && replaceByCode(txtDep, [&ctx](const QString &t) { return GetDepName(ctx, t, 1); }, QStringLiteral("部门非法！"))
        && replaceByCode(txtPsn, [&ctx](const QString &t) { return GetPersonName(ctx, t, 1); }, QStringLiteral("业务员非法！"))
        && replaceByCode(txtCode, [&ctx](const QString &t) { return SubjectCodeOf(ctx, t); }, QStringLiteral("科目非法！"))
        && replaceByCode(txtItem,
                         [this, &ctx](const QString &t) {
                             // Reads txtCode after its replaceByCode has run, so the item class
                             // comes from the looked-up subject code.
                             return ItemCodeName(ctx, SubjectItemClass(ctx, txtCode->Text().trimmed()), t, 0);
                         },
                         QStringLiteral("项目非法！"));
    if (!passed) {
        cmdOK->setEnabled(true);
        return;
    }
    std::shared_ptr<clsAlert> alert = clsAlert::create();
    Alert::Conditions &p = alert->props;
    // The credit period gives type 0 and the discount period gives type 1, which mirrors how the
    // constructor reads iAlertStyle.
    p.iAlertType = optXy->isChecked() ? 0 : 1;
    p.iAlertDays = txtAlertDays->value();
    p.dCurDate = gSession.dLoginDate.toString(QStringLiteral("yyyy-MM-dd"));
    p.cExchname = cboExchName->currentIndex() > 0 ? cboExchName->currentText() : QString();
    p.cDwCode1 = txtDwCode1->Text().trimmed();
    p.cDwCode2 = txtDwCode2->Text().trimmed();
    const bool ar = receivables();
    // Voucher name 1 maps to class "2" for receivables or "0" for payables, 2 maps to the last
    // character of cFlag, and "all" maps to empty.
    p.cVouchClass = CboVouchName->currentIndex() == 1   ? (ar ? QStringLiteral("2") : QStringLiteral("0"))
                    : CboVouchName->currentIndex() == 2 ? gSession.cFlag.right(1)
                                                        : QString();
    p.cVouchType = cboVouchType->currentIndex() > 0 ? GetCodePart(cboVouchType->currentText()) : QString();
    p.cVouchID1 = txtVouchID1->Text().trimmed();
    p.cVouchID2 = txtVouchID2->Text().trimmed();
    p.dVouchDate1 = txtVouchDate1->Text().trimmed();
    p.dVouchDate2 = txtVouchDate2->Text().trimmed();
    p.dRegDate1 = txtRegDate1->Text().trimmed();
    p.dRegDate2 = txtRegDate2->Text().trimmed();
    p.iAmount1 = txtJE1->Text().trimmed();
    p.iAmount2 = txtJE2->Text().trimmed();
    p.iRAmount1 = txtYE1->Text().trimmed();
    p.iRAmount2 = txtYE2->Text().trimmed();
    p.cDepCode = txtDep->Text().trimmed();
    p.cPersonCode = txtPsn->Text().trimmed();
    p.cCode = txtCode->Text().trimmed();
    p.cItemCode = txtItem->Text().trimmed();
    // Each field is a two-bit mask: 1 for the first box and 2 for the second. With the defaults,
    // iBill is 3 and iCheck is 1.
    p.iBill = (chkYZD->isChecked() ? 1 : 0) + (chkWZD->isChecked() ? 2 : 0);
    p.iCheck = (chkChecked->isChecked() ? 1 : 0) + (chkNoCheck->isChecked() ? 2 : 0);
    p.cFlag = gSession.cFlag;
    const QString task = gSession.cFlag + QStringLiteral("060105");
    // Ending the task first lets a task left over from an earlier run not block TaskBegin. If
    // TaskBegin fails, the dialog stays open with OK enabled and no alert is shown.
    TaskEnd(task);
    if (TaskBegin(task)) {
        // The dialog is recorded as kept before hide ends its exec, so open sees it as kept and
        // does not delete it.
        gKept = this;
        hide();
        // Lets the hide take effect before the alert is shown, without accepting user input in
        // between.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        alert->ShowMe(true);
    }
    cmdOK->setEnabled(true);
}

void frmAlertTJ::reject()
{
    // With no list, or a list without an alert, cancelling really closes: the task ends and the
    // keep is dropped so that open deletes this dialog.
    frmAlert *list = frmAlert::instance(false);
    if (!list || !list->oAlert) {
        TaskEnd(gSession.cFlag + QStringLiteral("060105"));
        if (gKept == this)
            gKept = nullptr;
        QDialog::reject();
        return;
    }
    // Kept for the list's 过滤 with the last entries.
    gKept = this;
    list->raise();
    hide();
}

void frmAlertTJ::open(QWidget *parent)
{
    // Runs the kept dialog if there is one, otherwise a new one; the guard notices if the dialog
    // is destroyed during exec.
    frmAlertTJ *dialog = gKept ? gKept.data() : new frmAlertTJ(parent);
    QPointer<frmAlertTJ> guard(dialog);
    ModalSeam::execDialog(dialog);
    // After exec, the dialog is deleted unless it is now the kept one. For example, a cancel with
    // no list open clears gKept, so the dialog is deleted here.
    if (guard && gKept != guard)
        delete guard.data();
}

void frmAlertTJ::closeOpen()
{
    // deleteLater rather than delete, so a dialog that is still inside one of its own handlers is
    // not destroyed under it.
    if (gKept)
        gKept->deleteLater();
    gKept = nullptr;
}
