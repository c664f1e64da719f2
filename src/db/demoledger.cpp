/*
 * Builds the demo's ledger business by calling the same engine routines a user's commands reach. A
 * payment gets its number, then a settlement row in Ap_CloseBill. A write-off is filled into a
 * cLsCancel and posted through PostCancel. A note card is checked, then saved. Vouchers are made
 * with MakeVouchers and a SavingWindow. voucherMonth only finds Ap_Detail rows already written, so
 * a month's payments and write-offs must come before it. Each failure becomes a KdError, using the
 * engine's last message when there is one.
 */
#include "db/demoledger.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kdbillno.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/money.h"
#include "ledger/writeoffposting.h"
#include "ledger/writeoffsession.h"
#include "notes/notecard.h"
#include "settlement/jsdstore.h"
#include "vouchers/voucherrun.h"

namespace DemoLedger {

namespace {

// Used as the settlement row's cVouchType, as part of the numbering key, and as the write-off's
// cRPFlag; all three must agree for a write-off to find its payment.
const QString kPayment = QStringLiteral("49");

// Falls back to a document number, so the error still names the document when the engine left no
// message.
QString lastText(EngineContext &ctx, const QString &fallback)
{
    const QString text = ctx.messages.lastText();
    return text.isEmpty() ? fallback : text;
}

// The voucher window as the demo uses it: every voucher of the run saved
// as the engine staged it.
class SavingWindow : public VoucherWindow
{
public:
    // Once set, it stays true: it is OR-ed with each save's result.
    bool failed = false;

    // Saves every staged voucher, even after one fails, because SaveVoucher is called before
    // `failed` is consulted.
    void ShowVoucher(VoucherHost &host, int mode, const QString &coutno_id) override
    {
        Q_UNUSED(mode)
        Q_UNUSED(coutno_id)
        for (GlVoucher &voucher : LoadStagedVouchers(host.context()))
            failed = !host.SaveVoucher(voucher) || failed;
    }
};

} // namespace

QString addPayment(EngineContext &ctx, KdBillNoDb &numbers, const QDate &date, const QString &vendor,
                   const char *amount, const QString &settleStyle, const QString &digest)
{
    // An empty number means numbering refused; its error text is thrown.
    const QString number = numbers.GetNextNumber(GetJsdCardKey(ctx.values().cFlag, kPayment), true);
    if (number.isEmpty())
        throw KdError(numbers.ErrText());
    // Parsed once and used for the foreign and local amounts and for both remaining amounts, since
    // the payment is in local currency at rate 1.
    const Money money = Money::fromString(QLatin1String(amount));
    const QVariant m = QVariant::fromValue(money);
    // iPeriod is the date's month.
    ctx.db.Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, cDwCode, dVouchDate, iPeriod,"
                                  " cDigest, cSSCode, cexch_name, iExchRate, iAmount_f, iRAmount_f, iAmount, iRAmount,"
                                  " cCode, cOperator, cSrcFlag, iPayForOther, bPrepay, bStartFlag)"
                                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, '100201', ?, 'A', 0, 0, 0)"),
                   {kPayment, number, ctx.values().cFlag, vendor, date, date.month(), digest, settleStyle,
                    ctx.values().cLocalExchName, m, m, m, m, ctx.values().cUserName});
    return number;
}

void writeOff(EngineContext &ctx, const QString &payment, const QDate &date, const QString &vendor,
              const QString &invoice, const QDate &invoiceDate, const char *amount)
{
    cLsCancel o;
    o.cRPFlag = kPayment;
    o.cJSDNum = payment;
    o.dJSDDate = date;
    o.cDwCode = vendor;
    o.cExchname = ctx.values().cLocalExchName;
    o.iexchrate = 1;
    // With no invoice, no line is added, so `amount` and `invoiceDate` are never read and `amount`
    // may be null.
    if (!invoice.isEmpty()) {
        // Keyed by type plus invoice number, so the same invoice cannot be listed twice in one
        // write-off.
        Vouch &v = o.Vouchs.Add(QStringLiteral("01") + invoice);
        v.cVouchType = QStringLiteral("01");
        v.cVouchCode = invoice;
        v.dVouchDate = invoiceDate;
        v.iCancelAmount = v.iCancelAmount_f = Money::fromString(QLatin1String(amount));
        v.cExchname = ctx.values().cLocalExchName;
        v.iexchrate = 1;
    }
    // An empty result from PostCancel means the engine refused.
    if (PostCancel(ctx, o, false).isEmpty())
        throw KdError(QStringLiteral("演示核销失败：") + lastText(ctx, payment));
}

void addNote(EngineContext &ctx, const QDate &date, const QString &vendor, const char *amount, const QString &number)
{
    Notes::NoteCard card;
    card.ssName = QStringLiteral("商业汇票");
    card.kindName = QStringLiteral("银行承兑汇票");
    card.number = number;
    card.dw = vendor;
    card.bank = QStringLiteral("工商银行");
    card.face = QLatin1String(amount);
    card.signDate = date.toString(Qt::ISODate);
    // QDate::addMonths clamps to the month's end when the target month is shorter.
    card.expireDate = date.addMonths(6).toString(Qt::ISODate);
    card.digest = QStringLiteral("开出银行承兑汇票");
    const QString refusal = Notes::CheckCard(ctx, card, 0);
    QString error;
    // The save is skipped when CheckCard refuses, and the refusal is reported instead of the
    // save's error.
    if (!refusal.isEmpty() || Notes::SaveNewNote(ctx, card, &error) == 0)
        throw KdError(QStringLiteral("演示票据保存失败：") + (refusal.isEmpty() ? error : refusal));
}

void voucherMonth(EngineContext &ctx, int year, int month)
{
    // For month 12, addMonths moves into the next January, and subtracting one day gives day 31.
    const QDate last = QDate(year, month, 1).addMonths(1).addDays(-1);
    QList<QPair<QString, QString>> operations;
    // One entry per operation (style and write-off number) with detail rows whose cPZID is empty
    // or Null, in the order their first row was written.
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cProcStyle, cCancelNo, MIN(Auto_ID) AS nFirst FROM Ap_Detail"
                                                  " WHERE iPeriod = ? AND cFlag = ? AND COALESCE(cPZID, '') = ''"
                                                  " GROUP BY cProcStyle, cCancelNo ORDER BY nFirst"),
                                   {month, ctx.values().cFlag});
         r.Next();)
        operations.append({r.Text(QStringLiteral("cProcStyle")), r.Text(QStringLiteral("cCancelNo"))});
    // All keys are read before the first voucher is made, so the reader is finished before the
    // engine writes.
    for (const auto &[style, cancelNo] : operations) {
        clsZDList requests;
        clsZD request = MakeNowRequest(ctx, style, cancelNo);
        request.dBillDate = last;
        requests.Add(request);
        // A fresh window for each operation, so `failed` reflects only that operation.
        SavingWindow window;
        // Stops at the first failing operation; vouchers already saved for earlier operations are
        // not undone here.
        if (!MakeVouchers(ctx, requests, window) || window.failed)
            throw KdError(QStringLiteral("演示凭证生成失败：") + lastText(ctx, cancelNo));
    }
}

} // namespace DemoLedger
