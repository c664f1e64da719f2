#pragma once

#include "kit/shownrows.h"

#include <QString>
#include <QVector>

struct EngineContext;

// One item of a voucher-making kind's summary, in its stored order.
struct DigestSetting
{
    QString cItem;      // caption; names the row
    bool selected = false;
};

// A kind's items as a window shows them, in their stored order, and the
// rows as they were read, for the save to compare.
struct DigestSettings
{
    int kind = 0;
    QVector<DigestSetting> items;
    ShownRows shown;
};

// The kind of a voucher-making category is DigestKind (zdstaging.h).
DigestSettings LoadDigestSettings(EngineContext &ctx, int kind);
// Stores the window's order and choice of the items read (`items`, the
// read ones rearranged): only the items whose place or choice changed are
// written, each at the place of its position among the places read. In one
// transaction; "" when stored, else the refusal naming the first of them
// that another user changed since the read, and nothing is written.
// KdError when it failed (nothing changed).
QString SaveDigestSettings(EngineContext &ctx, const DigestSettings &read, const QVector<DigestSetting> &items);
