/*
 * Fills and guards the note register. FillNoteList turns each row of a note statement into grid
 * cells and totals each note once. It also records a HeldDocument per note with the rows it
 * showed, so a later action can tell whether that note changed since it was listed. StateOfRow and
 * GetNoteOpState derive which operations a listed row allows from its latest step, balance, rate
 * and expiry. DeleteNote re-checks the shown rows, takes the note, settlement and posting locks,
 * and checks again inside a transaction before removing the settlement and the note.
 */
#include "notes/noteregister.h"

#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/launchchecks.h"
#include "common/sessioncontext.h"
#include "common/vouchlocks.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "ledger/posting.h"

#include <QDate>
#include <QScopeGuard>

#include <optional>

namespace Notes {

namespace {

QString day(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString percent(double value)
{
    const QString text = RateText(value);
    return text.isEmpty() ? text : text + QLatin1Char('%');
}

// The statement of the register's rows of one note: the filling statement
// (which ends in its order) narrowed to the note, so that the rows read
// again as the register read them.
QString oneNoteOf(const QString &sql)
{
    // Cuts the text at the last ORDER BY and narrows by Auto_ID. With NoteQuery's statement this
    // gives "... WHERE cFlag = ? AND cVouchType = ? AND Auto_ID = ? ORDER BY ID". The input must
    // already carry a WHERE clause, as both statement builders' do.
    const qsizetype order = sql.lastIndexOf(QLatin1String(" ORDER BY "));
    return (order < 0 ? sql : sql.left(order)) + QStringLiteral(" AND Auto_ID = ? ORDER BY ID");
}

} // namespace

QString SettleType(const EngineContext &ctx)
{
    return ctx.isReceivables() ? QStringLiteral("48") : QStringLiteral("49");
}

QString NoteQuery(const EngineContext &ctx, const QString &kind, QVariantList &params)
{
    QString sql = QStringLiteral("SELECT * FROM Ap_Note%1 WHERE cFlag = ?")
                      .arg(ctx.isReceivables() ? QStringLiteral("Cust") : QStringLiteral("Vend"));
    // An empty kind adds no type clause and lists every note of the side.
    params = {ctx.values().cFlag};
    if (!kind.isEmpty()) {
        sql += QStringLiteral(" AND cVouchType = ?");
        params << kind;
    }
    return sql + QStringLiteral(" ORDER BY dReceiptDate, Auto_ID, ID");
}

QString AmountText(Money amount, bool zeroShown)
{
    const QString text = amount.toGroupedString(2);
    // Zero is judged after rounding to two decimals, so 0.004 shows blank unless zeroShown.
    return !zeroShown && amount.rounded(2).isZero() ? QString() : text;
}

QString RateText(double rate)
{
    if (rate == 0)
        return {};
    // "##,#0.00###": two decimals at least, five at most.
    QString text = QString::number(rate, 'f', 5);
    // Trims trailing zeros only while more than two decimals remain: 1.5 gives "1.50000" and ends
    // as "1.50", while 2.12345 keeps all five decimals.
    while (text.endsWith(QLatin1Char('0')) && text.indexOf(QLatin1Char('.')) < text.size() - 3)
        text.chop(1);
    return text;
}

Fill FillNoteList(EngineContext &ctx, const QString &sql, const QVariantList &params)
{
    Fill fill;
    // lastNote holds the previous row's Auto_ID so that a new note is recognised on its first row;
    // this needs the statement to keep a note's rows adjacent.
    QString lastNote;
    // Each note watched as its rows come: no query of its own.
    const QString noteSql = oneNoteOf(sql);
    std::optional<HeldDocument::Stamp> stamp;
    HeldDocument note;
    // Records the finished note with the rows its stamp gathered and the statement narrowed by
    // oneNoteOf, keyed by its id. Before the first note there is no stamp, so nothing is recorded.
    const auto watchNote = [&] {
        if (!stamp)
            return;
        note.watchAsShown(noteSql, params + QVariantList{note.id().toLongLong()}, stamp->result());
        fill.shown.insert(note.id().toLongLong(), note);
    };
    for (KdReader r = ctx.db.Query(sql, params); r.Next();) {
        QStringList cells;
        for (int i = 0; i < ColCount; ++i)
            cells << QString();
        const auto text = [&](const char *column) { return r.Text(QLatin1String(column)).trimmed(); };
        cells[ColNo] = QString::number(fill.rows.size() + 1);
        cells[ColReceipt] = day(r.Date(QStringLiteral("dReceiptDate")));
        cells[ColKind] = text("cTypeName");
        cells[ColNumber] = text("cVouchID");
        cells[ColDw] = text("cDWName");
        cells[ColBank] = text("cbank1");
        cells[ColEndorser] = text("cEndName");
        cells[ColEndorsed] = AmountText(r.Amount(QStringLiteral("iEndorAmount")));
        cells[ColFace] = AmountText(r.Amount(QStringLiteral("iAmount1")));
        cells[ColRate] = percent(r.Double(QStringLiteral("iRate")));
        cells[ColBalance] = AmountText(r.Amount(QStringLiteral("iRAmount")), true);
        cells[ColSign] = day(r.Date(QStringLiteral("dSignDate")));
        cells[ColExpire] = day(r.Date(QStringLiteral("dExpireDate")));
        cells[ColDept] = text("cDepName");
        cells[ColPerson] = text("cPersonName");
        const QString proc = text("cProcName");
        cells[ColProc] = proc;
        cells[ColProcDate] = day(r.Date(QStringLiteral("dDate")));
        // cbank2 shows as the discount bank or as the endorsee, depending on the step's name, and
        // in neither column for other steps.
        if (proc == QStringLiteral("票据贴现"))
            cells[ColDiscBank] = text("cbank2");
        if (proc == QStringLiteral("票据背书"))
            cells[ColEndorsee] = text("cbank2");
        cells[ColDiscRate] = percent(r.Double(QStringLiteral("iDisctIntrest")));
        cells[ColInterest] = AmountText(r.Amount(QStringLiteral("iIntrest")));
        cells[ColExpense] = AmountText(r.Amount(QStringLiteral("iExpense")));
        cells[ColAmount] = AmountText(r.Amount(QStringLiteral("iAmount2")));
        cells[ColOperator] = text("cOperator2");
        cells[ColAutoId] = text("Auto_ID");
        // Count, face and balance are added only on a note's first row, so a note with several
        // step rows is summed once.
        if (cells[ColAutoId] != lastNote) {
            ++fill.count;
            fill.face += r.Amount(QStringLiteral("iAmount1"));
            fill.balance += r.Amount(QStringLiteral("iRAmount"));
            lastNote = cells[ColAutoId];
            // The previous note is recorded before the stamp is replaced; the last note is
            // recorded after the loop.
            watchNote();
            stamp.emplace();
            note = HeldDocument(text("cVouchType"), lastNote.toLongLong());
        }
        stamp->addRow(r);
        fill.rows.append(cells);
    }
    watchNote();
    // The endorsee is a vendor's code: shown by its abbreviation when known.
    for (QStringList &cells : fill.rows) {
        if (!cells[ColEndorsee].isEmpty()) {
            // An empty answer leaves the code in the cell.
            const QString name = GetVenName(ctx, cells[ColEndorsee], 2);
            if (!name.isEmpty())
                cells[ColEndorsee] = name;
        }
    }
    return fill;
}

NoteOpState GetNoteOpState(EngineContext &ctx, const QString &cLink, QString *latest)
{
    NoteOpState s;
    QString style, cancelNo;
    {
        // Only the newest step of the link, by highest ID, decides.
        KdReader r = ctx.db.Query(QStringLiteral("SELECT cProcStyle, cCancelNo FROM Ap_Note_Sub WHERE cLink = ?"
                                                 " ORDER BY ID DESC LIMIT 1"),
                                  {cLink});
        if (r.Next()) {
            style = r.Text(QStringLiteral("cProcStyle")).trimmed();
            cancelNo = r.Text(QStringLiteral("cCancelNo"));
        }
    }
    if (latest)
        *latest = style;
    const auto five = [&](bool on) { s.bSettle = s.bInterest = s.bTransfer = s.bDiscount = s.bEndorse = on; };
    // After an endorsement, or a 9C or 9D step, the five ordinary operations close; any other
    // latest step, or none, opens them.
    if (style == QLatin1String("9E")) {
        five(false);
        // Returned only after an endorsement that offset payables.
        s.bReturn = ctx.db.Scalar(QStringLiteral("SELECT cCancelNo FROM Ap_Detail WHERE cFlag = 'AP'"
                                                 " AND cProcStyle = '9E' AND cCancelNo = ? LIMIT 1"),
                                  {cancelNo})
                        .isValid();
    } else if (style == QLatin1String("9C") || style == QLatin1String("9D")) {
        five(false);
    } else {
        five(true);
    }
    return s;
}

RowState StateOfRow(EngineContext &ctx, const QStringList &row)
{
    RowState state;
    // A short row, or one without an Auto_ID, returns the default state untouched; so does a note
    // no longer in Ap_Note.
    if (row.size() < ColCount || row.at(ColAutoId).isEmpty())
        return state;
    QString link, coId;
    bool opening = false;
    {
        KdReader r = ctx.db.Query(QStringLiteral("SELECT cLink, cCoVouchID, bStartFlag FROM Ap_Note WHERE Auto_ID = ?"),
                                  {row.at(ColAutoId).toLongLong()});
        if (!r.Next())
            return state;
        link = r.Text(QStringLiteral("cLink"));
        coId = r.Text(QStringLiteral("cCoVouchID"));
        opening = r.Bool(QStringLiteral("bStartFlag"));
    }
    state.found = true;
    state.op = GetNoteOpState(ctx, link);
    const bool processed = ctx.db.Scalar(QStringLiteral("SELECT ID FROM Ap_Note_Sub WHERE cLink = ? LIMIT 1"), {link}).isValid();
    const bool writtenOff =
        ctx.db.Scalar(QStringLiteral("SELECT Auto_ID FROM Ap_CloseBill WHERE cVouchType = ? AND cVouchID = ? AND cFlag = ?"
                                     " AND cCancelMan IS NOT NULL"),
                      {SettleType(ctx), coId, ctx.values().cFlag})
            .isValid();
    // Changeable only for a note that is not an opening note, has no step yet, and whose
    // settlement has not been written off.
    state.changeable = !opening && !processed && !writtenOff;
    // The balance cell's text decides: a zero balance closes every ordinary operation.
    if (Money::fromString(row.at(ColBalance)).isZero()) {
        state.op.bSettle = state.op.bInterest = state.op.bTransfer = state.op.bDiscount = state.op.bEndorse = false;
    }
    if (row.at(ColRate).trimmed().isEmpty())
        state.op.bInterest = false;
    const QString expire = NormalizedDateText(row.at(ColExpire));
    // Dates are compared as normalised texts: an expiry before the login date closes discounting,
    // and an empty expiry leaves it open.
    if (!expire.isEmpty() && expire < ModuleDateText(ctx.values().dLoginDate))
        state.op.bDiscount = false;
    return state;
}

const HeldDocument::Texts &NoteHeldTexts()
{
    static const HeldDocument::Texts texts{QStringLiteral("网络上其他人正在处理此票据,请稍候再试！"),
                                           QStringLiteral("其他人已处理此票据，请稍侯再试"),
                                           QStringLiteral("此票据已删除,请刷新")};
    return texts;
}

HeldDocument HoldNoteRow(EngineContext &ctx, const QString &type, qint64 autoId)
{
    HeldDocument held(type, autoId);
    // a step booked meanwhile shows in the count even where it left the balance alone
    held.watch(ctx,
               QStringLiteral("SELECT n.*, (SELECT COUNT(*) FROM Ap_Note_Sub s WHERE s.cLink = n.cLink) AS iSteps"
                              " FROM Ap_Note n WHERE n.Auto_ID = ?"),
               {autoId});
    return held;
}

HeldNote HoldNote(EngineContext &ctx, const QString &type, qint64 autoId, const QVariant &settleId)
{
    return HoldNote(ctx, HoldNoteRow(ctx, type, autoId), settleId);
}

HeldNote HoldNote(EngineContext &ctx, const HeldDocument &note, const QVariant &settleId)
{
    HeldNote held;
    held.note = note;
    // Without a valid settlement id the settlement stays a null HeldDocument, which
    // HeldNoteRefusal skips.
    if (settleId.isValid()) {
        held.settlement = HeldDocument(SettleType(ctx), settleId);
        held.settlement.watch(ctx, QStringLiteral("SELECT * FROM Ap_CloseBill WHERE Auto_ID = ?"), {settleId});
    }
    return held;
}

bool NoteExists(EngineContext &ctx, qint64 autoId)
{
    return ctx.db.Scalar(QStringLiteral("SELECT 1 FROM Ap_Note WHERE Auto_ID = ?"), {autoId}).isValid();
}

QString HeldNoteRefusal(EngineContext &ctx, const HeldNote &held)
{
    // The settlement is checked only when the note itself passes.
    if (QString why = held.note.refusal(ctx, NoteHeldTexts()); !why.isEmpty()) {
        // a register's filter may no longer list a note that is still there
        if (why == NoteHeldTexts().gone && NoteExists(ctx, held.note.id().toLongLong()))
            why = NoteHeldTexts().changed;
        return why;
    }
    return held.settlement.isNull() ? QString() : held.settlement.refusal(ctx, NoteHeldTexts());
}

QString StoredMonthRefusal(EngineContext &ctx, const QVariant &settleId)
{
    // Refuses only for a settlement whose month is closed, so a note without a settlement never
    // meets this refusal.
    if (!settleId.isValid() || IsSettlementMonthOpen(ctx, settleId))
        return {};
    return (ctx.isReceivables() ? QStringLiteral("应收系统") : QStringLiteral("应付系统"))
        + QString::number(SessionLastClosedPeriod(ctx)) + QStringLiteral("月已结账,不能执行此操作");
}

namespace {

// Why the note may not be deleted as it stands now; "" when it may.
QString deleteRefusal(EngineContext &ctx, qint64 autoId, const QVariant &settleId)
{
    // Checks run in order: missing note, opening note, any step booked, written-off settlement,
    // closed month. The first hit is the answer.
    KdReader r = ctx.db.Query(QStringLiteral("SELECT bStartFlag, cLink FROM Ap_Note WHERE Auto_ID = ?"), {autoId});
    if (!r.Next())
        return QStringLiteral("此票据已删除");
    if (r.Bool(QStringLiteral("bStartFlag")))
        return QStringLiteral("此票据为期初票据,不能删除");
    const QString link = r.Text(QStringLiteral("cLink"));
    // The reader is released before the next statement runs on the same database.
    r = KdReader();
    if (ctx.db.Scalar(QStringLiteral("SELECT ID FROM Ap_Note_Sub WHERE cLink = ? LIMIT 1"), {link}).isValid())
        return Text::Processed;
    if (settleId.isValid()
        && ctx.db.Scalar(QStringLiteral("SELECT Auto_ID FROM Ap_CloseBill WHERE Auto_ID = ? AND cCancelMan IS NOT NULL"),
                         {settleId})
               .isValid())
        return QStringLiteral("此票据已核销，不能删除");
    return StoredMonthRefusal(ctx, settleId);
}

} // namespace

DeleteOutcome DeleteNote(EngineContext &ctx, qint64 autoId, const std::function<bool()> &confirm, QString *message,
                         const HeldDocument &shown)
{
    const auto refuse = [&](const QString &text) {
        if (message)
            *message = text;
        return DeleteOutcome::Refused;
    };
    QString noteType, coId;
    {
        // Type and settlement number are read first because the settlement lookup and both locks
        // need them.
        KdReader r = ctx.db.Query(QStringLiteral("SELECT cVouchType, cCoVouchID FROM Ap_Note WHERE Auto_ID = ?"), {autoId});
        if (!r.Next())
            return refuse(QStringLiteral("此票据已删除"));
        noteType = r.Text(QStringLiteral("cVouchType"));
        coId = r.Text(QStringLiteral("cCoVouchID"));
    }
    const QString settleType = SettleType(ctx);
    QString refusal;
    try {
        const QVariant settleId = ctx.db.Scalar(QStringLiteral("SELECT Auto_ID FROM Ap_CloseBill WHERE cVouchID = ?"
                                                               " AND cVouchType = ? AND cFlag = ?"),
                                                {coId, settleType, ctx.values().cFlag});
        // The rows as the question is about them, watched before it: the
        // question waits with no lock held, so a change saved meanwhile
        // must refuse the delete rather than be deleted unseen.
        const bool listed = shown.id() == QString::number(autoId) && shown.type() == noteType;
        // The shown watch is reused only when it is for this very note and type; otherwise a fresh
        // watch is taken now.
        const HeldNote held = HoldNote(ctx, listed ? shown : HoldNoteRow(ctx, noteType, autoId), settleId);
        if (listed && held.note.sinceShown(ctx) != HeldDocument::Since::Unchanged)
            return refuse(NoteHeldTexts().changed);
        // Refusals are checked before the question as well, so the user is not asked about a
        // delete that could never run.
        if (QString why = deleteRefusal(ctx, autoId, settleId); !why.isEmpty())
            return refuse(why);
        // A null confirm deletes without asking.
        if (confirm && !confirm())
            return DeleteOutcome::Cancelled;
        const QString user = ctx.values().cUserName, station = GetStationName();
        if (!LockVouchID(ctx, noteType, QStringLiteral("删除"), user, station, autoId))
            return refuse(VouchLockRefusal(ctx, QStringLiteral("此票据被锁定,不能删除！"), noteType, autoId));
        // Releases the note's lock, and the settlement's when there is one, on every return below,
        // refusals and exceptions included.
        const auto release = qScopeGuard([&] {
            if (settleId.isValid())
                UnLockVouchID(ctx, settleType, settleId);
            UnLockVouchID(ctx, noteType, autoId);
        });
        if (settleId.isValid() && !LockVouchID(ctx, settleType, QStringLiteral("删除"), user, station, settleId))
            return refuse(VouchLockRefusal(ctx, QStringLiteral("此票据对应的收款单被锁定,不能删除！"), settleType, settleId));
        // A write-off takes neither row lock but posts under this one.
        const NamedTaskLock posting(ctx, TaskLock::Posting);
        if (!posting.granted())
            return refuse(posting.refusal(PostText::LockBusy));
        KdTransaction t(ctx.db);
        // Every refusal is checked again inside the transaction, once all locks are held, because
        // the earlier checks ran unlocked.
        refusal = deleteRefusal(ctx, autoId, settleId);
        if (refusal.isEmpty())
            refusal = HeldNoteRefusal(ctx, held);
        if (refusal.isEmpty()) {
            // The settlement is deleted before the note, and the commit runs only when nothing
            // refused.
            if (settleId.isValid())
                ctx.db.Execute(QStringLiteral("DELETE FROM Ap_CloseBill WHERE Auto_ID = ?"), {settleId});
            ctx.db.Execute(QStringLiteral("DELETE FROM Ap_Note WHERE Auto_ID = ?"), {autoId});
            t.commit();
        }
    } catch (const KdError &e) {
        // A database error becomes the refusal text returned to the caller.
        refusal = e.description();
    }
    return refusal.isEmpty() ? DeleteOutcome::Deleted : refuse(refusal);
}

} // namespace Notes
