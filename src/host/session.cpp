#include "host/session.h"
#include "host/startup.h"
#include "host/windowregistry.h"
#include "platform/modalseam.h"

#include "common/dates.h"
#include "common/launchchecks.h"
#include "common/sessionload.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "common/values.h"
#include "kit/kderror.h"
#include "platform/kdlogin.h"
#include "kit/zzpubfun.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Modules that keep a close flag column "bFlag_" + code in GL_mend.
const QStringList kMendFlagColumns = {
    QStringLiteral("bFlag_AP"), QStringLiteral("bFlag_AR"), QStringLiteral("bFlag_PU"),
    QStringLiteral("bFlag_SA"), QStringLiteral("bFlag_IA")};

KdDatabase &sessionDb()
{
    if (!gSession.oDB)
        throw KdError(QStringLiteral("数据库没有打开"));
    return *gSession.oDB;
}

QString sideOf(const QString &sys)
{
    return sys.isEmpty() ? gSession.cFlag : sys;
}

// Shows what a loader logged, as the host always has.
void showLog(MessageLog &log)
{
    for (const EngineMessage &m : log.takeAll())
        ShowMsg(m.text, m.style);
}

void readLoginValues(SessionContext &s)
{
    KdDatabase *accountDb = goLogin->AccountDb();
    s.cDbName = accountDb ? accountDb->Name() : QString();
    s.cConnStr = goLogin->cConnectString();
    // The session writes through one connection, the login's: a second one
    // would wait on the first's write lock (SQLite) or row locks (PostgreSQL).
    // Windows of earlier calls keep their share of it.
    if (!accountDb || !accountDb->IsOpen())
        throw KdError(QStringLiteral("打不开年度数据库"));
    s.oDB = std::make_unique<KdDatabase>(*accountDb);
    s.cLoginTextA = goLogin->cLoginTextA();
    s.cLoginTextB = goLogin->cLoginTextB();
    s.cAccId = goLogin->cAccId();
    s.cLoginTextC = goLogin->cLoginTextC();
    s.iYear = goLogin->cIYear().toInt();
    s.iLoginMonth = goLogin->iLoginMonth();
    s.dLoginDate = goLogin->dLoginDate();
    s.cUserName = goLogin->cUserName();
    s.iSessionId = goLogin->SessionId();
    s.cLanguage = QStringLiteral("CN");
    s.bLoaded = true;
}

QVariant loginValue(int service)
{
    QVariant value;
    if (!goLogin->Operate(service, value))
        throw KdError(goLogin->ErrMsg());
    return value;
}

void readLoginServices(SessionContext &s)
{
    s.cLocalExchCode = loginValue(103).toString();
    s.cLocalExchName = loginValue(104).toString();
    s.iAccStartYear = loginValue(100).toInt();
    s.iAccStartMonth = loginValue(101).toInt();
    s.cLogin102 = loginValue(102).toString();
    s.cUnitName = loginValue(105).toString();
}

void readOptions()
{
    LoadPubPara(gSession);
    LoadCodeLevels(gSession);
    LoadAccPara(gAccPara);
}

void readPeriodState(SessionContext &s)
{
    SessionLoad::ReadPeriodState(SessionEngineContext(), s, gAccPara);
}

void prepareSuiteObjects(SessionContext &s)
{
    goLoginDb = goLogin->AccountDb();
    delete goPubFun;
    goPubFun = new ZzPubFun;
    goPubFun->Init(s.cFlag, goLoginDb, s.oDB.get(), s.cAccId, s.iYear, s.cUserName, s.dLoginDate,
                   s.cLoginTextC);
}

void readSideStartDate()
{
    gAccPara.dStartDate = OptionDate(GetSysStartDate(gSession.cFlag));
    if (gAccPara.dStartDate.isValid())
        return;
    InitSysStart();
    // The first start has just written the date: this session uses it too.
    gAccPara.dStartDate = OptionDate(GetSysStartDate(gSession.cFlag));
}

} // namespace

void InitSession()
{
    readLoginValues(gSession);
    SessionLoad::ReadStartedFlags(sessionDb(), gSession);
    readLoginServices(gSession);
    readOptions();
    prepareSuiteObjects(gSession);
    readSideStartDate();
    readPeriodState(gSession);
}

void RefreshSession()
{
    readLoginValues(gSession);
    SessionLoad::ReadStartedFlags(sessionDb(), gSession);
    readLoginServices(gSession);
    readOptions();
    readPeriodState(gSession);
}

void LoadPubPara(SessionContext &s)
{
    MessageLog log;
    SessionLoad::ReadPubPara(sessionDb(), s, log);
    showLog(log);
}

void LoadCodeLevels(SessionContext &s)
{
    MessageLog log;
    SessionLoad::ReadCodeLevels(sessionDb(), s, log);
    showLog(log);
}

void LoadAccPara(AccPara &p)
{
    MessageLog log;
    SessionLoad::ReadAccPara(sessionDb(), gSession.cFlag, p, log, &gbSACredit);
    showLog(log);
}

QVariant GetSysStartDate(const QString &sys)
{
    return SessionLoad::ReadSysStartDate(sessionDb(), gSession.cAccId, sideOf(sys));
}

QDate GetPeriodFirstDay(const QDate &date)
{
    return SessionLoad::ReadPeriodFirstDay(sessionDb(), gSession.cAccId, date);
}

int GetLastClosedPeriod(const QString &sys)
{
    return LastClosedPeriod(SessionEngineContext(), sideOf(sys));
}

void SetMaxEndMonth()
{
    QVariant month = gSession.iLastClosedPeriod + 1;
    if (goLogin && goLogin->Operate(202, month))
        ++gSession.iLastClosedPeriod;
    else
        ShowMsg(QStringLiteral("设置最大结账月失败"), MsgStyle::Warning);
}

namespace {

// The options window in its first-start mode; it closes only once the side
// has its start month (or another station gave it one).
void showFirstStart()
{
    QWidget *form = WindowRegistry::create(QStringLiteral("frmAccParaSet"), gfrmMain);
    auto *dialog = qobject_cast<QDialog *>(form);
    if (!dialog) {
        delete form;
        return;
    }
    dialog->setProperty("bStartUp", true);
    QPointer<QDialog> guard(dialog);
    ModalSeam::execDialog(dialog);
    delete guard.data();
}

} // namespace

void InitSysStart()
{
    const bool payables = gSession.cFlag != QLatin1String("AR");
    // Nothing is known without the option and the ledger's start date: a
    // failure here leaves the side without a start date.
    QDate glStart;
    try {
        auto option = sessionDb().OpenRecordset(
            QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = 'AA' AND cID = ? AND cName = ?"),
            {payables ? QStringLiteral("25") : QStringLiteral("24"),
             payables ? QStringLiteral("iCtlStlProvid") : QStringLiteral("iCtlStlCust")});
        if (option->IsEmpty())
            return;
        // Counterparty accounts outside the general ledger: the user sets the
        // start month in the options window.
        if (option->Text(QStringLiteral("cValue")) == QLatin1String("False")) {
            showFirstStart();
            return;
        }
        glStart = OptionDate(GetSysStartDate(QStringLiteral("GL")));
    } catch (const KdError &) {
        return;
    }
    if (!glStart.isValid())
        return;

    // From here each step is tried on its own: one that fails does not keep
    // the next from running.
    const auto attempt = [](const std::function<void()> &step) {
        try {
            step();
        } catch (const KdError &) {
        }
    };
    attempt([&] {
        QVariant date = glStart;
        goLogin->Operate(200, date);
    });
    attempt([&] {
        sessionDb().Execute(
            QStringLiteral("UPDATE AccInformation SET cValue = ? WHERE cSysID = ? AND cID = ? AND cName = ?"),
            {glStart.toString(QStringLiteral("yyyy-MM-dd")), gSession.cFlag,
             payables ? QStringLiteral("09") : QStringLiteral("11"), StartDateKey(gSession.cFlag)});
    });
    attempt([&] {
        const QString flag = KdDatabase::checkedName(QStringLiteral("bFlag_") + gSession.cFlag, kMendFlagColumns);
        sessionDb().Execute(QStringLiteral("UPDATE GL_mend SET %1 = 1 WHERE iPeriod < ?").arg(flag),
                            {glStart.month()});
    });
}

bool RefreshSessionForCall()
{
    try {
        RefreshSession();
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("读取账套参数出错！(") + ErrorDescription(e) + QLatin1Char(')'), MsgStyle::Warning);
        return false;
    }
    return true;
}
