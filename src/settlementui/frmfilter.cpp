/*
 * Lets the user edit the payment-selection conditions held in the list window's MyCond. The
 * constructor finds or opens that list, builds three tab pages, then loadConditions copies MyCond
 * into the controls. Fields are checked as each is left through KdEdit Validate handlers;
 * department and person codes live in m_deptCode and m_personCode while their fields show names.
 * Confirming runs CheckSelectPayConds, then takeVendors reconciles the ticks with the vendor
 * locks, then the remaining controls are written into MyCond and the list is refilled.
 */
#include "settlementui/frmfilter.h"

#include "common/archivelookups.h"
#include "common/currency.h"
#include "common/dates.h"
#include "commonui/dateinput.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "common/vouchlocks.h"
#include "commonui/clstask.h"
#include "commonui/combos.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "kit/kddatabase.h"
#include "platform/controls/kdedit.h"
#include "settlement/payselect.h"
#include "settlementui/frmselectpay.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Reference kinds of the condition fields.
constexpr int kDepartmentRef = 9, kPersonRef = 10, kDigestRef = 15;

} // namespace

// When the dialog is opened from the list window itself, the list is looked up with that window's
// own parent, so the list is not given itself as parent.
frmFilter::frmFilter(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFilter"));
    setWindowTitle(QStringLiteral("选择付款--条件"));
    // The first opening opens the list behind the dialog.
    m_list = frmSelectPay::instance(qobject_cast<frmSelectPay *>(parent) ? parent->parentWidget() : parent, true);
    // buildPages must run before loadConditions, which fills the controls it creates and reads
    // m_list, set just above.
    buildPages();
    loadConditions();
}

void frmFilter::buildPages()
{
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));

    auto *vendors = new QWidget;
    List1 = new QListWidget(vendors);
    List1->setObjectName(QStringLiteral("List1"));
    cmdSelectAll = new QPushButton(QStringLiteral("全选"), vendors);
    cmdSelectAll->setObjectName(QStringLiteral("cmdSelectAll"));
    cmdCancelAll = new QPushButton(QStringLiteral("全消"), vendors);
    cmdCancelAll->setObjectName(QStringLiteral("cmdCancelAll"));
    // Sets the check state of every row at once; the ticks take effect on vendors and their locks
    // only at confirmation, in takeVendors.
    const auto tickAll = [this](bool on) {
        for (int i = 0; i < List1->count(); ++i)
            List1->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    };
    connect(cmdSelectAll, &QPushButton::clicked, this, [tickAll] { tickAll(true); });
    connect(cmdCancelAll, &QPushButton::clicked, this, [tickAll] { tickAll(false); });
    auto *vendorButtons = new QVBoxLayout;
    vendorButtons->addWidget(cmdSelectAll);
    vendorButtons->addWidget(cmdCancelAll);
    vendorButtons->addStretch();
    auto *vendorLayout = new QHBoxLayout(vendors);
    vendorLayout->addWidget(List1, 1);
    vendorLayout->addLayout(vendorButtons);
    SSTab1->addTab(vendors, QStringLiteral("供应商条件"));

    // Each field is created with the dialog as parent, and the form layout reparents it to its
    // page. The object name matters: focusField finds a field by the name a refusal from
    // CheckSelectPayConds carries.
    const auto field = [this](const char *name, KdEdit::Kind kind) {
        auto *f = new KdEdit(kind, this);
        f->setObjectName(QLatin1String(name));
        return f;
    };
    auto *dates = new QWidget;
    txtPayDate = field("txtPayDate", KdEdit::DateField);
    txtVouchDate = field("txtVouchDate", KdEdit::DateField);
    txtArriveDate = field("txtArriveDate", KdEdit::DateField);
    ChkZk = new QCheckBox(QStringLiteral("可享受折扣"), dates);
    ChkZk->setObjectName(QStringLiteral("ChkZk"));
    // The discount box can be changed only when the bDispCurAgio option is on; its stored tick is
    // loaded either way.
    ChkZk->setEnabled(gAccPara.bDispCurAgio);
    auto *dateLayout = new QFormLayout(dates);
    dateLayout->addRow(QStringLiteral("付款日期"), txtPayDate);
    dateLayout->addRow(QStringLiteral("单据日期"), txtVouchDate);
    dateLayout->addRow(QStringLiteral("到 期 日"), txtArriveDate);
    dateLayout->addRow(QString(), ChkZk);
    // Each date field is rewritten in NormalizeDate's form on leaving. The handler never sets
    // cancel, so leaving is never refused here.
    for (KdEdit *d : {txtPayDate, txtVouchDate, txtArriveDate})
        connect(d, &KdEdit::Validate, this, [d](bool &) { d->setText(NormalizeDate(d->text(), false)); });
    SSTab1->addTab(dates, QStringLiteral("时间条件"));

    auto *others = new QWidget;
    CboExchName = new QComboBox(others);
    CboExchName->setObjectName(QStringLiteral("CboExchName"));
    txtExchRate = field("txtExchRate", KdEdit::TextField);
    txtDept = field("txtDept", KdEdit::CodeField);
    txtPsn = field("txtPsn", KdEdit::CodeField);
    txtDigest = field("txtDigest", KdEdit::CodeField);
    auto *otherLayout = new QFormLayout(others);
    otherLayout->addRow(QStringLiteral("币种"), CboExchName);
    otherLayout->addRow(QStringLiteral("汇率"), txtExchRate);
    otherLayout->addRow(QStringLiteral("部门"), txtDept);
    otherLayout->addRow(QStringLiteral("业务员"), txtPsn);
    otherLayout->addRow(QStringLiteral("摘要"), txtDigest);
    SSTab1->addTab(others, QStringLiteral("其他条件"));
    connect(CboExchName, &QComboBox::activated, this, &frmFilter::currencyChosen);
    // Only a readable negative rate refuses to leave the field. Any other text is reformatted to
    // the chosen currency's decimals, and a zero or unreadable rate clears the field, which
    // cmdSureClick later stores as 1.
    connect(txtExchRate, &KdEdit::Validate, this, [this](bool &cancel) {
        const QString text = txtExchRate->text().trimmed();
        double rate = 0;
        const bool readable = ReadNumber(text, &rate);
        if (readable && rate < 0) {
            ShowMsg(QStringLiteral("非法汇率！"), MsgStyle::Stop);
            cancel = true;
            return;
        }
        // no number (nan, inf, letters) leaves the field empty, as 0 does
        EngineContext ctx = SessionEngineContext();
        txtExchRate->setText(!readable || rate == 0 ? QString()
                                                    : FormatDec(rate, GetExchDec(ctx, CboExchName->currentText()), false));
    });
    // Leaving the department or person field runs deptLeft or personLeft, and a false result sets
    // cancel.
    connect(txtDept, &KdEdit::Validate, this, [this](bool &cancel) { cancel = !deptLeft(); });
    connect(txtPsn, &KdEdit::Validate, this, [this](bool &cancel) { cancel = !personLeft(); });
    // A nonempty digest is replaced by GetDigestText's result; an empty one stays empty, and
    // leaving is never refused.
    connect(txtDigest, &KdEdit::Validate, this, [this](bool &) {
        EngineContext ctx = SessionEngineContext();
        if (!txtDigest->text().trimmed().isEmpty())
            txtDigest->setText(GetDigestText(ctx, txtDigest->text()));
    });
    // The picker returns a code. It is kept in m_deptCode while the field shows its name, so a
    // later deptLeft matches that name and leaves the code as it is. An empty result changes
    // nothing.
    connect(txtDept, &KdEdit::ButtonClick, this, [this] {
        const QString code = SelectRefEx(kDepartmentRef, txtDept->text(), {}, {}, 0, nullptr, true);
        if (code.isEmpty())
            return;
        EngineContext ctx = SessionEngineContext();
        m_deptCode = code;
        txtDept->setText(GetDepName(ctx, code, 0));
    });
    // Same rules as the department picker, for the person field and m_personCode.
    connect(txtPsn, &KdEdit::ButtonClick, this, [this] {
        const QString code = SelectRefEx(kPersonRef, txtPsn->text(), {}, {}, 0, nullptr, true);
        if (code.isEmpty())
            return;
        EngineContext ctx = SessionEngineContext();
        m_personCode = code;
        txtPsn->setText(GetPersonName(ctx, code, 0));
    });
    // Unlike the two pickers above, the digest picker's result goes straight into the field, and
    // no code is kept.
    connect(txtDigest, &KdEdit::ButtonClick, this, [this] {
        const QString text = SelectRefEx(kDigestRef, txtDigest->text(), {}, {}, 0, nullptr, true);
        if (!text.isEmpty())
            txtDigest->setText(text);
    });

    cmdSure = new QPushButton(QStringLiteral("确认"), this);
    cmdSure->setObjectName(QStringLiteral("cmdSure"));
    // Enter on the vendor list, which has no field to move to, confirms.
    cmdSure->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // The conditions read the closed months: a failing database is told.
    connect(cmdSure, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { cmdSureClick(); }); });
    // The task is ended here only when instance(nullptr, false) gives no list window; otherwise it
    // is left running.
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        if (!frmSelectPay::instance(nullptr, false))
            TaskEnd(QStringLiteral("AP0503"));
        reject();
    });
    KdEdit::MarkExitButton(cmdCancel);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSure);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(SSTab1, 1);
    layout->addLayout(buttons);
    resize(460, 360);
}

// Fills every control from the list's MyCond. Vendors come from the Vendor table ordered by code,
// each shown as its code, kCodeNameGap and short name, and ticked when MyCond already holds it.
// takeVendors reads the code back with GetCodePart, so each row's text must begin with the code.
void frmFilter::loadConditions()
{
    EngineContext ctx = SessionEngineContext();
    const clsSelectPay &c = m_list->MyCond;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cVenCode, cVenAbbName FROM Vendor ORDER BY cVenCode")); r.Next();) {
        const QString code = r.Text(QStringLiteral("cVenCode"));
        auto *item = new QListWidgetItem(code + kCodeNameGap + r.Text(QStringLiteral("cVenAbbName")), List1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(c.HasVendor(code) ? Qt::Checked : Qt::Unchecked);
    }
    if (List1->count() > 0)
        List1->setCurrentRow(0);
    FillExchCombo(CboExchName, 0);
    // findText gives -1 when the stored currency is not in the combo; std::max then falls back to
    // the first entry.
    CboExchName->setCurrentIndex(std::max(0, CboExchName->findText(c.cExchname)));
    txtPayDate->setText(ShownDateText(c.dPayDate));
    txtVouchDate->setText(ShownDateText(c.dVouchDate));
    // The due date is held as text, not as a date, so it is normalized here rather than formatted
    // with ShownDateText.
    txtArriveDate->setText(NormalizeDate(c.cArriveDate, false));
    ChkZk->setChecked(c.bDisCount);
    // The rate field is locked when the chosen currency's code is the session's local currency,
    // the same rule currencyChosen applies.
    const bool local = GetCodePart(CboExchName->currentText()) == gSession.cLocalExchName;
    txtExchRate->setText(FormatDec(c.iexchrate, GetExchDec(ctx, CboExchName->currentText()), false));
    txtExchRate->SetLocked(local);
    m_deptCode = c.cDeptCode;
    m_personCode = c.cPerson;
    // An empty stored code shows an empty field without a name lookup.
    txtDept->setText(m_deptCode.isEmpty() ? QString() : GetDepName(ctx, m_deptCode, 0));
    txtPsn->setText(m_personCode.isEmpty() ? QString() : GetPersonName(ctx, m_personCode, 0));
    txtDigest->setText(c.cDigest);
    SSTab1->setCurrentIndex(0);
    List1->setFocus();
}

// The local currency gets rate 1 and a locked field. Any other currency unlocks the field and
// looks up the rate for the typed pay date, or for the login date when that text is not a valid
// date. A rate of 0 from GetExchRate leaves the field empty.
void frmFilter::currencyChosen()
{
    EngineContext ctx = SessionEngineContext();
    const QString exch = GetCodePart(CboExchName->currentText());
    if (exch == gSession.cLocalExchName) {
        txtExchRate->setText(QStringLiteral("1"));
        txtExchRate->SetLocked(true);
        return;
    }
    txtExchRate->SetLocked(false);
    const QDate payDate = TypedDate(txtPayDate->text());
    const double rate = GetExchRate(ctx, exch, payDate.isValid() ? payDate : gSession.dLoginDate);
    txtExchRate->setText(rate == 0 ? QString() : FormatDec(rate, GetExchDec(ctx, exch), false));
}

// Empty text clears the code. Text equal to the held code or to its name keeps the code and shows
// the name. Any other text is turned into a code by GetDepName with 1. For example, with code 01
// named Sales held, typing 01 or Sales shows Sales, while typing 02 stores the code found for 02
// and shows its name. When no code is found, the message is shown, the previous name is restored
// and false is returned.
bool frmFilter::deptLeft()
{
    EngineContext ctx = SessionEngineContext();
    const QString text = txtDept->text().trimmed();
    const QString shown = m_deptCode.isEmpty() ? QString() : GetDepName(ctx, m_deptCode, 0);
    if (text.isEmpty()) {
        m_deptCode.clear();
        return true;
    }
    if (text == m_deptCode || text == shown) {
        txtDept->setText(shown);
        return true;
    }
    const QString code = GetDepName(ctx, text, 1);
    if (code.isEmpty()) {
        ShowMsg(QStringLiteral("此部门不合法，请重新输入。"), MsgStyle::Information);
        txtDept->setText(shown);
        return false;
    }
    m_deptCode = code;
    txtDept->setText(GetDepName(ctx, code, 0));
    return true;
}

// Same rules as deptLeft, applied to the person field and m_personCode.
bool frmFilter::personLeft()
{
    EngineContext ctx = SessionEngineContext();
    const QString text = txtPsn->text().trimmed();
    const QString shown = m_personCode.isEmpty() ? QString() : GetPersonName(ctx, m_personCode, 0);
    if (text.isEmpty()) {
        m_personCode.clear();
        return true;
    }
    if (text == m_personCode || text == shown) {
        txtPsn->setText(shown);
        return true;
    }
    const QString code = GetPersonName(ctx, text, 1);
    if (code.isEmpty()) {
        ShowMsg(QStringLiteral("此业务员不合法，请重新输入。"), MsgStyle::Information);
        txtPsn->setText(shown);
        return false;
    }
    m_personCode = code;
    txtPsn->setText(GetPersonName(ctx, code, 0));
    return true;
}

// A name that matches no child moves no focus.
void frmFilter::focusField(const QString &name)
{
    if (QWidget *w = findChild<QWidget *>(name))
        w->setFocus();
}

// Only rows whose tick differs from MyCond are acted on; a row that already agrees is left alone.
void frmFilter::takeVendors()
{
    EngineContext ctx = SessionEngineContext();
    clsSelectPay &c = m_list->MyCond;
    JsdLocks &locks = m_list->vendorLocks();
    for (int i = 0; i < List1->count(); ++i) {
        QListWidgetItem *item = List1->item(i);
        const QString code = GetCodePart(item->text());
        const bool ticked = item->checkState() == Qt::Checked;
        const bool held = c.HasVendor(code);
        if (!ticked && held) {
            // The vendor's lock is released before the vendor leaves MyCond.
            locks.LockCust(ctx, code, true);
            c.Remove(code);
        } else if (ticked && !held) {
            // Messages are cleared first, so that lastText after a failed lock comes from this
            // call alone.
            ctx.messages.takeAll();
            if (locks.LockCust(ctx, code, false)) {
                c.AddVendor(code);
                continue;
            }
            // A failed lock says why; a lock held by another names the vendor.
            const QString reason = ctx.messages.lastText();
            ShowMsg(reason.isEmpty() ? QStringLiteral("供应商'") + GetDwName(ctx, code) + QStringLiteral("'被锁定！") : reason,
                    MsgStyle::Warning);
            // A vendor whose lock could not be taken is unticked, so the list goes on showing what
            // MyCond holds.
            item->setCheckState(Qt::Unchecked);
        }
    }
}

// The conditions are checked before any lock is touched, so a refusal leaves the vendor locks and
// MyCond unchanged. Only after that are the vendors reconciled and the other fields written.
void frmFilter::cmdSureClick()
{
    EngineContext ctx = SessionEngineContext();
    const CondRefusal refusal = CheckSelectPayConds(ctx, txtPayDate->text(), txtVouchDate->text(),
                                                    CboExchName->currentText(), txtExchRate->text(), m_deptCode);
    if (!refusal.ok()) {
        // The refusal names a tab page and a field's object name. The page is shown first, so the
        // field on it can take the focus.
        SSTab1->setCurrentIndex(refusal.page);
        ShowMsg(refusal.message, MsgStyle::Warning);
        focusField(refusal.field);
        return;
    }
    takeVendors();
    clsSelectPay &c = m_list->MyCond;
    if (c.VendorCount() == 0) {
        // the vendors' locks are gone: their rows must not stay payable
        m_list->FillVouch();
        ShowMsg(QStringLiteral("至少应选择一个供应商！"), MsgStyle::Warning);
        SSTab1->setCurrentIndex(0);
        return;
    }
    c.dPayDate = TypedDate(txtPayDate->text());
    c.dVouchDate = TypedDate(txtVouchDate->text());
    c.cArriveDate = NormalizedDateText(txtArriveDate->text());
    c.bDisCount = ChkZk->isChecked();
    c.cExchname = GetCodePart(CboExchName->currentText());
    const double rate = NumberOf(txtExchRate->text());
    // A rate of 0 is stored as 1, which is what a cleared rate field gives.
    c.iexchrate = rate == 0 ? 1 : rate;
    c.cDeptCode = m_deptCode;
    c.cPerson = m_personCode;
    c.cDigest = txtDigest->text().trimmed();
    // The dialog is accepted before the list refills. processEvents handles the pending events of
    // the closing dialog before FillVouch runs.
    accept();
    QApplication::processEvents();
    m_list->FillVouch();
}
