#pragma once

// A small payables ledger of 2026 for the ledger and statement reports:
// vendors of two classes, an opening month, documents in February and
// March in the home and a foreign currency, a payment, a prepayment set
// against payables, and rows that net to nothing.

#include "../ledger/ledgerfixture.h"
#include "reports/detailledger.h"
#include "reports/reportservices.h"

#include <QStringList>

// Keeps the rows a builder hands over, split into their cells.
class KeptRows : public ReportSink
{
public:
    QList<QStringList> rows;
    QStringList states;
    int stopAfter = -1;      // answer "stop" at this query object's change
    int changes = 0;

    void addRow(const QString &tabText) override { rows << tabText.split(QLatin1Char('\t')); }
    void progress(const QString &text) override { states << text; }
    bool stopRequested() override { return stopAfter >= 0 && ++changes > stopAfter; }
    void discard() override { rows.clear(); }

    // The rows whose column `col` holds `text`.
    QList<QStringList> where(int col, const QString &text) const
    {
        QList<QStringList> found;
        for (const QStringList &row : rows)
            if (row.value(col) == text)
                found << row;
        return found;
    }
    QStringList column(int col) const
    {
        QStringList cells;
        for (const QStringList &row : rows)
            cells << row.value(col);
        return cells;
    }
};

// Object and document (or, without one, digest) of each detail-ledger row.
inline QStringList detailLabels(const KeptRows &kept)
{
    QStringList out;
    for (const QStringList &row : kept.rows)
        out << row.value(DetailCol::FL) + QLatin1Char(' ')
                   + (row.value(DetailCol::VID).isEmpty() ? row.value(DetailCol::Digest) : row.value(DetailCol::VID));
    return out;
}

struct LedgerRow
{
    const char *vendor;
    int period;
    const char *date;
    const char *type;
    const char *id;
    const char *debit;
    const char *credit;
    const char *digest = "";
    const char *dept = "D1";
    const char *procStyle = "";
    const char *currency = "人民币";
    const char *foreign = "0";       // original-currency amount on the row's side
    double rate = 1;
    const char *coType = nullptr;    // the open item; the row's own document when null
    const char *coId = nullptr;
    const char *voucher = nullptr;
};

inline void insertLedgerRow(KdDatabase &db, const QString &flag, const LedgerRow &r)
{
    const bool debitSide = Money::fromString(QLatin1String(r.debit)) != Money();
    const QString foreign = QLatin1String(r.foreign);
    db.Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, dRegDate, dVouchDate, cVouchType, cVouchID, cDwCode,"
                              " cDeptCode, cPerson, cexch_name, iExchRate, iDAmount, iDAmount_f, iCAmount, iCAmount_f,"
                              " cFlag, cProcStyle, cCancelNo, iFlag, cCoVouchType, cCoVouchID, cDigest, cPZID, cSign)"
                              " VALUES (?, ?, ?, ?, ?, ?, ?, 'P1', ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, 'Z')"),
               {r.period, QDate::fromString(QLatin1String(r.date), Qt::ISODate),
                QDate::fromString(QLatin1String(r.date), Qt::ISODate), QLatin1String(r.type), QLatin1String(r.id),
                QLatin1String(r.vendor), QLatin1String(r.dept), QString::fromUtf8(r.currency), r.rate,
                mv(r.debit), QVariant::fromValue(debitSide ? m(foreign) : Money()), mv(r.credit),
                QVariant::fromValue(debitSide ? Money() : m(foreign)), flag,
                *r.procStyle ? QVariant(QLatin1String(r.procStyle)) : QVariant(QLatin1String(r.type)),
                QStringLiteral("%1%2").arg(QLatin1String(r.type), QLatin1String(r.id)),
                QLatin1String(r.coType ? r.coType : r.type), QLatin1String(r.coId ? r.coId : r.id),
                QString::fromUtf8(r.digest), r.voucher ? QVariant(QLatin1String(r.voucher)) : QVariant()});
}

// The query of the fixture's months, February to March, vendors by vendor.
inline LedgerQuery febToMarch()
{
    LedgerQuery q;
    q.StrCXXM = q.StrMXXM = q.FLCode = q.MXCode = QStringLiteral("cDwCode");
    q.FLName = q.MXName = QStringLiteral("cDwName");
    q.IntMonth1 = 2;
    q.IntMonth2 = 3;
    q.strExch = kAllCurrencies;
    return q;
}

// Archives and vouch types the reports name.
inline void insertReportArchives(KdDatabase &db)
{
    db.Execute(QStringLiteral("INSERT INTO VendorClass (cVCCode, cVCName) VALUES ('01', '华东'), ('0102', '上海'), ('02', '华北')"));
    db.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, cVCCode) VALUES"
                              " ('V01', '甲公司', '甲', '01'), ('V010', '丙公司', '丙', '02'), ('V02', '乙公司', '乙', '0102'),"
                              " ('V03', '丁公司', '丁', '02'), ('V04', '戊公司', '戊', '02'), ('V05', '己公司', '己', '02')"));
    db.Execute(QStringLiteral("INSERT INTO Customer (cCusCode, cCusName, cCusAbbName) VALUES ('C01', '子公司', '子')"));
    db.Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName) VALUES ('D1', '采购部'), ('D2', '销售部')"));
    const char *types[][2] = {{"01", "专用发票"}, {"26", "销售专用发票"}, {"48", "收款单"}, {"49", "付款单"}};
    for (const auto &t : types) {
        if (!db.Scalar(QStringLiteral("SELECT 1 FROM Ap_VouchType WHERE cTypeCode = ?"), {QLatin1String(t[0])}).isValid())
            db.Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass, cFlag) VALUES (?, ?, '1', 'P')"),
                       {QLatin1String(t[0]), QString::fromUtf8(t[1])});
    }
}

// The payables rows of the fixture (see the top of this file).
inline void insertPayablesLedger(KdDatabase &db)
{
    const LedgerRow rows[] = {
        {"V01", 1, "2026-01-10", "01", "P001", "0", "1000", "期初发票"},
        {"V01", 2, "2026-02-05", "01", "P002", "0", "300", "货款 50%_折", "D1", "", "人民币", "0", 1, nullptr, nullptr, "AP2-1"},
        {"V01", 2, "2026-02-05", "01", "P002", "0", "200", "货款 50%_折", "D1", "", "人民币", "0", 1, nullptr, nullptr, "AP2-1"},
        {"V01", 2, "2026-02-20", "49", "F001", "400", "0", "付款"},
        {"V01", 3, "2026-03-03", "01", "P003", "0", "140", "美元货款", "D2", "", "美元", "20", 7},
        {"V010", 1, "2026-01-12", "01", "P019", "0", "70", "冲平"},
        {"V010", 1, "2026-01-15", "49", "F019", "70", "0", "冲平"},
        {"V010", 2, "2026-02-08", "01", "P020", "0", "60", "货款"},
        {"V02", 2, "2026-02-11", "01", "P010", "0", "250", "货款 500元"},
        {"V02", 2, "2026-02-25", "49", "F009", "30", "0", "预付冲应付", "D1", "9L"},
        {"V03", 2, "2026-02-12", "01", "P030", "0", "0", "零额"},
        // A red line on the invoice, and a payment that is partly returned.
        {"V04", 2, "2026-02-13", "01", "P100", "0", "1000", "发票"},
        {"V04", 2, "2026-02-14", "01", "P100", "400", "0", "红字"},
        {"V05", 2, "2026-02-15", "49", "F200", "0", "1000", "退款"},
        {"V05", 2, "2026-02-16", "49", "F200", "400", "0", "付款"},
    };
    for (const LedgerRow &row : rows)
        insertLedgerRow(db, QStringLiteral("AP"), row);
}
