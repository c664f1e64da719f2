#pragma once

// The processing steps of a commercial note: settle ("9A"), interest
// ("9B"), transfer out ("9C"), discount ("9D"), endorse ("9E") and return
// ("TP"), each booked in one transaction under the posting lock with the
// ledger rows and documents it makes, and their undo.

#include "common/shownfigure.h"
#include "ledger/ledgertypes.h"

#include <QString>
#include <functional>

struct EngineContext;

// One step asked of PostNoteProc.
struct clsNoteCL
{
    clsDJ cNote;            // the note: type "50"/"51" and number
    clsDJ CJsd;             // "9C": the document to create; else the step's co-document
    clsDJList CApVouchs;    // "9E": payables offset; "TP": the payable document to create
    Money iJE;              // amount of "9A" and "TP"
    Money iLX;              // interest
    Money iFY;              // expense
    double iTXL = 0;        // discount rate ("9D")
    QDate dDate;
    QString cCode;          // subject of the step and of the document it makes
    QString cDwCode;        // "9D": the bank; "9E": the endorsee without payables
    QString cSSCode;        // "9E": settlement style of the prepayment
    QString cVouchType, cDigest;
    // The note's balance the step was worked out on (its proposal, the
    // interest or expense split from a typed amount): the posting refuses
    // a request without one, or when the stored balance is another.
    ShownFigure iBalance;
    // Asked inside the step's transaction before anything is written: a
    // text refuses the step with it (the row lock its window took lost, the
    // note changed since the window read it). Empty: nothing asked.
    std::function<QString(EngineContext &)> refusal;
};

namespace NoteText {
inline const QString Endorsed = QStringLiteral("背书冲应付");
inline const QString EndorsedPrepay = QStringLiteral("背书冲应付形成预付款");
inline const QString TransferOut = QStringLiteral("票据转出");
inline const QString TransferOutDoc = QStringLiteral("转出票据");
inline const QString Returned = QStringLiteral("票据退回");
inline const QString PrepayUsed = QStringLiteral("已形成预付款并被使用,不能恢复");
inline const QString OverEndorsed = QStringLiteral("冲销金额大于票据余额，不能背书！");
inline const QString NumberTaken = QStringLiteral("单据号重复，不能保存！");
inline const QString SettleOverBalance = QStringLiteral("结算金额-利息+费用应小于等于余额");
inline const QString NothingOpen = QStringLiteral("票据余额为0，不能处理！");
inline const QString InterestSpent = QStringLiteral("票据余额已小于该次利息,不能恢复");
inline const QString EndorsedNoteChanged = QStringLiteral("背书后票据余额已发生变化,不能恢复");
inline const QString BalanceChanged = QStringLiteral("票据余额已发生变化,请刷新后重新处理");
}

bool IsNoteStep(const QString &procStyle);

// Books one step; the process number, "" on failure (nothing changed).
QString PostNoteProc(EngineContext &ctx, const QString &procStyle, const clsNoteCL &note, bool showMsg = true);

// The undo checks of a step; refusals go to ctx.messages.
bool CanUndoNoteStep(EngineContext &ctx, const QString &procStyle, const QString &cancelNo);
// Takes a step back inside the caller's transaction: the note's balance,
// the documents and rows the step made and the payables it offset. False
// when something cannot be given back (the caller rolls back).
bool UndoNoteProc(EngineContext &ctx, const QString &procStyle, const QString &cancelNo);
