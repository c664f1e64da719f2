#pragma once

#include "kit/money.h"
#include "ledger/writeoffsession.h"

#include <QDate>
#include <QString>
#include <QVector>

struct EngineContext;

// Advances: the unused part of a settlement (a payment's on the payables
// side, a receipt's on the receivables side) left open to be used later.
// The ledger books an advance against the side's direction, so the open
// items show it negative on both sides; everything that totals, picks or
// limits advances works on their size through these routines.

// +1 or -1: what turns the open-item balance of a settlement of `rpType`
// into the size of the advance (or refund) it leaves open.
int AdvanceSign(const QString &side, const QString &rpType);

struct OpenAdvance
{
    QDate dVouchDate;
    QString cVouchID;
    QString cSSName;
    Money balance;              // what is left of it, above 0
};

// The open advances of a counterparty of one type in one currency, oldest
// first (by date, then number); `exceptId` is left out (the settlement
// being written off).
QVector<OpenAdvance> ListOpenAdvances(EngineContext &ctx, const QString &dwCode, const QString &exchName,
                                      const QString &rpType, const QString &exceptId = {});

// Their total; 0 when there is none.
Money OpenAdvanceTotal(EngineContext &ctx, const QString &dwCode, const QString &exchName, const QString &rpType);

// The picker's check of one amount typed against an advance: "" when it
// may be used, else the refusal.
QString CheckAdvanceUse(Money use, Money balance);

// One advance picked with the amount to use now.
struct AdvancePick
{
    QString key;                // type followed by number: the key in PreBills
    QString cVouchID;
    Money used;
};

// The prepayments used as picked, each converted alone at the settlement's
// currency and rate; picks of 0 are left out.
void FillPreBills(EngineContext &ctx, const QVector<AdvancePick> &picks, const QString &exchName, double rate,
                  PreBills &out);
