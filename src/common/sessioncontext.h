#pragma once

#include "kit/kddatabase.h"

#include <QDate>
#include <QString>
#include <memory>

class KdLogin;
class QMainWindow;
class QObject;
class ZzPubFun;

// The login session as every routine reads it: filled after the login and
// again at the start of every menu call; nothing caches it across calls.
struct SessionContext
{
    QString cDbName;                 // name of the login's account database
    QString cFlag;                   // side flag: "AP" here, "AR" on the receivables side
    bool isReceivables() const { return cFlag == QLatin1String("AR"); }
    bool bIndustry = false;          // shared option cSysVersion is "工业"
    bool bCtlStl = false;            // always False in this module
    std::unique_ptr<KdDatabase> oDB; // the account database, opened anew at every fill
    QString cConnStr;                // the login's connect string
    std::unique_ptr<KdDatabase> oTmpDB;  // the per-session temporary file database
    QString cTmpDBPath;
    QString cLoginTextA;
    QString cLoginTextB;
    QString cAccId;
    QString cLoginTextC;
    QString cUserName;
    qint64 iSessionId = 0;           // the login session's id in the task register; 0 without one
    QString cLanguage = QStringLiteral("CN");
    bool bLoaded = false;
    QString cLocalExchCode;          // home currency code (login value 103)
    QString cLocalExchName;          // home currency name (login value 104)
    int iXchgRateStl = 1;            // 1 rate of the date, 2 rate of the date's period
    int iExchRateDecDgt = 0;
    int iLastClosedPeriod = 0;       // 0-12
    int iStartMonth = 1;
    QDate dLoginDate;
    QDate dStartMonthBegin;
    int iYear = 0;
    int iLoginMonth = 0;
    int iAccStartYear = 0;
    int iAccStartMonth = 0;
    QString cLogin102;
    QString cUnitName;
    bool bUnusedFlag = false;
    int iPriceDecDgt = 0;
    int iQuanDecDgt = 0;
    bool bJSFL = false;
    QString cDepLevel;
    QString cCustClass;
    QString cProvClass;
    QString cGoodClass;
    QString cGradeLevel;
    QString cAreaClass;
    QString cSettleLevel;
    bool bSAStarted = false;
    bool bPUStarted = false;
    bool bGLStarted = false;
    bool bRPStarted = false;
    bool bARStarted = false;
    bool bAPStarted = false;
    bool bIAStarted = false;         // always False: every fill clears it
    bool bRemote = false;
    QString cRemoteID;
};

// The side's account options (AccInformation rows whose cSysID is cFlag).
struct AccPara
{
    int iVertStyle = 0;
    int iSetBasis = 0;
    int iSetProdBasis = 0;
    int iImprestStyle = 0;
    bool bFitSettleSht = false;
    int iMakeShtStyle = 0;
    int iCtlMakeShtStyle = 0;
    int iExchgeStyle = 0;
    bool bDispCurAgio = false;
    QDate dStartDate;
    int iAlertStyle = 0;
    int iAlertDays = 0;
    int iRegDateStyle = 0;
    bool bAPSubj = false;
    int iBadAccDeal = 0;
};

// Application texts: the title of every message box and of saved settings.
struct AppInfo
{
    QString cTitle;
    QString cVersion;
};

extern SessionContext gSession;
extern AccPara gAccPara;
extern AppInfo gAppInfo;

extern KdLogin *goLogin;             // the login object; owned by start-up
extern KdDatabase *goLoginDb;        // the login's own account database
extern ZzPubFun *goPubFun;           // the general-ledger public object
extern QMainWindow *gfrmMain;        // the hidden main window: parent of every module window
extern QObject *goFrmMgr;            // the host's form manager (GetActiveForm), may be null
extern bool gbExitOK;                // False when a window refused to close during log-off

extern QString gcRndNo;              // random number text 100-199, drawn once
extern QString gcTmpTag;             // computer name + "_" + terminal-session id
extern QString gcTmpZD1;             // voucher-making work tables
extern QString gcTmpZD2;
extern QString gcARTypes;            // "('26',...,'R9')"
extern QString gcAPTypes;            // "('01',...,'P9')"
extern bool gbSACredit;
extern QString gcOrderNo;
extern bool gbZZIncDL, gbZZIncWSHFP;
extern bool gbYEIncDL, gbYEIncWSHFP;
extern bool gbMXIncDL, gbMXIncWSHFP;
