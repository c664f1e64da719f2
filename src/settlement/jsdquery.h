#pragma once

#include "documents/queryconditions.h"
#include "kit/money.h"

#include <QList>
#include <QString>

struct EngineContext;

// The settlement query's conditions; cCheckMan is the write-off person.
struct SettlementConditions : QueryConditions
{
    bool writtenOff = true;     // "已 核 销"
    bool open = true;           // "未 核 销"
    bool prepay = false;        // "是预付款"
    QString cSSCode;
};

// Split rows of pay-for-others settlements are never listed; one of the
// two write-off boxes alone narrows the rows to its kind.
QueryFilter SettlementQueryFilter(const SettlementConditions &c);

// The write-off boxes after the user changed one: at least one of the two
// stays ticked, and a prepayment is never listed as open.
struct WriteOffBoxes
{
    bool writtenOff = true, open = true, prepay = false;
    enum Box { WrittenOff, Open, Prepay };
    void toggle(Box box, bool ticked);
};

// Settlements of the side that lack their write-off person although they
// are prepayments or were written off in part or in full.
struct CancelManRow
{
    qint64 autoId = 0;
    QString cVouchType;
    QString cTypeName;
    QString cVouchID;
    QString cCancelMan;
    Money iAmount;
    Money iRAmount;
};
QList<CancelManRow> LoadCancelManRepair(const EngineContext &ctx);

// Writes the changed rows' write-off persons in one transaction; a row
// that meanwhile got a person keeps it. The rows not written, each with the
// person it has now ("" when the row is gone).
QList<CancelManRow> SaveCancelManRepair(const EngineContext &ctx, const QList<CancelManRow> &changed);
