#pragma once

#include "common/enginecontext.h"
#include "kit/kddatabase.h"

// A voucher run repeats the same few statements for every line and every
// voucher it saves: each is prepared once per connection and kept.
inline int KeptExecute(EngineContext &ctx, const QString &sql, const QVariantList &params = {})
{
    return ctx.db.KeptStatement(sql).Execute(params);
}

inline KdReader KeptQuery(EngineContext &ctx, const QString &sql, const QVariantList &params = {})
{
    return ctx.db.KeptStatement(sql).Query(params);
}

inline QVariant KeptScalar(EngineContext &ctx, const QString &sql, const QVariantList &params = {})
{
    return ctx.db.KeptStatement(sql).Scalar(params);
}
