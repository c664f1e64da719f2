/*
 * Gives the general ledger's lookups for one account and year. Init picks an open connection,
 * keeps its own copy and reads the year's calendar into ZzPeriods, and GetPeriod then scans that
 * calendar to map a date to a period number. Exchange rates and subject attributes are read
 * directly from the exch and code tables through the kept connection. These lookups give 0, null
 * or an invalid value when no row matches. Init must run before any lookup.
 */
#include "kit/zzpubfun.h"

#include "kit/kderror.h"

QDate ZzPeriods::PeriodDate(int monthIndex, int which) const
{
    // Indices run from 0 to Count()-1, and any `which` other than 0 gives the end date.
    if (monthIndex < 0 || monthIndex >= Count())
        return {};
    return which == 0 ? m_begin.at(monthIndex) : m_end.at(monthIndex);
}

ZzPubFun::ZzPubFun() = default;
ZzPubFun::~ZzPubFun() = default;

void ZzPubFun::Init(const QString &cFlag, KdDatabase *loginDb, KdDatabase *db, const QString &cAccId,
                    int iYear, const QString &cUserName, const QDate &dLoginDate,
                    const QString &loginText)
{
    Q_UNUSED(cFlag)
    Q_UNUSED(cUserName)
    Q_UNUSED(dLoginDate)
    Q_UNUSED(loginText)

    const KdDatabase *source = db && db->IsOpen() ? db : loginDb;
    if (!source || !source->IsOpen())
        throw KdError(QStringLiteral("总账公共对象没有可用的数据库连接"));
    // The kept copy outlives the callers' pointers, and m_accId and m_year must be set before
    // loadCalendar, whose query binds them.
    m_db = *source;
    m_accId = cAccId;
    m_year = iYear;
    loadCalendar(m_db);
}

void ZzPubFun::Terminate()
{
    m_db.Close();
    m_accId.clear();
    m_year = 0;
    m_periods = {};
}

void ZzPubFun::loadCalendar(KdDatabase &db)
{
    // Clearing the calendar first keeps a repeated Init from appending to the previous year's
    // periods.
    m_periods = {};
    const auto rs = db.OpenRecordset(
        QStringLiteral("SELECT iID, dBegin, dEnd FROM kdsystem.Zy_Period"
                       " WHERE cAcc_ID = ? AND iYear = ? ORDER BY iID"),
        {m_accId, m_year});
    // Rows come ordered by iID, so index i holds the i-th period and GetPeriod reports it as i+1.
    for (; !rs->IsEOF(); rs->MoveNext()) {
        m_periods.m_begin.append(rs->Date(QStringLiteral("dBegin")));
        m_periods.m_end.append(rs->Date(QStringLiteral("dEnd")));
    }
}

int ZzPubFun::GetPeriod(const QDate &date) const
{
    if (!date.isValid())
        return 0;
    // Both ends are inclusive and the first match wins, so a date inside the third row's range
    // gives 3.
    for (int i = 0; i < m_periods.Count(); ++i) {
        if (date >= m_periods.m_begin.at(i) && date <= m_periods.m_end.at(i))
            return i + 1;
    }
    return 0;
}

double ZzPubFun::GetExchRate(const QString &currencyName, int mode, const QDate &date) const
{
    // A date outside the calendar maps to period 0, which GetPeriodExchRate turns into a rate of
    // 0; any mode other than 2 reads the day rate.
    if (mode == 2)
        return GetPeriodExchRate(currencyName, GetPeriod(date));
    if (!m_db.IsOpen() || !date.isValid())
        return 0;
    const QVariant rate = m_db.Scalar(
        QStringLiteral("SELECT nflat FROM exch WHERE cexch_name = ? AND itype = ? AND cDate = ?"),
        {currencyName, DayRate, date});
    return rate.isValid() ? rate.toDouble() : 0;
}

double ZzPubFun::GetPeriodExchRate(const QString &currencyName, int period) const
{
    // Only periods 1 to 12 are looked up, even when the calendar holds more rows.
    if (!m_db.IsOpen() || period < 1 || period > 12)
        return 0;
    const QVariant rate = m_db.Scalar(
        QStringLiteral("SELECT nflat FROM exch WHERE cexch_name = ? AND itype = ? AND iPeriod = ?"),
        {currencyName, PeriodRate, period});
    return rate.isValid() ? rate.toDouble() : 0;
}

std::unique_ptr<ZzSubject> ZzPubFun::GetSubject(const QString &code) const
{
    if (!m_db.IsOpen())
        return nullptr;
    const auto rs = m_db.OpenRecordset(
        QStringLiteral("SELECT ccode, ccode_name, cexch_name, bend, bcus, bsup, cother FROM code WHERE ccode = ?"),
        {code.trimmed()});
    if (rs->IsEOF())
        return nullptr;
    auto subject = std::make_unique<ZzSubject>();
    subject->cCode = rs->Text(QStringLiteral("ccode"));
    subject->cName = rs->Text(QStringLiteral("ccode_name")).trimmed();
    subject->cExchName = rs->Text(QStringLiteral("cexch_name")).trimmed();
    subject->bEnd = rs->Bool(QStringLiteral("bend"));
    subject->bCusSubj = rs->Bool(QStringLiteral("bcus"));
    subject->bVenSubj = rs->Bool(QStringLiteral("bsup"));
    subject->cCtrlSys = rs->Text(QStringLiteral("cother")).trimmed();
    return subject;
}

QVariant ZzPubFun::GetSubjAttrValue(const QString &code, int attribute) const
{
    const char *column = nullptr;
    switch (attribute) {
    // An unknown attribute returns before the query, so the column name formatted into the SQL
    // comes only from this list; 18 and 19 read the same column.
    case SubjGrade: column = "igrade"; break;
    case SubjDebit: column = "bproperty"; break;
    case SubjBookType: column = "cbook_type"; break;
    case SubjCurrency: column = "cexch_name"; break;
    case SubjVendor: column = "bsup"; break;
    case SubjDepartment: column = "bdept"; break;
    case SubjItemClass:
    case SubjItemClassOfLines: column = "cass_item"; break;
    case SubjLeaf: column = "bend"; break;
    default: return {};
    }
    if (!m_db.IsOpen())
        return {};
    const QVariant value = m_db.Scalar(
        QStringLiteral("SELECT %1 FROM code WHERE ccode = ?").arg(QLatin1String(column)),
        {code.trimmed()});
    // Text columns may come back padded, so they are trimmed.
    if (value.typeId() == QMetaType::QString)
        return value.toString().trimmed();
    return value;
}

bool ZzPubFun::GetSubjAttr(const QString &code, int attribute) const
{
    const QVariant value = GetSubjAttrValue(code, attribute);
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        // Only "1" or "true" in any case count as set; any other text, such as "Y", is false.
        return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    return value.isValid() && !value.isNull() && value.toLongLong() != 0;
}

int ZzPubFun::LastClosedPeriod() const
{
    // With no closed month, MAX gives null, which toInt turns into 0.
    return int(m_db.Scalar(QStringLiteral("SELECT MAX(iPeriod) FROM GL_mend WHERE bFlag <> 0")).toInt());
}
