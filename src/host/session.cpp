#include "host/session.h"

#include "common/dates.h"
#include "common/launchchecks.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "common/values.h"
#include "kit/kderror.h"
#include "platform/kdlogin.h"
#include "kit/zzpubfun.h"

#include <QStringList>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace {

const QString kOptionsMissing = QStringLiteral("账套参数没有设置,请设置好后使用本系统！");
const QString kSharedOptionsFault =
    QStringLiteral("取公用账套参数信息出错,请检查AccInformation表参数设置是否正确!");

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
    return text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

QString trimmedText(const KdRecordset &rs, const QString &field)
{
    return rs.Text(field).trimmed();
}

// Hands each row of an option query to `apply` until it returns false;
// shows kOptionsMissing when there is no row.
void forEachOption(const QString &sql, const QVariantList &params,
                   const std::function<bool(const KdRecordset &)> &apply)
{
    auto rs = sessionDb().OpenRecordset(sql, params);
    if (rs->IsEmpty()) {
        ShowMsg(kOptionsMissing, MsgStyle::Warning);
        return;
    }
    for (; !rs->IsEOF(); rs->MoveNext()) {
        if (!apply(*rs))
            break;
    }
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

void readStartedFlags(SessionContext &s)
{
    const auto started = [](const char *sys) { return OptionDate(GetSysStartDate(QLatin1String(sys))).isValid(); };
    s.bGLStarted = started("GL");
    s.bSAStarted = started("SA");
    s.bRPStarted = started("RP");
    s.bPUStarted = started("PU");
    s.bARStarted = started("AR");
    s.bAPStarted = started("AP");
    s.bIAStarted = false;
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

// Start month, last closed month and the first day of the start month:
// the months before the start month count as closed.
void readPeriodState(SessionContext &s)
{
    const QDate start = gAccPara.dStartDate;
    s.iStartMonth = start.isValid() && start.year() == s.iYear ? start.month() : 1;
    s.iLastClosedPeriod = qMax(GetLastClosedPeriod(s.cFlag), s.iStartMonth - 1);
    s.dStartMonthBegin = GetPeriodDate(SessionEngineContext(), s.iStartMonth, true);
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
    readStartedFlags(gSession);
    readLoginServices(gSession);
    readOptions();
    prepareSuiteObjects(gSession);
    readSideStartDate();
    readPeriodState(gSession);
}

void RefreshSession()
{
    readLoginValues(gSession);
    readStartedFlags(gSession);
    readLoginServices(gSession);
    readOptions();
    readPeriodState(gSession);
}

void LoadPubPara(SessionContext &s)
{
    const QString sql = QStringLiteral(
        "SELECT cName, cValue, cDefault FROM AccInformation WHERE cSysID = 'AA' AND cName IN "
        "('iStrsQuanDecDgt', 'iBillPrice', 'iExchRateDecDgt', 'iXchgRateStl', 'bJSFL', "
        "'iCtlStlCust', 'iCtlStlProvid', 'cSysVersion', 'bRemote', 'cID') ORDER BY cID");
    const auto apply = [&s](const KdRecordset &rs) {
        const QString name = rs.Text(QStringLiteral("cName"));
        QString value = trimmedText(rs, QStringLiteral("cValue"));
        if (value.isEmpty())
            value = trimmedText(rs, QStringLiteral("cDefault"));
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
    // A bad value is reported like the other loaders do, not thrown at the host.
    try {
        forEachOption(sql, {}, apply);
    } catch (const KdError &e) {
        ShowMsg(kSharedOptionsFault + QLatin1Char('\n') + e.description(), MsgStyle::Warning);
    }
    s.bCtlStl = false;
}

void LoadCodeLevels(SessionContext &s)
{
    const QString sql = QStringLiteral(
        "SELECT cName, cValue, cDefault FROM AccInformation WHERE cSysID = 'AA' AND cName IN "
        "('cGoodClass', 'cCustClass', 'cAreaClass', 'cProvClass', 'cDepLevel', 'cSettleLevel', "
        "'cGradeLevel') ORDER BY cID");
    const auto apply = [&s](const KdRecordset &rs) {
        const QString fallback = trimmedText(rs, QStringLiteral("cDefault"));
        if (fallback.isEmpty()) {
            ShowMsg(QStringLiteral("系统初始化设置表中设置数据的默认值不能为空!"), MsgStyle::Warning);
            return false;
        }
        QString value = trimmedText(rs, QStringLiteral("cValue"));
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
        forEachOption(sql, {}, apply);
    } catch (const KdError &) {
        ShowMsg(kSharedOptionsFault, MsgStyle::Warning);
    }
}

void LoadAccPara(AccPara &p)
{
    const bool receivables = gSession.cFlag == QLatin1String("AR");
    const auto apply = [&p, receivables](const KdRecordset &rs) {
        const QString name = rs.Text(QStringLiteral("cName"));
        // A blank value stays blank; only a missing one takes the default.
        const QString value = rs.IsNull(QStringLiteral("cValue")) ? trimmedText(rs, QStringLiteral("cDefault"))
                                                                  : trimmedText(rs, QStringLiteral("cValue"));
        const auto is = [&name](const char *key) { return name == QLatin1String(key); };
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
        const QVariant credit = sessionDb().Scalar(
            QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = 'SA' AND cID = '135'"));
        gbSACredit = isTrueText(credit.toString().trimmed());
        forEachOption(QStringLiteral("SELECT cName, cValue, cDefault FROM AccInformation "
                                     "WHERE cSysID = ? ORDER BY cID"),
                      {gSession.cFlag}, apply);
    } catch (const KdError &) {
        ShowMsg(QStringLiteral("取私有账套信息出错！请重新设置账套选项！"), MsgStyle::Warning);
    }
}

QString StartDateKey(const QString &sys)
{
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
    return QDate::fromString(NormalizedDateText(value), QStringLiteral("yyyy/MM/dd"));
}

QVariant GetSysStartDate(const QString &sys)
{
    const QString system = sideOf(sys);
    auto rs = sessionDb().OpenRecordset(
        QStringLiteral("SELECT cValue FROM AccInformation WHERE lower(cName) = lower(?)"),
        {StartDateKey(system)});
    if (rs->IsEmpty())
        return {};
    const QVariant stored = rs->Text(QStringLiteral("cValue"));
    if (system.compare(QLatin1String("GL"), Qt::CaseInsensitive) == 0) {
        const QDate date = OptionDate(stored);
        if (date.isValid()) {
            const QDate first = GetPeriodFirstDay(date);
            if (first.isValid())
                return first;
        }
    }
    return stored;
}

QDate GetPeriodFirstDay(const QDate &date)
{
    auto rs = sessionDb().OpenRecordset(
        QStringLiteral("SELECT iYear, iID FROM kdsystem.Zy_Period "
                       "WHERE cAcc_ID = ? AND ? BETWEEN dBegin AND dEnd"),
        {gSession.cAccId, date});
    if (rs->IsEmpty())
        return {};
    return QDate(rs->Int(QStringLiteral("iYear")), rs->Int(QStringLiteral("iID")), 1);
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
        // start month in the options window, which is not part of the module yet.
        if (option->Text(QStringLiteral("cValue")) == QLatin1String("False"))
            return;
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
