#pragma once

// Commercial notes of the side without windows: the register's rows with
// their count and totals, the state of a note's processing, and the
// deletion of a note with the settlement document made with it.

#include "common/helddocument.h"
#include "kit/money.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

struct EngineContext;

namespace Notes {

// Register columns by position.
enum Col {
    ColNo = 0, ColReceipt = 1, ColKind = 2, ColNumber = 3, ColDw = 4, ColBank = 5, ColEndorser = 6,
    ColEndorsed = 7, ColFace = 8, ColRate = 9, ColBalance = 10, ColSign = 11, ColExpire = 12, ColDept = 13,
    ColPerson = 14, ColProc = 15, ColProcDate = 16, ColDiscBank = 17, ColEndorsee = 18, ColDiscRate = 19,
    ColInterest = 20, ColExpense = 21, ColAmount = 22, ColOperator = 23, ColAutoId = 24, ColCount = 25
};

// The settlement document type of the side's notes: "49" payables, "48"
// receivables.
QString SettleType(const EngineContext &ctx);

// The query of every note of the side, optionally of one kind ("50",
// "51"), a note's rows together and in step order.
QString NoteQuery(const EngineContext &ctx, const QString &kind, QVariantList &params);

// "##,##0.00", empty for 0 unless `zeroShown`.
QString AmountText(Money amount, bool zeroShown = false);
// A rate in percent with two to five decimals, without the sign; empty for 0.
QString RateText(double rate);

// The register's rows of a query: 25 cells each, column 0 the running
// number; the count of notes and their face and balance totals, each note
// counted once; and each note as listed (by Auto_ID): its rows as the
// query read them, which a change or a step compares with the rows the
// query reads of the note once it has the note's lock. `sql` ends in its
// ORDER BY.
struct Fill
{
    QVector<QStringList> rows;
    int count = 0;
    Money face, balance;
    QHash<qint64, HeldDocument> shown;
};
Fill FillNoteList(EngineContext &ctx, const QString &sql, const QVariantList &params);

// Which steps a note's processing allows.
struct NoteOpState
{
    bool bSettle = false, bInterest = false, bTransfer = false, bDiscount = false, bEndorse = false,
         bReturn = false;
};
// The state after the note's latest step, whose code goes to *latest ("" when
// it has none).
NoteOpState GetNoteOpState(EngineContext &ctx, const QString &cLink, QString *latest = nullptr);

// The state of the register row's note: the steps (refined by the row's
// balance, rate and expiry texts) and whether it may be changed or deleted
// (not an opening note, not processed, its settlement not written off).
struct RowState
{
    bool found = false;
    NoteOpState op;
    bool changeable = false;
};
RowState StateOfRow(EngineContext &ctx, const QStringList &row);

// What a note's window says when its row lock was lost or the note
// changed since the window read it: "网络上其他人正在处理此票据,请稍候再试！"
// (naming the holder), "其他人已处理此票据，请稍侯再试", "此票据已删除,请刷新".
const HeldDocument::Texts &NoteHeldTexts();

// The note's row lock (lock type its cVouchType, id its Auto_ID) as a
// window holds it, watching the note and the count of its steps from now,
// where the window shows them.
HeldDocument HoldNoteRow(EngineContext &ctx, const QString &type, qint64 autoId);

// A change or a deletion holds the note and its settlement document; an
// opening note has none (`settlement` null).
struct HeldNote
{
    HeldDocument note;
    HeldDocument settlement;
};
// Read once both locks are taken; `settleId` invalid for an opening note.
HeldNote HoldNote(EngineContext &ctx, const QString &type, qint64 autoId, const QVariant &settleId);
// The note as its window showed it (`note`, watched where the window
// filled itself) and its settlement document read now, as the card shows it.
HeldNote HoldNote(EngineContext &ctx, const HeldDocument &note, const QVariant &settleId);
// Whether the note `autoId` is stored.
bool NoteExists(EngineContext &ctx, qint64 autoId);
// Inside the write's transaction: "" while both locks are still this
// session's and their rows read as they did, else the refusal.
QString HeldNoteRefusal(EngineContext &ctx, const HeldNote &held);
// Inside a change's or delete's transaction under the posting lock: the
// month the note's settlement stands in, read as stored, is still open
// (another user may have closed it since the card opened); else
// "应付系统N月已结账,不能执行此操作".
QString StoredMonthRefusal(EngineContext &ctx, const QVariant &settleId);

// Deletes the note `autoId` with its settlement document in one
// transaction. `confirm` is asked first, with no lock held, so that the
// office works on while it waits; no leaves everything. The note is
// watched before it: `shown`, the register's watch of the listed row
// (refused at once when the note changed since it was listed), or the
// note as it stands. Then both locks are taken (freed again on every way
// out) and, under the posting lock inside the transaction, the note's
// state is read again and both rows compared with the watch: a note
// processed, written off, changed or locked by another clerk while the
// question waited is refused, and nothing is deleted.
enum class DeleteOutcome { Deleted, Cancelled, Refused };
DeleteOutcome DeleteNote(EngineContext &ctx, qint64 autoId, const std::function<bool()> &confirm, QString *message,
                         const HeldDocument &shown = {});

namespace Text {
inline const QString Processed = QStringLiteral("此票据已处理过,不能删除");
}

} // namespace Notes
