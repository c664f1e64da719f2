#pragma once

// Ledger rows on the vendor control subjects for the subject ledgers: a
// parent 2202 with a leaf kept in pieces and one without a unit, and a
// receivables subject that the payables side never reads.

#include "detailledgerfixture.h"

inline void insertSubjects(KdDatabase &db)
{
    db.Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, igrade, bend, bdept, bproperty, cmeasure, cother) VALUES"
                              " ('2202', '应付账款', 1, 0, 0, 0, NULL, 'AP'),"
                              " ('220201', '应付货款', 2, 1, 1, 0, '件', 'AP'),"
                              " ('220202', '应付劳务', 2, 1, 0, 0, NULL, 'AP'),"
                              " ('1122', '应收账款', 1, 1, 0, 1, NULL, 'AR')"));
}

// A voucher's first line, which the detail ledgers read.
inline void insertVoucherHead(KdDatabase &db, const char *outNoId, int period, int number, const char *date,
                              bool posted = true)
{
    db.Execute(QStringLiteral("INSERT INTO GL_accvouch (coutno_id, coutsysname, coutsign, iperiod, csign, ino_id, inid,"
                              " dbill_date, ccode, ibook) VALUES (?, 'AP', 'AP', ?, '记', ?, 1, ?, '220201', ?)"),
               {QLatin1String(outNoId), period, number, QDate::fromString(QLatin1String(date), Qt::ISODate), posted});
}

struct SubjRow
{
    const char *vendor;
    const char *subject;
    QVariant signSeq;       // Null: the row's voucher is not posted to a period
    const char *debit;
    const char *credit;
    const char *currency = "人民币";
    const char *foreign = "0";
    double quantity = 0;    // on the row's side
    const char *voucher = nullptr;  // cPZID, the voucher's interface id
    double rate = 1;
};

inline void insertSubjRow(KdDatabase &db, const SubjRow &r)
{
    const bool debit = m(r.debit) != Money();
    const Money foreign = m(r.foreign);
    db.Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, iSignSeq, dRegDate, dVouchDate, cVouchType, cVouchID,"
                              " cDwCode, cDeptCode, cPerson, cCode, cexch_name, iExchRate, iDAmount, iDAmount_f,"
                              " iDAmount_s, iCAmount, iCAmount_f, iCAmount_s, cFlag, iFlag, cCoVouchType, cCoVouchID, cSign, cPZID)"
                              " VALUES (1, ?, '2026-01-05', '2026-01-05', '01', 'S1', ?, 'D1', 'P1', ?, ?, ?,"
                              " ?, ?, ?, ?, ?, ?, 'AP', 0, '01', 'S1', 'Z', ?)"),
               {r.signSeq, QLatin1String(r.vendor), QLatin1String(r.subject), QString::fromUtf8(r.currency), r.rate,
                mv(r.debit), QVariant::fromValue(debit ? foreign : Money()), debit ? r.quantity : 0.0,
                mv(r.credit), QVariant::fromValue(debit ? Money() : foreign), debit ? 0.0 : r.quantity,
                r.voucher ? QVariant(QLatin1String(r.voucher)) : QVariant()});
}


// The roads' account: vendor V01 with an opening credit of 500.00 and a
// debit of 200.00 on the posted voucher 记-0012 of March.
inline void insertMarchLedger(KdDatabase &db)
{
    insertReportArchives(db);
    insertSubjects(db);
    insertVoucherHead(db, "AP2", 3, 12, "2026-03-10");
    const SubjRow rows[] = {
        {"V01", "220201", 0, "0", "500"},
        {"V01", "220201", 3, "200", "0", "人民币", "0", 0, "AP2"},
    };
    for (const SubjRow &row : rows)
        insertSubjRow(db, row);
}
