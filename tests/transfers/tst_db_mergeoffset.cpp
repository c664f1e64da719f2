#include "../common/enginefixture.h"
#include "../ledger/ledgerfixture.h"
#include "../ledger/ledgerinvariant.h"
#include "ledger/posting.h"
#include "ledger/undo.h"
#include "ledger/writeoffposting.h"
#include "ledger/writeoffsession.h"
#include "transfers/mergeoffset.h"
#include "testdb.h"

#include <QApplication>

using namespace MergeOffset;

namespace {

const QStringList kTables{QStringLiteral("Ap_Detail"),   QStringLiteral("PurBillVouch"), QStringLiteral("PurBillVouchs"),
                          QStringLiteral("Ap_CloseBill"), QStringLiteral("Ap_CancelNo"), QStringLiteral("GL_mend")};

// Lines of one document from their balances.
QVector<Line> document(const QStringList &balances)
{
    QVector<Line> lines;
    for (const QString &b : balances)
        lines.append({OpenDoc{.typeName = QStringLiteral("采购发票"), .id = QStringLiteral("P1"), .balance_f = m(b)}});
    return lines;
}

} // namespace

// The merge of a vendor's open items into another vendor: the lines with
// their direction and sign, the checks of an amount and of a document,
// and the move booked and undone.
class TestMergeOffset : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    std::unique_ptr<EngineSession> m_ap;

    KdDatabase &db() { return m_ap->account; }
    EngineContext &ctx() { return m_ap->ctx; }

    Search search(bool prepayments = true)
    {
        Search s;
        s.dwCode = QStringLiteral("V01");
        s.currency = QStringLiteral("人民币");
        s.date = QDate(2026, 3, 25);
        s.prepayments = prepayments;
        return s;
    }

    // "P1 贷 600.00"
    QStringList listed(const Search &s)
    {
        QStringList out;
        for (const Line &l : Lines(ctx(), s))
            out << QStringLiteral("%1 %2 %3").arg(l.doc.id, l.debit ? QStringLiteral("借") : QStringLiteral("贷"),
                                                 l.doc.balance_f.toString(2));
        return out;
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("mergeoffset"));
        createEngineStore(m_store.systemConnectString(), account);
        m_ap = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        m_ap->values.iYear = 2026;
        db().Execute(QStringLiteral("INSERT INTO SettleStyle (cSSCode, cSSName) VALUES ('1', '现金')"));
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName) VALUES ('V01', '一号'), ('V02', '二号')"));
    }

    void init()
    {
        clearTables(db(), kTables);
        m_ap->values.iLastClosedPeriod = 0;
        m_ap->values.dLoginDate = QDate(2026, 3, 27);
        m_ap->options.dStartDate = QDate(2026, 1, 1);
        ctx().messages.takeAll();
        insertPurInvoice(db(), 1, QStringLiteral("P1"), QDate(2026, 3, 3), 0);
        insertPurLine(db(), 11, 1, {.quantity = 1, .amount_f = m("600"), .amount = m("600")});
        QCOMPARE(PostInvoice(ctx(), QStringLiteral("01"), QStringLiteral("P1"), true), QStringLiteral("JZ01P1"));
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cDigest, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay,"
                                    " bStartFlag, iPayForOther, cSSCode) VALUES ('49', 'F1', 'AP', ?, 3, 'V01', '预付',"
                                    " '人民币', 1, ?, ?, ?, ?, 0, 0, 0, '1')"),
                     {QDate(2026, 3, 2), mv("100"), mv("100"), mv("100"), mv("100")});
        cLsCancel o;
        o.cRPFlag = QStringLiteral("49");
        o.cJSDNum = QStringLiteral("F1");
        o.dJSDDate = QDate(2026, 3, 2);
        o.cDwCode = QStringLiteral("V01");
        o.cExchname = QStringLiteral("人民币");
        o.iexchrate = 1;
        QVERIFY(!PostCancel(ctx(), o, false).isEmpty());
    }

    void cleanup() { checkLedgerBalances(db()); }

    // Invoices credit, a payment debit, each with its stored sign; the
    // kinds chosen decide what is listed.
    void lines()
    {
        QCOMPARE(listed(search()), (QStringList{"F1 借 100.00", "P1 贷 600.00"}));
        QCOMPARE(listed(search(false)), QStringList{"P1 贷 600.00"});
        Search onlyPrepayments = search();
        onlyPrepayments.goods = onlyPrepayments.others = false;
        QCOMPARE(listed(onlyPrepayments), QStringList{"F1 借 100.00"});
    }

    void amount_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("zero") << "0" << "100" << "";
        QTest::newRow("whole") << "100" << "100" << "";
        QTest::newRow("opposite sign") << "50" << "-100" << Text::Illegal;
        QTest::newRow("over balance") << "-100.01" << "-100" << Text::OverBalance;
        QTest::newRow("below a cent") << "0.004" << "100" << Text::Illegal;
    }
    void amount()
    {
        QFETCH(QString, amount);
        QFETCH(QString, balance);
        QFETCH(QString, refusal);
        QCOMPARE(CheckAmount(m(amount), m(balance)), refusal);
    }

    // Lines 100.00 and −30.00 may move together, or partly towards the
    // net 70.00, but not the whole net without every line.
    void perDocument_data()
    {
        QTest::addColumn<QStringList>("balances");
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("100, 0") << QStringList{"100", "-30"} << QStringList{"100", "0"} << false;
        QTest::newRow("100, -30") << QStringList{"100", "-30"} << QStringList{"100", "-30"} << true;
        QTest::newRow("60, 0") << QStringList{"100", "-30"} << QStringList{"60", "0"} << true;
        QTest::newRow("70, 0") << QStringList{"100", "-30"} << QStringList{"70", "0"} << false;
        QTest::newRow("999 of 1500") << QStringList{"1500"} << QStringList{"999"} << true;
        QTest::newRow("nothing moved") << QStringList{"100", "-30"} << QStringList{"0", "0"} << true;
    }
    void perDocument()
    {
        QFETCH(QStringList, balances);
        QFETCH(QStringList, amounts);
        QFETCH(bool, accepted);
        QVector<Money> a;
        for (const QString &s : amounts)
            a << m(s);
        QCOMPARE(DocumentsConsistent(document(balances), a), accepted);
    }

    // The checks of OK, the date among them; a refused merge writes
    // nothing, an accepted one moves the balances and is undone whole.
    void post()
    {
        Merge merge;
        merge.fromCode = QStringLiteral("V01");
        merge.toCode = QStringLiteral("V02");
        merge.currency = QStringLiteral("人民币");
        merge.date = QDate(2026, 3, 25);
        merge.lines = Lines(ctx(), search());
        merge.amounts = {m("100"), m("250")};
        const QStringList before = tableSnapshot(db(), {QStringLiteral("Ap_Detail")});
        const auto refused = [&](Merge changed, const QString &message) {
            const Result r = Post(ctx(), changed);
            QVERIFY(r.cancelNo.isEmpty());
            QCOMPARE(r.error, message);
            QCOMPARE(tableSnapshot(db(), {QStringLiteral("Ap_Detail")}), before);
        };
        Merge m1 = merge;
        m1.toCode = QStringLiteral("V01");
        refused(m1, Text::SameParty);
        Merge m2 = merge;
        m2.toCode.clear();
        refused(m2, Text::NoTarget);
        Merge m3 = merge;
        m3.amounts = {Money(), Money()};
        refused(m3, Text::NothingChosen);
        Merge unknown = merge;
        unknown.toCode = QStringLiteral("V99");
        refused(unknown, Text::UnknownTarget);
        for (const double rate : {qQNaN(), qInf(), -1.0}) {
            Merge foreign = merge;
            foreign.currency = QStringLiteral("美元");
            foreign.rate = rate;
            refused(foreign, Text::BadRate);
        }
        m_ap->values.iLastClosedPeriod = 3;
        refused(merge, QStringLiteral("转账日期所在月已结账，请重新输入日期"));
        m_ap->values.iLastClosedPeriod = 0;
        Merge m4 = merge;
        m4.date = ctx().values().dLoginDate.addDays(1);
        refused(m4, QStringLiteral("转账日期应小于等于本会计日"));

        const Result r = Post(ctx(), merge);
        QVERIFY2(!r.cancelNo.isEmpty(), qPrintable(r.error + takeMessageTexts(ctx()).join(QLatin1Char('|'))));
        QCOMPARE(listed(search()), QStringList{"P1 贷 350.00"});
        Search target = search();
        target.dwCode = QStringLiteral("V02");
        QCOMPARE(listed(target), (QStringList{"F1 借 100.00", "P1 贷 250.00"}));
        QVERIFY(UndoProcess(ctx(), QStringLiteral("BZ"), r.cancelNo));
        QCOMPARE(tableSnapshot(db(), {QStringLiteral("Ap_Detail")}), before);
    }
};

QELMAR_TEST_MAIN(TestMergeOffset)
#include "tst_db_mergeoffset.moc"
