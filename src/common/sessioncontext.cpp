/*
 * Defines the globals the header declares: the session, the side's options, the application texts,
 * host pointers that start null, and the remaining texts and flags.
 */
#include "common/sessioncontext.h"

SessionContext gSession;
AccPara gAccPara;
AppInfo gAppInfo;

KdLogin *goLogin = nullptr;
KdDatabase *goLoginDb = nullptr;
ZzPubFun *goPubFun = nullptr;
QMainWindow *gfrmMain = nullptr;
QObject *goFrmMgr = nullptr;
bool gbExitOK = true;

QString gcRndNo;
QString gcTmpTag;
QString gcTmpZD1;
QString gcTmpZD2;
QString gcARTypes;
QString gcAPTypes;
bool gbSACredit = false;
QString gcOrderNo;
bool gbZZIncDL = false, gbZZIncWSHFP = false;
bool gbYEIncDL = false, gbYEIncWSHFP = false;
bool gbMXIncDL = false, gbMXIncWSHFP = false;
