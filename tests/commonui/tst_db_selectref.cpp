/*
 * Drives the reference-selection functions against one account that is built once for the whole
 * case, and answers their modal windows through ModalSeam instead of a user. initTestCase fills
 * vendors, persons, departments and currencies. listedBy and pickerColumns each queue a handler
 * that reads or selects grid rows and closes the window, then call the function under test and
 * check what it returned. All tests share the account, so any row a test adds is deleted before
 * that test ends.
 */
#include "common/enginecontext.h"
#include "common/refkinds.h"
#include "commonui/selectref.h"
#include "common/sessioncontext.h"
#include "db/accountschema.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/kdrefwindow.h"
#include "platform/modalseam.h"
#include "testdb.h"

#include <QApplication>

// The reference by kind: which rows each kind lists, and the leaf test.
class TestSelectRef : public QObject
{
    Q_OBJECT

private:
    // Supplies the connection string of the account opened in initTestCase.
    TestStore m_store;

    KdDatabase &db() { return *gSession.oDB; }

    // The codes the window lists when it opens, then cancels it.
    QStringList listedBy(const std::function<QString()> &open)
    {
        QStringList codes;
        // The handler runs while open() shows the window: it copies column 0 of every row below
        // the fixed header rows and rejects, so nothing is chosen.
        ModalSeam::queueDialog([&](QDialog &dialog) {
            const KdGrid *grid = qobject_cast<KdRefWindow *>(&dialog)->grid();
            for (int row = grid->FixedRows(); row < grid->Rows(); ++row)
                codes << grid->TextMatrix(row, 0);
            return int(QDialog::Rejected);
        });
        const QString chosen = open();
        // On failure QVERIFY returns from the function it sits in, which only compiles in a void
        // function; the lambda gives it one, so a failure is recorded and the codes are still
        // returned.
        [&] { QVERIFY(chosen.isEmpty()); }();
        return codes;
    }

private slots:
    void initTestCase()
    {
        // The tests reach the account through the global session: its database is the account made
        // here, and cFlag is set to 'AP'.
        gSession.oDB = std::make_unique<KdDatabase>();
        db().Open(m_store.accountConnectString(QStringLiteral("refs")));
        AccountSchema::create(db());
        gSession.cFlag = QStringLiteral("AP");
        // V2 gets an end date and V1 has none, so V2 is the vendor that the filtered vendor list
        // drops.
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, dEndDate) VALUES"
                                    " ('V1', '甲', '甲', NULL), ('V2', '乙', '乙', ?)"),
                     {QDate(2025, 12, 31)});
        db().Execute(QStringLiteral("INSERT INTO Person (cPersonCode, cPersonName, cDepCode) VALUES"
                                    " ('P1', '张三', '01'), ('P2', '李四', '02')"));
        // '01' has bDepEnd 0 and '0101' has 1, which is why the first row of the kind-9 picker and
        // the leaf test both come out as '0101'.
        db().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName, bDepEnd) VALUES"
                                    " ('01', '采购部', 0), ('0101', '一组', 1)"));
        // iotherused is -1 for USD and 0 for EUR; only USD survives once the business-flow setting
        // is present.
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, cexch_code, iotherused) VALUES"
                                    " ('美元', 'USD', -1), ('欧元', 'EUR', 0)"));
    }

    void cleanupTestCase() { gSession.oDB.reset(); }

    void init() { ModalSeam::reset(); }

    void kindWithoutReferenceShowsNothing()
    {
        QCOMPARE(SelectRef(7), QString());
        QVERIFY(ModalSeam::shownDialogs().isEmpty());
    }

    void stoppedVendorsOnlyInTheFullList()
    {
        QCOMPARE(listedBy([] { return SelectRef(1); }), (QStringList{"V1", "V2"}));
        // With the trailing true the vendor list leaves out V2, the vendor with dEndDate set;
        // without it both vendors are listed.
        QCOMPARE(listedBy([] { return SelectRefEx(1, {}, {}, {}, 0, nullptr, true); }), QStringList{"V1"});
    }

    // The caller's condition loses its "where" and its case; its values stay bound.
    void personsByTheCallersCondition()
    {
        const QStringList persons = listedBy([] {
            return SelectRefEx(10, {}, QStringLiteral(" WHERE cDepCode = ?"), {QStringLiteral("02")}, 0, nullptr, true);
        });
        // Only P2 is in department '02', so the bound value reached the query.
        QCOMPARE(persons, QStringList{"P2"});
    }

    void currenciesLeftToTheBusinessFlow()
    {
        // Without a PU iOpFlow row both currencies are listed; with it set to '2' only USD
        // remains.
        QCOMPARE(listedBy([] { return SelectRefEx(18, {}, {}, {}, 0, nullptr, true); }).size(), 2);
        db().Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cID, cName, cValue) VALUES ('PU', '01', 'iOpFlow', '2')"));
        QCOMPARE(listedBy([] { return SelectRefEx(18, {}, {}, {}, 0, nullptr, true); }), QStringList{"USD"});
        // Deleted because the account is shared with the tests that follow.
        db().Execute(QStringLiteral("DELETE FROM AccInformation WHERE cSysID = 'PU'"));
    }

    // The picker hands back the column asked for, the code by default.
    void pickerColumns_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("value");
        QTest::newRow("vendor code") << 1 << 0 << "V1";
        QTest::newRow("vendor name") << 1 << 2 << "甲";
        QTest::newRow("leaf departments only") << 9 << 0 << "0101";
        QTest::newRow("department name") << 9 << 2 << "一组";
        // Asking for a column the list does not have yields an empty string, not an error.
        QTest::newRow("no such column") << 9 << 3 << "";
    }
    void pickerColumns()
    {
        QFETCH(int, kind);
        QFETCH(int, column);
        QFETCH(QString, value);
        ModalSeam::queueDialog([](QDialog &dialog) {
            KdGrid *grid = qobject_cast<KdRefWindow *>(&dialog)->grid();
            // Selects the first data row and accepts, so the picker returns that row's value in
            // the requested column; for kind 9 only '0101' is listed, hence its code and its name.
            grid->SetRow(grid->FixedRows());
            return int(QDialog::Accepted);
        });
        QCOMPARE(SelectRefByPicker(kind, column), value);
    }

    // A kind without a reference opens none, whatever the call before it opened.
    void pickerKindWithoutReference()
    {
        // Only one handler is queued and kind 1 uses it; the count staying at 1 after kinds 7 and
        // 17 shows that neither of them showed a window.
        ModalSeam::queueDialog([](QDialog &) { return int(QDialog::Rejected); });
        QCOMPARE(SelectRefByPicker(1), QString());
        QCOMPARE(ModalSeam::shownDialogs().size(), 1);
        QCOMPARE(SelectRefByPicker(7), QString());
        QCOMPARE(SelectRefByPicker(17), QString());
        QCOMPARE(ModalSeam::shownDialogs().size(), 1);
    }

    void leafCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("leaf");
        QTest::newRow("leaf department") << "0101" << 9 << true;
        QTest::newRow("parent department") << "01" << 9 << false;
        QTest::newRow("missing department") << "09" << 9 << false;
        // A code holding quotes and an OR clause must give false, like any code that is absent
        // from Department.
        QTest::newRow("quote in the code") << "01' OR '1'='1" << 9 << false;
        // Vendors have no leaf flag, so even an existing vendor code gives false.
        QTest::newRow("kind without leaf flag") << "V1" << 1 << false;
    }
    void leafCodes()
    {
        QFETCH(QString, code);
        QFETCH(int, kind);
        QFETCH(bool, leaf);
        EngineContext ctx;
        // IsLeafCode reads through the context, so the context is pointed at the shared account.
        ctx.db = db();
        QCOMPARE(IsLeafCode(ctx, code, kind), leaf);
    }
};

QELMAR_TEST_MAIN(TestSelectRef)
#include "tst_db_selectref.moc"
