#pragma once

// The automatic prepayment offset over a range of counterparties: for each
// one that has both, the smaller of its prepayments and its open payables
// (and no more than what is left of an optional total) is offset, the
// prepayments oldest first, the payables earliest due first, one transfer
// per counterparty.

#include "kit/money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

struct EngineContext;

namespace AutoPrepay {

struct Request
{
    QString dwFrom, dwTo;                       // counterparty codes; empty is open
    QString deptFrom, deptTo, personFrom, personTo;             // prepayment side
    QString payDeptFrom, payDeptTo, payPersonFrom, payPersonTo; // payable side
    QString currency;
    double rate = 1;                            // foreign currencies only
    bool rateGiven = false;
    QDate date;
    bool normalDir = true;
    bool limited = false;                       // the total field holds a total
    Money total;
};

// One counterparty's outcome: the amount booked or why it was not.
struct Line
{
    QString code, name, text;
    bool booked = false;
};

struct Outcome
{
    QVector<Line> lines;
    QStringList voucherNos;     // process numbers whose offset needs a voucher
    Money booked;               // what the run took from the total
};

// Counterparties with a prepayment balance in the range, in code order.
QStringList Counterparties(EngineContext &ctx, const Request &request);

// Runs the offset over `codes`. A counterparty another user holds gets its
// line and is passed over; a refused posting gets the reason; only what was
// booked comes off the total. Each counterparty's lock is held for its own
// offset and freed after it, whatever the outcome. A counterparty whose
// prepayments or payables come to nothing or less is left alone.
Outcome Run(EngineContext &ctx, const Request &request, const QStringList &codes);

namespace Text {
inline const QString NoMatch = QStringLiteral("没有匹配的记录");
}

} // namespace AutoPrepay
