// The write-off half of the settlement form: the grid of open items, the
// two write-off modes, Auto, the booking and the prepayment booking, with
// the voucher offered at once.
#include "settlementui/frmjsd.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "documentsui/makevouchernow.h"
#include "kit/kderror.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "settlement/advances.h"
#include "settlement/jsdbooking.h"
#include "settlement/writeoffmidrates.h"
#include "settlementui/frmhlset.h"
#include "settlementui/hxgrid.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSettings>
#include <QShortcut>
#include <QToolButton>

namespace {

// Holds the wait cursor for one scope; the destructor restores it on every exit, returns and
// exceptions alike.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// Keeps the state of one write-off apart from the form: the grid, the cancel session with each
// counterparty's allocation, the prepayments used, the mid rates and the task begun. Its static
// helpers work on the form's widgets directly.
struct JsdWriteOff
{
    // Built on the first call to InitHxGrid; later calls only reinitialise it.
    std::unique_ptr<HxGrid> hx;
    cLsCancel oCancel;
    PreBills PreList;
    MidRates mid;               // the intermediate currency of a different-currency write-off
    QString task;               // the rights task of the write-off in progress

    // The settlement and the form's amounts as the grid works with them.
    static void fillHead(frmJSD &f)
    {
        // Called before each grid computation, because amounts, rate and prepayment may have been
        // edited since the last call.
        JsdWriteOff &w = *f.m_writeOff;
        WriteOffHead &h = w.hx->model().head;
        EngineContext ctx = SessionEngineContext();
        h.side = gSession.cFlag;
        h.cRPType = f.cRPType();
        h.cDwCode = f.cCurCust;
        h.cJSDNum = f.txtJSDCode->text().trimmed();
        h.dDate = JsdDate(f.txtDate->text());
        h.cExchName = f.txtExchName->text().trimmed();
        h.rate = f.txtRate->text().remove(QLatin1Char(',')).toDouble();
        h.amount = Money::fromString(f.txtAmount->text());
        h.amountFor = Money::fromString(f.txtAmountFor->text());
        // Set when the shown row's iPayForOther is 1; enter then seeds the session with each
        // counterparty's share.
        h.payForParent = f.currentValue(QStringLiteral("iPayForOther")).toInt() == 1;
        h.prePay = Money::fromString(f.txtPrePay->text());
        h.hxAmount = Money::fromString(f.txtHxAmount->text());
        h.bSameHx = f.bSameHx;
        h.byLine = ctx.options().iVertStyle == 3;
        h.dispCurAgio = ctx.options().bDispCurAgio;
        h.mid = w.mid;
    }

    // The code part of each combo item, in combo order.
    static QStringList payForCodes(const frmJSD &f)
    {
        QStringList codes;
        for (int i = 0; i < f.CboCustFor->count(); ++i)
            codes << GetCodePart(f.CboCustFor->itemText(i));
        return codes;
    }

    static void showMidFields(frmJSD &f, bool shown)
    {
        // The four intermediate-currency fields are shown or hidden together.
        for (QWidget *w : {static_cast<QWidget *>(f.Label1), static_cast<QWidget *>(f.Label2),
                           static_cast<QWidget *>(f.LblMidAmount), static_cast<QWidget *>(f.txtHxAmount)})
            w->setVisible(shown);
    }

    // The settlement and its counterparties for a write-off; false (the
    // refusal shown, nothing held) when either is refused.
    static bool take(frmJSD &f, EngineContext &ctx)
    {
        // The settlement is taken first. If the counterparties are then refused, the settlement
        // lock is released so nothing stays held. When iPayForOther is 1 the counterparties are
        // all the pay-for codes, otherwise the customer alone.
        const qint64 id = f.currentAutoId();
        QString refusal = TakeSettlementForWriteOff(ctx, f.locks(), f.cRPType(), id);
        if (refusal.isEmpty()) {
            const bool payFor = f.currentValue(QStringLiteral("iPayForOther")).toInt() == 1;
            refusal = TakeCounterparties(ctx, f.locks(), payFor ? payForCodes(f) : QStringList{f.cCurCust}, payFor);
            if (!refusal.isEmpty())
                f.locks().UnlockJsd(ctx, f.cRPType(), id);
        }
        if (refusal.isEmpty())
            return true;
        ShowMsg(refusal, MsgStyle::Warning);
        return false;
    }

    // Releases every settlement lock the form holds.
    static void giveBack(frmJSD &f, EngineContext &ctx) { f.locks().ReleaseJsdLocks(ctx); }

    // Enters the write-off state under the mode's rights task.
    static bool enter(frmJSD &f, const QString &task)
    {
        // The order matters. Locks come first. The rights task follows, and the locks are released
        // if the task is refused. Then the state changes and the row is reloaded, so the grid
        // loads in write-off mode. The head is filled after the reload, and a fresh cancel session
        // is seeded from it.
        EngineContext ctx = SessionEngineContext();
        if (!take(f, ctx))
            return false;
        if (!TaskBegin(task)) {
            giveBack(f, ctx);
            return false;
        }
        JsdWriteOff &w = *f.m_writeOff;
        w.task = task;
        f.iState = frmJSD::WritingOff;
        f.ReloadCurrent(true);
        f.sGrid->setFocus();
        // The clerk types the first document's amount at once, not into the heading.
        if (w.hx->dataRows() > 0) {
            // Row 1 is the first row below the heading.
            f.sGrid->SetRow(1);
            f.sGrid->SetCol(HxCol::Settle);
        }
        fillHead(f);
        w.oCancel = cLsCancel();
        QVector<PayForShare> shares;
        if (w.hx->model().head.payForParent) {
            for (const QString &code : payForCodes(f))
                shares.append({code, GetPayForOtherAmount(ctx, f.cRPType(), w.hx->model().head.cJSDNum, code)});
        }
        FillCancelHead(w.oCancel, w.hx->model().head, shares);
        return true;
    }

    // The amount to settle through the intermediate currency; false with
    // the refusal shown and the focus on it.
    static bool checkHxAmount(frmJSD &f)
    {
        QString label;
        // CheckHxAmount also yields the label text, which is shown only when the amount passes.
        const CellCheck check = f.m_writeOff->hx->model().CheckHxAmount(&label);
        if (!check.ok) {
            ShowMsg(check.message, MsgStyle::Warning);
            f.txtHxAmount->setFocus();
            return false;
        }
        f.LblMidAmount->setText(label);
        return true;
    }

    static void storeMode(bool same)
    {
        // Saves "1" or "0" for the mode last entered, so that HxClick opens it again next time.
        QSettings s(QStringLiteral("Qelmar"), gAppInfo.cTitle);
        s.setValue(QStringLiteral("Options/SameHx"), same ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // A booking: the form's clicks wait while it runs; a database failure
    // is its refusal.
    static JsdOutcome book(frmJSD &f, const std::function<JsdOutcome()> &booking)
    {
        // bPosting is set for the length of the booking. A KdError thrown by the booking becomes
        // the outcome's message with Stop style, so callers show it like any other refusal.
        BusyCursor busy;
        f.bPosting = true;
        JsdOutcome out;
        try {
            out = booking();
        } catch (const KdError &e) {
            out.message = e.description();
            out.style = MsgStyle::Stop;
        }
        f.bPosting = false;
        return out;
    }

    static void offerVoucher(const QString &cancelNo)
    {
        // Asked only when voucher making is available; the voucher is made for the cancel number
        // of the booking just done.
        if (VoucherMaking::available() && ShowMsg(QStringLiteral("是否生成凭证？"), MsgStyle::Question) == 6)
            MakeVoucherNow(QStringLiteral("9P"), cancelNo);
    }
};

// Defined here, where JsdWriteOff is complete, so frmJSD can own it through a unique_ptr without
// seeing its members.
void JsdWriteOffDeleter::operator()(JsdWriteOff *writeOff) const
{
    delete writeOff;
}

std::unique_ptr<JsdWriteOff, JsdWriteOffDeleter> frmJSD::makeWriteOff()
{
    return std::unique_ptr<JsdWriteOff, JsdWriteOffDeleter>(new JsdWriteOff);
}

void frmJSD::InitHxGrid()
{
    // Later calls only reinitialise the grid, so the shortcuts and connections below are made just
    // once.
    if (m_writeOff->hx) {
        m_writeOff->hx->InitHxGrid();
        return;
    }
    m_writeOff->hx = std::make_unique<HxGrid>(sGrid, Grid);
    // The write-off's buttons by keys too: the toolbar takes no focus.
    const std::pair<const char *, QKeySequence> keys[] = {
        {"HX", QKeySequence(Qt::ALT | Qt::Key_H)},     {"Auto", QKeySequence(Qt::ALT | Qt::Key_A)},
        {"ToPre", QKeySequence(Qt::ALT | Qt::Key_Y)},  {"Filter", QKeySequence(Qt::ALT | Qt::Key_F)},
        {"HlSet", QKeySequence(Qt::ALT | Qt::Key_R)},  {"PayFor", QKeySequence(Qt::ALT | Qt::Key_D)},
    };
    for (const auto &[key, sequence] : keys) {
        if (QAction *a = button(QLatin1String(key)))
            a->setShortcut(sequence);
    }
    // 使用预付 lies past the grid, which keeps Tab: Alt+U reaches it, or its
    // picker where the prepayments are chosen by document.
    auto *prePayKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_U), this);
    connect(prePayKey, &QShortcut::activated, this, [this] {
        // Does nothing outside a write-off. Otherwise it focuses the typed field when that field
        // can be edited, or opens the picker when the field's button is visible.
        if (iState != WritingOff)
            return;
        if (!txtPrePay->Locked())
            txtPrePay->setFocus();
        else if (txtPrePay->Button() && txtPrePay->Button()->isVisible())
            PrePayClick();
    });
    // The amount to settle through the intermediate currency is checked as
    // it is left, and shown in that currency.
    connect(txtHxAmount, &KdEdit::Validate, this, [this](bool &cancel) {
        // Applies only to different-currency write-offs. A refused amount sets cancel so the focus
        // stays in the field; an accepted one is redisplayed from head.hxAmount as the check left
        // it.
        if (iState != WritingOff || bSameHx)
            return;
        JsdWriteOff::fillHead(*this);
        QString label;
        const CellCheck check = m_writeOff->hx->model().CheckHxAmount(&label);
        if (!check.ok) {
            ShowMsg(check.message, MsgStyle::Warning);
            cancel = true;
            return;
        }
        LblMidAmount->setText(label);
        txtHxAmount->setText(m_writeOff->hx->model().head.hxAmount.toGroupedString(2));
    });
}

void frmJSD::LoadVouch(const QString &dwCode)
{
    // The head is filled before the model is reset and loaded for dwCode; whether the form is
    // writing off goes along to the load.
    JsdWriteOff::fillHead(*this);
    m_writeOff->hx->model().InitHxGrid();
    m_writeOff->hx->LoadVouch(dwCode, iState == WritingOff);
}

void frmJSD::DeleteBlankRow()
{
    HxGrid &hx = *m_writeOff->hx;
    // The model takes the grid's cells first, so cell edits survive pruning; the rows are redrawn
    // afterwards.
    hx.sync();
    hx.model().DeleteBlankRow(HxCol::Settle);
    hx.showRows();
}

void frmJSD::SumGrid()
{
    m_writeOff->hx->sync();
    m_writeOff->hx->SumGrid();
}

void frmJSD::HxClick()
{
    QSettings s(QStringLiteral("Qelmar"), gAppInfo.cTitle);
    const QVariant same = s.value(QStringLiteral("Options/SameHx"));
    // With no stored choice, or "1", the same-currency mode opens, so the first write-off is
    // always same-currency.
    if (!same.isValid() || same.toString() == QLatin1String("1"))
        SameHxClick();
    else
        DiffHxClick();
}

void frmJSD::SameHxClick()
{
    bSameHx = true;
    BusyCursor busy;
    JsdWriteOff::showMidFields(*this, false);
    // The mode is stored only once the write-off has actually been entered.
    if (!JsdWriteOff::enter(*this, gSession.cFlag + QStringLiteral("050201")))
        return;
    JsdWriteOff::storeMode(true);
}

void frmJSD::DiffHxClick()
{
    bSameHx = false;
    EngineContext ctx = SessionEngineContext();
    JsdWriteOff &w = *m_writeOff;
    const QString settleExch = txtExchName->text().trimmed();
    const double rate = txtRate->text().remove(QLatin1Char(',')).toDouble();
    // NoRows opens the rates dialog under task AR050204 if the task is granted, without entering.
    // SettlementMissing shows its message. Only Loaded goes on. Every path that stops here puts
    // bSameHx back to true.
    switch (LoadMidRates(ctx, FrmHlset::midExch(), settleExch, rate, w.mid)) {
    case MidRatesLoad::NoRows:
        // Nothing set for the intermediate currency: the user sets it first.
        bSameHx = true;
        if (TaskBegin(QStringLiteral("AR050204"))) {
            FrmHlset dialog(settleExch, rate, false, this);
            dialog.setTask(QStringLiteral("AR050204"));
            ModalSeam::execDialog(&dialog);
        }
        return;
    case MidRatesLoad::SettlementMissing:
        bSameHx = true;
        ShowMsg(kMidSettlementMissing, MsgStyle::Stop);
        return;
    case MidRatesLoad::Loaded:
        break;
    }
    BusyCursor busy;
    if (!JsdWriteOff::enter(*this, gSession.cFlag + QStringLiteral("050203"))) {
        bSameHx = true;
        return;
    }
    JsdWriteOff::showMidFields(*this, true);
    const WriteOffHead &h = w.hx->model().head;
    // Set before fillHead so that head.hxAmount takes the settlement amount; the label then shows
    // that amount in the intermediate currency.
    txtHxAmount->setText(h.settleAmount().toGroupedString(2));
    JsdWriteOff::fillHead(*this);
    LblMidAmount->setText(w.hx->model().ToMidAmount(h.settleAmount(), h.cExchName, true).toGroupedString(2));
    JsdWriteOff::storeMode(false);
}

void frmJSD::SaveWriteOff()
{
    JsdWriteOff &w = *m_writeOff;
    // Nothing happens while a grid cell is still being edited.
    if (sGrid->EditState() != 0)
        return;
    JsdWriteOff::fillHead(*this);
    WriteOffGrid &model = w.hx->model();
    w.hx->sync();
    Money free;
    if (bSameHx) {
        free = model.GetRemainSame(-1);
    } else {
        if (!JsdWriteOff::checkHxAmount(*this))
            return;
        free = model.GetRemainMid(-1) + model.head.mid.iError.abs();
    }
    if (free.rounded(2) < Money()) {
        ShowMsg(QStringLiteral("结算金额加") + cPreWord + QStringLiteral("款使用金额不足以核销，请重新输入。"),
                MsgStyle::Warning);
        return;
    }
    EngineContext ctx = SessionEngineContext();
    // The booking can ask questions while it runs. The wait cursor is lifted for each answer and
    // put back, inside BusyCursor's scope, so the override stack stays balanced.
    const auto confirm = [](const QString &question) {
        QApplication::restoreOverrideCursor();
        const bool yes = ShowMsg(question, MsgStyle::Question) == 6;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return yes;
    };
    const JsdOutcome out = JsdWriteOff::book(
        *this, [&] { return BookWriteOff(ctx, model, w.oCancel, w.PreList, cCurCustFor, confirm, &m_locks); });
    if (!out.ok()) {
        // Declined: the write-off stays open as it was.
        if (!out.message.isEmpty())
            ShowMsg(out.message, out.style);
        return;
    }
    // On success, the session and the prepayments are cleared, the voucher is offered, the task
    // ends, the locks are released and the form returns to Browse in same-currency mode.
    w.oCancel = cLsCancel();
    w.PreList.clear();
    txtPrePay->clear();
    JsdWriteOff::offerVoucher(out.cancelNo);
    TaskEnd(w.task);
    w.task.clear();
    JsdWriteOff::giveBack(*this, ctx);
    // The rows written off stay for printing until the next action.
    iLastState = WritingOff;
    iState = Browse;
    bSameHx = true;
    JsdWriteOff::showMidFields(*this, false);
    afterSave();
}

void frmJSD::CancelWriteOff()
{
    JsdWriteOff &w = *m_writeOff;
    EngineContext ctx = SessionEngineContext();
    w.oCancel = cLsCancel();
    w.PreList.clear();
    txtPrePay->clear();
    if (!w.task.isEmpty())
        TaskEnd(w.task);
    w.task.clear();
    JsdWriteOff::giveBack(*this, ctx);
    JsdWriteOff::showMidFields(*this, false);
    bSameHx = true;
    iState = Browse;
    ReloadCurrent(false);
    txtCust->setFocus();
    txtSumPrePay->setText(GetSumPrePayText());
}

void frmJSD::AutoWriteOff()
{
    // Drawing is suspended while the model fills in the amounts, and then they are shown. Errors
    // the model collected are shown one by one afterwards.
    if (iState != WritingOff)
        return;
    JsdWriteOff &w = *m_writeOff;
    JsdWriteOff::fillHead(*this);
    w.hx->sync();
    WriteOffGrid &model = w.hx->model();
    if (!bSameHx) {
        if (!JsdWriteOff::checkHxAmount(*this))
            return;
    }
    BusyCursor busy;
    sGrid->SetRedraw(false);
    model.AutoWriteOff();
    w.hx->showAmounts();
    sGrid->SetRedraw(true);
    for (const QString &error : model.takeErrors())
        ShowMsg(error, MsgStyle::Stop);
}

void frmJSD::ToPreClick()
{
    JsdWriteOff &w = *m_writeOff;
    EngineContext ctx = SessionEngineContext();
    // The row is reloaded first; if it has gone, the action stops before anything is taken.
    if (!ReloadCurrent(false)) {
        ShowMsg(kJsdVanished, MsgStyle::Warning);
        return;
    }
    const qint64 id = currentAutoId();
    // Only the settlement is locked here, not its counterparties. The form is in the Prepaying
    // state for the length of the booking.
    const QString refusal = TakeSettlementForWriteOff(ctx, locks(), cRPType(), id);
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Warning);
        return;
    }
    const QString task = gSession.cFlag + QStringLiteral("050202");
    if (!TaskBegin(task)) {
        locks().UnlockJsd(ctx, cRPType(), id);
        return;
    }
    iState = Prepaying;
    JsdWriteOff::fillHead(*this);
    const JsdOutcome out = JsdWriteOff::book(*this, [&] { return BookAsPrepayment(ctx, w.hx->model().head, &m_locks); });
    if (out.ok())
        JsdWriteOff::offerVoucher(out.cancelNo);
    // The task and the lock end whatever the outcome; a refusal is shown after that, and the
    // reload shows the result.
    TaskEnd(task);
    locks().UnlockJsd(ctx, cRPType(), id);
    iState = Browse;
    if (!out.ok())
        ShowMsg(out.message, out.style);
    ReloadCurrent(false);
}

void frmJSD::AskHxFilter()
{
    if (iState != WritingOff)
        return;
    JsdWriteOff::fillHead(*this);
    m_writeOff->hx->AskHxFilter();
}

void frmJSD::HlSetClick()
{
    // During a different-currency write-off the rates dialog opens read-only and needs no task;
    // otherwise task AR050204 must be granted first.
    const double rate = txtRate->text().remove(QLatin1Char(',')).toDouble();
    // While a write-off goes through the intermediate currency its rates
    // are only shown.
    if (iState == WritingOff && !bSameHx) {
        FrmHlset dialog(txtExchName->text().trimmed(), rate, true, this);
        ModalSeam::execDialog(&dialog);
        return;
    }
    const QString task = QStringLiteral("AR050204");
    if (!TaskBegin(task))
        return;
    FrmHlset dialog(txtExchName->text().trimmed(), rate, false, this);
    dialog.setTask(task);
    ModalSeam::execDialog(&dialog);
}

void frmJSD::CloseWriteOff()
{
    JsdWriteOff &w = *m_writeOff;
    if (!w.task.isEmpty())
        TaskEnd(w.task);
    w.task.clear();
    EngineContext ctx = SessionEngineContext();
    JsdWriteOff::giveBack(*this, ctx);
}

QString frmJSD::GetSumPrePayText()
{
    // Uses the pay-for counterparty when iPayForOther is 1, otherwise the customer. Gives an empty
    // text when there is no counterparty or the open total is not positive.
    const QString dw = currentValue(QStringLiteral("iPayForOther")).toInt() == 1 ? cCurCustFor : cCurCust;
    if (dw.isEmpty())
        return {};
    EngineContext ctx = SessionEngineContext();
    const Money open = OpenAdvanceTotal(ctx, dw, txtExchName->text().trimmed(), cRPType());
    return open > Money() ? open.toGroupedString(2) : QString();
}

// These accessors give the pay-for code, which cannot see JsdWriteOff's members, its list, grid,
// session and head filling.
PreBills &frmJSD::preList()
{
    return m_writeOff->PreList;
}

HxGrid &frmJSD::hxGrid()
{
    return *m_writeOff->hx;
}

cLsCancel &frmJSD::cancelSession()
{
    return m_writeOff->oCancel;
}

void frmJSD::fillWriteOffHead()
{
    JsdWriteOff::fillHead(*this);
}
