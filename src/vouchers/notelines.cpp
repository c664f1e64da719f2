/*
 * Turns one commercial-note request into voucher lines. readNoteStep fetches the first matching
 * processing step together with its note header. BuildNoteProcLines lays out up to four slots
 * (counter, note, interest, expense) and chooses debit or credit for each from the step code and
 * the session's side. An endorsement with no counter subject instead draws offset lines from the
 * operation's ledger rows through addEndorsementOffsets and offsetSubject, and those share the
 * line numbering with the slots. BuildNoteReturnLines reads only a step that has no voucher yet,
 * credits the endorsee's payable document and debits the note subject again.
 */
#include "detailrows.h"
#include "linebuilders.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/values.h"
#include "common/vouchkinds.h"

#include <array>

namespace {

// One processing step of a note with the note's own values; the step's
// amount, subject and linked document, the note's everything else.
struct NoteStep
{
    // side is the note header's cFlag; it decides whether each line's counterparty goes to the
    // customer or the vendor field.
    QString link, type, id, dwCode, endorser, side, dept, person, itemClass, itemCode;
    QString stepCode, coType, coId, style, cancelNo;
    QDate signDate;
    Money amount, interest, expense;
};

// Reads only the first sub row by ID when several match the style and cancel number, and the
// note's cFlag must equal the session's. With withoutVoucherOnly, steps whose cPZID is set are
// skipped. Returns false with step untouched when nothing matches.
bool readNoteStep(EngineContext &ctx, const clsZD &request, bool withoutVoucherOnly, NoteStep &step)
{
    KdReader r = ctx.db.Query(
        QStringLiteral("SELECT n.cLink, n.cVouchType, n.cVouchID, n.cDwCode, n.cEndorser, n.cFlag, n.cDeptCode, n.cPerson,"
                       " n.cItem_Class, n.cItemCode, n.dSignDate, s.iAmount, s.iIntrest, s.iExpense, s.cCode,"
                       " s.cCoVouchType, s.cCoVouchID, s.cProcStyle, s.cCancelNo"
                       " FROM Ap_Note n INNER JOIN Ap_Note_Sub s ON n.cLink = s.cLink"
                       " WHERE s.cProcStyle = ? AND s.cCancelNo = ? AND n.cFlag = ?%1 ORDER BY s.ID")
            .arg(withoutVoucherOnly ? QStringLiteral(" AND s.cPZID IS NULL") : QString()),
        {request.cProcStyle, request.cCancelNo, ctx.values().cFlag});
    if (!r.Next())
        return false;
    step.link = r.Text(QStringLiteral("cLink"));
    step.type = r.Text(QStringLiteral("cVouchType"));
    step.id = r.Text(QStringLiteral("cVouchID"));
    step.dwCode = r.Text(QStringLiteral("cDwCode"));
    // A NULL endorser becomes empty, and the counter line then falls back to the note's own
    // counterparty.
    step.endorser = r.IsNull(QStringLiteral("cEndorser")) ? QString() : r.Text(QStringLiteral("cEndorser"));
    step.side = r.Text(QStringLiteral("cFlag"));
    step.dept = r.Text(QStringLiteral("cDeptCode"));
    step.person = r.Text(QStringLiteral("cPerson"));
    step.itemClass = r.Text(QStringLiteral("cItem_Class"));
    step.itemCode = r.Text(QStringLiteral("cItemCode"));
    step.signDate = r.Date(QStringLiteral("dSignDate"));
    step.amount = r.Amount(QStringLiteral("iAmount"));
    step.interest = r.Amount(QStringLiteral("iIntrest"));
    step.expense = r.Amount(QStringLiteral("iExpense"));
    step.stepCode = r.Text(QStringLiteral("cCode"));
    step.coType = r.Text(QStringLiteral("cCoVouchType"));
    step.coId = r.Text(QStringLiteral("cCoVouchID"));
    step.style = r.Text(QStringLiteral("cProcStyle"));
    step.cancelNo = r.Text(QStringLiteral("cCancelNo"));
    return true;
}

// The note subject of a note type: bank acceptance notes ("50") and the others.
QString noteSubject(const BasicSubjRec &basic, const QString &noteType)
{
    // Note type "50" takes setting "06"; every other type takes "07".
    return basic.Setting(noteType == QLatin1String("50") ? QStringLiteral("06") : QStringLiteral("07"));
}

// The subject of a document an endorsement offsets, as a payables line.
QString offsetSubject(EngineContext &ctx, const DetailRow &row, QString &itemClass, QString &itemCode)
{
    const QString type = row.text("cVouchType");
    const QString id = row.text("cVouchID");
    const QString ap = QStringLiteral("AP");
    // Each branch prefers the subject stored on the document, and only then sets the item class
    // and item; a fallback to a control or prepayment subject leaves itemClass and itemCode as the
    // caller passed them.
    switch (GetVouchKind(type)) {
    case VouchKind::PurInvoice: {
        KdReader r = ctx.db.Query(QStringLiteral("SELECT cHeadCode, cItem_Class, cItemCode, cUnitCode, cexch_name"
                                                 " FROM PurBillVouch WHERE cPBVBillType = ? AND cPBVCode = ?"),
                                  {type, id});
        // A document gone since: the ledger row's vendor and currency.
        if (!r.Next())
            return GetCtrlCode(ctx, row.text("cDwCode"), row.text("cexch_name"), ap);
        if (!r.IsNull(QStringLiteral("cHeadCode"))) {
            itemClass = r.Text(QStringLiteral("cItem_Class"));
            itemCode = r.Text(QStringLiteral("cItemCode"));
            return r.Text(QStringLiteral("cHeadCode"));
        }
        // With no stored subject, the control subject comes from the invoice's own unit and
        // currency, which can differ from the ledger row's.
        return GetCtrlCode(ctx, r.Text(QStringLiteral("cUnitCode")), r.Text(QStringLiteral("cexch_name")), ap);
    }
    case VouchKind::Payable: {
        KdReader r = ctx.db.Query(QStringLiteral("SELECT cCode, cItem_Class, cItemCode, cDwCode, cexch_name FROM Ap_Vouch"
                                                 " WHERE cVouchType = ? AND cVouchID = ?"),
                                  {type, id});
        if (!r.Next())
            return GetApCtrlCode(ctx, row.text("cDwCode"), row.text("cexch_name"), ap);
        if (!r.IsNull(QStringLiteral("cCode"))) {
            itemClass = r.Text(QStringLiteral("cItem_Class"));
            itemCode = r.Text(QStringLiteral("cItemCode"));
            return r.Text(QStringLiteral("cCode"));
        }
        return GetApCtrlCode(ctx, r.Text(QStringLiteral("cDwCode")), r.Text(QStringLiteral("cexch_name")), ap);
    }
    // A payment is offset on the vendor's prepayment subject; any other kind gives "", so its line
    // has no subject.
    case VouchKind::Payment:
        return GetApPreCode(ctx, row.text("cDwCode"), row.text("cexch_name"), ap);
    default:
        return {};
    }
}

// One line per ledger row of an endorsement that offsets payables (the
// settlement row excepted); false when there was none.
bool addEndorsementOffsets(EngineContext &ctx, const clsZD &request, const NoteStep &step, clsFLList &lines, long &inid)
{
    // The rows are loaded by the step's style and cancel number, so they are the ledger rows of
    // this endorsement.
    const QList<DetailRow> rows = LoadOperationRows(ctx, step.style, step.cancelNo, false);
    if (rows.isEmpty())
        return false;
    // The first row's counterparty is written as the vendor of every offset line.
    const QString vendor = rows.constFirst().text("cDwCode");
    FLEditFlags flags;
    // Flags are read for the AR side, then the subject control is switched to AP because these
    // lines stand on payables subjects.
    GetFLEditFlags(ctx, QString(), QStringLiteral("AR"), flags);
    flags.ccodecontrol = QStringLiteral("AP");
    bool any = false;
    for (const DetailRow &row : rows) {
        // Because flag-6 rows are skipped, an operation with only such rows returns false, the
        // same as an empty one.
        if (row.flag() == 6)
            continue;
        // inid belongs to the caller, so the slot lines written after these offsets continue the
        // numbering.
        clsFL line = NewLine(request, ++inid);
        line.doutdate = row.date("dVouchDate");
        line.coutbillsign = row.text("cVouchType");
        line.coutid = row.text("cVouchID");
        line.idoc = 0;
        line.cDigest = row.text("cDigest").isEmpty() ? QStringLiteral("票据背书") : row.text("cDigest");
        line.cCode = offsetSubject(ctx, row, line.cItem_Class, line.citem_id);
        // Only the debit amounts are carried; the row's credit amounts are not booked.
        line.md = row.amount("iDAmount");
        line.md_f = row.amount("iDAmount_f");
        line.nd_s = row.number("iDAmount_s");
        line.nc_s = row.number("iCAmount_s");
        line.cdept_id = step.dept;
        line.cperson_id = step.person;
        line.csup_id = vendor;
        SetRowWriteBack(line, row);
        line.bPrepay = row.prepay();
        line.iLink = row.flag();
        SetFLEditFlags(line, flags);
        lines.AddFL(line);
        any = true;
    }
    return any;
}

// One candidate line of a note step; slots that are unused or have a zero amount write nothing.
struct Slot
{
    bool used = false;
    QString code;
    Money amount;
    bool debit = false;
    QString digest;
};

} // namespace

void BuildNoteProcLines(EngineContext &ctx, const clsZD &request, clsFLList &lines)
{
    NoteStep step;
    // The step is read before the code is checked; a request with another code, or with no
    // matching step, gives no lines.
    if (!readNoteStep(ctx, request, false, step))
        return;
    const QString code = request.cProcStyle;
    static const QStringList steps{"9A", "9B", "9C", "9D", "9E"};
    if (!steps.contains(code))
        return;
    BasicSubjRec basic;
    LoadInputCode(ctx, basic);
    const bool receivables = ctx.isReceivables();
    const Money a = step.amount, i = step.interest, e = step.expense;

    // Slot 0 is the counter subject (the step's own code) for the full amount, 1 the note subject
    // for amount less interest plus expense, 2 interest (setting "03"), 3 expense ("04"). With
    // a=1000, i=30, e=10 the note gets 980.
    std::array<Slot, 4> parts;
    parts[1] = {true, noteSubject(basic, step.type), a - i + e, false, {}};
    parts[2] = {true, basic.Setting(QStringLiteral("03")), i, false, QStringLiteral("票据利息")};
    parts[3] = {true, basic.Setting(QStringLiteral("04")), e, false, QStringLiteral("票据费用")};
    parts[0] = {true, step.stepCode, a, false, {}};
    long inid = 0;
    // The interest step keeps only the note and interest slots, both for the interest amount: on
    // receivables the note is debited and interest credited, on payables the reverse.
    if (code == QLatin1String("9B")) {
        const QString text = ctx.values().cFlag == QLatin1String("AP") ? QStringLiteral("付票据利息")
                                                                       : QStringLiteral("收票据利息");
        parts[0].used = parts[3].used = false;
        parts[1].amount = i;
        parts[1].digest = parts[2].digest = text;
        parts[1].debit = receivables;
        parts[2].debit = !receivables;
    } else {
        static const QHash<QString, QString> texts{{"9A", "票据结算"}, {"9C", "票据转出"}, {"9D", "票据贴现"}, {"9E", "票据背书"}};
        parts[0].digest = parts[1].digest = texts.value(code);
        if (code == QLatin1String("9E"))
            parts[2].digest = parts[3].digest = texts.value(code);
        if (code == QLatin1String("9C")) {
            // Transfer out books the counter on the linked document's subject, else on the
            // counterparty's control subject in the local currency.
            parts[0].code = GetVouchKmCode(ctx, step.coType, step.coId);
            if (parts[0].code.isEmpty())
                parts[0].code = GetCtrlCode(ctx, step.dwCode, ctx.values().cLocalExchName);
        }
        // When there are no offset lines, the counter slot comes back on with the empty step code
        // as its subject.
        if (code == QLatin1String("9E") && step.stepCode.isEmpty()) {
            parts[0].used = false;
            if (!addEndorsementOffsets(ctx, request, step, lines, inid))
                parts[0].used = true;
        }
        // Settle and transfer mirror on the payables side; discount and
        // endorsement read the same on both.
        const bool mirrored = !receivables && (code == QLatin1String("9A") || code == QLatin1String("9C"));
        parts[0].debit = !mirrored;
        parts[1].debit = mirrored;
        // Receivables settle with a=1000, i=30, e=10: counter debit 1000, note credit 980,
        // interest credit 30, expense debit 10, so debits and credits are both 1010. A negative
        // interest or expense flips its side, since amounts are written as absolute values.
        parts[2].debit = mirrored ? i > Money() : i < Money();
        parts[3].debit = mirrored ? e < Money() : e > Money();
    }

    for (size_t s = 0; s < parts.size(); ++s) {
        const Slot &slot = parts[s];
        if (!slot.used)
            continue;
        const bool counter = s == 0;
        const bool transferLine = counter && code == QLatin1String("9C");
        FLEditFlags flags;
        // The note slot and the transfer-out counter line carry the session's side; every other
        // slot takes "KZ".
        GetFLEditFlags(ctx, step.type, s == 1 || transferLine ? ctx.values().cFlag : QStringLiteral("KZ"), flags);
        clsFL line = NewLine(request, ++inid);
        line.doutdate = step.signDate;
        // Only the transfer-out counter line points at the linked document and gets iLink 0; the
        // other lines point at the note with iLink 3.
        line.coutbillsign = transferLine ? step.coType : step.type;
        line.coutid = transferLine ? step.coId : step.id;
        line.idoc = 1;
        line.cDigest = slot.digest;
        line.cCode = slot.code;
        (slot.debit ? line.md : line.mc) = slot.amount.abs();
        line.cdept_id = step.dept;
        line.cperson_id = step.person;
        line.cItem_Class = step.itemClass;
        line.citem_id = step.itemCode;
        // The endorser, when present, replaces the counterparty on the counter line only.
        const QString counterparty = counter && !step.endorser.isEmpty() ? step.endorser : step.dwCode;
        (step.side == QLatin1String("AR") ? line.ccus_id : line.csup_id) = counterparty;
        line.cTableName = QStringLiteral("AP_Note_Sub");
        line.cFieldName = QStringLiteral("cLink");
        line.iBillno_id = step.link;
        line.iLink = transferLine ? 0 : 3;
        SetFLEditFlags(line, flags);
        // The number is taken before this check, so a dropped zero-amount line leaves a gap in
        // inid.
        if (!line.md.isZero() || !line.mc.isZero())
            lines.AddFL(line);
    }
}

void BuildNoteReturnLines(EngineContext &ctx, const clsZD &request, clsFLList &lines)
{
    NoteStep step;
    // Only a step without a voucher is read, so a return that is already vouchered gives no lines.
    if (!readNoteStep(ctx, request, true, step))
        return;
    const QList<DetailRow> rows = LoadOperationRows(ctx, step.style, step.cancelNo, false);
    if (rows.isEmpty())
        return;
    BasicSubjRec basic;
    LoadInputCode(ctx, basic);
    // Only the first operation row is booked; any further rows are ignored.
    const DetailRow &row = rows.constFirst();

    // The subject stored on the payable document, else the payables control subject of the row's
    // vendor and currency.
    QString account = NullToEmpty(ctx.db.Scalar(QStringLiteral("SELECT cCode FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ?"),
                                                {row.text("cVouchType"), row.text("cVouchID")}));
    if (account.isEmpty())
        account = GetApCtrlCode(ctx, row.text("cDwCode"), row.text("cexch_name"), QStringLiteral("AP"));

    FLEditFlags documentFlags;
    GetFLEditFlags(ctx, QString(), QStringLiteral("AR"), documentFlags);
    documentFlags.ccodecontrol = QStringLiteral("AP");
    // The two lines always carry numbers 1 and 2.
    clsFL document = NewLine(request, 1);
    document.doutdate = row.date("dVouchDate");
    document.coutbillsign = row.text("cVouchType");
    document.coutid = row.text("cVouchID");
    document.idoc = 0;
    document.cDigest = row.text("cDigest").isEmpty() ? QStringLiteral("票据退票") : row.text("cDigest");
    document.cCode = account;
    // The document line is credited with the row's credit amounts and is added even when they are
    // zero, unlike the note line.
    document.mc = row.amount("iCAmount");
    document.mc_f = row.amount("iCAmount_f");
    document.nc_s = row.number("iCAmount_s");
    document.nd_s = row.number("iDAmount_s");
    document.cdept_id = step.dept;
    document.cperson_id = step.person;
    document.csup_id = row.text("cDwCode");
    document.cTableName = QStringLiteral("AP_Vouch");
    document.cFieldName = QStringLiteral("cLink");
    // The write-back key is the document type followed by its ID.
    document.iBillno_id = row.text("cVouchType") + row.text("cVouchID");
    document.iLink = row.flag();
    SetFLEditFlags(document, documentFlags);
    lines.AddFL(document);

    FLEditFlags noteFlags;
    GetFLEditFlags(ctx, step.type, QStringLiteral("KZ"), noteFlags);
    // Flags are read for "KZ", then the subject control is set to AR for the note side.
    noteFlags.ccodecontrol = QStringLiteral("AR");
    clsFL note = NewLine(request, 2);
    note.doutdate = step.signDate;
    note.coutbillsign = step.type;
    note.coutid = step.id;
    note.idoc = 1;
    note.cDigest = QStringLiteral("退票 ") + step.id;
    note.cCode = noteSubject(basic, step.type);
    // The note line takes the step's amount, not the ledger row's, and always names the
    // counterparty as customer.
    note.md = step.amount;
    note.cdept_id = step.dept;
    note.cperson_id = step.person;
    note.ccus_id = step.dwCode;
    note.cTableName = QStringLiteral("AP_Note_Sub");
    note.cFieldName = QStringLiteral("cLink");
    note.iBillno_id = step.link;
    note.iLink = 3;
    SetFLEditFlags(note, noteFlags);
    if (!note.md.isZero())
        lines.AddFL(note);
}
