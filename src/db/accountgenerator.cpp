/*
 * Fills an account with reproducible test data: archives, then purchase invoices whose amounts are
 * worked in whole cents. Separately, it writes those invoices' ledger rows as a baseline for
 * posting. generate takes every random value from one seeded Draw in a fixed order: rates,
 * archives, dates, then for each invoice its vendor, currency and lines. Changing that order
 * changes the rows a seed produces. Both generate and writeLedgerRows hold one KdTransaction and
 * commit it only after all their writes.
 */
#include "db/accountgenerator.h"

#include "db/invoicetotals.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include <QStringList>
#include <QVector>
#include <algorithm>
#include <limits>
#include <random>

namespace {

constexpr int TaxRate = 13;           // percent, special VAT invoice
constexpr int Departments = 5;
constexpr int Persons = 10;
constexpr int Classes = 3;
constexpr int Inventories = 20;
constexpr const char *InvoiceType = "01";

// std::mt19937_64 is the same sequence everywhere; the distributions of the
// standard library are not, so draws are taken by hand.
class Draw
{
public:
    explicit Draw(quint32 seed) : m_engine(seed) {}
    // Gives a value from 0 to n-1 from one engine draw. n must be at least 1; every call here
    // passes a positive range.
    qint64 below(qint64 n) { return qint64(m_engine() % quint64(n)); }
    // Both ends are included: between(70500, 72500) picks one of 2,001 values.
    qint64 between(qint64 low, qint64 high) { return low + below(high - low + 1); }
    // share is resolved in millionths: 0.25 passes when the draw mod 1,000,000 is below 250,000,
    // and 1.0 always passes. A share of 0 takes no draw at all, so the draws that follow differ
    // from runs with a positive share.
    bool chance(double share) { return share > 0 && double(m_engine() % 1000000) < share * 1000000.0; }

private:
    std::mt19937_64 m_engine;
};

// Whole cents times a rate in ten-thousandths, rounded to cents half up
// (amounts here are never negative).
qint64 convertCents(qint64 cents, qint64 rate4)
{
    // Worked: 12,345 cents at rate 70,500 gives (870,322,500 + 5,000) / 10,000 = 87,032 cents. At
    // rate 10,000 the amount comes back unchanged.
    return (cents * rate4 + 5000) / 10000;
}

Money cents(qint64 value)
{
    // Money counts hundredths of a cent here, so 150 cents becomes 15,000 units.
    return Money::fromUnits(value * 100);
}

QVariant money(Money value)
{
    return QVariant::fromValue(value);
}

QString code(const char *prefix, qint64 number, int width)
{
    // code("G", 7, 3) gives "G007"; a longer number is not cut, so code("G", 12345, 3) gives
    // "G12345".
    return QLatin1String(prefix) + QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
}

QStringList columnList(const char *list)
{
    return QString::fromLatin1(list).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

qint64 maxId(KdDatabase &db, const QString &sql)
{
    return db.Scalar(sql).toLongLong();
}

void insertAll(KdDatabase &db, const QString &table, const char *names, const QList<QVariantList> &rows)
{
    KdBulkInsert bulk(db, table, columnList(names));
    for (const QVariantList &row : rows)
        bulk.AddRow(row);
    bulk.Finish();
}

// The foreign currency's monthly rate (ten-thousandths), adding what is missing.
QVector<qint64> monthlyRates(KdDatabase &db, const AccountGenerator::Options &options, Draw &draw)
{
    const QString name = options.foreignCurrency;
    // The currency row is added only when its name is absent, and its other columns take fixed
    // values.
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM foreigncurrency WHERE cexch_name = ?"), {name}).isValid())
        db.Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, cexch_code, bcal, idec, nerror, iotherused)"
                                  " VALUES (?, 'USD', 1, 4, 0.0001, 0)"),
                   {name});
    // Thirteen slots let a month number index the vector directly. Slot 0 stays 0 and is never
    // read, since month() is 1 to 12.
    QVector<qint64> rates(13, 0);
    for (int period = 1; period <= 12; ++period) {
        const QVariant stored = db.Scalar(
            QStringLiteral("SELECT nflat FROM exch WHERE cexch_name = ? AND iPeriod = ? AND itype = 1"), {name, period});
        if (stored.isValid() && stored.toDouble() > 0) {
            // A stored rate is kept in ten-thousandths, so 7.1234 becomes 71,234. Only missing or
            // non-positive months take a draw, so a rerun on the same account draws fewer values
            // and every later draw shifts.
            rates[period] = qRound64(stored.toDouble() * 10000);
            continue;
        }
        // A drawn rate lies between 7.0500 and 7.2500 and is stored as a decimal.
        rates[period] = draw.between(70500, 72500);
        db.Execute(QStringLiteral("INSERT INTO exch (cexch_name, iPeriod, itype, nflat) VALUES (?, ?, 1, ?)"),
                   {name, period, double(rates[period]) / 10000});
    }
    return rates;
}

// The codes every invoice head copies from its vendor.
struct Vendor
{
    QString code;
    QString department;
    QString person;
    QString payCode;
};

QVector<Vendor> addArchives(KdDatabase &db, const AccountGenerator::Options &options, Draw &draw)
{
    QList<QVariantList> rows;
    // Each archive table numbers its own codes G01, G02 and so on. Vendors refer to them below by
    // drawing numbers in the same ranges.
    for (int i = 1; i <= Classes; ++i)
        rows.append({code("G", i, 2), QStringLiteral("生成供应商分类%1").arg(i), 1, 1});
    insertAll(db, QStringLiteral("VendorClass"), "cVCCode,cVCName,iVCGrade,bVCEnd", rows);

    rows.clear();
    for (int i = 1; i <= Departments; ++i)
        rows.append({code("G", i, 2), QStringLiteral("生成部门%1").arg(i), 1, 1});
    insertAll(db, QStringLiteral("Department"), "cDepCode,cDepName,iDepGrade,bDepEnd", rows);

    rows.clear();
    // Person i goes to department (i-1) mod 5 + 1, so persons 1 and 6 go to G01, and persons 5 and
    // 10 to G05.
    for (int i = 1; i <= Persons; ++i)
        rows.append({code("G", i, 3), QStringLiteral("业务员%1").arg(i), code("G", (i - 1) % Departments + 1, 2),
                     QStringLiteral("采购员")});
    insertAll(db, QStringLiteral("Person"), "cPersonCode,cPersonName,cDepCode,cPersonProp", rows);

    insertAll(db, QStringLiteral("PayCondition"),
              "cPayCode,cPayName,iPayCreDays,iPayFaDays1,iPayFaRate1,iPayFaDays2,iPayFaRate2",
              {{QStringLiteral("G1"), QStringLiteral("2/10,1/20,n/30"), 30, 10, 2.0, 20, 1.0},
               {QStringLiteral("G2"), QStringLiteral("n/30"), 30, 0, 0.0, 0, 0.0},
               {QStringLiteral("G3"), QStringLiteral("n/60"), 60, 0, 0.0, 0, 0.0}});

    rows.clear();
    for (int i = 1; i <= Inventories; ++i)
        rows.append({code("G", i, 4), QStringLiteral("生成存货%1").arg(i), QStringLiteral("个"), TaxRate});
    insertAll(db, QStringLiteral("Inventory"), "cInvCode,cInvName,cInvM_Unit,iTaxRate", rows);

    QVector<Vendor> vendors;
    rows.clear();
    const QDate since = options.from.addYears(-1);
    for (int i = 1; i <= options.vendors; ++i) {
        // Department, person and payment terms are drawn independently, so a vendor's person need
        // not sit in its department. Width 1 gives payment codes G1 to G3, matching the
        // PayCondition rows.
        const Vendor vendor{code("G", i, 5), code("G", draw.between(1, Departments), 2),
                            code("G", draw.between(1, Persons), 3), code("G", draw.between(1, 3), 1)};
        vendors.append(vendor);
        // The credit line is 100,000 to 10,000,000 in steps of 10,000. The development date is one
        // year before the first invoice date.
        rows.append({vendor.code, QStringLiteral("生成供应商%1有限公司").arg(i), QStringLiteral("供应商%1").arg(i),
                     code("G", draw.between(1, Classes), 2), vendor.person, vendor.department, vendor.payCode,
                     double(draw.between(10, 1000) * 10000), 30, since});
    }
    insertAll(db, QStringLiteral("Vendor"),
              "cVenCode,cVenName,cVenAbbName,cVCCode,cVenPPerson,cVenDepart,cVenPayCond,iVenCreLine,iVenCreDate,"
              "dVenDevDate",
              rows);
    return vendors;
}

} // namespace

AccountGenerator::Totals AccountGenerator::generate(KdDatabase &db, const Options &given)
{
    Options options = given;
    // If either date is invalid, both are replaced by this calendar year, so a single given date
    // is dropped.
    if (!options.from.isValid() || !options.to.isValid()) {
        const int year = QDate::currentDate().year();
        options.from = QDate(year, 1, 1);
        options.to = QDate(year, 12, 31);
    }
    // The check runs after the defaults are filled in. Equal dates put every invoice on one day.
    // Zero invoices still writes the archives and rates.
    if (options.vendors < 1 || options.invoices < 0 || options.linesPerInvoice < 1 || options.from > options.to)
        throw KdError(QStringLiteral("生成账套的参数不合理"));

    Draw draw(options.seed);
    Totals totals;
    KdTransaction transaction(db);
    const QVector<qint64> rates = monthlyRates(db, options, draw);
    const QVector<Vendor> vendors = addArchives(db, options, draw);
    totals.vendors = vendors.size();

    // Dates first, in order, so that numbers follow dates.
    QVector<QDate> dates(options.invoices);
    // days is zero or more after the check. A non-leap year from January 1 to December 31 gives
    // 364, that is, offsets 0 to 364.
    const qint64 days = options.from.daysTo(options.to);
    for (QDate &date : dates)
        date = options.from.addDays(draw.between(0, days));
    // Sorting the dates makes the invoice codes, taken from rising head ids, also rise with date.
    std::sort(dates.begin(), dates.end());

    // Ids continue from the highest each table holds; COALESCE makes an empty table start at 1.
    qint64 headId = maxId(db, QStringLiteral("SELECT COALESCE(MAX(PBVID), 0) FROM PurBillVouch"));
    qint64 lineId = maxId(db, QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM PurBillVouchs"));
    const QString type = QLatin1String(InvoiceType);
    // The heads carry their lines' sums: the load's one summing at its end
    // writes none of them again.
    Schema::loadInvoicesInBulk(db, false, [&] {
        KdBulkInsert heads(db, QStringLiteral("PurBillVouch"),
                           columnList("PBVID,cPBVBillType,cPBVCode,dPBVDate,dSDate,cUnitCode,cVenCode,cDepCode,"
                                      "cPersonCode,cexch_name,cExchRate,cPayCode,bNegative,iPBVTaxRate,cPBVMaker,"
                                      "cPBVVerifier,bFirst,iLinesAmount_f,iLinesAmount,iLinesPaid_f,iLinesPaid"));
        KdBulkInsert lines(db, QStringLiteral("PurBillVouchs"),
                           columnList("ID,PBVID,cInvCode,iPBVQuantity,iOriCost,iOriMoney,iOriTaxPrice,iOriSum,iCost,"
                                      "iMoney,iTaxPrice,iSum,iTaxRate,iOriTotal,iTotal"));
        for (int i = 0; i < options.invoices; ++i) {
            const QDate date = dates.at(i);
            // With oneVendor no vendor draw is taken, so every later draw differs from a run
            // without it.
            const Vendor &vendor = vendors.at(options.oneVendor ? 0 : int(draw.below(vendors.size())));
            const bool foreign = draw.chance(options.foreignShare);
            // The rate is chosen by the month of the invoice date, whatever its year. Local
            // invoices use 10,000, which convertCents leaves unchanged.
            const qint64 rate4 = foreign ? rates.at(date.month()) : 10000;
            ++headId;
            Money headSum, headOriSum;
            for (int line = 0; line < options.linesPerInvoice; ++line) {
                // Worked line: quantity 3 at 1,999 cents gives oriMoney 5,997. Its tax is (77,961
                // + 50) / 100 = 800 cents, rounded half up to the cent.
                const qint64 quantity = draw.between(1, 100);
                const qint64 priceCents = draw.between(100, 500000);
                const qint64 oriMoney = priceCents * quantity;
                const qint64 oriTax = (oriMoney * TaxRate + 50) / 100;
                const qint64 localMoney = convertCents(oriMoney, rate4);
                const qint64 localTax = convertCents(oriTax, rate4);
                // The unit cost is converted in Money units, not in cents, so it keeps hundredths
                // of a cent. 1,999 cents at 70,500 gives 1,409,295 units, that is, 140.9295.
                const Money cost = Money::fromUnits((priceCents * 100 * rate4 + 5000) / 10000);
                // The local sum adds the converted amount and the converted tax, each rounded on
                // its own, rather than converting the gross amount once.
                const Money sum = cents(localMoney + localTax);
                const Money oriSum = cents(oriMoney + oriTax);
                // Values are matched by position against the column list given to lines above;
                // iOriTotal and iTotal start at zero.
                lines.AddRow({++lineId, headId, code("G", draw.between(1, Inventories), 4), double(quantity),
                              money(cents(priceCents)), money(cents(oriMoney)), money(cents(oriTax)), money(oriSum),
                              money(cost), money(cents(localMoney)), money(cents(localTax)), money(sum),
                              double(TaxRate), money(Money()), money(Money())});
                headSum += sum;
                headOriSum += oriSum;
                ++totals.lines;
            }
            // The head code is "G" plus the id padded to eight digits. The vendor code fills both
            // unit and vendor columns. The verifier option serves as maker and verifier, so
            // writeLedgerRows picks these invoices up. Paid amounts start at zero.
            heads.AddRow({headId, type, code("G", headId, 8), date, date, vendor.code, vendor.code, vendor.department,
                          vendor.person, foreign ? options.foreignCurrency : options.localCurrency, double(rate4) / 10000,
                          vendor.payCode, 0, double(TaxRate), options.verifier, options.verifier, 0, money(headOriSum),
                          money(headSum), money(Money()), money(Money())});
            totals.sum += headSum;
            totals.oriSum += headOriSum;
            ++totals.invoices;
            if (foreign)
                ++totals.foreignInvoices;
        }
        // Each bulk insert holds a transaction level: the inner one ends first.
        lines.Finish();
        heads.Finish();
    });
    transaction.commit();
    return totals;
}

qint64 AccountGenerator::writeLedgerRows(KdDatabase &db, int pageInvoices)
{
    KdTransaction transaction(db);
    const QString typeClass = db.Scalar(QStringLiteral("SELECT cTypeClass FROM Ap_VouchType WHERE cTypeCode = ?"),
                                        {QLatin1String(InvoiceType)})
                                  .toString();
    // The debit side is 0, as the engine books it: a Null would drop the
    // row from every open balance.
    KdStatement insert = db.Prepare(QStringLiteral(
        "INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchSType, cVouchID, dVouchDate, dRegDate, cDigest, cDwCode,"
        " cDeptCode, cPerson, cInvCode, iBVid, iPrice, cexch_name, iExchRate, iCAmount, iCAmount_f, iCAmount_s,"
        " iDAmount, iDAmount_f, iDAmount_s, cFlag, cPayCode, cProcStyle, cCancelNo, iFlag, cCoVouchType, cCoVouchID,"
        " cSign)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 'AP', ?, ?, ?, 0, ?, ?, ?)"));
    // Read a page of invoices at a time: a reader left open while the same
    // connection writes would have to hold every row it has not handed out.
    const QString pageSql = QStringLiteral(
        "SELECT h.PBVID, h.cPBVBillType, h.cPBVCode, h.dPBVDate, h.cPBVMemo, h.cUnitCode, h.cDepCode, h.cPersonCode,"
        " h.cexch_name, h.cExchRate, h.cPayCode, h.bNegative, h.iPBVTaxRate, l.ID, l.cInvCode, l.iPBVQuantity,"
        " l.iOriCost, l.iTaxRate, l.iOriSum, l.iSum"
        " FROM PurBillVouch h INNER JOIN PurBillVouchs l ON l.PBVID = h.PBVID"
        " WHERE h.PBVID IN (SELECT PBVID FROM PurBillVouch WHERE cPBVVerifier IS NOT NULL AND PBVID > ?"
        " ORDER BY PBVID LIMIT ?) ORDER BY h.PBVID, l.ID");
    // Empty texts are written as Null into the optional ledger columns: memo, department, person
    // and payment code.
    const auto orNull = [](const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); };
    qint64 rows = 0;
    // Pages are taken by key: after holds the last PBVID seen, and starting from the smallest
    // qint64 lets the first page begin at the lowest id.
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        QVector<QVariantList> page;
        // qMax(1, …) keeps a zero or negative page size from returning an empty first page, which
        // would end the loop before any row is written.
        for (KdReader r = db.Query(pageSql, {after, qMax(1, pageInvoices)}); r.Next();) {
            // Rows arrive ordered by PBVID, so after ends at the page's highest id. Each page
            // selects whole invoices, so no invoice's lines are split across two pages.
            after = r.Value(QStringLiteral("PBVID")).toLongLong();
            const QString type = r.Text(QStringLiteral("cPBVBillType"));
            const QString number = r.Text(QStringLiteral("cPBVCode"));
            const QDate date = r.Date(QStringLiteral("dPBVDate"));
            // A special VAT invoice keeps its cost net of tax; the ledger wants the gross price.
            double taxRate = r.Double(QStringLiteral("iTaxRate"));
            // The line's own tax rate is used when it has one; the head's rate applies only when
            // the line's is Null.
            if (r.Value(QStringLiteral("iTaxRate")).isNull())
                taxRate = r.Double(QStringLiteral("iPBVTaxRate"));
            Money price = r.Amount(QStringLiteral("iOriCost"));
            // Only type "01" is grossed up: a cost of 100.0000 at 13 becomes 113.0000.
            if (type == QLatin1String("01"))
                price = price.multipliedBy(1 + taxRate / 100);
            // A non-zero bNegative marks a red invoice and writes cSign "F"; any other invoice
            // gets "Z".
            const bool red = r.Int(QStringLiteral("bNegative")) != 0;
            // Values follow the INSERT's placeholders in order. The period is the invoice month,
            // the voucher and registration dates are both the invoice date, and the cancel number
            // is "JZ" plus type and number.
            page.append({date.month(), type, typeClass, number, date, date, orNull(r.Text(QStringLiteral("cPBVMemo"))),
                         r.Text(QStringLiteral("cUnitCode")), orNull(r.Text(QStringLiteral("cDepCode"))),
                         orNull(r.Text(QStringLiteral("cPersonCode"))), r.Text(QStringLiteral("cInvCode")),
                         r.Value(QStringLiteral("ID")), money(price), r.Value(QStringLiteral("cexch_name")),
                         r.Double(QStringLiteral("cExchRate")), money(r.Amount(QStringLiteral("iSum"))),
                         money(r.Amount(QStringLiteral("iOriSum"))), r.Double(QStringLiteral("iPBVQuantity")),
                         orNull(r.Text(QStringLiteral("cPayCode"))), type, QStringLiteral("JZ") + type + number, type,
                         number, red ? QStringLiteral("F") : QStringLiteral("Z")});
        }
        // The reader is gone once the inner loop ends, so the inserts below run with no open
        // reader. An empty page means every audited invoice has been written.
        if (page.isEmpty())
            break;
        for (const QVariantList &row : page)
            insert.Execute(row);
        rows += page.size();
    }
    transaction.commit();
    return rows;
}
