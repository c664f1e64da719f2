/*
 * Tests how a payment settlement is split among other vendors, using a test database. Each case
 * inserts one settlement with addPayment and passes a held copy of it, with grid rows, to
 * SavePayForSplit. It then compares the rows that stored() reads back. init empties the settlement
 * and LockVouch tables before every case, including each data row. Two sessions on one account let
 * one user close an AP month while the other saves. rowChecks holds CheckPayForRow and the save to
 * the same refusal messages.
 */
#include "../common/closerace.h"
#include "../common/enginefixture.h"
#include "../common/testmoney.h"
#include "heldsettlement.h"
#include "kit/money.h"
#include "settlement/jsdhead.h"
#include "settlement/payforsplit.h"
#include "testdb.h"

#include <QScopeGuard>

// The split of a settlement among other vendors: the row checks of the
// dialog, and the split rows, remainder and parent mark written together.
class TestPayForSplit : public QObject
{
    Q_OBJECT

private:
    // Builds the connect strings for the system store and for the account that both sessions
    // share.
    TestStore m_store;
    std::unique_ptr<EngineSession> m_s;
    std::unique_ptr<EngineSession> m_other;   // another user of the account, who closes months

    EngineContext &ctx() { return m_s->ctx; }
    KdDatabase &db() { return m_s->account; }
    // The voucher type "49" matches the cVouchType that addPayment writes.
    HeldDocument held(qint64 id) { return holdSettlement(ctx(), QStringLiteral("49"), id); }

    qint64 addPayment(const char *amount_f, const char *amount, const QString &currency = QStringLiteral("人民币"),
                      double rate = 1)
    {
        // The settlement starts unsplit (iPayForOther 0) and is dated in period 3, March, which
        // closedMonthRefused relies on.
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cDigest, cSSCode, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f,"
                                    " bPrepay, bStartFlag, iPayForOther, cSrcFlag) VALUES ('49', 'F1', 'AP', ?, 3, 'V01',"
                                    " '代付', '1', ?, ?, ?, ?, ?, ?, 0, 0, 0, 'A')"),
                     {QDate(2026, 3, 20), currency, rate, mv(amount), mv(amount_f), mv(amount), mv(amount_f)});
        // init leaves an empty table, so the new settlement is the only row with iPayForOther 0.
        return db().Scalar(QStringLiteral("SELECT Auto_ID FROM Ap_CloseBill WHERE iPayForOther = 0")).toLongLong();
    }

    // The stored rows: "vendor amount_f/amount" of the split, then the parent's mark.
    QStringList stored()
    {
        QStringList out;
        // The parent sorts first because its mark is 0 or 1, below the split rows' 2; the split
        // rows follow in insertion order.
        for (KdReader r = db().Query(QStringLiteral("SELECT cDwCode, iAmount_f, iAmount, iPayForOther, cDigest, cSSCode"
                                                    " FROM Ap_CloseBill ORDER BY iPayForOther, Auto_ID"));
             r.Next();) {
            if (r.Int(QStringLiteral("iPayForOther")) == 2) {
                // Each split row must carry the parent's digest. Otherwise a marker line is added,
                // and every comparison of the list fails.
                if (r.Text(QStringLiteral("cDigest")) != QStringLiteral("代付"))
                    out << QStringLiteral("digest not copied");
                out << r.Text(QStringLiteral("cDwCode")) + QLatin1Char(' ')
                           + r.Amount(QStringLiteral("iAmount_f")).toString(2) + QLatin1Char('/')
                           + r.Amount(QStringLiteral("iAmount")).toString(2);
            } else {
                out << QStringLiteral("parent %1").arg(r.Int(QStringLiteral("iPayForOther")));
            }
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("payforsplit"));
        createEngineStore(m_store.systemConnectString(), account);
        m_s = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        m_other = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("李四"));
        // The abbreviations 一号 and 二号 let rows name a vendor by short name as well as by code.
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES"
                                    " ('V01', '一号供应商', '一号'), ('V02', '二号供应商', '二号'), ('V03', '三号供应商', '三号')"));
        // The idec of 2 gives the two-decimal rounding of the USD cases.
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, bcal, idec) VALUES ('美元', 1, 2)"));
    }

    void init()
    {
        db().Execute(QStringLiteral("DELETE FROM Ap_CloseBill"));
        db().Execute(QStringLiteral("DELETE FROM LockVouch"));
    }

    // 1,000 with 600 for V02: V02 600 and the rest 400 for V01, parent 1;
    // the dialog lists V02 only. Emptied again, the split is gone.
    void splitAndRemainder()
    {
        const qint64 id = addPayment("1000", "1000");
        int ret = -1;
        // PayForDwText turns the abbreviation 二号 into the vendor text the grid holds. The save
        // returns an empty string on success and sets ret to the parent's new mark.
        QCOMPARE(SavePayForSplit(ctx(), held(id), {{PayForDwText(ctx(), QStringLiteral("二号")), QStringLiteral("600")}}, &ret),
                 QString());
        QCOMPARE(ret, 1);
        QCOMPARE(stored(), (QStringList{"parent 1", "V02 600.00/600.00", "V01 400.00/400.00"}));
        // The listing leaves out the V01 remainder row, so the dialog shows only vendors that were
        // entered.
        const QVector<PayForGridRow> listed = LoadPayForSplit(ctx(), QStringLiteral("49"), QStringLiteral("F1"),
                                                              QStringLiteral("V01"));
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].dw, QStringLiteral("V02  二号供应商"));
        QCOMPARE(listed[0].amount, QStringLiteral("600.00"));

        // The whole amount: no remainder row.
        QCOMPARE(SavePayForSplit(ctx(), held(id), {{"V02", "600"}, {"V03", "400"}}, &ret), QString());
        QCOMPARE(stored(), (QStringList{"parent 1", "V02 600.00/600.00", "V03 400.00/400.00"}));

        // An empty split deletes the rows and resets the parent mark to 0.
        QCOMPARE(SavePayForSplit(ctx(), held(id), {}, &ret), QString());
        QCOMPARE(ret, 0);
        QCOMPARE(stored(), QStringList{"parent 0"});
    }

    // In a foreign currency each row is converted at the settlement's rate.
    void foreignCurrency()
    {
        // Trace: 200 USD at 6.5 is 1300. The 100 for V02 gives 650, and the remaining 100 for V01
        // gives another 650.
        const qint64 id = addPayment("200", "1300", QStringLiteral("美元"), 6.5);
        QCOMPARE(SavePayForSplit(ctx(), held(id), {{"V02", "100"}}, nullptr), QString());
        QCOMPARE(stored(), (QStringList{"parent 1", "V02 100.00/650.00", "V01 100.00/650.00"}));
        // No row holds a rate below the settlement's 6.5.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT MIN(iExchRate) FROM Ap_CloseBill")).toDouble(), 6.5);
    }

    // USD 10.00 at 6.83 is 68.30; its rows converted one by one would come
    // to 68.29 (3.33 + 3.33 + the rest 3.34) or 68.31 (1.50 + 8.50): the
    // last row takes what the others leave of the settlement's 68.30.
    void localAmountsAddUp_data()
    {
        QTest::addColumn<QStringList>("split");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("with a rest") << QStringList{"V02:3.33", "V03:3.33"}
                                     << QStringList{"parent 1", "V02 3.33/22.74", "V03 3.33/22.74", "V01 3.34/22.82"};
        QTest::newRow("the whole amount") << QStringList{"V02:1.50", "V03:8.50"}
                                          << QStringList{"parent 1", "V02 1.50/10.25", "V03 8.50/58.05"};
    }
    void localAmountsAddUp()
    {
        QFETCH(QStringList, split);
        // Trace for the first row: 3.33 × 6.83 = 22.7439, which rounds to 22.74, so two rows make
        // 45.48. V01 then gets 68.30 − 45.48 = 22.82, not the 22.81 that 3.34 would convert to.
        // Trace for the second row: V03 gets 68.30 − 10.25 = 58.05, not the 58.06 that 8.50 would
        // convert to.
        const qint64 id = addPayment("10", "68.30", QStringLiteral("美元"), 6.83);
        QVector<PayForGridRow> rows;
        for (const QString &r : split)
            rows.append({r.section(QLatin1Char(':'), 0, 0), r.section(QLatin1Char(':'), 1)});
        QCOMPARE(SavePayForSplit(ctx(), held(id), rows, nullptr), QString());
        QTEST(stored(), "expected");
    }

    // The split rows carry the settlement's date (March): another user
    // closes March after the dialog opened, before the save or while the
    // save waits for the close's lock. Nothing is written into it, the
    // split as it stood stays; with March open again the split is saved.
    void closedMonthRefused_data()
    {
        QTest::addColumn<bool>("whileSaving");
        QTest::newRow("closed before the save") << false;
        QTest::newRow("closed while saving") << true;
    }
    void closedMonthRefused()
    {
        QFETCH(bool, whileSaving);
        const qint64 id = addPayment("1000", "1000");
        QCOMPARE(SavePayForSplit(ctx(), held(id), {{"V02", "600"}}, nullptr), QString());
        // The held copy is taken while March is still open, so the later saves work from the
        // dialog's earlier state.
        const HeldDocument card = held(id);
        const QStringList before = stored();
        // Every AP month exists and is open, so a month counts as closed only through its
        // bFlag_AP.
        for (int month = 1; month <= 12; ++month)
            db().Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag_AP) VALUES (?, 0)"), {month});
        // The guard deletes the month rows even when a QCOMPARE fails and leaves the function
        // early, so later cases never find a closed month.
        const auto reopen = qScopeGuard([this] { db().Execute(QStringLiteral("DELETE FROM GL_mend")); });
        const QVector<PayForGridRow> split{{"V03", "100"}};
        QString refusal;
        if (whileSaving) {
            // The close comes from the other user's session, and the save runs inside the lambda
            // that the helper calls.
            closeWhileSaving(m_other->ctx, ctx(), QStringLiteral("AP"), 3,
                             [&] { refusal = SavePayForSplit(ctx(), card, split, nullptr); });
        } else {
            // Closes January to March for AP before the save starts.
            db().Execute(QStringLiteral("UPDATE GL_mend SET bFlag_AP = 1 WHERE iPeriod <= 3"));
            refusal = SavePayForSplit(ctx(), card, split, nullptr);
        }
        QCOMPARE(refusal, kJsdMonthClosed);
        // The V02 600 split from before is still there, unchanged.
        QCOMPARE(stored(), before);
        // Only March reopens, while January and February stay closed. The successful save below
        // shows that only the settlement's own period is checked.
        db().Execute(QStringLiteral("UPDATE GL_mend SET bFlag_AP = 0 WHERE iPeriod = 3"));
        QCOMPARE(SavePayForSplit(ctx(), card, split, nullptr), QString());
        QCOMPARE(stored(), (QStringList{"parent 1", "V03 100.00/100.00", "V01 900.00/900.00"}));
    }

    // The refusals of a row as it is left, in their order.
    void rowChecks_data()
    {
        QTest::addColumn<QString>("dw");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("column");
        QTest::newRow("no vendor") << "" << "10" << "供应商不能为空！" << 0;
        QTest::newRow("unknown") << "V99" << "10" << "非法供应商！" << 0;
        QTest::newRow("itself") << "一号" << "10" << "不能分摊给自己！" << 0;
        // The plain code V02 matches row 0's text "V02  二号供应商", so the row counts as a repeat.
        QTest::newRow("twice") << "V02" << "10" << "对同一单位重复分摊！" << 0;
        QTest::newRow("no amount") << "V03" << "" << "请输入金额！" << 1;
        QTest::newRow("zero") << "V03" << "0" << "金额必须大于零！" << 1;
        QTest::newRow("negative") << "V03" << "-500" << "金额必须大于零！" << 1;
        // 0.0049 is refused like zero because it is less than one cent.
        QTest::newRow("below a cent") << "V03" << "0.0049" << "金额必须大于零！" << 1;
        QTest::newRow("not a number") << "V03" << "1e20" << "金额必须大于零！" << 1;
        // 600 + 400.01 = 1000.01, which is more than the 1000 of the settlement.
        QTest::newRow("above the settlement") << "V03" << "400.01" << "代付合计不能大于结算单金额！" << 1;
        // 600 + 400 exactly reaches the total, so the row passes; an empty message pairs with
        // column 0.
        QTest::newRow("up to the settlement") << "V03" << "400" << "" << 0;
    }
    void rowChecks()
    {
        QFETCH(QString, dw);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        QFETCH(int, column);
        // Row 0 is an existing split of V02 for 600. Row 1 is the row being left.
        const QVector<PayForGridRow> rows{{QStringLiteral("V02  二号供应商"), QStringLiteral("600.00")}, {dw, amount}};
        // The arguments give the row under check, the settlement's own vendor and its total.
        const PayForRowRefusal r = CheckPayForRow(ctx(), rows, 1, QStringLiteral("V01"), m("1000"));
        QCOMPARE(r.message, message);
        QCOMPARE(r.column, column);
        // the save refuses the same of any caller, and writes nothing then
        const qint64 id = addPayment("1000", "1000");
        QCOMPARE(SavePayForSplit(ctx(), held(id), rows, nullptr), message);
        // A successful save stores the parent, V02 and V03 with no remainder, since 600 + 400 =
        // 1000. A refused save leaves only the parent.
        QCOMPARE(stored().size(), message.isEmpty() ? 3 : 1);
    }
};

// The test runs with a QCoreApplication and no GUI; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPayForSplit)
#include "tst_db_payforsplit.moc"
