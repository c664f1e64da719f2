// Pay-for-others and prepayment use on the settlement form: the split
// dialog, the pay-for counterparty of a split settlement with its own
// allocation kept while another is shown, and the prepayments used by a
// write-off (typed by balance, or picked by document).
#include "settlementui/frmjsd.h"

#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "settlement/advances.h"
#include "settlement/jsdbooking.h"
#include "settlement/payforsplit.h"
#include "settlementui/frmpayfor.h"
#include "settlementui/frmprepay.h"
#include "settlementui/hxgrid.h"

#include <QComboBox>
#include <QLabel>

namespace {

// Reads the field's trimmed text as Money, so blanks around a typed amount do not reach the parse.
Money fieldMoney(const KdEdit *field)
{
    return Money::fromString(field->text().trimmed());
}

} // namespace

// The settlement stays held from the guard on. Both exits after the guard unlock it: a refused
// order number, and the end of the dialog. When GuardModify refuses, the message is shown, and if
// it also set reread the shown row is reloaded so the user sees what is stored now.
void frmJSD::PayForClick()
{
    EngineContext ctx = SessionEngineContext();
    const qint64 id = currentAutoId();
    bool reread = false;
    const QString refusal = GuardModify(ctx, m_locks, m_cRPType, id, true, &reread);
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Warning);
        if (reread)
            ReloadCurrent();
        return;
    }
    // The order number is checked only when the order field is shown and filled in; a refusal from
    // CheckJsdHead ends the action before the dialog opens.
    if (orderShown() && !txtOrderNO->text().trimmed().isEmpty() && !CheckJsdHead(QStringLiteral("txtOrderNO"), true)) {
        m_locks.UnlockJsd(ctx, m_cRPType, id);
        return;
    }
    // The dialog is told whether the lock is really held and gets the document number, the
    // customer and the form's amount; its bSetSuccess and iRetPayFor are copied back once it
    // closes.
    frmPayFor dialog(m_locks.held(m_cRPType, id), m_cRPType, txtJSDCode->text().trimmed(), cCurCust,
                     fieldMoney(txtAmount), this);
    ModalSeam::execDialog(&dialog);
    m_locks.UnlockJsd(ctx, m_cRPType, id);
    bSetSuccess = dialog.bSetSuccess;
    iRetPayFor = dialog.iRetPayFor;
    // The dialog marked the parent with its split; the list shows it again.
    if (bSetSuccess)
        ReloadCurrent(false);
}

// Lists each pay-for counterparty of the shown settlement: the Ap_CloseBill rows of this type and
// number for the session's side with iPayForOther 2, dated from the start month on, in Auto_ID
// order. Signals stay blocked so that clearing and refilling the combo does not run CustForClick.
// The amount and the current counterparty are reset with it.
void frmJSD::FillCustForCombo()
{
    EngineContext ctx = SessionEngineContext();
    const QSignalBlocker quiet(CboCustFor);
    CboCustFor->clear();
    txtAmountFor->clear();
    cCurCustFor.clear();
    iLastCustForIndex = -1;
    KdReader r = ctx.db.Query(QStringLiteral("SELECT cDwCode FROM Ap_CloseBill WHERE cVouchType = ? AND cVouchID = ?"
                                             " AND cFlag = ? AND iPayForOther = 2 AND dVouchDate >= ? ORDER BY Auto_ID"),
                              {m_cRPType, txtJSDCode->text().trimmed(), gSession.cFlag, gSession.dStartMonthBegin});
    while (r.Next()) {
        const QString code = r.Text(QStringLiteral("cDwCode"));
        CboCustFor->addItem(code + kCodeNameGap + GetDwNameEx(ctx, code, 0));
    }
    // With no item chosen and cCurCustFor cleared, the user's first pick always differs from the
    // current one and takes effect in CustForClick; the combo is disabled when no row matched.
    CboCustFor->setCurrentIndex(-1);
    CboCustFor->setEnabled(CboCustFor->count() > 0);
}

// Picking the counterparty already shown does nothing. During a write-off, the grid's allocation
// for the counterparty being left is first filed into its bucket of the cancel session:
// FillLsCancel in a same-currency write-off, FillLsCancelMid otherwise. The new counterparty's
// documents are then loaded and whatever was filed for it earlier is restored.
void frmJSD::CustForClick(int index)
{
    if (index < 0)
        return;
    EngineContext ctx = SessionEngineContext();
    const QString code = GetCodePart(CboCustFor->itemText(index));
    if (code == cCurCustFor)
        return;
    HxGrid &hx = hxGrid();
    if (iState == WritingOff && !cCurCustFor.isEmpty()) {
        // The allocation of the counterparty left stays in its bucket.
        fillWriteOffHead();
        hx.sync();
        WriteOffGrid &model = hx.model();
        if (bSameHx) {
            FillLsCancel(ctx, model, cancelSession(), preList(), cCurCustFor);
        } else {
            // In a different-currency write-off, CheckMidDiff must pass before the grid can be
            // left. If it fails, the combo is put back on the previous index with signals blocked,
            // so the old counterparty stays current and nothing is filed.
            if (!model.CheckMidDiff()) {
                ShowMsg(kMidDiffTooLarge, MsgStyle::Stop);
                const QSignalBlocker quiet(CboCustFor);
                CboCustFor->setCurrentIndex(iLastCustForIndex);
                return;
            }
            FillLsCancelMid(ctx, model, cancelSession(), preList(), cCurCustFor);
        }
    }
    // Kept so that a refused switch can return to this index.
    iLastCustForIndex = index;
    cCurCustFor = code;
    txtAmountFor->setText(GetPayForOtherAmount(ctx, m_cRPType, txtJSDCode->text().trimmed(), code).toGroupedString(2));
    // The grid is reset unless it still holds the rows of the write-off just saved.
    if (iLastState != WritingOff)
        resetGrid();
    // The prepayments picked belong to the counterparty being left. In a write-off, RestoreCustFor
    // copies back the new counterparty's list.
    preList().clear();
    txtPrePay->clear();
    if (iState == WritingOff) {
        // In a different-currency write-off, the amount to settle starts as this counterparty's
        // pay-for share.
        if (!bSameHx)
            txtHxAmount->setText(txtAmountFor->text());
        LoadVouch(cCurCustFor);
    }
    txtSumPrePay->setText(GetSumPrePayText());
    if (iState == WritingOff)
        RestoreCustFor();
    SetToolbarState();
    SetFieldLocks();
}

// Finds the cancel-session bucket whose key matches cCurCustFor, ignoring case. Its saved
// discount, settle amount and, in a different-currency write-off, mid amount are written back into
// the grid rows with the same key. Its settle-through amount, its prepayment list and their used
// total are restored, then the grid is redrawn and summed.
void frmJSD::RestoreCustFor()
{
    cLsCancel &o = cancelSession();
    if (o.Customers.Count() == 0 || cCurCustFor.isEmpty())
        return;
    const Customer *bucket = nullptr;
    for (const Customer &c : o.Customers)
        if (c.Key.compare(cCurCustFor, Qt::CaseInsensitive) == 0)
            bucket = &c;
    if (!bucket)
        return;
    HxGrid &hx = hxGrid();
    hx.sync();
    WriteOffGrid &model = hx.model();
    // `taken` keeps two saved lines with the same base key off one grid row. For example, keys "A"
    // and "A#3" fill the first and the second grid rows keyed "A".
    QVector<bool> taken(model.count(), false);
    for (const Vouch &v : bucket->Vouchs) {
        // A line added twice under one key carries "#row" behind it.
        const QString key = v.Key.section(QLatin1Char('#'), 0, 0);
        for (int i = 0; i < model.count(); ++i) {
            HxRow &x = model.rows[i];
            if (taken[i] || x.key.compare(key, Qt::CaseInsensitive) != 0)
                continue;
            taken[i] = true;
            // Zero amounts become empty cells: a discount only when it is positive, settle and mid
            // amounts when they are non-zero.
            x.disc = v.iDisAmount_f > Money() ? std::optional<Money>(v.iDisAmount_f) : std::nullopt;
            x.settle = v.iCancelAmount_f.isZero() ? std::nullopt : std::optional<Money>(v.iCancelAmount_f);
            if (!bSameHx)
                x.mid = v.iCancelAmount_m.isZero() ? std::nullopt : std::optional<Money>(v.iCancelAmount_m);
            break;
        }
    }
    if (!bSameHx && !bucket->iJsdHxAmount_f.isZero())
        txtHxAmount->setText(bucket->iJsdHxAmount_f.toGroupedString(2));
    CopyPreBills(bucket->PreBills, preList());
    Money used;
    for (const PreBill &p : preList())
        used += p.iUsedAmount_f;
    // The field stays empty unless the total used is above zero.
    txtPrePay->setText(used > Money() ? used.toGroupedString(2) : QString());
    hx.showAmounts();
    SumGrid();
}

// The picker opens only during a write-off with iImprestStyle 2. Its list replaces preList only
// when the dialog is accepted, but the used total is recomputed and checked through PrePayLeft
// either way.
void frmJSD::PrePayClick()
{
    // By balance the booking picks the prepayments from the amount typed.
    if (iState != WritingOff || gAccPara.iImprestStyle != 2)
        return;
    // The pay-for counterparty when one is chosen in the combo, otherwise the settlement's
    // customer.
    const QString dw = CboCustFor->currentText().isEmpty() ? cCurCust : cCurCustFor;
    const double rate = txtRate->text().remove(QLatin1Char(',')).toDouble();
    frmPrePay dialog(dw, m_cRPType, txtExchName->text().trimmed(), rate, preList(), this);
    if (ModalSeam::execDialog(&dialog) == QDialog::Accepted)
        CopyPreBills(dialog.PreList(), preList());
    Money used;
    for (const PreBill &p : preList())
        used += p.iUsedAmount_f;
    txtPrePay->setText(used > Money() ? used.toGroupedString(2) : QString());
    txtPrePay->setFocus();
    PrePayLeft();
}

// The amount used may be neither negative nor above the open total in txtSumPrePay; each refusal
// is shown and makes the result false. Outside a write-off, those checks decide. During one, the
// grid's remainder must also not fall below zero at two decimals, and that refusal returns false
// at once.
bool frmJSD::PrePayLeft()
{
    const Money use = fieldMoney(txtPrePay);
    const Money open = fieldMoney(txtSumPrePay);
    // Shows the amount again in grouped form; zero shows as an empty field.
    txtPrePay->setText(use.isZero() ? QString() : use.toGroupedString(2));
    bool ok = true;
    if (use < Money()) {
        ShowMsg(lblPrePay->text() + QStringLiteral("不能小于零，请重新输入。"), MsgStyle::Warning);
        ok = false;
    }
    if (open < use) {
        ShowMsg(cPreWord + QStringLiteral("款使用金额不能大于") + cPreWord + QStringLiteral("款合计，请重新输入。"),
                MsgStyle::Warning);
        ok = false;
    }
    if (iState != WritingOff)
        return ok;
    fillWriteOffHead();
    HxGrid &hx = hxGrid();
    hx.sync();
    WriteOffGrid &model = hx.model();
    // The same-currency remainder, or the mid remainder plus the absolute allowed error. For
    // example, a remainder of -0.003 rounds to 0.00 and passes.
    const Money free = bSameHx ? model.GetRemainSame(-1) : model.GetRemainMid(-1) + model.head.mid.iError.abs();
    if (free.rounded(2) < Money()) {
        ShowMsg(QStringLiteral("结算金额加") + cPreWord + QStringLiteral("款使用金额不足以核销，请重新输入。"),
                MsgStyle::Warning);
        return false;
    }
    // The label shows the settlement amount plus the prepayment used, converted into the
    // intermediate currency.
    if (!bSameHx)
        LblMidAmount->setText(model.ToMidAmount(model.head.settleAmount() + use, model.head.cExchName, true)
                                  .toGroupedString(2));
    return ok;
}
