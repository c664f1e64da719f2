#pragma once

// Loading what a session works with from its account: the shared options,
// the code levels, the side's options, the start dates and the closed
// months. The host's start-up and every program that opens an engine
// context (OpenEngine) use the same loaders. They read no global: a fault
// goes to the given log, in the loader's own words, and leaves the fields
// it did not reach as they were.

#include <QDate>
#include <QString>
#include <QVariant>

class KdDatabase;
class MessageLog;
struct AccPara;
struct EngineContext;
struct SessionContext;

namespace SessionLoad {

inline const QString OptionsMissing = QStringLiteral("账套参数没有设置,请设置好后使用本系统！");
inline const QString SharedOptionsFault =
    QStringLiteral("取公用账套参数信息出错,请检查AccInformation表参数设置是否正确!");
inline const QString SideOptionsFault = QStringLiteral("取私有账套信息出错！请重新设置账套选项！");

// The shared options ("AA" rows): decimals, rate rule, industry, remote site.
void ReadPubPara(KdDatabase &db, SessionContext &s, MessageLog &log);
// The code levels of the archives.
void ReadCodeLevels(KdDatabase &db, SessionContext &s, MessageLog &log);
// The side's options (rows whose cSysID is `side`); *saCredit: the sales
// credit option, when given.
void ReadAccPara(KdDatabase &db, const QString &side, AccPara &p, MessageLog &log, bool *saCredit = nullptr);

// The start-date option of a system as stored, invalid when there is no
// row. A GL date is moved to the first day of its accounting period.
QVariant ReadSysStartDate(KdDatabase &db, const QString &accId, const QString &sys);
// First day of the calendar month of the account period holding `date`;
// invalid when no period of the account holds it.
QDate ReadPeriodFirstDay(KdDatabase &db, const QString &accId, const QDate &date);
// The AccInformation key of a system's start date.
QString StartDateKey(const QString &sys);
// The date an option value holds; invalid when it holds none.
QDate OptionDate(const QVariant &value);

// Which systems of the suite are started (have a start date).
void ReadStartedFlags(KdDatabase &db, SessionContext &s);
// Start month, last closed month and the first day of the start month of
// the context's session: the months before the start month count as closed.
void ReadPeriodState(const EngineContext &ctx, SessionContext &s, const AccPara &p);

} // namespace SessionLoad
