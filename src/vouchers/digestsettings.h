#pragma once

#include <QString>
#include <QVector>

struct EngineContext;

// One item of a voucher-making kind's summary, in its stored order.
struct DigestSetting
{
    QString cItem;      // caption; names the row
    bool selected = false;
};

// The kind of a voucher-making category is DigestKind (zdstaging.h).
QVector<DigestSetting> LoadDigestSettings(EngineContext &ctx, int kind);
// Stores the items' order (Id 1, 2, ... in list order) and choice, in one
// transaction; KdError when it failed (nothing changed).
void SaveDigestSettings(EngineContext &ctx, int kind, const QVector<DigestSetting> &items);
