#pragma once

// Undo of a write-off ("9P"): the settlement opened again, the written-off
// documents and lines and the prepayments used given back.

#include <QString>

struct EngineContext;

// May the write-off be undone? A refusal adds its text to ctx.messages.
bool CanUndoWriteOff(EngineContext &ctx, const QString &cancelNo);

// Gives back what the write-off changed; its rows stay for the caller to
// delete. False when a document is gone: the caller must roll back.
bool UndoWriteOffRows(EngineContext &ctx, const QString &cancelNo);
