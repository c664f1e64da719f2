/*
 * A dialog that collects the conditions for choosing receipts and payments to send, and the kinds
 * of base data to send with them, then hands both to the frmRmtLst list. buildControls creates,
 * lays out and wires the widgets, and bindRules keeps the written-off and sent state boxes
 * consistent. On confirm, OK runs checkFields to validate and normalise the typed codes, dates and
 * amounts, builds a CloseBillConditions through Conditions, copies the ticked kinds into the list,
 * closes the dialog and loads the list through Ap_Proc_CloseBill. Dismissing the dialog ends the
 * mail's send instead.
 */
#include "remoteui/frmremotetj.h"

#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "commonui/combos.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "commonui/subjectpick.h"
#include "platform/farmail.h"
#include "queriesui/guarded.h"
#include "remote/closebills.h"
#include "remoteui/frmrmtlst.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Reference kinds of the fields.
constexpr int kCustomerRef = 0;
constexpr int kVendorRef = 1;
constexpr int kDepartmentRef = 9;
constexpr int kPersonRef = 10;
constexpr int kSettleStyleRef = 16;

// Each text field gets an object name and a minimum width, 110 unless the caller gives another.
QLineEdit *field(QWidget *parent, const char *name, int width = 110)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMinimumWidth(width);
    return edit;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &caption)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QToolButton *smallButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// A blank field means no bound (nullopt), which leaves that side of the range open; otherwise the
// trimmed text is parsed by Money::fromString after checkFields has required it to be numeric
// text.
std::optional<Money> amountOf(const QLineEdit *edit)
{
    if (edit->text().trimmed().isEmpty())
        return std::nullopt;
    return Money::fromString(edit->text().trimmed());
}

// An empty field gives a null QDate, meaning no bound; other text is read by TypedDate after
// checkFields has replaced it with the normalised date.
QDate dateOf(const QLineEdit *edit)
{
    return edit->text().isEmpty() ? QDate() : TypedDate(edit->text());
}

} // namespace

// m_mail is kept for reject and for the list that OK fills. The controls exist before bindRules
// connects them, and the size is fixed to the finished layout's hint.
frmRemoteTJ::frmRemoteTJ(farMail *mail, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_mail(mail)
{
    setObjectName(QStringLiteral("frmRemoteTJ"));
    setWindowTitle(QStringLiteral("远程传输条件"));
    buildControls();
    bindRules();
    setFixedSize(sizeHint());
}

void frmRemoteTJ::buildControls()
{
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    // OK reads the rows by index in this order: 0 customers or vendors, 1 their classes, then
    // department, person, subject, settle style, item, currency and district. Reordering the rows
    // here means changing OK as well.
    const QStringList kinds{gSession.isReceivables() ? QStringLiteral("客户档案") : QStringLiteral("供应商档案"),
                            gSession.isReceivables() ? QStringLiteral("客户分类") : QStringLiteral("供应商分类"),
                            QStringLiteral("部门档案"), QStringLiteral("职员档案"), QStringLiteral("科目目录"),
                            QStringLiteral("结算方式"), QStringLiteral("项目目录"), QStringLiteral("币种目录"),
                            QStringLiteral("地区分类")};
    for (const QString &kind : kinds) {
        auto *item = new QListWidgetItem(kind, List1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    List1->setFixedWidth(130);
    cmdAll = new QPushButton(QStringLiteral("全选(&A)"), this);
    cmdAll->setObjectName(QStringLiteral("cmdAll"));
    cmdNone = new QPushButton(QStringLiteral("全消(&E)"), this);
    cmdNone->setObjectName(QStringLiteral("cmdNone"));
    for (QPushButton *b : {cmdAll, cmdNone})
        b->setAutoDefault(false);

    cboVouchType = new QComboBox(this);
    cboVouchType->setObjectName(QStringLiteral("cboVouchType"));
    // Each combo starts with an empty entry at index 0 that means no condition, and Conditions
    // reads a combo only when its index is above 0.
    cboVouchType->addItem(QString());
    // The side's own document type is listed first. Conditions maps by text, "收款单" to 48 and
    // anything else to 49, so the order does not change the result.
    cboVouchType->addItems(gSession.isReceivables() ? QStringList{QStringLiteral("收款单"), QStringLiteral("付款单")}
                                         : QStringList{QStringLiteral("付款单"), QStringLiteral("收款单")});
    cboExchName = new QComboBox(this);
    cboExchName->setObjectName(QStringLiteral("cboExchName"));
    cboExchName->addItem(QString());
    cboZDR = new QComboBox(this);
    cboZDR->setObjectName(QStringLiteral("cboZDR"));
    cboZDR->addItem(QString());
    cboHXR = new QComboBox(this);
    cboHXR->setObjectName(QStringLiteral("cboHXR"));
    cboHXR->addItem(QString());
    RunGuarded([this] {
        FillExchCombo(cboExchName, 0);
        FillUserList(cboZDR);
        FillUserList(cboHXR);
    });
    txtVouchID1 = field(this, "txtVouchID1");
    txtVouchID2 = field(this, "txtVouchID2");
    txtJE1 = field(this, "txtJE1");
    txtJE2 = field(this, "txtJE2");
    txtYE1 = field(this, "txtYE1");
    txtYE2 = field(this, "txtYE2");
    txtVouchDate1 = field(this, "txtVouchDate1");
    txtVouchDate2 = field(this, "txtVouchDate2");
    txtDwCode = field(this, "txtDwCode");
    txtDep = field(this, "txtDep");
    txtSSCode = field(this, "txtSSCode");
    txtPsn = field(this, "txtPsn");
    chkCanceled = checkBox(this, "chkCanceled", QStringLiteral("已核销"));
    chkNoCancel = checkBox(this, "chkNoCancel", QStringLiteral("未核销"));
    chkSended = checkBox(this, "chkSended", QStringLiteral("已发送"));
    chkNoSend = checkBox(this, "chkNoSend", QStringLiteral("未发送"));
    chkPrepay = checkBox(this, "chkPrepay", gSession.isReceivables() ? QStringLiteral("预收款") : QStringLiteral("预付款"));
    // The defaults select documents that are not written off and not yet sent.
    chkNoCancel->setChecked(true);
    chkNoSend->setChecked(true);
    cmdOK = new QPushButton(QStringLiteral("确 认"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("取 消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);

    auto *grid = new QGridLayout;
    int row = 0;
    const auto labelFor = [this](const QString &text, QWidget *buddy) {
        auto *label = new QLabel(text, this);
        label->setBuddy(buddy);
        return label;
    };
    const auto pair = [&](const QString &caption, QWidget *from, QWidget *to) {
        grid->addWidget(labelFor(caption, from), row, 0);
        grid->addWidget(from, row, 1);
        if (to) {
            grid->addWidget(new QLabel(QStringLiteral("—"), this), row, 2, Qt::AlignCenter);
            grid->addWidget(to, row, 3);
        }
        ++row;
    };
    pair(QStringLiteral("单据类型"), cboVouchType, nullptr);
    // The currency label and combo share the document type's row in columns 2 and 3; it is row - 1
    // because pair has already advanced row.
    grid->addWidget(labelFor(QStringLiteral("币    种"), cboExchName), row - 1, 2);
    grid->addWidget(cboExchName, row - 1, 3);
    pair(QStringLiteral("单据编号"), txtVouchID1, txtVouchID2);
    pair(QStringLiteral("金    额"), txtJE1, txtJE2);
    pair(QStringLiteral("余    额"), txtYE1, txtYE2);
    auto *cmdVDate1 = smallButton(this, "cmdVDate1", QStringLiteral("…"));
    auto *cmdVDate2 = smallButton(this, "cmdVDate2", QStringLiteral("…"));
    auto *date1 = new QHBoxLayout;
    date1->addWidget(txtVouchDate1);
    date1->addWidget(cmdVDate1);
    auto *date2 = new QHBoxLayout;
    date2->addWidget(txtVouchDate2);
    date2->addWidget(cmdVDate2);
    grid->addWidget(labelFor(QStringLiteral("单据日期"), txtVouchDate1), row, 0);
    grid->addLayout(date1, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("—"), this), row, 2, Qt::AlignCenter);
    grid->addLayout(date2, row, 3);
    ++row;
    // The four reference fields are laid out two per row, with labels in columns 0 and 2: refIndex
    // 3 gives r = row + 1 and c = 2. kind chooses the list SelectRef offers, and the first field
    // is customers or vendors depending on the side.
    const struct { const char *caption; QLineEdit *edit; const char *button; int kind; } refs[] = {
        {gSession.isReceivables() ? "客    户" : "供 应 商", txtDwCode, "cmdDw", gSession.isReceivables() ? kCustomerRef : kVendorRef},
        {"部    门", txtDep, "cmdDep", kDepartmentRef},
        {"结算方式", txtSSCode, "cmdSSCode", kSettleStyleRef},
        {"业 务 员", txtPsn, "cmdPsn", kPersonRef},
    };
    int refIndex = 0;
    for (const auto &ref : refs) {
        auto *button = smallButton(this, ref.button, QStringLiteral("…"));
        auto *box = new QHBoxLayout;
        box->addWidget(ref.edit);
        box->addWidget(button);
        QLabel *label = labelFor(QString::fromUtf8(ref.caption), ref.edit);
        if (refIndex == 0)
            label->setObjectName(QStringLiteral("Label3"));
        const int r = row + refIndex / 2;
        const int c = (refIndex % 2) * 2;
        grid->addWidget(label, r, c);
        grid->addLayout(box, r, c + 1);
        QLineEdit *edit = ref.edit;
        const int kind = ref.kind;
        // The edit pointer and kind are captured by value because ref is local to the loop; the
        // picked reference replaces the field's text.
        connect(button, &QToolButton::clicked, this, [edit, kind] {
            RunGuarded([edit, kind] {
                edit->setText(SelectRef(kind));
                edit->setFocus();
            });
        });
        ++refIndex;
    }
    // The four references took two rows.
    row += 2;
    grid->addWidget(labelFor(QStringLiteral("制 单 人"), cboZDR), row, 0);
    grid->addWidget(cboZDR, row, 1);
    grid->addWidget(labelFor(QStringLiteral("核 销 人"), cboHXR), row, 2);
    grid->addWidget(cboHXR, row, 3);
    ++row;
    auto *checks = new QHBoxLayout;
    for (QCheckBox *c : {chkNoCancel, chkCanceled, chkNoSend, chkSended, chkPrepay})
        checks->addWidget(c);
    checks->addStretch(1);
    grid->addLayout(checks, row, 0, 1, 4);
    connect(cmdVDate1, &QToolButton::clicked, this, [this] { PickDate(txtVouchDate1); });
    connect(cmdVDate2, &QToolButton::clicked, this, [this] { PickDate(txtVouchDate2); });

    auto *kindsBox = new QVBoxLayout;
    kindsBox->addWidget(new QLabel(QStringLiteral("同时传输的基础档案"), this));
    kindsBox->addWidget(List1, 1);
    auto *kindButtons = new QHBoxLayout;
    kindButtons->addWidget(cmdAll);
    kindButtons->addWidget(cmdNone);
    kindsBox->addLayout(kindButtons);
    auto *body = new QHBoxLayout;
    body->addLayout(grid, 1);
    body->addSpacing(12);
    body->addLayout(kindsBox);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(buttons);

    // Tab order is chained pairwise through this list; the date and reference buttons are left out
    // of the chain.
    QWidget *order[] = {cboVouchType, cboExchName, txtVouchID1, txtVouchID2, txtJE1, txtJE2, txtYE1, txtYE2,
                        txtVouchDate1, txtVouchDate2, txtDwCode, txtDep, txtSSCode, txtPsn, cboZDR, cboHXR,
                        chkNoCancel, chkCanceled, chkNoSend, chkSended, chkPrepay, List1, cmdAll, cmdNone, cmdOK,
                        cmdCancel};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    connect(cmdAll, &QPushButton::clicked, this, [this] { setAllKinds(true); });
    connect(cmdNone, &QPushButton::clicked, this, [this] { setAllKinds(false); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { OK(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, &frmRemoteTJ::reject);
}

// At least one of each pair of states stays ticked; a prepayment is
// never "not written off".
void frmRemoteTJ::bindRules()
{
    // Trace: ticking prepay clears 未核销, whose handler then ticks 已核销, so a prepayment selection
    // always includes written-off documents.
    connect(chkPrepay, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            chkNoCancel->setChecked(false);
    });
    // Unticking 已核销 ticks this box back on, which in turn clears prepay, so neither pair can end
    // up with both boxes off.
    connect(chkNoCancel, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            chkPrepay->setChecked(false);
        else
            chkCanceled->setChecked(true);
    });
    connect(chkCanceled, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            chkNoCancel->setChecked(true);
    });
    connect(chkNoSend, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            chkSended->setChecked(true);
    });
    connect(chkSended, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            chkNoSend->setChecked(true);
    });
}

void frmRemoteTJ::setAllKinds(bool ticked)
{
    for (int i = 0; i < List1->count(); ++i)
        List1->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

// Runs the checks in order (customer or vendor, both dates, the four amounts, department, settle
// style, person) and stops at the first failure, which shows a message and focuses that field. A
// filled code or date is replaced by what its lookup returns, and an empty lookup result refuses
// it; amounts are only tested, never rewritten.
bool frmRemoteTJ::checkFields()
{
    EngineContext ctx = SessionEngineContext();
    const auto refuse = [](QLineEdit *edit, const QString &message) {
        ShowMsg(message, MsgStyle::Information);
        edit->setFocus();
        return false;
    };
    const auto replace = [&refuse](QLineEdit *edit, const QString &normal, const QString &message) {
        if (edit->text().trimmed().isEmpty())
            return true;
        if (normal.isEmpty())
            return refuse(edit, message);
        edit->setText(normal);
        return true;
    };
    if (!replace(txtDwCode, GetDwNameEx(ctx, txtDwCode->text().trimmed(), 1),
                 (gSession.isReceivables() ? QStringLiteral("客户") : QStringLiteral("供应商")) + QStringLiteral("非法！")))
        return false;
    for (QLineEdit *date : {txtVouchDate1, txtVouchDate2})
        if (!replace(date, NormalizeDate(date->text().trimmed(), false), QStringLiteral("日期非法！")))
            return false;
    for (QLineEdit *amount : {txtJE1, txtJE2, txtYE1, txtYE2})
        if (!amount->text().trimmed().isEmpty() && !IsNumText(amount->text().trimmed()))
            return refuse(amount, QStringLiteral("金额不合法！"));
    return replace(txtDep, GetDepName(ctx, txtDep->text().trimmed(), 1), QStringLiteral("部门非法！"))
           && replace(txtSSCode, GetSSName(ctx, txtSSCode->text().trimmed(), 1), QStringLiteral("结算方式非法！"))
           && replace(txtPsn, GetPersonName(ctx, txtPsn->text().trimmed(), 1), QStringLiteral("业务员非法！"));
}

CloseBillConditions frmRemoteTJ::Conditions() const
{
    CloseBillConditions c;
    // 48 stands for the receipt and 49 for the payment, as this mapping sets them.
    if (cboVouchType->currentIndex() > 0)
        c.cVouchType = cboVouchType->currentText() == QStringLiteral("收款单") ? QStringLiteral("48") : QStringLiteral("49");
    if (cboExchName->currentIndex() > 0)
        c.cExchName = cboExchName->currentText();
    c.cVouchID1 = txtVouchID1->text().trimmed();
    c.cVouchID2 = txtVouchID2->text().trimmed();
    c.iAmount1 = amountOf(txtJE1);
    c.iAmount2 = amountOf(txtJE2);
    c.iRAmount1 = amountOf(txtYE1);
    c.iRAmount2 = amountOf(txtYE2);
    c.dVouchDate1 = dateOf(txtVouchDate1);
    c.dVouchDate2 = dateOf(txtVouchDate2);
    c.cDwCode = txtDwCode->text().trimmed();
    c.cDepCode = txtDep->text().trimmed();
    c.cSSCode = txtSSCode->text().trimmed();
    c.cPersonCode = txtPsn->text().trimmed();
    if (cboZDR->currentIndex() > 0)
        c.cBillMan = cboZDR->currentText();
    if (cboHXR->currentIndex() > 0)
        c.cCancelMan = cboHXR->currentText();
    // Each is a bit sum: 1 for the "not" box and 2 for the other, so both ticked gives 3.
    // bindRules keeps at least one box of each pair ticked, so 0 does not arise.
    c.iHX = (chkNoCancel->isChecked() ? 1 : 0) + (chkCanceled->isChecked() ? 2 : 0);
    c.iSend = (chkNoSend->isChecked() ? 1 : 0) + (chkSended->isChecked() ? 2 : 0);
    c.bPrepay = chkPrepay->isChecked() ? 1 : 0;
    c.cFlag = gSession.cFlag;
    return c;
}

// bImport false makes the list a send list, and the mail goes with it. The kinds are reset first
// so the other side's flags stay false. The dialog is accepted before the list is created and
// loaded; when Create fails, nothing is loaded.
void frmRemoteTJ::OK()
{
    if (!checkFields())
        return;
    const CloseBillConditions conditions = Conditions();
    const auto ticked = [this](int i) { return List1->item(i)->checkState() == Qt::Checked; };
    frmRmtLst *list = frmRmtLst::instance();
    list->bImport = false;
    list->mail = m_mail;
    BaseDataKinds &k = list->kinds;
    k = BaseDataKinds();
    (gSession.isReceivables() ? k.bCustomer : k.bVendor) = ticked(0);
    (gSession.isReceivables() ? k.bCustomerClass : k.bVendorClass) = ticked(1);
    k.bDepartment = ticked(2);
    k.bPerson = ticked(3);
    k.bCode = ticked(4);
    k.bSettleStyle = ticked(5);
    k.bItem = ticked(6);
    k.bForeigncurrency = ticked(7);
    k.bDistrictClass = ticked(8);
    QDialog::accept();
    if (!list->Create())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    list->SetStatus(QStringLiteral("正在装入单据信息，请稍侯..."));
    RunGuarded([list, &conditions] {
        EngineContext ctx = SessionEngineContext();
        list->SetSendList(Ap_Proc_CloseBill(ctx, conditions));
    });
    list->SetStatus(QString());
    QApplication::restoreOverrideCursor();
}

// Cancel leads here. Any send pending on m_mail is ended with true before the dialog closes, and
// with no mail the dialog only closes.
void frmRemoteTJ::reject()
{
    if (m_mail)
        m_mail->EndSend(true);
    QDialog::reject();
}
