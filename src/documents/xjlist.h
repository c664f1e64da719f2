#pragma once

#include <QList>
#include <QString>

struct EngineContext;

// One document behind a cash settlement: a payment (or receipt) or an
// invoice booked under the settlement's process number.
struct XjListRow
{
    QString cVT;                // type name
    QString cVId;               // number
    QString cDWName;            // counterparty name, its abbreviation when the name is empty
    QString cDepName;
    QString cPersonName;
};

// Each settlement document and each invoice of the process number once.
QList<XjListRow> LoadXjList(const EngineContext &ctx, const QString &cancelNo);
