/*
 * Seeds a test database with one vendor, one inventory item, three ledger subjects, their
 * input-code mappings and two voucher words, then adds purchase invoices one at a time. Run
 * seedZdAccount first, since each invoice refers to the vendor V01 and inventory I1 it inserts.
 */
#pragma once

// The account of the voucher-making window tests: a vendor, an inventory,
// the purchase and payable subjects, the voucher words 记 and 付, and
// purchase invoices posted to the ledger without a voucher.

#include "../common/testmoney.h"
#include "kit/kddatabase.h"

#include <QDate>

inline void seedZdAccount(KdDatabase &db)
{
    using namespace Qt::StringLiterals;
    db.Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"_s);
    db.Execute(u"INSERT INTO Inventory (cInvCode, cInvName, iTaxRate) VALUES ('I1', '钢材', 13)"_s);
    // Rows with these codes are deleted first so the inserts below cannot clash with rows already
    // present.
    db.Execute(u"DELETE FROM Code WHERE ccode IN ('2202', '1401', '22210101')"_s);
    db.Execute(u"INSERT INTO Code (ccode, ccode_name, bend, bsup, cother) VALUES ('2202', '应付账款', 1, 1, 'AP'),"
               " ('1401', '材料采购', 1, 0, ''), ('22210101', '进项税额', 1, 0, '')"_s);
    db.Execute(u"DELETE FROM Ap_InputCode WHERE cNum IN ('21', '22', '31')"_s);
    db.Execute(u"INSERT INTO Ap_InputCode (cNum, cApCode, cApCodeName, cFlag) VALUES ('21', '1401', NULL, 'AP'),"
               " ('22', '22210101', NULL, 'AP'), ('31', '2202', '人民币', 'AP')"_s);
    // All voucher words are cleared, leaving only 记 and 付 with i_id 1 and 2.
    db.Execute(u"DELETE FROM dsign"_s);
    db.Execute(u"INSERT INTO dsign (cSign, ctext, i_id) VALUES ('记', '记账凭证', 1), ('付', '付款凭证', 2)"_s);
}

// A purchase invoice of goods `money` without tax, posted on `date`.
inline void addPostedInvoice(KdDatabase &db, int id, const QString &number, const char *money, const QDate &date)
{
    using namespace Qt::StringLiterals;
    db.Execute(u"INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode, cVenCode,"
               " cexch_name, cExchRate, cPBVMemo) VALUES (?, '01', ?, ?, 'V01', 'V01', '人民币', 1, '材料')"_s,
               {id, number, date});
    // A single line of quantity 1 puts the same amount in all four money and sum columns, with tax
    // prices zero.
    db.Execute(u"INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriMoney, iMoney, iOriTaxPrice,"
               " iTaxPrice, iOriSum, iSum) VALUES (?, ?, 'I1', 1, ?, ?, 0, 0, ?, ?)"_s,
               {id, id, mv(money), mv(money), mv(money), mv(money)});
    // The invoice number serves as voucher ID and cCoVouchID, and cCancelNo is JZ plus it, e.g.
    // JZ0001 for 0001; the period stays 3 whatever the date.
    db.Execute(u"INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dVouchDate, dRegDate, cDwCode, cexch_name,"
               " iExchRate, iCAmount, iCAmount_f, cFlag, cProcStyle, cCancelNo, iFlag, cCoVouchType, cCoVouchID,"
               " cSign) VALUES (3, '01', ?, ?, ?, 'V01', '人民币', 1, ?, ?, 'AP', '01', ?, 0, '01', ?, 'Z')"_s,
               {number, date, date, mv(money), mv(money), u"JZ"_s + number, number});
}
