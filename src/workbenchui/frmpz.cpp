/*
 * Builds the voucher query form and turns its fields into VoucherQueryConditions. The constructor
 * lays out kind, category, range, unit and maker fields, and fills the category list from the
 * dsign table. cmdOK_Click disables OK and has conditions() check and collect the fields. It then
 * hides the form and hands the conditions to the single list window from frmPZCX1::instance(true).
 * Every refusal in conditions() re-enables OK and focuses the bad field, and a KdError from the
 * query shows the form again. The destructor ends the query task only when no list window exists;
 * otherwise the list window's destructor ends it.
 */
#include "workbenchui/frmpz.h"

#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "queriesui/guarded.h"
#include "vouchers/zdcandidates.h"
#include "workbenchui/frmpzcx1.h"

#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

} // namespace

frmPZ::frmPZ(QWidget *parent) : QueryDialog(QStringLiteral("frmPZ"), QStringLiteral("凭证查询条件"), parent)
{
    const bool ar = gSession.isReceivables();
    addLabel(0, 0, QStringLiteral("业务类型"));
    // Item order matters: conditions() maps the combo index to a kind entry by subtracting one.
    // The leading 全部 item must stay at index 0, with the entries following in VoucherKindCodes
    // order.
    cmbCType = addCombo(0, 1, QStringLiteral("cmbCType"));
    cmbCType->addItem(QStringLiteral("全部"));
    for (int entry = 0; entry < VoucherKindCodes::Count; ++entry)
        cmbCType->addItem(VoucherKindCodes::caption(entry, ar));
    addLabel(0, 2, QStringLiteral("凭证类别"));
    cmbPType = addCombo(0, 3, QStringLiteral("cmbPType"));
    cmbPType->addItem(QStringLiteral("全部"));
    addRange(1, QStringLiteral("业 务 号"), QStringLiteral("edtcNum"), edtcNum1, edtcNum2);
    addRange(2, QStringLiteral("凭证日期"), QStringLiteral("edtDate"), edtDate1, edtDate2);
    addCalendarButton(edtDate1, QStringLiteral("cmdDate1"), QStringLiteral("凭证日期"));
    addCalendarButton(edtDate2, QStringLiteral("cmdDate2"), QStringLiteral("凭证日期"));
    addRange(3, QStringLiteral("凭 证 号"), QStringLiteral("edtPnum"), edtPnum1, edtPnum2);
    addLabel(4, 0, ar ? QStringLiteral("客    户") : QStringLiteral("供 应 商"));
    edtDw = addEdit(4, 1, QStringLiteral("edtDw"));
    addRefButton(edtDw, QStringLiteral("cmdDw"), ar ? 0 : 1);
    addLabel(4, 2, QStringLiteral("制 单 人"));
    cmbPz = addCombo(4, 3, QStringLiteral("cmbPz"));
    cmbPz->setEditable(false);
    // fillOperators fills two combos; the second is this local, which is dropped when the
    // constructor returns.
    QComboBox unused;
    fillOperators(cmbPz, &unused);
    cmbPz->setCurrentIndex(0);
    // Only the end date gets a default, the login date; the start stays empty, which conditions()
    // accepts as no lower bound.
    edtDate2->setText(gSession.dLoginDate.toString(QStringLiteral("yyyy-MM-dd")));
    addOkCancel(QStringLiteral("cmdOK"), QStringLiteral("cmdCancel"), QStringLiteral("确认"), QStringLiteral("取消"));
    connect(m_ok, &QPushButton::clicked, this, [this] { RunGuarded([this] { cmdOK_Click(); }); });
    setEnterCycle({cmbCType, cmbPType, edtcNum1, edtcNum2, edtDate1, edtDate2, edtPnum1, edtPnum2, edtDw, cmbPz, m_ok});
    {
        EngineContext ctx = SessionEngineContext();
        for (KdReader r = ctx.db.Query(QStringLiteral("SELECT ctext FROM dsign ORDER BY i_id, cSign")); r.Next();)
            cmbPType->addItem(r.Text(QStringLiteral("ctext")));
    }
    cmbPType->setCurrentIndex(0);
    // A count of 1 means only 全部 was added, so no categories exist and OK stays disabled.
    if (cmbPType->count() == 1) {
        ShowMsg(QStringLiteral("请先输入凭证类别"), MsgStyle::Warning);
        m_ok->setEnabled(false);
    }
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

frmPZ::~frmPZ()
{
    // Ends the query task only if no list window exists; when one does, its own destructor ends
    // the same task code.
    if (!frmPZCX1::instance(false))
        TaskEnd(gSession.cFlag + QStringLiteral("060104"));
}

bool frmPZ::conditions(VoucherQueryConditions &c)
{
    EngineContext ctx = SessionEngineContext();
    const auto warn = [this](QWidget *field, const QString &message) {
        ShowMsg(message, MsgStyle::Warning);
        field->setFocus();
        m_ok->setEnabled(true);
        return false;
    };
    // Index 0 (全部) gives -1, which stands for every kind; index 3 gives entry 2.
    c.kindEntry = cmbCType->currentIndex() - 1;
    if (cmbPType->currentIndex() > 0)
        c.cSign = GetPzSignByText(ctx, cmbPType->currentText());
    c.number1 = edtcNum1->text();
    c.number2 = edtcNum2->text();
    // Checked only when both ends are filled, and by NumberOf value, so 12 against 9 is refused
    // while an empty end leaves the range open.
    if (!c.number1.isEmpty() && !c.number2.isEmpty() && NumberOf(c.number1) > NumberOf(c.number2))
        return warn(edtcNum1, QStringLiteral("业务号范围输入错误"));
    for (QLineEdit *date : {edtDate1, edtDate2})
        if (!date->text().isEmpty() && !dateOf(date).isValid())
            return warn(date, QStringLiteral("日期非法"));
    c.date1 = dateOf(edtDate1);
    c.date2 = dateOf(edtDate2);
    if (c.date1.isValid() && c.date2.isValid() && c.date2 < c.date1)
        return warn(edtDate1, QStringLiteral("凭证日期范围输入错误"));
    for (QLineEdit *number : {edtPnum1, edtPnum2})
        if (!number->text().isEmpty() && !IsNumText(number->text()))
            return warn(number, QStringLiteral("凭证号非法"));
    // A number of 0 or less on either side skips the order check below.
    c.voucherNo1 = int(NumberOf(edtPnum1->text()));
    c.voucherNo2 = int(NumberOf(edtPnum2->text()));
    if (c.voucherNo1 > 0 && c.voucherNo2 > 0 && c.voucherNo1 > c.voucherNo2)
        return warn(edtPnum1, QStringLiteral("凭证号范围输入错误"));
    if (!edtDw->text().isEmpty()) {
        // The typed unit must resolve to a code; an empty code refuses the conditions.
        c.cDwCode = GetDwNameEx(ctx, edtDw->text(), 1);
        if (c.cDwCode.isEmpty())
            return warn(edtDw, gSession.isReceivables() ? QStringLiteral("客户非法") : QStringLiteral("供应商非法"));
    }
    c.cBill = cmbPz->currentText();
    return true;
}

bool frmPZ::cmdOK_Click()
{
    // OK stays disabled while a submission runs; each refusal in conditions() and the KdError path
    // re-enable it.
    m_ok->setEnabled(false);
    VoucherQueryConditions c;
    if (!conditions(c))
        return false;
    try {
        // Hidden before querying so the list comes to the front; accept() runs only after query()
        // returns without a KdError.
        hide();
        frmPZCX1 *list = frmPZCX1::instance(true);
        list->query(c);
    } catch (const KdError &) {
        show();
        m_ok->setEnabled(true);
        ShowMsg(QStringLiteral("查询过程出现异常，请您重新输入条件"), MsgStyle::Warning);
        return false;
    }
    accept();
    return true;
}
