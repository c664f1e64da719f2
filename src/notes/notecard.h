#pragma once

// The note card without its window: the checks of a new or changed note
// and its saving, the note and the settlement document made with it in one
// transaction.

#include "kit/money.h"

#include <QDate>
#include <QString>
#include <QVariant>

struct EngineContext;

namespace Notes {

struct HeldNote;

// The card's fields as typed (the counterparty and endorser as codes or
// names, the department and person as codes or names).
struct NoteCard
{
    QString receiptDate;            // receivables only
    QString ssName;                 // settlement style
    QString kindName;               // "银行承兑汇票" or "商业承兑汇票"
    QString number;
    QString dw;
    QString bank;
    QString endorser, endorsed;     // receivables only
    QString face;
    QString rate;
    QString signDate, expireDate;
    QString dept, person;
    QString digest;
};

// The field a refusal sends the focus to.
enum class CardField { None, Receipt, Number, Dw, Bank, Endorser, Endorsed, Face, Rate, Sign, Expire, Dept, Person, Digest };

// The note type of a kind name: "51" for a commercial acceptance note,
// "50" otherwise.
QString NoteTypeOf(const QString &kindName);

// The checks of OK in their order; "" when the card may be saved. An
// endorser without an endorsed amount takes the face amount (the card is
// changed). `autoId` is the note being changed, 0 for a new one.
QString CheckCard(EngineContext &ctx, NoteCard &card, qint64 autoId, CardField *focus = nullptr);

// Saves a new note and its settlement document (type "49" payables, "48"
// receivables, numbered by kind "P"/"R") in one transaction, the card's
// checks run again under the settlement-saving lock. The note's Auto_ID,
// 0 on failure with the refusal in *error: "数据存储失败，请稍侯再试",
// followed by the holder when the lock is busy.
qint64 SaveNewNote(EngineContext &ctx, const NoteCard &card, QString *error = nullptr);

// Rewrites the note and its settlement document in one transaction under
// the posting lock, the card's checks run again under the settlement-saving
// lock; refused inside the transaction when `held` is not the hold of this
// note and its settlement document, when its locks are no longer this
// session's or the note or its settlement document changed since the card
// showed them (written off, processed), with the refusal in *error.
bool SaveNoteChange(EngineContext &ctx, const NoteCard &card, qint64 autoId, const HeldNote &held,
                    QString *error = nullptr);

// A note as its card opens on it, read as stored: the fields the card
// shows (codes for the counterparty, endorser, department and person, so
// that a save writes back what is stored), its lock type, and what keeps
// the card to viewing.
struct StoredNote
{
    bool found = false;
    QString type;
    NoteCard card;
    bool processed = false, opening = false;
    QVariant settleId;      // its settlement document; invalid for an opening note or when missing
    bool prepay = false, writtenOff = false;
};
StoredNote ReadStoredNote(EngineContext &ctx, qint64 autoId);
// The question that keeps a stored note's card to viewing, the first of:
// processed, an opening note, its settlement prepaid, written off; "" when
// the note may be changed.
QString ViewOnlyQuestion(const EngineContext &ctx, const StoredNote &note);

// The balance a note counts with: its endorsed amount when it has one,
// else its face amount.
Money NoteBalanceOf(const NoteCard &card);

namespace Text {
inline const QString SaveFailed = QStringLiteral("数据存储失败，请稍侯再试");
}

} // namespace Notes
