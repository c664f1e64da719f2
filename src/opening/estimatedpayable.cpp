/*
 * Reads and writes estimated payables: opening ledger rows of voucher type 80 with sign sequence 0
 * and flag AP, split by the sign of the foreign amount. Load, Numbers and Save all add the same
 * direction filter, so a positive and a negative entry are never mixed. Callers check CanChange,
 * take Watch before showing an entry, and pass the held document to Save. Save writes under the
 * posting lock and inside one transaction, and it re-checks the begin lock, the hold and the row's
 * presence before writing. ListRow turns a stored entry back into a signed list row.
 */
#include "opening/estimatedpayable.h"

#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "common/launchchecks.h"
#include "common/locklease.h"
#include "common/processnumbers.h"
#include "common/sessioncontext.h"
#include "common/vouchlocks.h"
#include "documents/documentlookups.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "opening/openingsave.h"

namespace {

// Column list for Load. The WHERE part is always extended with the number and the direction.
const QString kSelect = QStringLiteral(
    "SELECT cVouchID, dVouchDate, cDwCode, cCode, cexch_name, iCAmount_f, iCAmount, cDeptCode, cPerson, cItem_Class,"
    " cItemCode, cDigest FROM Ap_Detail WHERE cVouchType = '80' AND iSignSeq = 0 AND cFlag = 'AP'");

// A foreign amount of zero passes neither filter, so such a row is never listed, loaded or updated
// here.
QString direction(bool positive)
{
    return positive ? QStringLiteral(" AND iCAmount_f > 0") : QStringLiteral(" AND iCAmount_f < 0");
}

// Blank text becomes SQL NULL rather than an empty string. For example, "  " gives NULL and " D01
// " gives "D01".
QVariant nullIfEmpty(const QString &text)
{
    return text.trimmed().isEmpty() ? QVariant() : QVariant(text.trimmed());
}

} // namespace

namespace EstimatedPayables {

QStringList Numbers(const EngineContext &ctx, bool positive)
{
    QStringList numbers;
    // Auto_ID ordering returns the numbers in insertion order within the chosen direction.
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cVouchID FROM Ap_Detail WHERE cVouchType = '80' AND iSignSeq = 0"
                                                  " AND cFlag = 'AP'")
                                   + direction(positive) + QStringLiteral(" ORDER BY Auto_ID"));
         r.Next();)
        numbers << r.Text(QStringLiteral("cVouchID"));
    return numbers;
}

std::optional<EstimatedPayable> Load(const EngineContext &ctx, const QString &number, bool positive)
{
    const KdRecordsetPtr rs =
        ctx.db.OpenRecordset(kSelect + QStringLiteral(" AND cVouchID = ?") + direction(positive), {number});
    // Also empty when the number exists only in the other direction.
    if (rs->IsEmpty())
        return std::nullopt;
    EstimatedPayable e;
    e.number = rs->Text(QStringLiteral("cVouchID"));
    e.date = rs->Date(QStringLiteral("dVouchDate"));
    e.dwCode = rs->Text(QStringLiteral("cDwCode"));
    e.code = rs->Text(QStringLiteral("cCode"));
    e.currency = rs->Text(QStringLiteral("cexch_name"));
    // Stored amounts carry the sign; the entry keeps absolute values and records the direction in
    // `positive` instead.
    e.amount_f = rs->Amount(QStringLiteral("iCAmount_f")).abs();
    e.amount = rs->Amount(QStringLiteral("iCAmount")).abs();
    e.deptCode = rs->Text(QStringLiteral("cDeptCode"));
    e.personCode = rs->Text(QStringLiteral("cPerson"));
    e.itemClass = rs->Text(QStringLiteral("cItem_Class"));
    e.itemCode = rs->Text(QStringLiteral("cItemCode"));
    e.digest = rs->Text(QStringLiteral("cDigest"));
    e.positive = positive;
    return e;
}

QDate ProposedDate(const EngineContext &ctx)
{
    // For example, a start on the first of a month proposes the last day of the previous month.
    return ctx.options().dStartDate.addDays(-1);
}

bool DateAccepted(const EngineContext &ctx, const QDate &date)
{
    // Strictly before the start date: the start day itself is refused, and so is an invalid date.
    return date.isValid() && date < ctx.options().dStartDate;
}

EstimateSubject CheckSubject(const EngineContext &ctx, const QString &text)
{
    EstimateSubject s;
    s.code = SubjectCodeOf(ctx, text);
    // An unresolvable text gives an empty code; the first refusal returns at once with the other
    // fields left default.
    if (s.code.isEmpty()) {
        s.refusal = QStringLiteral("此科目不合法，请重新输入。");
        return s;
    }
    const KdRecordsetPtr rs = ctx.db.OpenRecordset(
        QStringLiteral("SELECT bend, bsup, bdept, cass_item, cexch_name FROM Code WHERE ccode = ?"), {s.code});
    // The leaf check comes before the vendor check, so a non-leaf subject reports only the leaf
    // message.
    if (!rs->Bool(QStringLiteral("bend")))
        s.refusal = QStringLiteral("必须输入末级科目，请重新输入。");
    else if (!rs->Bool(QStringLiteral("bsup")))
        s.refusal = QStringLiteral("必须输入供应商往来科目，请重新输入。");
    if (!s.refusal.isEmpty())
        return s;
    const QString local = ctx.values().cLocalExchName;
    const QString currency = rs->Text(QStringLiteral("cexch_name")).trimmed();
    // A subject with no currency, or with the local one, is treated as local, and its currency is
    // filled in with the local name.
    s.foreign = !currency.isEmpty() && currency != local;
    s.currency = currency.isEmpty() ? local : currency;
    s.itemClass = rs->Text(QStringLiteral("cass_item")).trimmed();
    s.deptSubj = rs->Bool(QStringLiteral("bdept"));
    return s;
}

bool CanChange(EngineContext &ctx, const QString &number)
{
    // The begin-lock check runs before the processed check, so a closed first month reports its
    // own message and not the processed warning.
    if (IsBeginLocked(ctx, true))
        return false;
    if (IsVouchProcessed(ctx, Type, number)) {
        ctx.messages.add(OpeningSaveText::Processed, MsgStyle::Warning);
        return false;
    }
    return true;
}

HeldDocument Watch(EngineContext &ctx, const QString &number)
{
    return HoldOpeningDocument(ctx, Type, number, number);
}

void Unlock(EngineContext &ctx, const QString &number)
{
    UnLockVouchID(ctx, Type, number);
}

bool Save(EngineContext &ctx, EstimatedPayable &e, bool isNew, const HeldDocument &held)
{
    // Under the lock the month close takes: no first month closes between
    // this check and the commit.
    NamedTaskLock lock(ctx, TaskLock::Posting);
    // On refusal nothing is opened; the lock's own refusal text wraps the Busy message.
    if (!lock.granted()) {
        ctx.messages.add(lock.refusal(OpeningSaveText::Busy), MsgStyle::Warning);
        return false;
    }
    // Checked again under the lock so that a close cannot slip in before the commit.
    if (IsBeginLocked(ctx, true))
        return false;
    const int sign = e.positive ? 1 : -1;
    // Restores the stored sign. For example, a negative entry typed as 50 is written as -50.
    const Money amount_f = sign < 0 ? -e.amount_f : e.amount_f;
    const Money amount = sign < 0 ? -e.amount : e.amount;
    try {
        KdTransaction transaction(ctx.db);
        QString number = e.number;
        if (isNew) {
            // A new entry takes its number from the cancel-number counter, with the first two
            // characters dropped.
            number = GetCancelNo(ctx, Type).mid(2);
        } else if (const QString why = held.id() == number ? OpeningHeldRefusal(ctx, held, Type, number)
                                                           : kLockLostText;
                   !why.isEmpty()) {
            ctx.messages.add(why, MsgStyle::Warning);
            return false;
        } else if (!ctx.db.Scalar(QStringLiteral("SELECT 1 FROM Ap_Detail WHERE cVouchType = '80' AND cVouchID = ?"
                                                 " AND iSignSeq = 0 AND cFlag = 'AP'")
                                      + direction(e.positive),
                                  {number})
                        .isValid()) {
            ctx.messages.add(OpeningSaveText::Gone, MsgStyle::Warning);
            return false;
        }
        // Order matches the 15 placeholders of the UPDATE, from dVouchDate through the WHERE
        // cVouchID. The INSERT appends the number once more for cCoVouchID.
        const QVariantList values{e.date,
                                  ctx.values().dLoginDate,
                                  e.dwCode,
                                  nullIfEmpty(e.deptCode),
                                  nullIfEmpty(e.personCode),
                                  e.code,
                                  nullIfEmpty(e.itemClass),
                                  nullIfEmpty(e.itemCode),
                                  e.positive ? QStringLiteral("Z") : QStringLiteral("F"),
                                  nullIfEmpty(e.digest),
                                  e.currency,
                                  QVariant::fromValue(amount_f),
                                  QVariant::fromValue(amount),
                                  QStringLiteral("JZ80") + number,
                                  number};
        // A new row is fixed to period 0, sign sequence 0 and the type codes 80 and 8, with iFlag
        // 4.
        if (isNew) {
            ctx.db.Execute(QStringLiteral("INSERT INTO Ap_Detail (dVouchDate, dRegDate, cDwCode, cDeptCode, cPerson, cCode,"
                                          " cItem_Class, cItemCode, cSign, cDigest, cexch_name, iCAmount_f, iCAmount,"
                                          " cCancelNo, cVouchID, iPeriod, iSignSeq, cVouchType, cVouchSType,"
                                          " cProcStyle, iFlag, cCoVouchType, cCoVouchID, cFlag)"
                                          " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, '80', '8', '80', 4,"
                                          " '80', ?, 'AP')"),
                           values + QVariantList{number});
        } else {
            ctx.db.Execute(QStringLiteral("UPDATE Ap_Detail SET dVouchDate = ?, dRegDate = ?, cDwCode = ?, cDeptCode = ?,"
                                          " cPerson = ?, cCode = ?, cItem_Class = ?, cItemCode = ?, cSign = ?, cDigest = ?,"
                                          " cexch_name = ?, iCAmount_f = ?, iCAmount = ?, cCancelNo = ?"
                                          " WHERE cVouchID = ? AND cVouchType = '80' AND iSignSeq = 0 AND cFlag = 'AP'")
                               + direction(e.positive),
                           values);
        }
        // Confirmed after the writes and before the commit, so a lost posting lease throws before
        // anything is committed.
        LockLease(ctx, TaskLock::Posting).confirm();
        transaction.commit();
        // The drawn number reaches the caller only after a successful commit.
        e.number = number;
        return true;
    } catch (const LockLost &err) {
        ctx.messages.add(err.description(), MsgStyle::Stop);
    } catch (const KdError &err) {
        ctx.messages.add(err.description(), MsgStyle::Warning);
    }
    return false;
}

OpeningListRow ListRow(const EngineContext &ctx, const EstimatedPayable &e)
{
    OpeningListRow r;
    r.typeCode = Type;
    r.typeName = GetVouchTypeName(ctx, Type, 0);
    r.number = e.number;
    r.date = e.date;
    r.dwCode = e.dwCode;
    r.dwName = GetDwNameEx(ctx, e.dwCode, 2);
    r.code = e.code;
    r.currency = e.currency;
    r.digest = e.digest;
    // Estimated payables are always credits; the sign of the amounts below carries the direction.
    r.direction = QStringLiteral("贷");
    r.amount_f = e.positive ? e.amount_f : -e.amount_f;
    r.amount = e.positive ? e.amount : -e.amount;
    r.deptCode = e.deptCode;
    r.deptName = GetDepName(ctx, e.deptCode, 0);
    r.itemClass = e.itemClass;
    r.itemCode = e.itemCode;
    r.itemName = ItemCodeName(ctx, e.itemClass, e.itemCode, 1);
    r.personCode = e.personCode;
    r.personName = GetPersonName(ctx, e.personCode, 0);
    return r;
}

} // namespace EstimatedPayables
