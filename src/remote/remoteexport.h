#pragma once

#include "kit/kddatabase.h"

#include <QString>
#include <QVector>
#include <functional>

struct EngineContext;

// The base-data kinds that travel with the documents.
struct BaseDataKinds
{
    bool bCustomer = false;
    bool bVendor = false;
    bool bCustomerClass = false;
    bool bVendorClass = false;
    bool bDepartment = false;
    bool bPerson = false;
    bool bCode = false;
    bool bSettleStyle = false;
    bool bItem = false;
    bool bForeigncurrency = false;
    bool bDistrictClass = false;
};

// One row of a send or receive list.
struct TransferListRow
{
    bool marked = true;
    QString cVouchType;   // "48" or "49"
    QString cVouchID;
    qint64 fileRow = 0;   // receive list: the row of the file it shows
};

// The options of the sending account that the receiver compares before it
// imports, and only those travel: the others are no business of the
// other site.
const QStringList &ComparedOptions(bool receivables);

// Writes the marked documents of `rows` with the base data that `kinds`
// ask for into the open transfer file and marks each as sent, all or
// nothing in both databases. `progress` hears each row, marked or not.
// False with "数据导出未成功,原因是[...]" in the context's messages on any
// failure; false without a message when `rows` is empty.
bool ExportBills(EngineContext &ctx, KdDatabase &file, const QVector<TransferListRow> &rows,
                 const BaseDataKinds &kinds, const std::function<void(int)> &progress = {});
