/*
 * Checks a processing date against the session's accounting year, the start month, the closed
 * periods and the login date, and reports the first refusal as the caller's words followed by the
 * reason.
 */
#include "transfers/processdate.h"

#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "ledger/posting.h"

QDate StartMonthFirstDay(const EngineContext &ctx)
{
    const QDate start = ctx.options().dStartDate;
    if (!start.isValid() || start.year() != ctx.values().iYear)
        return {};
    const QDate first = GetPeriodDate(ctx, PeriodOf(ctx, start), true);
    return first.isValid() ? first : QDate(start.year(), start.month(), 1);
}

DateRefusal CheckProcessDate(const EngineContext &ctx, const QDate &date, const QString &words, QString *message,
                             const QString &afterLogin)
{
    const auto refuse = [&](DateRefusal refusal, const QString &text) {
        if (message)
            *message = words + text;
        return refusal;
    };
    if (message)
        message->clear();
    // An invalid date, or one whose period is 0, counts as outside the year. The checks run in
    // order, so a date both before the start month and in a closed month reports the start.
    const int period = date.isValid() ? PeriodOf(ctx, date) : 0;
    if (period == 0)
        return refuse(DateRefusal::OutsideYear, QStringLiteral("应在本会计年内"));
    const QDate first = StartMonthFirstDay(ctx);
    if (first.isValid() && date < first)
        return refuse(DateRefusal::BeforeStart,
                      QStringLiteral("应大于等于系统启用日期") + first.toString(QStringLiteral("yyyy-MM-dd")));
    if (period <= ctx.values().iLastClosedPeriod)
        return refuse(DateRefusal::Closed, QStringLiteral("所在月已结账，请重新输入日期"));
    if (date > ctx.values().dLoginDate)
        return refuse(DateRefusal::AfterLogin, afterLogin);
    return DateRefusal::None;
}
