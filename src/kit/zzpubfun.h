#pragma once

#include "kit/kddatabase.h"
#include "kit/zzledger.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <memory>

// The accounting calendar of one account year.
class ZzPeriods
{
public:
    // First (which 0) or last (which 1) day of month index `monthIndex`
    // (0-based); an invalid date outside the year.
    QDate PeriodDate(int monthIndex, int which) const;
    int Count() const { return int(m_begin.size()); }

private:
    friend class ZzPubFun;
    QVector<QDate> m_begin;
    QVector<QDate> m_end;
};

// One general-ledger subject.
struct ZzSubject
{
    QString cCode;
    QString cName;
    QString cExchName;      // currency of a foreign-currency subject, "" otherwise
    QString cExchNameLet;
    bool bEnd = false;      // a leaf subject
    bool bCusSubj = false;  // kept per customer
    bool bVenSubj = false;  // kept per vendor
    QString cCtrlSys;       // module that controls the subject ("AP", "AR" or "")
};

// The general ledger's public object: calendar, exchange rates, subjects.
class ZzPubFun
{
public:
    // Attribute numbers of GetSubjAttr / GetSubjAttrValue.
    enum SubjAttribute {
        SubjGrade = 6,              // level of the code (number)
        SubjDebit = 7,              // balance direction: True debit
        SubjBookType = 8,           // book format text
        SubjCurrency = 10,          // currency name, "" when none
        SubjVendor = 16,            // kept per vendor
        SubjDepartment = 17,        // kept per department
        SubjItemClass = 18,         // item class, "" when none
        SubjItemClassOfLines = 19,  // the same item class
        SubjLeaf = 29               // the subject has no children
    };
    // Kinds of rows in the exch table.
    enum RateType { PeriodRate = 1, DayRate = 2, MonthEndRate = 3 };

    ZzPubFun();
    ~ZzPubFun();

    // Reads the calendar of the account year from kdsystem.Zy_Period. Keeps
    // a share of `db` (or of `loginDb` when db is not open) for its lookups.
    void Init(const QString &cFlag, KdDatabase *loginDb, KdDatabase *db, const QString &cAccId,
              int iYear, const QString &cUserName, const QDate &dLoginDate,
              const QString &loginText = {});
    void Terminate();

    int GetPeriod(const QDate &date) const;           // 1-12, 0 outside the year
    const ZzPeriods &Periods() const { return m_periods; }
    // Rate of a currency by name: mode 1 the day rate of the date, mode 2
    // the rate of the date's accounting period; 0 when none is kept.
    double GetExchRate(const QString &currencyName, int mode, const QDate &date) const;
    // The rate of accounting period 1-12 of the year; 0 when none is kept.
    double GetPeriodExchRate(const QString &currencyName, int period) const;
    // Nothing for an unknown code.
    std::unique_ptr<ZzSubject> GetSubject(const QString &code) const;
    // A flag attribute of a subject (SubjAttribute); False for an unknown
    // subject or attribute.
    bool GetSubjAttr(const QString &code, int attribute) const;
    // Any attribute as stored: a number, a flag or a trimmed text; invalid
    // for an unknown subject or attribute.
    QVariant GetSubjAttrValue(const QString &code, int attribute) const;

    // ---- what the ledgers use of the general ledger
    ZzLedgerStyle LedgerStyle() const { return ZzLedger::ReadLedgerStyle(m_db); }
    ZzBookOptions BookOptions() const { return ZzLedger::ReadBookOptions(m_db); }
    QString GetOption(const QString &system, const QString &name) const
    {
        return ZzLedger::GetOption(m_db, system, name);
    }
    QStringList GetPrnSet(const QString &templateName) const { return ZzLedger::GetPrnSet(m_db, templateName); }
    void SavePrnSet(const QString &templateName, const QStringList &setting) const
    {
        ZzLedger::SavePrnSet(m_db, templateName, setting);
    }
    static void LayBookPages(QList<QStringList> &rows, int pageRows, const QList<int> &sumCols,
                             const QList<int> &balCols, int digestCol)
    {
        ZzLedger::LayBookPages(rows, pageRows, sumCols, balCols, digestCol);
    }
    ZzBalance CusSubjBalance(const QString &code, int month, const QString &customer, bool yearSums,
                             bool includeUnposted) const
    {
        return ZzLedger::SubjBalance(m_db, true, code, month, customer, yearSums, includeUnposted);
    }
    ZzBalance VenSubjBalance(const QString &code, int month, const QString &vendor, bool yearSums,
                             bool includeUnposted) const
    {
        return ZzLedger::SubjBalance(m_db, false, code, month, vendor, yearSums, includeUnposted);
    }
    // Total-line captions by the general ledger's last closed period.
    QString MonthSumLabel(int period) const { return ZzLedger::MonthSumLabel(period, LastClosedPeriod()); }
    QString CumSumLabel(int period, int lastMonth, bool leaf) const
    {
        return ZzLedger::CumSumLabel(period, LastClosedPeriod(), lastMonth, leaf);
    }
    int LastClosedPeriod() const;   // 0 when no month is closed

private:
    void loadCalendar(KdDatabase &db);

    mutable KdDatabase m_db;   // its own share of the connection
    QString m_accId;
    int m_year = 0;
    ZzPeriods m_periods;
};
