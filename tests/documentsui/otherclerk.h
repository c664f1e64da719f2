#pragma once

// A second clerk on the account of a window test, of either side, and the
// windows' session cleared as dead by that clerk's beat while its windows
// stay open (a silent network), then back with its next beat.

#include "../common/enginefixture.h"
#include "../host/hostaccount.h"
#include "common/helddocument.h"
#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "kit/kderror.h"
#include "kit/taskregister.h"
#include "platform/kdlogin.h"

class OtherClerk
{
public:
    explicit OtherClerk(HostAccount &account, const QString &side = QStringLiteral("AP"))
        : m_account(account)
        , session(account.systemConnectString(), account.accountConnectString(), QStringLiteral("李四"), side)
    {
        session.values.iYear = HostAccount::Year;
        // the windows' own beat must not bring their session back before the case does
        goLogin->setHeartbeatInterval(60 * 60 * 1000);
    }
    ~OtherClerk()
    {
        goLogin->setHeartbeatInterval(0);
        // the case has seen what it came for: the main window's notice of
        // the revival is not left to show in the next one
        try {
            EngineContext windows = SessionEngineContext();
            DropLocksOfRevivedSession(windows);
        } catch (const KdError &) {
        }
    }

    EngineContext &ctx() { return session.ctx; }

    // The windows' session aged past the limit and cleared by this clerk's beat.
    void clearWindowsSession()
    {
        session.system.Execute(QStringLiteral("UPDATE kdsystem.Zy_Session SET iHeartbeat = iHeartbeat - 3600"
                                              " WHERE iSession_Id = ?"),
                               {gSession.iSessionId});
        TaskRegister::clearDeadSessions(session.system, TaskRegister::kDefaultDeadAfterSeconds,
                                        session.tasks->sessionId());
    }
    // The windows' next beat once the network is back.
    void windowsBeatAgain()
    {
        TaskRegister::touch(m_account.system(), gSession.iSessionId,
                            {QStringLiteral("001"), HostAccount::Year, QStringLiteral("u1")});
    }

private:
    HostAccount &m_account;

public:
    EngineSession session;
};
