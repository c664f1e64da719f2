#pragma once

#include "kit/money.h"

#include <QString>
#include <QVector>

class HeldDocument;
struct EngineContext;

// A settlement paid for other counterparties: its split rows in
// Ap_CloseBill (iPayForOther 2), one per other counterparty and one for the
// settlement's own counterparty with what is left; the settlement's own
// row is the parent (iPayForOther 1 while a split exists, else 0).

// One row of the split as the dialog's grid holds it: the counterparty
// (code, two blanks, name) and the amount as typed.
struct PayForGridRow
{
    QString dw;
    QString amount;
};

// The split rows of other counterparties than `ownCode`, in their order;
// the remainder row of the own counterparty is left out.
QVector<PayForGridRow> LoadPayForSplit(EngineContext &ctx, const QString &rpType, const QString &jsdNum,
                                       const QString &ownCode);

// Sum of the amounts given in the rows.
Money PayForSplitTotal(const QVector<PayForGridRow> &rows);

// The check of a row being left: "" when it stands, else the message and
// the column the cursor goes back to (0 counterparty, 1 amount);
// `reopen` when the amount cell is to be edited again at once.
struct PayForRowRefusal
{
    QString message;
    int column = 0;
    bool reopen = false;
};
PayForRowRefusal CheckPayForRow(EngineContext &ctx, const QVector<PayForGridRow> &rows, int row,
                                const QString &ownCode, Money settlementAmount);

// The counterparty typed into a cell as code, two blanks and name; the
// text unchanged when it names none.
QString PayForDwText(EngineContext &ctx, const QString &typed);

// Replaces the split of the settlement `parent` holds (its lock taken by
// JsdLocks) by `rows` (checked rows, a remainder row added when they leave
// part of the amount) and marks the parent, in one transaction under the
// settlement-saving lock, once the lock is found still this session's and
// the settlement as it was read (HeldJsdRefusal); refused (kJsdMonthClosed)
// when the settlement's month is closed. "" when stored, else the refusal; retPayFor is 1 when
// something is paid for others, else 0.
QString SavePayForSplit(EngineContext &ctx, const HeldDocument &parent, const QVector<PayForGridRow> &rows,
                        int *retPayFor);

namespace PayForText {
inline const QString SaveFailed = QStringLiteral("保存出现冲突或异常,请稍侯再试！");
inline const QString AllSplit = QStringLiteral("金额分摊完毕！");
}
