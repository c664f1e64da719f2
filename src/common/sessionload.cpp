/*
 * Fills a session's fields and the side's options from AccInformation, the period register and the
 * closed-month table. Each option loader runs one query through forEachOption, which logs
 * OptionsMissing on an empty result and otherwise feeds rows to a lambda that matches cName and
 * parses the value. A KdError thrown while parsing is caught by the loader and logged as its own
 * fault, so fields set before the bad row keep their new values. Start dates are read per system
 * and turned into started flags. ReadPeriodState uses the side's start date and the session year
 * as they stand when it is called.
 */
#include "common/sessionload.h"

#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/launchchecks.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include <cmath>
#include <functional>
#include <optional>

namespace {

// The number an option text begins with: leading blanks skipped, then an
// optional sign, digits and one decimal point. An empty text is 0; a text
// that does not begin with a number ("abc") has none.
std::optional<double> leadingNumber(const QString &text)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return 0.0;
    qsizetype end = 0;
    if (s[end] == u'-' || s[end] == u'+')
        ++end;
    bool point = false;
    while (end < s.size() && (s[end].isDigit() || (s[end] == u'.' && !point))) {
        point = point || s[end] == u'.';
        ++end;
    }
    bool ok = false;
    const double value = s.left(end).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// A whole option value in [low, high], rounded half to even; KdError names
// the option when it is not a number or outside.
int optionNumber(const QString &name, const QString &text, int low, int high)
{
    const std::optional<double> number = leadingNumber(text);
    if (!number)
        throw KdError(QStringLiteral("参数%1的值“%2”不是数字").arg(name, text));
    // std::nearbyint follows the current rounding mode, which by default rounds ties to even. So
    // "2.5" gives 2 and "3.5" gives 4, while "255.6" gives 256 and is refused by optionByte.
    const double value = std::nearbyint(*number);
    if (value < low || value > high)
        throw KdError(QStringLiteral("参数%1的值“%2”超出范围(%3-%4)").arg(name, text).arg(low).arg(high));
    return int(value);
}

int optionByte(const QString &name, const QString &text)
{
    return optionNumber(name, text, 0, 255);
}

bool isTrueText(const QString &text)
{
    // Only the word TRUE, in any case, counts as true; "1" or "yes" read as false.
    return text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

QString trimmedText(const KdRecordset &rs, const QString &field)
{
    return rs.Text(field).trimmed();
}

// Hands each row of an option query to `apply` until it returns false;
// logs OptionsMissing when there is no row.
void forEachOption(KdDatabase &db, MessageLog &log, const QString &sql, const QVariantList &params,
                   const std::function<bool(const KdRecordset &)> &apply)
{
    auto rs = db.OpenRecordset(sql, params);
    // An empty result is only logged, so every field of the caller keeps its previous value.
    if (rs->IsEmpty()) {
        log.add(SessionLoad::OptionsMissing, MsgStyle::Warning);
        return;
    }
    for (; !rs->IsEOF(); rs->MoveNext()) {
        if (!apply(*rs))
            break;
    }
}

} // namespace

namespace SessionLoad {

void ReadPubPara(KdDatabase &db, SessionContext &s, MessageLog &log)
{
    // Rows come in cID order. If a name appeared twice, the later row would win, since each branch
    // overwrites its field.
    const QString sql = QStringLiteral(
        "SELECT cName, cValue, cDefault FROM AccInformation WHERE cSysID = 'AA' AND cName IN "
        "('iStrsQuanDecDgt', 'iBillPrice', 'iExchRateDecDgt', 'iXchgRateStl', 'bJSFL', "
        "'iCtlStlCust', 'iCtlStlProvid', 'cSysVersion', 'bRemote', 'cID') ORDER BY cID");
    const auto apply = [&s](const KdRecordset &rs) {
        const QString name = rs.Text(QStringLiteral("cName"));
        // A blank cValue falls back to the trimmed cDefault, so an option left empty takes its
        // default.
        QString value = trimmedText(rs, QStringLiteral("cValue"));
        if (value.isEmpty())
            value = trimmedText(rs, QStringLiteral("cDefault"));
        // iXchgRateStl maps TRUE to 2 and anything else to 1. cSysVersion must match its text
        // exactly, with no case folding.
        if (name == QLatin1String("iBillPrice"))
            s.iPriceDecDgt = optionByte(name, value);
        else if (name == QLatin1String("iExchRateDecDgt"))
            s.iExchRateDecDgt = optionByte(name, value);
        else if (name == QLatin1String("iXchgRateStl"))
            s.iXchgRateStl = isTrueText(value) ? 2 : 1;
        else if (name == QLatin1String("iStrsQuanDecDgt"))
            s.iQuanDecDgt = optionByte(name, value);
        else if (name == QLatin1String("bJSFL"))
            s.bJSFL = isTrueText(value);
        else if (name == QLatin1String("cSysVersion"))
            s.bIndustry = value == QStringLiteral("工业");
        else if (name == QLatin1String("bRemote"))
            s.bRemote = ReadsTrue(value);
        else if (name == QLatin1String("cID"))
            s.cRemoteID = value;
        return true;
    };
    // A bad value is reported like the other loaders do, not thrown at the caller.
    try {
        forEachOption(db, log, sql, {}, apply);
    } catch (const KdError &e) {
        // The fault text is followed by the error's description on a new line. Rows after the bad
        // one are not read.
        log.add(SharedOptionsFault + QLatin1Char('\n') + e.description(), MsgStyle::Warning);
    }
    // This is set after the try, whatever the rows hold, so bCtlStl is false after every call that
    // returns.
    s.bCtlStl = false;
}

void ReadCodeLevels(KdDatabase &db, SessionContext &s, MessageLog &log)
{
    const QString sql = QStringLiteral(
        "SELECT cName, cValue, cDefault FROM AccInformation WHERE cSysID = 'AA' AND cName IN "
        "('cGoodClass', 'cCustClass', 'cAreaClass', 'cProvClass', 'cDepLevel', 'cSettleLevel', "
        "'cGradeLevel') ORDER BY cID");
    const auto apply = [&s, &log](const KdRecordset &rs) {
        // An empty default stops the whole loop with a warning. Code levels from earlier rows stay
        // set, and later rows are not read.
        const QString fallback = trimmedText(rs, QStringLiteral("cDefault"));
        if (fallback.isEmpty()) {
            log.add(QStringLiteral("系统初始化设置表中设置数据的默认值不能为空!"), MsgStyle::Warning);
            return false;
        }
        QString value = trimmedText(rs, QStringLiteral("cValue"));
        // A value whose first character is U+0000 is treated like an empty one and takes the
        // default.
        if (value.isEmpty() || value.at(0).unicode() == 0)
            value = fallback;
        const QString name = rs.Text(QStringLiteral("cName"));
        if (name == QLatin1String("cGoodClass"))
            s.cGoodClass = value;
        else if (name == QLatin1String("cCustClass"))
            s.cCustClass = value;
        else if (name == QLatin1String("cAreaClass"))
            s.cAreaClass = value;
        else if (name == QLatin1String("cProvClass"))
            s.cProvClass = value;
        else if (name == QLatin1String("cDepLevel"))
            s.cDepLevel = value;
        else if (name == QLatin1String("cSettleLevel"))
            s.cSettleLevel = value;
        else if (name == QLatin1String("cGradeLevel"))
            s.cGradeLevel = value;
        return true;
    };
    try {
        forEachOption(db, log, sql, {}, apply);
    } catch (const KdError &) {
        // Unlike ReadPubPara, this drops the error's description and logs only the fixed fault
        // text.
        log.add(SharedOptionsFault, MsgStyle::Warning);
    }
}

void ReadAccPara(KdDatabase &db, const QString &side, AccPara &p, MessageLog &log, bool *saCredit)
{
    const bool receivables = side == QLatin1String("AR");
    // The two sides keep the same fields under different option names, so each field accepts
    // either name; for example, iGatherVertStyle or iDealVertStyle both set iVertStyle.
    const auto apply = [&p, receivables](const KdRecordset &rs) {
        const QString name = rs.Text(QStringLiteral("cName"));
        // A blank value stays blank; only a missing one takes the default.
        const QString value = rs.IsNull(QStringLiteral("cValue")) ? trimmedText(rs, QStringLiteral("cDefault"))
                                                                  : trimmedText(rs, QStringLiteral("cValue"));
        const auto is = [&name](const char *key) { return name == QLatin1String(key); };
        // Flag options here count only the exact text "1" as true. iAlertDays may be negative, so
        // it is checked against the 16-bit signed range rather than 0-255. bAPSubj is read only on
        // the receivables side; on payables the field keeps its previous value.
        if (is("iGatherVertStyle") || is("iDealVertStyle"))
            p.iVertStyle = optionByte(name, value);
        else if (is("iSetGatherConBasis") || is("iSetDealBasis"))
            p.iSetBasis = optionByte(name, value);
        else if (is("iSetProdSellBasis") || is("iSetPurBasis"))
            p.iSetProdBasis = optionByte(name, value);
        else if (is("iBGatherVertStyle") || is("iImprestStyle"))
            p.iImprestStyle = optionByte(name, value);
        else if (is("bFitSettleSht"))
            p.bFitSettleSht = value == QLatin1String("1");
        else if (is("iMakeShtStyle") || is("iMakShtStyle"))
            p.iMakeShtStyle = optionByte(name, value);
        else if (is("iCtlMakeShtStyle")) {
            // For example, a stored 3 becomes 2, while 0, 1 and 2 pass through unchanged.
            const int style = optionByte(name, value);
            p.iCtlMakeShtStyle = style == 3 ? 2 : style;   // summary vouchers are not offered here
        } else if (is("iExchgeStyle"))
            p.iExchgeStyle = optionByte(name, value);
        else if (is("bDispCurAgio"))
            p.bDispCurAgio = value == QLatin1String("1");
        else if (is("iAlertStyle"))
            p.iAlertStyle = optionByte(name, value);
        else if (is("iAlertDays"))
            p.iAlertDays = optionNumber(name, value, -32768, 32767);
        else if (is("iRegDateStyle"))
            p.iRegDateStyle = optionByte(name, value);
        else if (is("bAPSubj") && receivables)
            p.bAPSubj = value == QLatin1String("1");
        else if (is("iBadAccDeal"))
            p.iBadAccDeal = optionByte(name, value);
        return true;
    };
    try {
        // The sales credit option is read first, from the SA row with cID '135' whatever the side;
        // a null value reads as false. If this read throws, the side's options are not read at all
        // and SideOptionsFault is logged.
        const QVariant credit =
            db.Scalar(QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = 'SA' AND cID = '135'"));
        if (saCredit)
            *saCredit = isTrueText(credit.toString().trimmed());
        forEachOption(db, log,
                      QStringLiteral("SELECT cName, cValue, cDefault FROM AccInformation WHERE cSysID = ? ORDER BY cID"),
                      {side}, apply);
    } catch (const KdError &) {
        log.add(SideOptionsFault, MsgStyle::Warning);
    }
}

QString StartDateKey(const QString &sys)
{
    // Sales keeps its start date under dSaleStartDate. Any other system code is upper-cased into
    // d<SYS>StartDate, so "gl" becomes dGLStartDate.
    if (sys.compare(QLatin1String("SA"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("dSaleStartDate");
    return QStringLiteral("d") + sys.toUpper() + QStringLiteral("StartDate");
}

QDate OptionDate(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    if (!value.isValid() || value.isNull())
        return {};
    return TypedDate(value);
}

QVariant ReadSysStartDate(KdDatabase &db, const QString &accId, const QString &sys)
{
    // The key is matched case-insensitively, and only the first row returned is used.
    auto rs = db.OpenRecordset(QStringLiteral("SELECT cValue FROM AccInformation WHERE lower(cName) = lower(?)"),
                               {StartDateKey(sys)});
    if (rs->IsEmpty())
        return {};
    // The value is taken as text, so callers get a string unless the GL branch below replaces it
    // with a QDate.
    const QVariant stored = rs->Text(QStringLiteral("cValue"));
    // A GL date that falls inside an account period is replaced by that period's first day. A
    // value that does not parse, or lies outside every period, is returned as stored.
    if (sys.compare(QLatin1String("GL"), Qt::CaseInsensitive) == 0) {
        const QDate date = OptionDate(stored);
        if (date.isValid()) {
            const QDate first = ReadPeriodFirstDay(db, accId, date);
            if (first.isValid())
                return first;
        }
    }
    return stored;
}

QDate ReadPeriodFirstDay(KdDatabase &db, const QString &accId, const QDate &date)
{
    auto rs = db.OpenRecordset(QStringLiteral("SELECT iYear, iID FROM kdsystem.Zy_Period "
                                              "WHERE cAcc_ID = ? AND ? BETWEEN dBegin AND dEnd"),
                               {accId, date});
    if (rs->IsEmpty())
        return {};
    // The period's iYear and iID serve as calendar year and month, so period 4 of year Y gives the
    // 1st of April of Y. An iID outside 1-12 makes an invalid QDate.
    return QDate(rs->Int(QStringLiteral("iYear")), rs->Int(QStringLiteral("iID")), 1);
}

void ReadStartedFlags(KdDatabase &db, SessionContext &s)
{
    // A system counts as started only when its stored start date parses to a valid date; a missing
    // row or unreadable text leaves it not started.
    const auto started = [&](const char *sys) {
        return OptionDate(ReadSysStartDate(db, s.cAccId, QLatin1String(sys))).isValid();
    };
    s.bGLStarted = started("GL");
    s.bSAStarted = started("SA");
    s.bRPStarted = started("RP");
    s.bPUStarted = started("PU");
    s.bARStarted = started("AR");
    s.bAPStarted = started("AP");
    // Estimated payables are offered only where inventory accounting keeps
    // the goods received: the account records its start date.
    s.bIAStarted = started("IA");
}

void ReadPeriodState(const EngineContext &ctx, SessionContext &s, const AccPara &p)
{
    const QDate start = p.dStartDate;
    // The side's start date sets the start month only when it lies in the session year. A start in
    // month 4 of iYear gives 4, while a start in an earlier year gives 1.
    s.iStartMonth = start.isValid() && start.year() == s.iYear ? start.month() : 1;
    // With start month 4 and nothing closed yet, iLastClosedPeriod becomes 3.
    s.iLastClosedPeriod = qMax(LastClosedPeriod(ctx, s.cFlag), s.iStartMonth - 1);
    // This has to follow the start month, because the first day is asked for that month.
    s.dStartMonthBegin = GetPeriodDate(ctx, s.iStartMonth, true);
}

} // namespace SessionLoad
