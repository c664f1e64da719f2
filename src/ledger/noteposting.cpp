/*
 * Posts one processing step on a note held in Ap_Note and undoes it again; the step's style picks
 * what it does. PostNoteProc runs under RunPosting: it reads the note, checks the balance the
 * dialog saw, and computes the step's amount and the note's new balance. Depending on the style it
 * also makes a receivable or payable document, a payable return, or debit entries with remainder
 * cuts and a prepayment for an endorsement. Each step ends as one Ap_Note_Sub row keyed by style
 * and cancel number, with iRAmount rewritten. CanUndoNoteStep holds the checks before an undo;
 * UndoNoteProc runs none of them itself and reverses rows, documents and balance.
 */
#include "ledger/noteposting.h"

#include "ledger/cancelaudit.h"
#include "ledger/ledgervalues.h"
#include "ledger/posting.h"
#include "ledger/redblueposting.h"
#include "ledger/transferposting.h"
#include "ledger/undo.h"

#include "common/enginecontext.h"
#include "common/msgstyle.h"
#include "common/processnumbers.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/vouchkinds.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include <QHash>

#include <algorithm>

using LedgerValues::fail;
using LedgerValues::money2;
using LedgerValues::textOrNull;

namespace {

// Side code for the payables ledger, used where a step books payables whatever the session's side
// is.
const QString kAP = QStringLiteral("AP");

// Maps a step style to the number kind passed to GetCancelNo, e.g. "9C" gives "CL". Any other
// style gives an empty string, which is how IsNoteStep rejects it.
QString numberKind(const QString &procStyle)
{
    static const QHash<QString, QString> kinds{{"9A", "PJJ"}, {"9B", "PJX"}, {"9C", "CL"},
                                               {"9D", "PJT"}, {"9E", "PJB"}, {"TP", "PTP"}};
    return kinds.value(procStyle);
}

// The note row as readNote loads it; balance is iRAmount, the note's open amount, on which every
// posted amount rests.
struct Note
{
    QString link, type, id, dwCode, endorser, dept, person;
    Money balance;
};

// Only the note of the document's type and ID on the session's side is read; no row adds NotFound
// and returns false.
bool readNote(EngineContext &ctx, const clsDJ &dj, Note &note)
{
    KdReader r = ctx.db.Query(QStringLiteral("SELECT cLink, cVouchType, cVouchID, cDwCode, cEndorser, cDeptCode, cPerson,"
                                             " iRAmount FROM Ap_Note WHERE cVouchType = ? AND cVouchID = ? AND cFlag = ?"),
                              {dj.cVouchType, dj.cVouchID, ctx.values().cFlag});
    if (!r.Next())
        return fail(ctx, PostText::NotFound);
    note.link = r.Text(QStringLiteral("cLink"));
    note.type = r.Text(QStringLiteral("cVouchType"));
    note.id = r.Text(QStringLiteral("cVouchID"));
    note.dwCode = r.Text(QStringLiteral("cDwCode"));
    note.endorser = r.Text(QStringLiteral("cEndorser"));
    note.dept = r.Text(QStringLiteral("cDeptCode"));
    note.person = r.Text(QStringLiteral("cPerson"));
    note.balance = r.Amount(QStringLiteral("iRAmount"));
    return true;
}

// A document the step makes gets a number nobody holds yet.
bool numberFree(EngineContext &ctx, const QString &type, const QString &id)
{
    // An empty id fails as well. The query does not filter on cFlag, so a number held on either
    // side counts as taken.
    if (id.isEmpty() || ctx.db.Scalar(QStringLiteral("SELECT 1 FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ?"),
                                      {type, id})
                            .isValid())
        return fail(ctx, NoteText::NumberTaken);
    return true;
}

// Head fields of a document a step makes; debit becomes bD_C of the head.
struct NewDoc
{
    QString type, id, flag, dwCode, dept, person, digest, code, coType, srcNo;
    QDate date;
    bool debit = false;
    Money amount;
};

// The head is in local currency at rate 1: the link is type plus id, and original and remaining
// amounts, local and foreign, all equal the amount. The session user is written as both operator
// and checker.
void insertVouch(EngineContext &ctx, const NewDoc &d)
{
    const QString user = ctx.values().cUserName;
    ctx.db.Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cDeptCode,"
                                  " cPerson, cDigest, cexch_name, iExchRate, bD_C, iAmount, iRAmount, iAmount_f,"
                                  " iRAmount_f, iAmount_s, iRAmount_s, cCode, cCoVouchType, cSrcNo, cOperator,"
                                  " cCheckMan, cFlag) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, 0, 0, ?, ?,"
                                  " ?, ?, ?, ?)"),
                   {d.type + d.id, d.type, d.id, d.date, d.dwCode, textOrNull(d.dept), textOrNull(d.person), d.digest,
                    ctx.values().cLocalExchName, d.debit ? 1 : 0, money2(d.amount), money2(d.amount), money2(d.amount),
                    money2(d.amount), textOrNull(d.code), textOrNull(d.coType), textOrNull(d.srcNo), user, user, d.flag});
}

// A line under the head's link, at rate 1 with local and foreign amounts equal; an empty subject
// code, department or person is written through textOrNull.
void insertVouchLine(EngineContext &ctx, const NewDoc &d, bool debit, const QString &code, Money amount,
                     const QString &digest)
{
    ctx.db.Execute(QStringLiteral("INSERT INTO Ap_Vouchs (cLink, bD_C, cCode, cexch_name, iExchRate, iAmount, iAmount_f,"
                                  " cDwCode, cDeptCode, cPerson, cDigest) VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?)"),
                   {d.type + d.id, debit ? 1 : 0, textOrNull(code), ctx.values().cLocalExchName, money2(amount),
                    money2(amount), d.dwCode, textOrNull(d.dept), textOrNull(d.person), digest});
}

// The ledger entry of a document the step made, in local currency.
clsBill docEntry(EngineContext &ctx, const NewDoc &d, const QString &procStyle, const QString &cancelNo, int period,
                 const QDate &date)
{
    // Both voucher and registration date take `date`, not the document's own date; the digest is
    // left for the caller to set.
    clsBill e;
    e.iPeriod = period;
    e.cVouchType = d.type;
    e.cVouchID = d.id;
    e.dVouchDate = e.dRegDate = date;
    e.cDwCode = d.dwCode;
    e.cDeptCode = d.dept;
    e.cPerson = d.person;
    e.cexch_name = ctx.values().cLocalExchName;
    e.iexchrate = 1;
    e.bd_c = d.debit;
    e.iAmount = e.iAmount_f = d.amount;
    e.cFlag = d.flag;
    e.cProcStyle = procStyle;
    e.cCancelNo = cancelNo;
    e.cSign = QStringLiteral("Z");
    return e;
}

// Transfer out: a receivable or payable document of the note's value, made
// audited, with its one ledger row.
bool transferOut(EngineContext &ctx, const clsNoteCL &req, const Note &note, Money amount, const QString &cancelNo,
                 int period)
{
    // The request's document type must be of the receivable kind on AR or the payable kind on AP,
    // else NotFound. The counterparty is the endorser when the note has one, else the note's unit.
    const QString side = ctx.values().cFlag;
    const int kind = GetVouchKind(req.CJsd.cVouchType);
    if (kind != (ctx.isReceivables() ? VouchKind::Receivable : VouchKind::Payable))
        return fail(ctx, PostText::NotFound);
    if (!numberFree(ctx, req.CJsd.cVouchType, req.CJsd.cVouchID))
        return false;
    NewDoc d;
    d.type = req.CJsd.cVouchType;
    d.id = req.CJsd.cVouchID;
    d.flag = side;
    d.dwCode = note.endorser.isEmpty() ? note.dwCode : note.endorser;
    d.dept = note.dept;
    d.person = note.person;
    d.digest = NoteText::TransferOutDoc + note.id;
    d.code = req.cCode;
    d.coType = note.type;
    d.srcNo = note.id;
    d.date = req.dDate;
    d.debit = ctx.isReceivables();
    d.amount = amount;
    // The ledger entry is written first, so a WriteBill failure returns before any Ap_Vouch row
    // exists.
    clsBill e = docEntry(ctx, d, QStringLiteral("9C"), cancelNo, period, req.dDate);
    e.cDigest = NoteText::TransferOut + note.id;
    if (!WriteBill(ctx, e))
        return false;
    insertVouch(ctx, d);
    BasicSubjRec subjects;
    LoadInputCode(ctx, subjects);
    // The lines balance the head: principal and interest against it, the
    // fee on its side.
    const QString principal = subjects.Setting(note.type == QLatin1String("50") ? QStringLiteral("06")
                                                                                 : QStringLiteral("07"));
    // Example: amount 1000, iLX 20, iFY 5. Principal 985 and interest 20 go opposite the head
    // (1005), the fee 5 on the head's side, netting 1000.
    insertVouchLine(ctx, d, !d.debit, principal, amount - req.iLX + req.iFY, NoteText::TransferOut);
    // Interest and fee lines are written only when non-zero.
    if (!req.iLX.isZero())
        insertVouchLine(ctx, d, !d.debit, subjects.Setting(QStringLiteral("03")), req.iLX, NoteText::TransferOut);
    if (!req.iFY.isZero())
        insertVouchLine(ctx, d, d.debit, subjects.Setting(QStringLiteral("04")), req.iFY, NoteText::TransferOut);
    return true;
}

// Return: the payable document of the first item, with its credit row.
bool returnNote(EngineContext &ctx, const clsNoteCL &req, const QString &cancelNo, int period)
{
    // Only the first item of CApVouchs is used, and it must be of the payable kind.
    if (req.CApVouchs.Count() == 0)
        return fail(ctx, PostText::NotFound);
    const clsDJ &item = req.CApVouchs.item(1);
    if (GetVouchKind(item.cVouchType) != VouchKind::Payable)
        return fail(ctx, PostText::NotFound);
    if (!numberFree(ctx, item.cVouchType, item.cVouchID))
        return false;
    NewDoc d;
    d.type = item.cVouchType;
    d.id = item.cVouchID;
    d.flag = kAP;
    d.dwCode = item.cDwCode;
    d.digest = NoteText::Returned + item.cVouchID;
    d.code = req.cCode;
    // The document is dated the login date, while its ledger entry below is registered on the
    // request's date.
    d.date = ctx.values().dLoginDate;
    d.amount = item.iAmount;
    insertVouch(ctx, d);
    // The head is credit (debit left false), so its single line is a debit with no subject code.
    insertVouchLine(ctx, d, true, {}, item.iAmount, NoteText::Returned);
    clsBill e = docEntry(ctx, d, QStringLiteral("TP"), cancelNo, period, req.dDate);
    e.cDigest = NoteText::Returned + item.cVouchID;
    return WriteBill(ctx, e);
}

// One payable offset by an endorsement: its debit entry, and the balance
// cut of the document or of each line.
bool endorseItem(EngineContext &ctx, const clsDJ &item, const QString &cancelNo, int period, const QDate &date,
                 Money &offset)
{
    // Read under the lock: the payable may have been paid since the
    // dialog listed it.
    if (!CheckOpenAmount(ctx, item))
        return false;
    // The kind decides where the entry comes from: a payable's own head, a purchase invoice
    // through LoadBill, anything else fails with NotFound.
    const int kind = GetVouchKind(item.cVouchType);
    clsBill e;
    if (kind == VouchKind::Payable) {
        // Only the head on the AP side is read; the amounts come from the item.
        KdReader r = ctx.db.Query(QStringLiteral("SELECT dVouchDate, cDeptCode, cPerson, cexch_name, iExchRate"
                                                 " FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ? AND cFlag = 'AP'"),
                                  {item.cVouchType, item.cVouchID});
        if (!r.Next())
            return fail(ctx, PostText::NotFound);
        e.cVouchType = item.cVouchType;
        e.cVouchID = item.cVouchID;
        e.dVouchDate = r.Date(QStringLiteral("dVouchDate"));
        e.cDeptCode = r.Text(QStringLiteral("cDeptCode"));
        e.cPerson = r.Text(QStringLiteral("cPerson"));
        e.cexch_name = r.Text(QStringLiteral("cexch_name"));
        e.iexchrate = r.Double(QStringLiteral("iExchRate"));
        e.iAmount = item.iAmount;
        e.iAmount_f = item.iAmount_f;
    } else if (kind == VouchKind::PurInvoice) {
        // The copy is set to AP so LoadBill loads the payables side. An error other than empty or
        // NotFound is shown as Stop; otherwise false returns with no message added here.
        clsDJ dj = item;
        dj.cFlag = kAP;
        QString err;
        if (!LoadBill(ctx, cancelNo, dj, e, 0, QStringLiteral("9E"), &err)) {
            if (!err.isEmpty() && err != PostText::NotFound)
                ctx.messages.add(err, MsgStyle::Stop);
            return false;
        }
        e.cCovouchType.clear();
        e.cCoVouchID.clear();
        // An item naming an inventory line keeps only the first loaded line, at the item's own
        // amounts.
        if (!item.cInvCode.isEmpty()) {
            // The line at the item's amounts.
            clsBillInv line = e.InvList->item(1);
            line.iAmount = item.iAmount;
            line.iAmount_f = item.iAmount_f;
            e.InvList = std::make_shared<clsBillInvList>();
            e.InvList->Add(line);
        }
        // Head totals are rebuilt from the lines, e.g. lines of 300 and 200 give 500.
        e.iAmount = e.iAmount_f = Money();
        for (long l = 1; l <= e.InvList->Count(); ++l) {
            e.iAmount += e.InvList->item(l).iAmount;
            e.iAmount_f += e.InvList->item(l).iAmount_f;
        }
    } else {
        return fail(ctx, PostText::NotFound);
    }
    // Every endorsed item becomes a debit 9E entry on AP, registered on the step's date.
    e.iPeriod = period;
    e.dRegDate = date;
    e.cDwCode = item.cDwCode;
    e.cDigest = NoteText::Endorsed;
    e.bd_c = true;
    e.cFlag = kAP;
    e.cProcStyle = QStringLiteral("9E");
    e.cCancelNo = cancelNo;
    e.cSign = QStringLiteral("Z");
    if (!WriteBill(ctx, e))
        return false;
    // The offset sums entries rounded to 2 places; the caller compares it with the note's amount.
    offset += e.iAmount.rounded(2);
    // Cuts the remaining amount of the document, or of one line when `line` is given; a line
    // without an inventory code is cut as "hbx".
    auto cutOne = [&](const clsBillInv *line, Money amount, Money amount_f) {
        if (amount.rounded(2).isZero() && amount_f.rounded(2).isZero())
            return true;   // 0 would settle the whole document
        RemainRequest req;
        req.cVouchType = e.cVouchType;
        req.cVouchID = e.cVouchID;
        req.cFlag = kAP;
        req.iAmount = amount;
        req.iAmount_f = amount_f;
        if (line) {
            req.cInvCode = line->cInvCode.isEmpty() ? QStringLiteral("hbx") : line->cInvCode;
            req.iInvID = line->iInvID;
        }
        return UpdateRemain(ctx, req, 0, 0);
    };
    // No lines: one cut on the head; otherwise one cut per line, stopping at the first that fails.
    if (e.InvList->Count() == 0)
        return cutOne(nullptr, e.iAmount, e.iAmount_f);
    for (long l = 1; l <= e.InvList->Count(); ++l) {
        const clsBillInv &line = e.InvList->item(l);
        if (!cutOne(&line, line.iAmount, line.iAmount_f))
            return false;
    }
    return true;
}

// What an endorsement does not offset becomes a payment of the vendor,
// open as a prepayment.
void endorsePrepay(EngineContext &ctx, const clsNoteCL &req, const Note &note, const QString &vendor, Money amount,
                   const QString &cancelNo, int period)
{
    // The prepayment gets its own number of kind "P" on AP and an Ap_CloseBill row of type '49'
    // with bPrepay set, pointing at the note through its co-document columns. The settlement
    // subject is looked up only when a settlement code is given.
    const QString number = GetCancelNo(ctx, QStringLiteral("P"), kAP);
    const QString local = ctx.values().cLocalExchName;
    const QString user = ctx.values().cUserName;
    const QString subject = req.cSSCode.isEmpty() ? QString() : GetSettleSubjCode(ctx, req.cSSCode);
    ctx.db.Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cDwCode, dVouchDate, iPeriod, cDigest,"
                                  " cSSCode, iExchRate, cexch_name, cFlag, iAmount, iRAmount, iAmount_f, iRAmount_f,"
                                  " cCoVouchType, cCoVouchID, iPayForOther, cCode, cOperator, cCancelMan, cSrcFlag,"
                                  " bPrepay) VALUES ('49', ?, ?, ?, ?, ?, ?, 1, ?, 'AP', ?, ?, ?, ?, ?, ?, 0, ?, ?, ?,"
                                  " 'C', 1)"),
                   {number, vendor, req.dDate, period, NoteText::EndorsedPrepay, textOrNull(req.cSSCode), local,
                    money2(amount), money2(amount), money2(amount), money2(amount), note.type, note.id,
                    textOrNull(subject), user, user});
    // Two Ap_Detail rows of the same amount: the first a debit opened as prepayment, the second a
    // credit with iFlag 6.
    ClsDetailList rows;
    for (int i = 0; i < 2; ++i) {
        ClsDetail d;
        d.iPeriod = period;
        d.cVouchType = d.cVouchSType = QStringLiteral("49");
        d.cVouchID = number;
        d.dVouchDate = d.dRegDate = req.dDate;
        d.cDigest = NoteText::EndorsedPrepay;
        d.cDwCode = vendor;
        d.cexch_name = local;
        d.iexchrate = 1;
        d.cFlag = kAP;
        d.cProcStyle = QStringLiteral("9E");
        d.cCancelNo = cancelNo;
        if (i == 0) {
            // Open as any payment's advance, so that every later use
            // takes from the same item.
            d.bPrepay = true;
            d.iDAmount = d.iDAmount_f = amount;
        } else {
            d.iCAmount = d.iCAmount_f = amount;
            d.iFlag = 6;
        }
        rows.Add(d);
    }
    WriteDetailList(ctx, rows);
}

// A step's Ap_Note_Sub row; coType and coId name the document the step points at.
struct Step
{
    qint64 id = 0;
    QString link, coType, coId;
    QDate date;
    Money amount, interest, expense;
};

// Takes the first matching row on the session's side; withoutVoucher keeps only rows with no
// cPZID. No row returns false without a message, so each caller picks its own.
bool readStep(EngineContext &ctx, const QString &procStyle, const QString &cancelNo, Step &step, bool withoutVoucher)
{
    KdReader r = ctx.db.Query(QStringLiteral("SELECT ID, cLink, cCoVouchType, cCoVouchID, dDate, iAmount, iIntrest,"
                                             " iExpense FROM Ap_Note_Sub WHERE cProcStyle = ? AND cCancelNo = ?"
                                             " AND cFlag = ?")
                                  + (withoutVoucher ? QStringLiteral(" AND COALESCE(cPZID, '') = ''") : QString()),
                              {procStyle, cancelNo, ctx.values().cFlag});
    if (!r.Next())
        return false;
    step.id = r.Value(QStringLiteral("ID")).toLongLong();
    step.link = r.Text(QStringLiteral("cLink"));
    step.coType = r.Text(QStringLiteral("cCoVouchType"));
    step.coId = r.Text(QStringLiteral("cCoVouchID"));
    step.date = r.Date(QStringLiteral("dDate"));
    step.amount = r.Amount(QStringLiteral("iAmount"));
    step.interest = r.Amount(QStringLiteral("iIntrest"));
    step.expense = r.Amount(QStringLiteral("iExpense"));
    return true;
}

// Zero when no note has the link.
Money noteBalance(EngineContext &ctx, const QString &link)
{
    KdReader r = ctx.db.Query(QStringLiteral("SELECT iRAmount FROM Ap_Note WHERE cLink = ?"), {link});
    return r.Next() ? r.Amount(QStringLiteral("iRAmount")) : Money();
}

// Deletes a document the step made; one that is gone fails the undo.
bool deleteDocument(EngineContext &ctx, const QString &type, const QString &id)
{
    // A failed delete adds NotFound and returns false through fail.
    return DeleteVouch(ctx, type, id) || fail(ctx, PostText::NotFound);
}

} // namespace

// True for exactly the six styles that numberKind maps.
bool IsNoteStep(const QString &procStyle) { return !numberKind(procStyle).isEmpty(); }

QString PostNoteProc(EngineContext &ctx, const QString &procStyle, const clsNoteCL &req, bool showMsg)
{
    // An unknown style is refused with a Stop message and an empty result, before any posting
    // starts.
    if (!IsNoteStep(procStyle)) {
        ctx.messages.add(UndoText::ErrorType, MsgStyle::Stop);
        return {};
    }
    return RunPosting(
        ctx, {},
        [&](QString &cancelNo) {
            // The optional refusal callback runs under the lock; any non-empty text it returns
            // fails the step.
            if (req.refusal)
                if (const QString why = req.refusal(ctx); !why.isEmpty())
                    return fail(ctx, why);
            // The cancel number is taken before the note is read, so every row the step writes
            // carries it.
            cancelNo = GetCancelNo(ctx, numberKind(procStyle));
            Note note;
            if (!readNote(ctx, req.cNote, note))
                return false;
            // Read under the lock: another user may have processed the note
            // since the dialog read its balance, and every amount the step
            // books rests on that balance.
            if (!req.iBalance.stands(note.balance))
                return fail(ctx, NoteText::BalanceChanged);
            // Transfer, discount and endorsement use up the whole note, so they need a positive
            // balance.
            const bool closesNote = procStyle == QLatin1String("9C") || procStyle == QLatin1String("9D")
                                    || procStyle == QLatin1String("9E");
            if (closesNote && note.balance <= Money())
                return fail(ctx, NoteText::NothingOpen);
            // Example: balance 1000, iJE 990, iLX 10, iFY 30 gives 990 - 10 + 30 = 1010, over
            // 1000, so it fails.
            if (procStyle == QLatin1String("9A") && req.iJE - req.iLX + req.iFY > note.balance)
                return fail(ctx, NoteText::SettleOverBalance);
            // Endorsements and returns book on the payables side too.
            const bool payables = procStyle == QLatin1String("9E") || procStyle == QLatin1String("TP");
            int period = 0;
            // The period is checked on AP for 9E and TP, otherwise with no side named.
            if (!OpenPeriodOf(ctx, req.dDate, period, payables ? kAP : QString()))
                return false;
            // The default amount for 9C, 9D and 9E, whose new balance stays at zero. Example:
            // balance 1000, iLX 20, iFY 5 gives 1015 and the note's iRAmount becomes 0.
            const Money whole = note.balance + req.iLX - req.iFY;
            Money amount = whole, balance;
            Money interest = req.iLX, expense = req.iFY;
            QString coType = ctx.isReceivables() ? QStringLiteral("48") : QStringLiteral("49");
            QString coId = req.CJsd.cVouchID;
            QString bank;
            if (procStyle == QLatin1String("9A")) {
                // Example: balance 1000, iJE 600, iLX 10, iFY 5 leaves 1000 - 600 + 10 - 5 = 405.
                amount = req.iJE;
                balance = note.balance - req.iJE + req.iLX - req.iFY;
            } else if (procStyle == QLatin1String("9B")) {
                // Interest only: no amount and no fee are stored, and the note grows by iLX, e.g.
                // 1000 with 20 becomes 1020.
                amount = Money();
                expense = Money();
                balance = note.balance + req.iLX;
            } else if (procStyle == QLatin1String("9C")) {
                // The co-document becomes the transferred-out document; its ID is already the
                // request's.
                coType = req.CJsd.cVouchType;
                if (!transferOut(ctx, req, note, amount, cancelNo, period))
                    return false;
            } else if (procStyle == QLatin1String("9D")) {
                // Discount: the whole amount is stored, with the request's unit as bank.
                bank = req.cDwCode;
            } else if (procStyle == QLatin1String("9E")) {
                Money offset;
                QString vendor;
                for (long i = 1; i <= req.CApVouchs.Count(); ++i) {
                    const clsDJ &item = req.CApVouchs.item(i);
                    // The vendor comes from the first item even when that item is skipped below.
                    if (i == 1)
                        vendor = item.cDwCode;
                    // An item naming only the vendor, or no amount, offsets
                    // nothing (0 would read as the whole document).
                    if (item.cVouchType.isEmpty() || (item.iAmount.isZero() && item.iAmount_f.isZero()))
                        continue;
                    if (!endorseItem(ctx, item, cancelNo, period, req.dDate, offset))
                        return false;
                }
                // The note pays no more payables than it is worth.
                if (offset > amount.rounded(2))
                    return fail(ctx, NoteText::OverEndorsed);
                // The vendor is stored as bank, else the request's unit.
                bank = vendor.isEmpty() ? req.cDwCode : vendor;
                // Example: amount 1000 and offset 700 leave a prepayment of 300. Without items
                // nothing is offset and no prepayment is made.
                if (req.CApVouchs.Count() > 0 && offset < amount.rounded(2))
                    endorsePrepay(ctx, req, note, vendor, amount.rounded(2) - offset, cancelNo, period);
            } else {   // "TP"
                // Return: the note grows by iJE, and the step points at the first item's document
                // when there is one.
                amount = req.iJE;
                interest = expense = Money();
                balance = note.balance + req.iJE;
                if (req.CApVouchs.Count() > 0) {
                    coType = req.CApVouchs.item(1).cVouchType;
                    coId = req.CApVouchs.item(1).cVouchID;
                }
                if (!returnNote(ctx, req, cancelNo, period))
                    return false;
            }
            // The new balance and the step's row are written together; iDisctIntrest is filled
            // only for 9D.
            ctx.db.Execute(QStringLiteral("UPDATE Ap_Note SET iRAmount = ? WHERE cLink = ?"), {money2(balance), note.link});
            ctx.db.Execute(QStringLiteral("INSERT INTO Ap_Note_Sub (cLink, cProcStyle, cCancelNo, dDate, iAmount, iIntrest,"
                                          " iExpense, cOperator, cCoVouchType, cCoVouchID, cCode, cFlag, iDisctIntrest,"
                                          " cBank) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                           {note.link, procStyle, cancelNo, req.dDate, money2(amount), money2(interest), money2(expense),
                            ctx.values().cUserName, coType, textOrNull(coId), textOrNull(req.cCode),
                            ctx.values().cFlag, procStyle == QLatin1String("9D") ? QVariant(req.iTXL) : QVariant(),
                            textOrNull(bank)});
            return true;
        },
        nullptr, showMsg);
}

bool CanUndoNoteStep(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    // CanCancelNoteProc runs first; its failure stops here.
    if (!CanCancelNoteProc(ctx, procStyle, cancelNo, true))
        return false;
    Step step;
    // A step that already has a voucher finds no row and is refused as transferred.
    if (!readStep(ctx, procStyle, cancelNo, step, true))
        return fail(ctx, UndoText::Transferred);
    // Steps that wrote payables rows are bound by the payables close too.
    const bool payables = procStyle == QLatin1String("9E") || procStyle == QLatin1String("TP");
    if (!IsPeriodOpen(ctx, PeriodOf(ctx, step.date), payables ? kAP : QString())) {
        // The AP message is used for payables steps or an AP session, the AR message otherwise.
        ctx.messages.add(payables || !ctx.isReceivables() ? UndoText::ApClosed : UndoText::ArClosed, MsgStyle::Plain);
        return false;
    }
    // The note changed since the step: say so, or the undo reads as lost.
    if (procStyle == QLatin1String("9B")) {
        // 9B stores no amount or fee, so this compares the note with the interest alone: interest
        // 20 and a balance of 15 fail.
        if (noteBalance(ctx, step.link) < step.amount + step.interest - step.expense)
            return fail(ctx, NoteText::InterestSpent);
        return true;
    }
    if (procStyle == QLatin1String("9C")) {
        // The message head names the side whose document the transfer made.
        const QString head = QStringLiteral("该次转出生成的") + (ctx.isReceivables() ? QStringLiteral("应收")
                                                                                    : QStringLiteral("应付"));
        if (HasVouchSettled(ctx, step.coType, step.coId))
            return fail(ctx, head + QStringLiteral("单已经核销，不能恢复！"));
        if (HasTransferProc(ctx, step.coType, step.coId))
            return fail(ctx, head + QStringLiteral("单已经转帐处理，不能恢复！"));
        if (HasBZProc(ctx, step.coType, step.coId))
            return fail(ctx, head + QStringLiteral("单已经并帐处理，不能恢复！"));
        // Any other operation on the document rests on it as well.
        if (ctx.db.Scalar(QStringLiteral("SELECT 1 FROM Ap_Detail WHERE cCoVouchType = ? AND cCoVouchID = ?"
                                         " AND NOT (cProcStyle = '9C' AND cCancelNo = ?)"),
                          {step.coType, step.coId, cancelNo})
                .isValid())
            return fail(ctx, UndoText::Transferred);
        return true;
    }
    if (procStyle == QLatin1String("9E")) {
        // An endorsement left the note at zero; any other balance means it was processed again.
        if (!noteBalance(ctx, step.link).isZero())
            return fail(ctx, NoteText::EndorsedNoteChanged);
        // The prepayment made for the remainder has been used, so the step is refused with a
        // warning.
        if (!UsedRemainderType(ctx, procStyle, cancelNo).isEmpty()) {
            ctx.messages.add(NoteText::PrepayUsed, MsgStyle::Warning);
            return false;
        }
        return true;
    }
    if (procStyle == QLatin1String("TP")) {
        // Any row on the returned document other than a TP row blocks the undo.
        if (ctx.db.Scalar(QStringLiteral("SELECT 1 FROM Ap_Detail WHERE cCoVouchType = ? AND cCoVouchID = ?"
                                         " AND cProcStyle <> 'TP'"),
                          {step.coType, step.coId})
                .isValid())
            return fail(ctx, UndoText::Transferred);
    }
    // 9A and 9D need nothing beyond the common checks.
    return true;
}

bool UndoNoteProc(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    Step step;
    // The step is read whether or not it has a voucher.
    if (!readStep(ctx, procStyle, cancelNo, step, false))
        return fail(ctx, PostText::NotFound);
    // What goes back on the note. Example 9A: amount 600, iLX 10, iFY 5 gives 595, so 405 returns
    // to 1000. For 9B only the interest is taken back, for TP the returned amount.
    Money delta;
    if (procStyle == QLatin1String("9B"))
        delta = -step.interest;
    else if (procStyle == QLatin1String("TP"))
        delta = -step.amount;
    else
        delta = step.amount - step.interest + step.expense;

    if (procStyle == QLatin1String("9E")) {
        // Listed before DeleteRemainders so their rows can be recognised below.
        const QList<RemainderDocument> made = RemaindersOf(ctx, procStyle, cancelNo);
        KdReader r = ctx.db.Query(QStringLiteral("SELECT cVouchType, cVouchID, cInvCode, iBVid, cDwCode, iFlag,"
                                                 " iDAmount, iDAmount_f, iCAmount, iCAmount_f FROM Ap_Detail"
                                                 " WHERE cProcStyle = '9E' AND cCancelNo = ? AND cFlag = 'AP'"
                                                 " ORDER BY Auto_ID"),
                                  {cancelNo});
        struct Row
        {
            QString type, id, invCode, dwCode;
            long lineId;
            int iFlag;
            Money sum, sum_f;
        };
        // All rows are read into memory first, so the deletes and updates below do not run while
        // the query is open.
        QVector<Row> rows;
        while (r.Next())
            rows.append({r.Text(QStringLiteral("cVouchType")), r.Text(QStringLiteral("cVouchID")),
                         r.Text(QStringLiteral("cInvCode")), r.Text(QStringLiteral("cDwCode")),
                         r.Value(QStringLiteral("iBVid")).isNull() ? 0 : long(r.Int(QStringLiteral("iBVid"))),
                         r.Int(QStringLiteral("iFlag")),
                         r.Amount(QStringLiteral("iDAmount")) + r.Amount(QStringLiteral("iCAmount")),
                         r.Amount(QStringLiteral("iDAmount_f")) + r.Amount(QStringLiteral("iCAmount_f"))});
        // The reader is dropped before the deletes and remainder updates run.
        r = KdReader();
        // The prepayment made for what the note did not offset.
        if (!DeleteRemainders(ctx, procStyle, cancelNo))
            return false;
        for (const Row &row : rows) {
            const bool remainder = std::any_of(made.cbegin(), made.cend(), [&](const RemainderDocument &d) {
                return d.type == row.type && d.id == row.id;
            });
            // Rows of remainder documents are already gone; rows with iFlag 3 or above are not
            // given back.
            if (remainder || row.iFlag >= 3)
                continue;
            RemainRequest req;
            req.cVouchType = row.type;
            req.cVouchID = row.id;
            req.cFlag = kAP;
            req.cDwCode = row.dwCode;
            // The negated cut gives back what was taken, e.g. 700 cut becomes a request of -700.
            req.iAmount = -row.sum;
            req.iAmount_f = -row.sum_f;
            if (GetVouchKind(row.type) == VouchKind::PurInvoice) {
                // Purchase invoice lines are given back per line, as the posting cut them; an
                // empty code goes back as "hbx".
                req.cInvCode = row.invCode.isEmpty() ? QStringLiteral("hbx") : row.invCode;
                req.iInvID = row.lineId;
            }
            // The mode of the posting's cut, so that a document booked in
            // either column gets back exactly what was cut.
            if (!UpdateRemain(ctx, req, 0, 0))
                return false;
        }
        // The process rows go only after every document got its amount back.
        DeleteProcRows(ctx, procStyle, cancelNo);
    } else if (procStyle == QLatin1String("9C") || procStyle == QLatin1String("TP")) {
        // The step's own document: an earlier transfer undone and booked again
        // has a document of its own.
        if (!deleteDocument(ctx, step.coType, step.coId))
            return false;
        // 9A, 9B and 9D made no document, so only the balance and the step row change for them.
        DeleteProcRows(ctx, procStyle, cancelNo);
    }
    // The balance is restored before the step's row is deleted by its ID.
    ctx.db.Execute(QStringLiteral("UPDATE Ap_Note SET iRAmount = iRAmount + ? WHERE cLink = ?"),
                   {money2(delta), step.link});
    ctx.db.Execute(QStringLiteral("DELETE FROM Ap_Note_Sub WHERE ID = ?"), {step.id});
    return true;
}
