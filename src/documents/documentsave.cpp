#include "documents/documentsave.h"

#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/locklease.h"
#include "common/processnumbers.h"
#include "common/sessioncontext.h"
#include "common/vouchlocks.h"
#include "documents/documentchecks.h"
#include "documents/documentkinds.h"
#include "documents/documentlookups.h"
#include "documents/invoicelines.h"
#include "kit/kdbillno.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/kdretry.h"
#include "kit/kdrowlocks.h"
#include "kit/kdidgen.h"

#include <QSet>

namespace {

QString flagText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

Money lineSum(const VouchDocument &doc, const QString &key)
{
    Money sum;
    for (int i = 1; i <= doc.RowCount(); ++i)
        sum += Money::fromString(doc.LineText(key, i).trimmed());
    return sum;
}

// The invoice types the card writes itself; other invoice types come from
// purchasing and sales.
bool isEnteredInvoice(const QString &type)
{
    return type == QLatin1String("01") || type == QLatin1String("02") || type == QLatin1String("26")
           || type == QLatin1String("27");
}

bool hasTotal(const QString &type)
{
    const int family = DocumentFamily(type);
    return family == DocFamily::Other || family == DocFamily::SaleInvoice
           || type == QLatin1String("01") || type == QLatin1String("02");
}

qint64 drawId(EngineContext &ctx, const QString &key)
{
    qint64 id = 0;
    KdIdGen::GetId(ctx.db, key, 0, id);
    return id;
}

QDate storedDate(EngineContext &ctx, const DocumentKind &kind, const QString &id)
{
    return ctx.db
        .Scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(kind.dateColumn, kind.headTable, kind.idColumn),
                {id.toLongLong()})
        .toDate();
}

// Whether `held` is the hold of the document `type` and `id`: a change or
// a delete without one would write past every check of the lock and rows.
bool holds(const HeldDocument &held, const QString &type, const QString &id)
{
    return !held.isNull() && held.type().compare(type, Qt::CaseInsensitive) == 0 && held.id() == id.trimmed();
}

// What the card's checks could not hold to the save, asked inside its
// transaction: a change held under its own lock, its rows as the card
// showed them, and the month of the document's date, as stored and as it
// is written, still open.
QString writeRefusal(EngineContext &ctx, const VouchCard &card, const QString &type, const DocumentKind &kind,
                     const VouchDocument &doc, bool change)
{
    if (change) {
        if (!holds(card.held, type, doc.ItemText(kind.idKey())))
            return kLockLostText;
        if (QString refusal = card.held.refusal(ctx, CardHeldTexts()); !refusal.isEmpty())
            return refusal;
        if (QString refusal = VouchMonthRefusal(ctx, type, storedDate(ctx, kind, card.held.id())); !refusal.isEmpty())
            return refusal;
    }
    return VouchMonthRefusal(ctx, type, TypedDate(doc.ItemText(kind.dateKey())));
}

} // namespace

const HeldDocument::Texts &CardHeldTexts()
{
    static const HeldDocument::Texts texts{QStringLiteral("该单据正在被其他人操作，请稍候再试。"),
                                           HeldDocument::documentTexts().changed,
                                           HeldDocument::documentTexts().gone};
    return texts;
}

HeldDocument HoldVouch(EngineContext &ctx, const QString &type, const QVariant &id)
{
    const DocumentKind &kind = DocumentKindOf(type);
    HeldDocument held(type, id);
    held.watch(ctx,
               QStringLiteral("SELECT h.*, l.* FROM %1 h LEFT JOIN %2 l ON l.%3 = h.%3 WHERE h.%4 = ? ORDER BY l.%5")
                   .arg(kind.headTable, kind.lineTable, kind.joinColumn, kind.idColumn, kind.lineIdColumn),
               {id.toLongLong()});
    return held;
}

QString DeleteHeldVouch(EngineContext &ctx, const HeldDocument &held, const HeldDocument::Texts &texts)
{
    const DocumentKind &kind = DocumentKindOf(held.type());
    // no delete without the hold that the refusal below asks
    if (held.isNull() || !kind.isValid())
        return kLockLostText;
    NamedTaskLock posting(ctx, TaskLock::Posting);
    if (!posting.granted())
        return posting.refusal(SaveText::Busy);
    try {
        KdTransaction transaction(ctx.db);
        QString refusal = held.refusal(ctx, texts);
        if (refusal.isEmpty())
            refusal = VouchMonthRefusal(ctx, held.type(), storedDate(ctx, kind, held.id()));
        if (!refusal.isEmpty())
            return refusal;
        const qint64 id = held.id().toLongLong();
        // The head before its lines, as every writer of an invoice takes them.
        KdTakeRowsInKeyOrder(ctx.db, kind.headTable, kind.idColumn, QStringLiteral("?"), {id});
        ctx.db.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT %2 FROM %3 WHERE %4 = ?)")
                           .arg(kind.lineTable, kind.joinColumn, kind.headTable, kind.idColumn),
                       {id});
        ctx.db.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(kind.headTable, kind.idColumn), {id});
        LockLease(ctx, TaskLock::Posting).confirm();
        transaction.commit();
    } catch (const LockLost &e) {
        return e.description();
    }
    return {};
}

Money CardTotal(const VouchCard &card, const VouchDocument &doc, bool local)
{
    const QString type = card.cTypeCode.toUpper();
    switch (DocumentFamily(type)) {
    case DocFamily::Other: {
        const Money balance = Money::fromString(
            doc.ItemText(local ? QStringLiteral("iRAmountT") : QStringLiteral("iRAmount_fT")).trimmed());
        return card.bDirection ? balance : -balance;
    }
    case DocFamily::SaleInvoice:
        return lineSum(doc, local ? QStringLiteral("iNatSumB") : QStringLiteral("iSumB"));
    case DocFamily::PurInvoice:
        if (hasTotal(type))
            return lineSum(doc, local ? QStringLiteral("iSumB") : QStringLiteral("iOriSumB"));
        return {};
    default:
        return {};
    }
}

QString GetCardTotal(const VouchCard &card, const VouchDocument &doc, bool local)
{
    if (!hasTotal(card.cTypeCode.toUpper()))
        return {};
    return CardTotal(card, doc, local).toString(2);
}

bool SaveVouch(EngineContext &ctx, const VouchCard &card, VouchDocument &doc, KdBillNo &billNo, SavedListRow *row)
{
    // Whatever path a figure took, what is written agrees with itself.
    if (!AgreeDocumentAmounts(ctx, card, doc))
        return false;
    NamedTaskLock lock(ctx, TaskLock::Posting);
    if (!lock.granted()) {
        ctx.messages.add(lock.refusal(SaveText::Busy),
                         lock.error().isEmpty() ? MsgStyle::Information : MsgStyle::Stop);
        return false;
    }

    const QString type = card.cTypeCode.toUpper();
    const DocumentKind &kind = DocumentKindOf(type);
    const bool other = kind.family == DocFamily::Other;
    const bool invoice = isEnteredInvoice(type);
    const QString cardKey = GetNumberCardKey(ctx.values().cFlag);
    const QString user = ctx.values().cUserName;
    bool newDocument = false;
    QSet<int> drawnLines;      // lines whose ids this save drew: drawn again after a rollback
    QString lastError;
    bool saved = false;

    // Another process writing the SQLite file is waited for as long as the
    // lock above, not the engine's quarter minute on the window's thread.
    const KdBusyWait busyWait(ctx.db, ctx.postingLockWaitMs);
    for (int attempt = 0; attempt <= 10 && !saved; ++attempt) {
        if (doc.EditState() == 2)
            newDocument = true;
        // Whatever this attempt draws or records is undone with it.
        QString usedNumber;     // a number some stored document already holds
        QString number;
        bool written = false;
        try {
            number = kind.isValid() ? doc.ItemText(kind.numberKey()) : QString();
            if (other) {
                if (newDocument) {
                    SetVouchNumber(ctx, billNo, cardKey, doc, 0);
                    number = doc.ItemText(kind.numberKey());
                    if (number.trimmed().isEmpty()) {
                        ctx.messages.add(SaveText::NoNumber, MsgStyle::Warning);
                        return false;
                    }
                    // the database gives the head its id; one read back from a
                    // rolled-back attempt is no longer the document's
                    if (doc.HasItem(kind.idKey()))
                        doc.SetItemText(kind.idKey(), {});
                }
                doc.SetItemText(QStringLiteral("cLinkT"), type + number);
                if (doc.EditState() == 2)
                    doc.SetItemText(QStringLiteral("cVouchTypeT"), type);
                doc.SetItemText(kind.redFlagKey(), flagText(StoredRedFlag(kind.family, card.bDirection, ctx.isReceivables())));
                doc.SetItemText(QStringLiteral("cFlagT"), ctx.values().cFlag);
                doc.SetItemText(kind.makerKey(), user);
                if (newDocument) {
                    // a new document is open for its whole amount
                    for (const char *suffix : {"_f", "", "_s"}) {
                        const QString amount = QStringLiteral("iAmount%1T").arg(QLatin1String(suffix));
                        const QString balance = QStringLiteral("iRAmount%1T").arg(QLatin1String(suffix));
                        if (doc.HasItem(amount) && doc.HasItem(balance) && doc.ItemText(balance).trimmed().isEmpty())
                            doc.SetItemText(balance, doc.ItemText(amount));
                    }
                }
            } else if (invoice) {
                doc.SetItemText(kind.redFlagKey(), flagText(!card.bDirection));
                doc.SetItemText(kind.typeKey(), type);
                doc.SetItemText(kind.makerKey(), user);
            }

            KdTransaction transaction(ctx.db);
            if (const QString refusal = writeRefusal(ctx, card, type, kind, doc, !newDocument); !refusal.isEmpty()) {
                transaction.rollback();
                ctx.messages.add(refusal, MsgStyle::Information);
                return false;
            }
            // empty lines go first, so that none of them gets an id
            if (doc.PrepareWrite() != 0) {
                transaction.rollback();
                ctx.messages.add(doc.LastError().isEmpty() ? SaveText::PrepareFailed : doc.LastError(), MsgStyle::Stop);
                return false;
            }
            if (invoice) {
                if (newDocument)
                    doc.SetItemText(kind.idKey(), QString::number(drawId(ctx, kind.headIdKey)));
                const QString lineKey = kind.lineIdKeyB();
                if (doc.HasItem(lineKey)) {
                    for (int i = 1; i <= doc.RowCount(); ++i) {
                        if (newDocument || drawnLines.contains(i) || doc.LineText(lineKey, i).trimmed().isEmpty()) {
                            doc.SetLineText(lineKey, i, QString::number(drawId(ctx, kind.lineIdKey)));
                            drawnLines.insert(i);
                        }
                    }
                }
            }
            // A number is unique for its type: one already held fails the
            // attempt, and the next attempt draws another.
            const bool numberChanged = newDocument || number != card.cVouchNo;
            if (numberChanged && !newDocument) {
                // a changed document keeps its number unless the typed one is free
                QString refusal;
                if (other && !billNo.ChangeNumber(cardKey, card.cVouchNo, number, false, &ctx.db))
                    refusal = billNo.ErrText();
                else if (IsVouchCodeExist(ctx, number, type))
                    refusal = UsedNumberText(number);
                if (!refusal.isEmpty()) {
                    transaction.rollback();
                    ctx.messages.add(refusal, MsgStyle::Warning);
                    return false;
                }
            }
            if (numberChanged && !number.isEmpty() && IsVouchCodeExist(ctx, number, type)) {
                // a typed number stays what the user typed: another try cannot help
                if (!other || !billNo.IsProposal(cardKey, number)) {
                    transaction.rollback();
                    ctx.messages.add(other ? UsedNumberText(number) : SaveText::InvoiceNumberTaken, MsgStyle::Warning);
                    return false;
                }
                usedNumber = number;
            } else {
                if (other) {
                    QString flag;
                    SaveCancelNo(ctx, number, type, flag);
                }
                if (doc.WriteVouch() != 0) {
                    lastError = doc.LastError();
                } else {
                    if (kind.family == DocFamily::SaleInvoice) {
                        ctx.db.Execute(QStringLiteral("UPDATE SaleBillVouch SET cChecker = ? WHERE SBVID = ?"),
                                       {user, doc.ItemText(kind.idKey()).toLongLong()});
                    }
                    // taken for good only with the document; another session's
                    // use of the same number fails this attempt
                    const bool numberFree =
                        !other || !numberChanged
                        || (newDocument ? billNo.CheckNumber(cardKey, number, true, &ctx.db)
                                        : billNo.ChangeNumber(cardKey, card.cVouchNo, number, true, &ctx.db));
                    if (numberFree) {
                        LockLease(ctx, TaskLock::Posting).confirm();
                        transaction.commit();
                        written = true;
                    }
                }
            }
            if (!written)
                transaction.rollback();
        } catch (const LockLost &e) {
            ctx.messages.add(e.description(), MsgStyle::Stop);
            return false;
        } catch (const KdError &e) {
            lastError = e.description();
            if (!KdFailures::mayPassOnRetry(e.kind()))
                break;
        }
        if (written) {
            saved = true;
            break;
        }
        if (!usedNumber.isEmpty() && other) {
            // recorded outside the failed attempt, so the service skips it from now on
            try {
                billNo.CheckNumber(cardKey, usedNumber, true, &ctx.db);
            } catch (const KdError &) {
            }
        }
    }

    if (!saved) {
        lock.release();
        if (!lastError.isEmpty())
            ctx.messages.add(lastError, MsgStyle::Stop);
        ctx.messages.add(SaveText::Conflict, MsgStyle::Information);
        return false;
    }

    lock.release();
    if (row) {
        row->newDocument = newDocument;
        row->typeName = GetVouchTypeName(ctx, type, 0);
        if (kind.isValid()) {
            row->number = doc.ItemText(kind.numberKey());
            row->date = NormalizedDateText(doc.ItemText(kind.dateKey()));
            row->counterparty = GetDwNameEx(ctx, doc.ItemText(kind.counterpartyKey()), 0);
        }
        row->currency = doc.ItemText(QStringLiteral("cExch_NameT"));
        if (hasTotal(type)) {
            row->amount_f = GroupedAmountText(CardTotal(card, doc, false));
            row->amount = GroupedAmountText(CardTotal(card, doc, true));
        }
        row->department = doc.ItemText(QStringLiteral("cDepNameT"));
        row->person = doc.ItemText(QStringLiteral("cPersonNameT"));
    }
    doc.Refresh();
    return true;
}
