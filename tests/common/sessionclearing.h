#pragma once

// A session cleared as dead by another session's heartbeat while its
// program runs on (a network silent for longer than the limit, a paused
// machine), for the two-session tests of every save made under a lock.

#include "enginefixture.h"
#include "kit/taskregister.h"

// `silent`'s heartbeat is aged past the limit and `other`'s beat clears it
// with its named locks, as it would after the silence. Its row locks stand
// in the account until someone asks for them (ClearDeadVouchLocks).
inline void clearAsDead(EngineSession &silent, EngineSession &other)
{
    const qint64 id = silent.tasks->sessionId();
    other.system.Execute(QStringLiteral("UPDATE kdsystem.Zy_Session SET iHeartbeat = iHeartbeat - 3600"
                                        " WHERE iSession_Id = ?"),
                         {id});
    TaskRegister::clearDeadSessions(other.system, TaskRegister::kDefaultDeadAfterSeconds, other.tasks->sessionId());
}

// `silent`'s next beat once the network is back: its row returns, and the
// register counts the revival.
inline void beatAgain(EngineSession &silent)
{
    TaskRegister::touch(silent.system, silent.tasks->sessionId(), silent.tasks->owner());
}

// Both: cleared, and back before anyone took its locks.
inline void clearAsDeadAndReturn(EngineSession &silent, EngineSession &other)
{
    clearAsDead(silent, other);
    beatAgain(silent);
}
