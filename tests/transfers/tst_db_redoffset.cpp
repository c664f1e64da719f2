#include "../common/enginefixture.h"
#include "../ledger/ledgerfixture.h"
#include "common/vouchkinds.h"
#include "ledger/posting.h"
#include "transfers/redoffset.h"
#include "testdb.h"

#include <QApplication>

using namespace RedOffset;

// The red-document offset: the automatic pairing by the reversed document,
// the spread of a total over a red document's lines and the local amounts
// of a foreign-currency side.
class TestRedOffset : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    std::unique_ptr<EngineSession> m_ap;

    KdDatabase &db() { return m_ap->account; }
    EngineContext &ctx() { return m_ap->ctx; }

    // An audited other payable of V01: `reverses` names the blue document
    // a red one reverses.
    void addVouch(const QString &id, const char *open, const QString &reverses = {}, bool audited = true)
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                                    " iExchRate, bD_C, iAmount_f, iAmount, iRAmount_f, iRAmount, cFlag, cVouchID1,"
                                    " cCheckMan) VALUES (?, 'P0', ?, ?, 'V01', '人民币', 1, 0, ?, ?, ?, ?, 'AP', ?, ?)"),
                     {QStringLiteral("P0") + id, id, QDate(2026, 3, 5), mv(open), mv(open), mv(open), mv(open),
                      reverses.isEmpty() ? QVariant() : QVariant(reverses),
                      audited ? QVariant(QStringLiteral("王五")) : QVariant()});
    }

    OpenDoc red(const QString &id, const char *balance, long lineId = 0)
    {
        return OpenDoc{.type = QStringLiteral("P0"), .id = id, .lineId = lineId, .balance_f = m(balance)};
    }

    QStringList pairs(const QVector<OpenDoc> &reds)
    {
        QStringList out;
        for (const Pair &p : Pairs(ctx(), reds, QStringLiteral("V01"), QStringLiteral("人民币")))
            out << p.red.id + QLatin1Char('>') + p.blueId + QLatin1Char(' ') + p.amount.toString(2);
        return out;
    }

    // The red R1 (500 open, reversing B1) against the blue B1 (800 open),
    // amounts per side, the log emptied.
    Offset redAgainstBlue(const QString &red, const QString &blue, const QString &currency, double rate)
    {
        addVouch(QStringLiteral("B1"), "800");
        addVouch(QStringLiteral("R1"), "-500", QStringLiteral("B1"));
        Offset o;
        o.dwCode = QStringLiteral("V01");
        o.currency = currency;
        o.rate = rate;
        o.date = QDate(2026, 3, 27);
        o.reds << this->red(QStringLiteral("R1"), "500");
        o.blues << OpenDoc{.type = QStringLiteral("P0"), .id = QStringLiteral("B1"), .balance_f = m("800")};
        o.redAmounts << m(red);
        o.blueAmounts << m(blue);
        ctx().messages.takeAll();
        return o;
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("redoffset"));
        createEngineStore(m_store.systemConnectString(), account);
        m_ap = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        m_ap->values.iYear = 2026;
    }

    void init() { clearTables(db(), {QStringLiteral("Ap_Vouch"), QStringLiteral("foreigncurrency")}); }

    // Red 500.00 pairs 300.00 against a blue balance of 300.00 and 500.00
    // against 800.00; a red without a reversed, audited blue, or an
    // invoice line, gives no pair.
    void pairing()
    {
        addVouch(QStringLiteral("B1"), "300");
        addVouch(QStringLiteral("B2"), "800");
        addVouch(QStringLiteral("B3"), "800", {}, false);
        addVouch(QStringLiteral("R1"), "-500", QStringLiteral("B1"));
        addVouch(QStringLiteral("R2"), "-500", QStringLiteral("B2"));
        addVouch(QStringLiteral("R3"), "-500", QStringLiteral("B3"));
        addVouch(QStringLiteral("R4"), "-500");
        QCOMPARE(pairs({red(QStringLiteral("R1"), "500"), red(QStringLiteral("R2"), "500"),
                        red(QStringLiteral("R3"), "500"), red(QStringLiteral("R4"), "500"),
                        red(QStringLiteral("R2"), "500", 7)}),
                 (QStringList{"R1>B1 300.00", "R2>B2 500.00"}));
    }

    // Two reds reversing one blue of 800.00 take 500.00 and then the
    // 300.00 left, not 500.00 twice.
    void twoRedsOneBlue()
    {
        addVouch(QStringLiteral("B1"), "800");
        addVouch(QStringLiteral("R1"), "-500", QStringLiteral("B1"));
        addVouch(QStringLiteral("R2"), "-500", QStringLiteral("B1"));
        QCOMPARE(pairs({red(QStringLiteral("R1"), "500"), red(QStringLiteral("R2"), "500")}),
                 (QStringList{"R1>B1 500.00", "R2>B1 300.00"}));
    }

    // Red lines 300, 200, −50 and a total of 400 from the first line:
    // −50.00 taken whole, 300.00, then 150.00.
    void spread_data()
    {
        QTest::addColumn<QStringList>("balances");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QStringList>("amounts");
        QTest::newRow("over the current line") << QStringList{"300", "200", "-50"} << 0 << "400"
                                               << QStringList{"300.00", "150.00", "-50.00"};
        QTest::newRow("within the current line") << QStringList{"300", "200", "-50"} << 1 << "100"
                                                 << QStringList{"0.00", "150.00", "-50.00"};
    }
    void spread()
    {
        QFETCH(QStringList, balances);
        QFETCH(int, current);
        QFETCH(QString, total);
        QFETCH(QStringList, amounts);
        QVector<Money> b;
        for (const QString &s : balances)
            b << m(s);
        QStringList out;
        for (const Money &a : SpreadRed(b, current, m(total)))
            out << a.toString(2);
        QCOMPARE(out, amounts);
    }

    // The engine refuses what the window refuses, with its words, and
    // books nothing: negative amounts, nothing to offset; and what no
    // window sends: a currency the account does not keep, a foreign rate
    // that is no rate, an amount below a cent.
    void postRefusals_data()
    {
        QTest::addColumn<QString>("red");
        QTest::addColumn<QString>("blue");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("message");
        const QString local = QStringLiteral("人民币"), usd = QStringLiteral("美元");
        QTest::newRow("negative amounts") << "-100" << "-100" << local << 1.0 << Text::NoAmount;
        QTest::newRow("nothing") << "0" << "0" << local << 1.0 << Text::NoAmount;
        QTest::newRow("negative blue") << "100" << "-100" << local << 1.0 << Text::BlueNegative;
        QTest::newRow("unknown currency") << "100" << "100" << "XYZ" << 1.0 << Text::UnknownCurrency;
        QTest::newRow("rate not a number") << "100" << "100" << usd << qQNaN() << Text::BadRate;
        QTest::newRow("rate -1") << "100" << "100" << usd << -1.0 << Text::BadRate;
        QTest::newRow("rate beyond money") << "100" << "100" << usd << 1e300 << QStringLiteral("金额超出范围");
        QTest::newRow("a ten-thousandth") << "0.0001" << "0.0001" << local << 1.0 << PostText::BelowCent;
        QTest::newRow("below a cent") << "0.004" << "0.004" << local << 1.0 << PostText::BelowCent;
    }
    void postRefusals()
    {
        QFETCH(QString, red);
        QFETCH(QString, blue);
        QFETCH(QString, message);
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, bcal, idec, iotherused) VALUES ('美元', 1, 2, 0)"));
        QFETCH(QString, currency);
        QFETCH(double, rate);
        QVERIFY(Post(ctx(), redAgainstBlue(red, blue, currency, rate)).cancelNo.isEmpty());
        QCOMPARE(ctx().messages.lastText(), message);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toInt(), 0);
        KdReader open = db().Query(QStringLiteral("SELECT SUM(iRAmount_f) AS iRAmount_f FROM Ap_Vouch"));
        QVERIFY(open.Next());
        QCOMPARE(open.Amount(QStringLiteral("iRAmount_f")).toString(2), QStringLiteral("300.00"));
    }

    // A local offset takes no rate of its own: whatever rate comes with it,
    // its rows are booked at 1.
    void localOffsetAtOne_data()
    {
        QTest::addColumn<double>("rate");
        QTest::newRow("not a number") << qQNaN();
        QTest::newRow("-1") << -1.0;
        QTest::newRow("1e300") << 1e300;
    }
    void localOffsetAtOne()
    {
        QFETCH(double, rate);
        db().Execute(QStringLiteral("DELETE FROM Ap_Detail"));
        const Offset o = redAgainstBlue(QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("人民币"), rate);
        // booked as the posting keeps a red document: a debit
        db().Execute(QStringLiteral("UPDATE Ap_Vouch SET bD_C = 1, iAmount = -iAmount, iAmount_f = -iAmount_f,"
                                    " iRAmount = -iRAmount, iRAmount_f = -iRAmount_f WHERE cVouchID = 'R1'"));
        QVERIFY2(!Post(ctx(), o).cancelNo.isEmpty(), qPrintable(ctx().messages.lastText()));
        QStringList rates;
        for (KdReader r = db().Query(QStringLiteral("SELECT iExchRate FROM Ap_Detail")); r.Next();)
            rates << QString::number(r.Double(QStringLiteral("iExchRate")));
        QCOMPARE(rates, (QStringList{"1", "1"}));
        db().Execute(QStringLiteral("DELETE FROM Ap_Detail"));
    }

    // At a multiplying rate of 1.25 three lines of 10.01 are 12.51 each,
    // the first 12.52, so that the side makes 37.54.
    void localRounding()
    {
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, bcal, idec, iotherused) VALUES ('美元', 1, 2, 0)"));
        clsDJList items;
        for (const char *id : {"A", "B", "C"}) {
            clsDJ dj(QStringLiteral("AP"), QStringLiteral("01"), QLatin1String(id));
            dj.iAmount_f = m("10.01");
            dj.iAmount = CalcNatMoney(ctx(), dj.iAmount_f, QStringLiteral("美元"), 1.25);
            items.Add(dj);
        }
        SpreadLocal(ctx(), items, m("30.03"), QStringLiteral("美元"), 1.25);
        QStringList out;
        for (int i = 1; i <= items.Count(); ++i)
            out << items.item(i).iAmount.toString(2);
        QCOMPARE(out, (QStringList{"12.52", "12.51", "12.51"}));
    }
};

QELMAR_TEST_MAIN(TestRedOffset)
#include "tst_db_redoffset.moc"
