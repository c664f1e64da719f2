#pragma once

// Estimated payables (暂估, kind "80"): goods received before the start
// without an invoice, kept as one opening row of the ledger each, always a
// credit whose sign gives its direction. Written in one transaction under
// the posting lock; changed and deleted under the document lock.

#include "common/helddocument.h"
#include "kit/money.h"
#include "opening/openinglist.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

struct EngineContext;

struct EstimatedPayable
{
    QString number;
    QDate date;
    QString dwCode;
    QString code;          // the subject's code
    QString currency;
    Money amount_f, amount;  // as typed: positive
    QString deptCode, personCode, itemClass, itemCode, digest;
    bool positive = true;
};

// A subject as the card takes it: leaf, kept per vendor.
struct EstimateSubject
{
    QString refusal;
    QString code, currency, itemClass;
    bool foreign = false;  // the local amount is typed apart
    bool deptSubj = false;
};

namespace EstimatedPayables {
inline const QString Type = QStringLiteral("80");
inline const QString DateRefusal = QStringLiteral("日期应小于系统启用日期，请重新输入。");

// The numbers of one direction in the order they were made.
QStringList Numbers(const EngineContext &ctx, bool positive);
std::optional<EstimatedPayable> Load(const EngineContext &ctx, const QString &number, bool positive);
// A new entry is dated the day before the module's start.
QDate ProposedDate(const EngineContext &ctx);
bool DateAccepted(const EngineContext &ctx, const QDate &date);
EstimateSubject CheckSubject(const EngineContext &ctx, const QString &text);

// May a stored entry change (first month not closed, not processed)?
// False with the message in ctx.messages.
bool CanChange(EngineContext &ctx, const QString &number);
// The entry's rows as a window shows them, watched without a lock: taken
// before the window reads the entry, so that a change in between is one the
// save refuses. Locked for a change through LockShownOpening.
HeldDocument Watch(EngineContext &ctx, const QString &number);
void Unlock(EngineContext &ctx, const QString &number);
// Writes the entry: a new one draws its number; a change is refused inside
// its transaction unless `held` is the entry's, still locked by this session
// and its rows read as the window showed them. False with the message in
// ctx.messages; nothing is written then.
bool Save(EngineContext &ctx, EstimatedPayable &entry, bool isNew, const HeldDocument &held = {});
// The entry as the opening-balance list shows it.
OpeningListRow ListRow(const EngineContext &ctx, const EstimatedPayable &entry);
} // namespace EstimatedPayables
