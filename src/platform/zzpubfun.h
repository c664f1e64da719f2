#pragma once

#include "platform/kddatabase.h"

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
};

// The general ledger's public object: calendar, exchange rates, subjects.
class ZzPubFun
{
public:
    ZzPubFun();
    ~ZzPubFun();

    // Reads the calendar of the account year from kdsystem.Zy_Period.
    void Init(const QString &cFlag, KdDatabase *loginDb, KdDatabase *db, const QString &cAccId,
              int iYear, const QString &cUserName, const QDate &dLoginDate,
              const QString &loginText = {});
    void Terminate();

    int GetPeriod(const QDate &date) const;           // 1-12, 0 outside the year
    const ZzPeriods &Periods() const { return m_periods; }
    // Rate of a currency by name: mode 1 the rate of the date's period
    // table entry for the day, mode 2 the period's rate; 0 when none.
    double GetExchRate(const QString &currencyName, int mode, const QDate &date) const;
    std::unique_ptr<ZzSubject> GetSubject(const QString &code) const;
    // attribute 29: the subject is kept per counterparty.
    bool GetSubjAttr(const QString &code, int attribute) const;

private:
    KdDatabase *m_db = nullptr;
    QString m_accId;
    int m_year = 0;
    ZzPeriods m_periods;
};
