#pragma once

// The checks of a processing date that the transfer windows and the note
// steps share, each a refusal with its own words in front ("转账日期",
// "结算日期", ...).

#include <QDate>
#include <QString>

struct EngineContext;

enum class DateRefusal { None, OutsideYear, BeforeStart, Closed, AfterLogin };

// In this order: a date outside the account year ("…应在本会计年内"); before
// the first day of the start month when the side started in this year
// ("…应大于等于系统启用日期" and that day); in a closed month
// ("…所在月已结账，请重新输入日期"); after the login date (`words` and
// `afterLogin`). The refusal and its message; None and "" when the date passes.
inline const QString kAfterLoginDate = QStringLiteral("大于本会计日");
DateRefusal CheckProcessDate(const EngineContext &ctx, const QDate &date, const QString &words,
                             QString *message = nullptr, const QString &afterLogin = kAfterLoginDate);

// The first day of the side's start month when the side started in the
// login year; invalid otherwise.
QDate StartMonthFirstDay(const EngineContext &ctx);
