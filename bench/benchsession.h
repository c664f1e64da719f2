#pragma once

// The engine context of a benchmark: it is the only user of its account, so
// every named lock is granted (its round trip is left out of the figures).
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"
#include "kit/taskservice.h"

#include <QDate>

class AlwaysGranted : public TaskService
{
public:
    bool TaskExec(const QString &, int, int, bool &granted) override
    {
        granted = true;
        return true;
    }
    bool StillHolds(const QString &) override { return true; }
    QString ErrMsg() const override { return {}; }
};

struct BenchSession
{
    explicit BenchSession(KdDatabase &db)
    {
        values.cFlag = QStringLiteral("AP");
        values.cUserName = QStringLiteral("bench");
        values.cLocalExchName = QStringLiteral("人民币");
        values.dLoginDate = QDate(2026, 12, 31);
        values.iYear = 2026;
        ctx.db = db;
        ctx.session = &values;
        ctx.para = &options;
        ctx.tasks = &tasks;
    }
    SessionContext values;
    AccPara options;
    AlwaysGranted tasks;
    EngineContext ctx;
};
