/*
 * Exercises red-blue offsets (PostRedBlue), exchange gain or loss (PostExchGainLoss), bad-debt
 * occurrence (PostBadDebtOccur) and bad-debt recovery (PostBadDebtBack) on one account opened by
 * two sessions, a payables one and one opened with "AR". A kind string drives each case:
 * addDocuments seeds and posts that case's documents, post builds the operation's request,
 * procStyleOf gives the style undo needs, and flagOf picks the session. Tests compare the booked
 * Ap_Detail rows, the open amounts read by open(), and full table snapshots taken before undo or a
 * failed posting. init resets the tables, the provision, the closed months and the exchange style
 * before every test.
 */
#include "../common/enginefixture.h"
#include "ledgerfixture.h"
#include "ledgerinvariant.h"
#include "common/vouchlocks.h"
#include "ledger/posting.h"
#include "ledger/redblueposting.h"
#include "ledger/undo.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>
#include <algorithm>

namespace {

// Emptied by init and compared by snapshot(); Ar_BadPara holds the bad-debt provision whose
// remainder open() reports.
const QStringList kTables{QStringLiteral("Ap_Detail"),      QStringLiteral("PurBillVouch"),
                          QStringLiteral("PurBillVouchs"),  QStringLiteral("SaleBillVouch"),
                          QStringLiteral("SaleBillVouchs"), QStringLiteral("Ap_Vouch"),
                          QStringLiteral("Ap_CloseBill"),   QStringLiteral("Ar_BadPara")};

// The date of every operation and of the request each one builds.
const QDate kDay(2026, 3, 20);

} // namespace

// Red-blue offsets, exchange gain or loss and bad debts on both engines:
// each posting moves the ledger and the documents' balances together, its
// undo gives the account back exactly as it was, and a posting that fails
// part-way leaves nothing.
class TestRedBlue : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    std::unique_ptr<EngineSession> m_ap;
    std::unique_ptr<EngineSession> m_ar;
    int m_nextId = 1;

    // Both sessions open the same account, so the payables session's connection sees every row
    // either side writes.
    KdDatabase &db() { return m_ap->account; }
    // Any flag other than "AR" selects the payables session.
    EngineContext &ctxOf(const QString &flag) { return flag == QLatin1String("AR") ? m_ar->ctx : m_ap->ctx; }

    // A purchase invoice of one line per amount, audited and posted.
    void purInvoice(const QString &code, QList<const char *> amounts, const char *currency = "人民币",
                    double rate = 1, QList<const char *> foreign = {})
    {
        const int head = m_nextId++;
        // Whether the invoice is red is decided by its first amount alone. A red invoice gets a
        // quantity of −1 on each line and bNegative set.
        const bool red = m(amounts.first()) < Money();
        db().Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode,"
                                    " cexch_name, cExchRate, bNegative, iPBVTaxRate) VALUES (?, '01', ?, ?, 'V01', ?, ?,"
                                    " ?, 13)"),
                     {head, code, QDate(2026, 3, 10), QString::fromUtf8(currency), rate, red ? 1 : 0});
        // Lines are coded I1, I2… in order, at unit price 10. The original amount is the matching
        // entry of `foreign`, or the local amount when `foreign` is empty.
        for (int i = 0; i < amounts.size(); ++i)
            insertPurLine(db(), m_nextId++, head,
                          {QStringLiteral("I%1").arg(i + 1), red ? -1.0 : 1.0, m("10"),
                           m(foreign.isEmpty() ? amounts[i] : foreign[i]), m(amounts[i])});
        QString err;
        // Purchase invoices are posted on the payables session.
        QVERIFY2(!PostInvoice(m_ap->ctx, QStringLiteral("01"), code, true, &err).isEmpty(), qPrintable(err));
    }

    // Sales lines start with iMoneySum 0, so the whole iNatSum of each line is open in open().
    void saleInvoice(const QString &code, QList<const char *> amounts, const char *currency = "人民币", double rate = 1,
                     QList<const char *> foreign = {})
    {
        const int head = m_nextId++;
        db().Execute(QStringLiteral("INSERT INTO SaleBillVouch (SBVID, cVouchType, cSBVCode, dDate, cCusCode,"
                                    " cexch_name, iExchRate, bReturnFlag, cChecker) VALUES (?, '26', ?, ?, 'C01',"
                                    " ?, ?, 0, '王五')"),
                     {head, code, QDate(2026, 3, 10), QString::fromUtf8(currency), rate});
        for (int i = 0; i < amounts.size(); ++i)
            db().Execute(QStringLiteral("INSERT INTO SaleBillVouchs (AutoID, SBVID, cInvCode, iQuantity, iTaxUnitPrice,"
                                        " iSum, iNatSum, iExchSum, iMoneySum) VALUES (?, ?, ?, 1, 10, ?, ?, 0, 0)"),
                         {m_nextId++, head, QStringLiteral("S%1").arg(i + 1),
                          mv(foreign.isEmpty() ? amounts[i] : foreign[i]), mv(amounts[i])});
        QString err;
        // Sales invoices are posted on the "AR" session.
        QVERIFY2(!PostInvoice(m_ar->ctx, QStringLiteral("26"), code, true, &err).isEmpty(), qPrintable(err));
    }

    // An other document of the side, audited and posted; `against` puts it
    // in the column against the side (a red one).
    // `foreign` makes it a dollar document of that amount.
    void vouch(const QString &flag, const QString &type, const QString &id, const char *amount, bool debit,
               const char *foreign = nullptr)
    {
        const char *original = foreign ? foreign : amount;
        // The rate is local over original, for example 250 / 25 = 10, and 1 for a local-currency
        // document. The whole amount starts open, and the quantity columns are 0.
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                                    " iExchRate, bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s,"
                                    " cFlag) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, 0, ?)"),
                     {type + id, type, id, QDate(2026, 3, 12),
                      flag == QLatin1String("AR") ? QStringLiteral("C01") : QStringLiteral("V01"),
                      foreign ? QStringLiteral("美元") : QStringLiteral("人民币"), m(amount).toDouble() / m(original).toDouble(),
                      debit ? 1 : 0, mv(original), mv(amount), mv(original), mv(amount), flag});
        QString err;
        QVERIFY2(!PostApVouch(ctxOf(flag), type, id, false, &err).isEmpty(), qPrintable(err));
    }

    // A payment left open as a prepayment, with its ledger row.
    // A dollar prepayment of `foreign` dollars worth `amount`.
    void prepayment(const QString &id, const char *amount, const char *foreign)
    {
        // Rate as in vouch: 100 local for 10 dollars gives 10.
        const double rate = m(amount).toDouble() / m(foreign).toDouble();
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay,"
                                    " bStartFlag, iPayForOther, cCancelMan) VALUES ('49', ?, 'AP', ?, 3, 'V01', '美元',"
                                    " ?, ?, ?, ?, ?, 1, 0, 0, '张三')"),
                     {id, QDate(2026, 3, 5), rate, mv(amount), mv(foreign), mv(amount), mv(foreign)});
        // The ledger row is written directly, with process style 9P and number HX1, rather than
        // posted, so the prepayment has a debit row behind its open balance.
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dVouchDate, dRegDate, cDwCode,"
                                    " cexch_name, iExchRate, iDAmount, iDAmount_f, cFlag, cProcStyle, cCancelNo, bPrepay,"
                                    " iFlag, cCoVouchType, cCoVouchID) VALUES (3, '49', ?, ?, ?, 'V01', '美元', ?, ?, ?,"
                                    " 'AP', '9P', 'HX1', 1, 0, '49', ?)"),
                     {id, QDate(2026, 3, 5), QDate(2026, 3, 5), rate, mv(amount), mv(foreign), id});
    }

    void receipt(const QString &id, const char *amount)
    {
        // A receipt of type "48" for customer C01 on the receivables side, fully open, dated
        // 03-15.
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay,"
                                    " bStartFlag, iPayForOther, cNoteNo, cSSCode) VALUES ('48', ?, 'AR', ?, 3, 'C01',"
                                    " '人民币', 1, ?, ?, ?, ?, 0, 0, 0, 'N7', '2')"),
                     {id, QDate(2026, 3, 15), mv(amount), mv(amount), mv(amount), mv(amount)});
    }

    qlonglong lineId(const QString &code, int line)
    {
        return db().Scalar(QStringLiteral("SELECT l.ID FROM PurBillVouchs l INNER JOIN PurBillVouch h ON h.PBVID = l.PBVID"
                                          " WHERE h.cPBVCode = ? ORDER BY l.ID"),
                           {code})
                   .toLongLong()
               + line - 1;
    }

    static clsDJ doc(const QString &type, const QString &id, const char *amount = "0")
    {
        // Both amounts carry the given value; the default "0" is used where a case asks for a
        // document whole.
        clsDJ dj(QString(), type, id);
        dj.iAmount = dj.iAmount_f = m(amount);
        return dj;
    }

    // The documents of one case, and the posting of its operation; "" on
    // failure. `broken` adds an item whose document is missing at the end.
    QString post(const QString &kind, bool broken = false)
    {
        if (kind.startsWith(QLatin1String("redblue"))) {
            clsHpdc r;
            r.dDate = kDay;
            if (kind == QLatin1String("redblue invoices")) {
                // 150 of red invoice R1 offset against 150 of blue invoice B1.
                r.CRedVouch.Add(doc(QStringLiteral("01"), QStringLiteral("R1"), "150"));
                r.CBlueVouchs.Add(doc(QStringLiteral("01"), QStringLiteral("B1"), "150"));
            } else {
                // Document offset: 80 of Q9, which stands against the side, against 80 of Q1.
                r.CRedVouch.Add(doc(QStringLiteral("P0"), QStringLiteral("Q9"), "80"));
                r.CBlueVouchs.Add(doc(QStringLiteral("P0"), QStringLiteral("Q1"), "80"));
            }
            // The missing document is added last, so any item before it has already been processed
            // when the posting fails.
            if (broken)
                r.CBlueVouchs.Add(doc(QStringLiteral("P0"), QStringLiteral("NONE"), "10"));
            // Changes a blue item to 70 so that the red 80 and the blue amount no longer match;
            // failureLeavesNothing expects this refused with Unequal.
            if (kind == QLatin1String("redblue unequal"))
                r.CBlueVouchs.item(1).iAmount = r.CBlueVouchs.item(1).iAmount_f = m("70");
            return PostRedBlue(m_ap->ctx, r);
        }
        if (kind.startsWith(QLatin1String("exchange"))) {
            clsHdsyList list;
            // Every entry is for vendor V01 in dollars at 9.5 on kDay; a case changes the fields
            // it needs through the returned reference.
            auto add = [&](const QString &type, const QString &id, const char *diff) -> clsHdsy & {
                clsHdsy h;
                h.cVouchType = type;
                h.cVouchID = id;
                h.cDwCode = QStringLiteral("V01");
                h.cexch_name = QStringLiteral("美元");
                h.iexchrate = 9.5;
                h.dDate = kDay;
                h.iDiffAmount = m(diff);
                return list.Add(h);
            };
            if (kind == QLatin1String("exchange invoice line") || kind == QLatin1String("exchange at rate 0")) {
                clsHdsy &h = add(QStringLiteral("01"), QStringLiteral("U1"), "0");
                h.cInvCode = QStringLiteral("hbx");
                h.iInvID = long(lineId(QStringLiteral("U1"), 2));
                if (kind == QLatin1String("exchange at rate 0"))
                    h.iexchrate = 0;
            } else if (kind == QLatin1String("exchange sales line")) {
                // 100 dollars booked at 10 and revalued at 10.5 gives 1050 against 1000, for
                // customer C01.
                clsHdsy &h = add(QStringLiteral("26"), QStringLiteral("SU1"), "0");
                h.cDwCode = QStringLiteral("C01");
                h.iexchrate = 10.5;
            } else if (kind == QLatin1String("exchange documents")) {
                // The difference the trial showed is worked out again from the balance.
                add(QStringLiteral("P0"), QStringLiteral("Q1"), "0").iexchrate = 9.6;
                add(QStringLiteral("49"), QStringLiteral("F1"), "0");
            }
            if (broken)
                add(QStringLiteral("P0"), QStringLiteral("NONE"), "3");
            // The session comes from flagOf, so the sales-line case runs on the receivables
            // session.
            return PostExchGainLoss(ctxOf(flagOf(kind)), list, false);
        }
        if (kind.startsWith(QLatin1String("bad debt"))) {
            clsHzfs r;
            r.cCustCode = QStringLiteral("C01");
            r.dDate = kDay;
            // Either 150 of S1's 200, or the whole of RA, since doc defaults to an amount of 0.
            r.CDJs.Add(kind == QLatin1String("bad debt invoice") ? doc(QStringLiteral("26"), QStringLiteral("S1"), "150")
                                                               : doc(QStringLiteral("R0"), QStringLiteral("RA")));
            if (broken)
                r.CDJs.Add(doc(QStringLiteral("R0"), QStringLiteral("NONE"), "10"));
            return PostBadDebtOccur(m_ar->ctx, r);
        }
        clsHzsh r;   // recovery
        // A receipt of 300 for C01; the missing "NONE" receipt is what gives ReceiptMissing.
        r.CJsd = doc(QStringLiteral("48"), broken ? QStringLiteral("NONE") : QStringLiteral("SK1"));
        r.cCustCode = QStringLiteral("C01");
        r.cexch_name = QStringLiteral("人民币");
        r.iexchrate = 1;
        r.iAmount = r.iAmount_f = m("300");
        r.dDate = kDay;
        return PostBadDebtBack(m_ar->ctx, r);
    }

    void addDocuments(const QString &kind)
    {
        if (kind == QLatin1String("redblue invoices")) {
            purInvoice(QStringLiteral("R1"), {"-100", "-50"});
            purInvoice(QStringLiteral("B1"), {"120", "200"});
        } else if (kind == QLatin1String("redblue documents") || kind == QLatin1String("redblue unequal")) {
            // Q9 is a debit of 80, against the side, and Q1 a credit of 250.
            vouch(QStringLiteral("AP"), QStringLiteral("P0"), QStringLiteral("Q9"), "80", true);
            vouch(QStringLiteral("AP"), QStringLiteral("P0"), QStringLiteral("Q1"), "250", false);
        } else if (kind == QLatin1String("exchange invoice line") || kind == QLatin1String("exchange at rate 0")) {
            // Two dollar lines, 50 and 100 at rate 10, worth 500 and 1000.
            purInvoice(QStringLiteral("U1"), {"500", "1000"}, "美元", 10, {"50", "100"});
        } else if (kind == QLatin1String("exchange sales line")) {
            saleInvoice(QStringLiteral("SU1"), {"1000"}, "美元", 10, {"100"});
        } else if (kind == QLatin1String("exchange documents")) {
            // Q1 is 25 dollars worth 250; F1 is a prepayment of 10 dollars worth 100.
            vouch(QStringLiteral("AP"), QStringLiteral("P0"), QStringLiteral("Q1"), "250", false, "25");
            prepayment(QStringLiteral("F1"), "100", "10");
        } else if (kind == QLatin1String("bad debt invoice")) {
            saleInvoice(QStringLiteral("S1"), {"100", "100"});
        } else if (kind == QLatin1String("bad debt document")) {
            // RA is a receivables document of 70 posted on the "AR" session.
            vouch(QStringLiteral("AR"), QStringLiteral("R0"), QStringLiteral("RA"), "70", true);
        } else {
            // Every kind not matched above, recovery among them, seeds the receipt SK1 of 300.
            receipt(QStringLiteral("SK1"), "300");
        }
    }

    // The process style UndoProcess needs for each kind; any kind not named in the first two tests
    // or as a bad debt, recovery among them, gets 9H.
    static QString procStyleOf(const QString &kind)
    {
        if (kind.startsWith(QLatin1String("redblue")))
            return QStringLiteral("9N");
        if (kind.startsWith(QLatin1String("exchange")))
            return QStringLiteral("9M");
        return kind.startsWith(QLatin1String("bad debt")) ? QStringLiteral("9G") : QStringLiteral("9H");
    }
    static QString flagOf(const QString &kind)
    {
        // Bad debts, recovery and the sales-line revaluation belong to the receivables side; every
        // other kind belongs to payables.
        return kind.startsWith(QLatin1String("bad debt")) || kind == QLatin1String("recovery")
                       || kind == QLatin1String("exchange sales line")
                   ? QStringLiteral("AR")
                   : QStringLiteral("AP");
    }

    QStringList snapshot() { return tableSnapshot(db(), kTables); }

    // The rows of one operation: type, column and amount.
    QStringList rowsOf(const QString &cancelNo)
    {
        QStringList rows;
        for (KdReader r = db().Query(QStringLiteral("SELECT cVouchID, cInvCode, iDAmount, iCAmount, cDigest FROM Ap_Detail"
                                                    " WHERE cCancelNo = ? ORDER BY Auto_ID"),
                                     {cancelNo});
             r.Next();) {
            // The side is taken from whether the debit is nonzero, so a row with both amounts 0
            // would print as "C0.00".
            const bool debit = !r.Amount(QStringLiteral("iDAmount")).isZero();
            // Document id and inventory code are run together, giving strings such as "B1I1
            // C-120.00" followed by the digest.
            rows << r.Text(QStringLiteral("cVouchID")) + r.Text(QStringLiteral("cInvCode"))
                        + (debit ? QStringLiteral(" D") : QStringLiteral(" C"))
                        + r.Amount(debit ? QStringLiteral("iDAmount") : QStringLiteral("iCAmount")).toString(2)
                        + QLatin1Char(' ') + r.Text(QStringLiteral("cDigest"));
        }
        return rows;
    }

    // What each document holds open, as the operation's check reads it.
    QStringList open()
    {
        QStringList all;
        // For a purchase invoice, the open amount is the sum over its lines of iSum less iTotal, a
        // Null iTotal counting as 0.
        for (KdReader r = db().Query(QStringLiteral("SELECT h.cPBVCode AS cCode, SUM(l.iSum - COALESCE(l.iTotal, 0)) AS iAmount"
                                                    " FROM PurBillVouch h INNER JOIN PurBillVouchs l ON l.PBVID = h.PBVID"
                                                    " GROUP BY h.cPBVCode ORDER BY h.cPBVCode"));
             r.Next();)
            all << r.Text(QStringLiteral("cCode")) + QLatin1Char(' ') + r.Amount(QStringLiteral("iAmount")).toString(2);
        // Sales invoices are measured as iNatSum less iMoneySum.
        for (KdReader r = db().Query(QStringLiteral("SELECT h.cSBVCode AS cCode, SUM(l.iNatSum - COALESCE(l.iMoneySum, 0))"
                                                    " AS iAmount FROM SaleBillVouch h INNER JOIN SaleBillVouchs l"
                                                    " ON l.SBVID = h.SBVID GROUP BY h.cSBVCode"));
             r.Next();)
            all << r.Text(QStringLiteral("cCode")) + QLatin1Char(' ') + r.Amount(QStringLiteral("iAmount")).toString(2);
        // Documents and payments report their iRAmount as it stands.
        for (const QString &t : {QStringLiteral("Ap_Vouch"), QStringLiteral("Ap_CloseBill")})
            for (KdReader r = db().Query(QStringLiteral("SELECT cVouchID, iRAmount FROM %1 ORDER BY cVouchID").arg(t));
                 r.Next();)
                all << r.Text(QStringLiteral("cVouchID")) + QLatin1Char(' ') + r.Amount(QStringLiteral("iRAmount")).toString(2);
        // Reports only the first provision row; init inserts exactly one.
        KdReader p = db().Query(QStringLiteral("SELECT iRemainAmount FROM Ar_BadPara"));
        if (p.Next())
            all << QStringLiteral("provision ") + p.Amount(QStringLiteral("iRemainAmount")).toString(2);
        return all;
    }

    // Taking the messages empties them, so a second call in the same test returns only newer
    // messages.
    QStringList texts(const QString &flag) { return takeMessageTexts(ctxOf(flag)); }

    bool postingLockFree() { return canTakePostingLock(m_ap->ctx); }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("redblue"));
        createEngineStore(m_store.systemConnectString(), account);
        m_ap = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        // The receivables session is the same account opened with the "AR" flag.
        m_ar = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("王五"),
                                               QStringLiteral("AR"));
        m_ap->values.iYear = m_ar->values.iYear = 2026;
        // Dollars with code USD, set up once for the whole run, since init does not empty this
        // table.
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, cexch_code, bcal, idec) VALUES ('美元', 'USD', 1, 2)"));
    }

    void init()
    {
        clearTables(db(), kTables);
        // The provision starts at 1000 in every test. Bad debts lower it (1000 − 150 = 850) and a
        // recovery raises it (1000 + 300 = 1300).
        db().Execute(QStringLiteral("INSERT INTO Ar_BadPara (iJtStyle, iRemainAmount) VALUES (1, ?)"), {mv("1000")});
        // Reopens every month in both sessions and in the database, because failureLeavesNothing
        // and undoRefusals close months through 3.
        m_ap->values.iLastClosedPeriod = m_ar->values.iLastClosedPeriod = 0;
        closeMonthsThrough(db(), 0);
        // Exchange style 0 revalues only the line named in the request; exchangeAllLines switches
        // it to 1.
        m_ap->options.iExchgeStyle = 0;
        m_ap->ctx.messages.takeAll();
        m_ar->ctx.messages.takeAll();
    }

    void cleanup()
    {
        checkLedgerBalances(db());
        QVERIFY(postingLockFree());
    }

    // Each operation books its rows and moves the balances by them; its undo
    // gives back every row and balance as before.
    void postThenUndo_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("openAfter");
        // Red lines -100/-50 against blue 120/200: the red invoice is used up,
        // the blue one loses 150 from its first lines.
        QTest::newRow("redblue invoices")
            << "redblue invoices"
            << QStringList{"R1I1 C100.00 红票对冲", "R1I2 C50.00 红票对冲", "B1I1 C-120.00 红票对冲1",
                           "B1I2 C-30.00 红票对冲1"}
            << QStringList{"B1 170.00", "R1 0.00", "provision 1000.00"};
        // Q9's 80 is used up, and Q1 falls from 250 to 170.
        QTest::newRow("redblue documents")
            << "redblue documents" << QStringList{"Q9 C80.00 红票对冲", "Q1 C-80.00 红票对冲1"}
            << QStringList{"Q1 170.00", "Q9 0.00", "provision 1000.00"};
        // 100 dollars at 9.5 is 950.00: the line's open 1,000.00 falls by 50.
        QTest::newRow("exchange invoice line")
            << "exchange invoice line" << QStringList{"U1I2 C-50.00 汇兑损益"}
            << QStringList{"U1 1450.00", "provision 1000.00"};
        // On the receivables side the line rises: 100 dollars at 10.5.
        QTest::newRow("exchange sales line")
            << "exchange sales line" << QStringList{"SU1S1 D50.00 汇兑损益"}
            << QStringList{"SU1 1050.00", "provision 1000.00"};
        // 25 dollars at 9.6 and 10 dollars at 9.5 lose 10.00 and 5.00.
        QTest::newRow("exchange documents")
            << "exchange documents" << QStringList{"Q1 C-10.00 汇兑损益", "F1 D-5.00 汇兑损益"}
            << QStringList{"Q1 240.00", "F1 95.00", "provision 1000.00"};
        // 150 is taken from S1's lines in order: all 100 of the first and 50 of the second,
        // leaving 50 open; the provision falls to 850.
        QTest::newRow("bad debt invoice")
            << "bad debt invoice" << QStringList{"S1S1 C100.00 坏账发生", "S1S2 C50.00 坏账发生"}
            << QStringList{"S1 50.00", "provision 850.00"};
        // RA is taken whole for 70, and the provision falls to 930.
        QTest::newRow("bad debt document")
            << "bad debt document" << QStringList{"RA C70.00 坏账发生"} << QStringList{"RA 0.00", "provision 930.00"};
        // The receipt is credited and debited 300 and is no longer open; the provision rises to
        // 1300.
        QTest::newRow("recovery") << "recovery" << QStringList{"SK1 C300.00 坏账收回", "SK1 D300.00 坏账收回"}
                                  << QStringList{"SK1 0.00", "provision 1300.00"};
    }
    void postThenUndo()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, openAfter);
        addDocuments(kind);
        const QStringList before = snapshot();
        const QString cancelNo = post(kind);
        QVERIFY2(!cancelNo.isEmpty(), qPrintable(texts(flagOf(kind)).join(u'|')));
        QCOMPARE(rowsOf(cancelNo), rows);
        QStringList got = open();
        // Keeps only the lines of open() whose document, the first word, appears in the expected
        // list, so documents left untouched by the case do not matter.
        got.removeIf([&](const QString &line) {
            return !std::any_of(openAfter.begin(), openAfter.end(),
                                [&](const QString &want) { return want.section(u' ', 0, 0) == line.section(u' ', 0, 0); });
        });
        // Both lists are sorted because open() orders by table before it orders by code.
        got.sort();
        openAfter.sort();
        QCOMPARE(got, openAfter);
        // The balances are checked here, after the posting and before undo, as well as by cleanup
        // after undo.
        checkLedgerBalances(db());
        QVERIFY2(UndoProcess(ctxOf(flagOf(kind)), procStyleOf(kind), cancelNo),
                 qPrintable(texts(flagOf(kind)).join(u'|')));
        QCOMPARE(snapshot(), before);
    }

    // A posting whose last item fails books nothing at all.
    void failureLeavesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("message");
        // Each of these kinds fails on the missing document put last by post.
        for (const char *kind : {"redblue invoices", "exchange invoice line", "exchange documents", "bad debt invoice"})
            QTest::newRow(kind) << kind << false << PostText::NotFound;
        QTest::newRow("recovery") << "recovery" << false << BalanceOpText::ReceiptMissing;
        QTest::newRow("redblue unequal") << "redblue unequal" << false << BalanceOpText::Unequal;
        QTest::newRow("exchange at rate 0") << "exchange at rate 0" << false << BalanceOpText::NoRate;
        // A closed month refuses each operation before it looks at any document.
        for (const char *kind : {"redblue documents", "exchange documents", "bad debt document", "recovery"})
            QTest::newRow(qPrintable(QStringLiteral("%1 in a closed month").arg(QLatin1String(kind))))
                << kind << true << BalanceOpText::PeriodClosed;
    }
    void failureLeavesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(bool, closed);
        QFETCH(QString, message);
        addDocuments(kind);
        const QStringList before = snapshot();
        // The month is closed only after the snapshot is taken, so the comparison covers just what
        // the failed posting might have written.
        closeMonthsThrough(db(), closed ? 3 : 0);
        // A missing document is the last item; the other refusals need none.
        const bool missing = message == PostText::NotFound || message == BalanceOpText::ReceiptMissing;
        // Only the missing-document cases get the broken item; the other refusals come from the
        // request itself.
        QCOMPARE(post(kind, missing), QString());
        QCOMPARE(texts(flagOf(kind)).value(0), message);
        QCOMPARE(snapshot(), before);
    }

    // With every line revalued, each open line comes to 0 in local currency.
    void exchangeAllLines()
    {
        addDocuments(QStringLiteral("exchange invoice line"));
        // Style 1 revalues every line of the invoice, not only the line the request names.
        m_ap->options.iExchgeStyle = 1;
        const QString cancelNo = post(QStringLiteral("exchange invoice line"));
        // Each line is credited minus its local amount (−500 and −1000), so U1 ends with 0.00
        // open.
        QCOMPARE(rowsOf(cancelNo), (QStringList{"U1I1 C-500.00 汇兑损益", "U1I2 C-1000.00 汇兑损益"}));
        QCOMPARE(open().first(), QStringLiteral("U1 0.00"));
    }

    // A document asked for as a whole gives what it still holds open, not
    // its original amount.
    void wholeDocumentTakesWhatIsOpen()
    {
        addDocuments(QStringLiteral("bad debt document"));
        clsHzfs r;
        r.cCustCode = QStringLiteral("C01");
        r.dDate = kDay;
        // The first bad debt takes 30 of RA's 70, leaving 40 open.
        r.CDJs.Add(doc(QStringLiteral("R0"), QStringLiteral("RA"), "30"));
        QVERIFY(!PostBadDebtOccur(m_ar->ctx, r).isEmpty());
        // The request of post() names RA with amount 0, and the operation takes the 40 still open.
        const QString cancelNo = post(QStringLiteral("bad debt document"));
        QCOMPARE(rowsOf(cancelNo), QStringList{"RA C40.00 坏账发生"});
        QVERIFY(open().contains(QStringLiteral("RA 0.00")));
        // A third request finds nothing open and is refused with NothingOpen.
        QCOMPARE(post(QStringLiteral("bad debt document")), QString());
        QCOMPARE(texts(QStringLiteral("AR")), QStringList{BalanceOpText::NothingOpen});
    }

    // A later revaluation of a document rests on the offset; a voucher or a
    // closed month keeps any operation.
    void undoRefusals_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("text");
        QTest::newRow("later exchange") << "9M" << UndoText::RevaluedSince;
        QTest::newRow("voucher") << "voucher" << UndoText::Transferred;
        QTest::newRow("month closed") << "closed" << UndoText::ApClosed;
    }
    void undoRefusals()
    {
        QFETCH(QString, setUp);
        QFETCH(QString, text);
        addDocuments(QStringLiteral("redblue documents"));
        const QString cancelNo = post(QStringLiteral("redblue documents"));
        QVERIFY(!cancelNo.isEmpty());
        // A revaluation of Q1 posted after the offset that touched it.
        if (setUp == QLatin1String("9M")) {
            clsHdsyList list;
            clsHdsy h;
            h.cVouchType = QStringLiteral("P0");
            h.cVouchID = QStringLiteral("Q1");
            h.cDwCode = QStringLiteral("V01");
            h.dDate = kDay;
            h.cexch_name = QStringLiteral("美元");
            h.iexchrate = 1.1;
            list.Add(h);
            QVERIFY(!PostExchGainLoss(m_ap->ctx, list, false).isEmpty());
        } else if (setUp == QLatin1String("voucher")) {
            // Marks the offset's rows as transferred to a voucher.
            db().Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = 'PZ1' WHERE cCancelNo = ?"), {cancelNo});
        } else {
            // Closes the months through 3, so the offset's month is closed.
            closeMonthsThrough(db(), 3);
        }
        // The snapshot comes after the setup, so it checks only that the refused undo changes
        // nothing.
        const QStringList before = snapshot();
        // The offset's undo is asked for with style 9N on the payables session; each setup must
        // make it refuse.
        QVERIFY(!UndoProcess(m_ap->ctx, QStringLiteral("9N"), cancelNo));
        QCOMPARE(texts(QStringLiteral("AP")), QStringList{text});
        QCOMPARE(snapshot(), before);
    }
};

QELMAR_TEST_MAIN(TestRedBlue)
#include "tst_db_redblue.moc"
