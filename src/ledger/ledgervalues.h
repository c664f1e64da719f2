#pragma once

// What the posting files bind and refuse alike.

#include "common/enginecontext.h"
#include "common/msgstyle.h"
#include "common/sessioncontext.h"
#include "kit/money.h"

#include <QString>
#include <QVariant>

namespace LedgerValues {

inline QVariant money(Money m) { return QVariant::fromValue(m); }
inline QVariant money2(Money m) { return QVariant::fromValue(m.rounded(2)); }
inline QVariant textOrNull(const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); }

// The side a row books on: its own flag, else the session's.
inline QString sideOf(const EngineContext &ctx, const QString &flag)
{
    return flag.isEmpty() ? ctx.values().cFlag : flag;
}

// A refusal shown as a stop message; false for the caller to return.
inline bool fail(EngineContext &ctx, const QString &text)
{
    ctx.messages.add(text, MsgStyle::Stop);
    return false;
}

} // namespace LedgerValues
