/*
 * Exercises the currency, option and archive lookups and the combo and grid fillers against one
 * account database that the whole case shares through the global session. initTestCase builds the
 * schema and seeds the currencies. init resets only the modal seam, the side flag and two options,
 * so rows that later tests insert stay for the rest of the run. Each data row pairs an input,
 * including quoted and SQL-shaped texts, with the exact result expected.
 */
#include "common/archivecode.h"
#include "commonui/combos.h"
#include "common/currency.h"
#include "commonui/msgbox.h"
#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "commonui/uihelpers.h"
#include "db/accountschema.h"
#include "kit/kddatabase.h"
#include "platform/modalseam.h"
#include "testdb.h"

#include <QApplication>
#include <QComboBox>
#include <QTableWidget>

namespace {

QStringList entriesOf(const QComboBox &combo)
{
    QStringList entries;
    for (int i = 0; i < combo.count(); ++i)
        entries << combo.itemText(i);
    return entries;
}

} // namespace

// Currency, option and archive lookups and the combo fillers against a
// real account database; names with quotes must reach SQL as values.
class TestLookupHelpers : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;

    // The helpers read the global session's database, so the test uses it too; it lives from
    // initTestCase to cleanupTestCase and keeps whatever each test leaves in it.
    KdDatabase &db() { return *gSession.oDB; }
    EngineContext m_ctx;

    void addCurrency(const QString &name, const QVariant &bCal, const QVariant &iDec, int otherUsed = 0)
    {
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, bcal, idec, iotherused) "
                                    "VALUES (?, ?, ?, ?)"),
                     {name, bCal, iDec, otherUsed});
    }

    // Leaves one row or none per system and name: the old row goes first, and a null value inserts
    // nothing, which is how init clears both options. cID takes the first ten characters of the
    // name, so bOptimized fits whole.
    void setOption(const QString &system, const QString &name, const QString &value)
    {
        db().Execute(QStringLiteral("DELETE FROM AccInformation WHERE cSysID = ? AND cName = ?"),
                     {system, name});
        if (!value.isNull())
            db().Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cID, cName, cValue) "
                                        "VALUES (?, ?, ?, ?)"),
                         {system, name.left(10), name, value});
    }

private slots:
    // The database must be open and its schema built before the context is taken and the
    // currencies inserted. The seeds: 美元 multiplied with two decimals, 日元 divided with none, 港币
    // with no decimal count, O'Rand with a quote, and 旧币 with -1 in iotherused, which no combo
    // below is expected to list.
    void initTestCase()
    {
        gSession.oDB = std::make_unique<KdDatabase>();
        db().Open(m_store.accountConnectString(QStringLiteral("lookups")));
        AccountSchema::create(db());
        m_ctx = SessionEngineContext();
        gSession.cLocalExchName = QStringLiteral("人民币");
        // An int-typed variant given no value; the grid test expects 港币's idec cell to read empty.
        const QVariant noDecimals(QMetaType::fromType<int>());
        addCurrency(QStringLiteral("美元"), 1, 2);
        addCurrency(QStringLiteral("日元"), 0, 0);
        addCurrency(QStringLiteral("港币"), 1, noDecimals);
        addCurrency(QStringLiteral("O'Rand"), 1, 3);
        addCurrency(QStringLiteral("旧币"), 1, 2, -1);
    }

    void init()
    {
        ModalSeam::reset();
        gSession.cFlag = QStringLiteral("AP");
        setOption(QStringLiteral("PU"), QStringLiteral("iOpFlow"), QString());
        setOption(QStringLiteral("SA"), QStringLiteral("bOptimized"), QString());
    }

    void cleanupTestCase() { gSession.oDB.reset(); }

    // A stored count gives both dec and precision, 2 and 2 for 美元. A stored 0 gives dec 1 but
    // precision 0. No count, an unknown name or the SQL-shaped text give dec 1 and precision 2.
    // Only known currencies with bcal set multiply.
    void currencyAttributes_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<bool>("multiply");
        QTest::addColumn<int>("dec");
        QTest::addColumn<int>("precision");
        QTest::newRow("kept decimals") << QStringLiteral("美元") << true << 2 << 2;
        QTest::newRow("0 decimals") << QStringLiteral("日元") << false << 1 << 0;
        QTest::newRow("no decimals kept") << QStringLiteral("港币") << true << 1 << 2;
        QTest::newRow("quote in the name") << QStringLiteral("O'Rand") << true << 3 << 3;
        QTest::newRow("not kept") << QStringLiteral("欧元") << false << 1 << 2;
        QTest::newRow("quote that would end the text") << QStringLiteral("' OR '1'='1") << false << 1 << 2;
    }
    void currencyAttributes()
    {
        QFETCH(QString, currency);
        QFETCH(bool, multiply);
        QFETCH(int, dec);
        QFETCH(int, precision);
        QCOMPARE(GetExchBCal(m_ctx, currency), multiply);
        QCOMPARE(GetExchDec(m_ctx, currency), dec);
        QCOMPARE(GetExchPrecision(m_ctx, currency), precision);
    }

    // 美元 multiplies, 100 × 6.8 = 680; 日元 divides, 100 / 3 = 33.333… to 33.33. The local currency,
    // by empty name or by cLocalExchName, comes back unrounded. Halves round away from zero on the
    // exact value: 0.005 gives 0.01, 2.675 gives 2.68, -2.675 gives -2.68. 10 × 0.612495 = 6.12495
    // must round once to 6.12; rounding to four places first (6.1250) would give 6.13.
    void calcNatAmount_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty name is local, not rounded") << "100.1234" << "" << 7.0 << 2 << "100.1234";
        QTest::newRow("local by name") << "100.1234" << "人民币" << 7.0 << 2 << "100.1234";
        QTest::newRow("multiplied") << "100" << "美元" << 6.8 << 2 << "680.0000";
        QTest::newRow("divided") << "100" << "日元" << 3.0 << 2 << "33.3300";
        QTest::newRow("half away from zero") << "0.5" << "美元" << 0.01 << 2 << "0.0100";
        QTest::newRow("binary half") << "2.675" << "美元" << 1.0 << 2 << "2.6800";
        QTest::newRow("negative half") << "-2.675" << "美元" << 1.0 << 2 << "-2.6800";
        QTest::newRow("below the half, rounded once") << "10" << "美元" << 0.612495 << 2 << "6.1200";
        QTest::newRow("quote in the name") << "10" << "O'Rand" << 1.5 << 2 << "15.0000";
        QTest::newRow("no decimals") << "2.5" << "美元" << 1.0 << 0 << "3.0000";
    }
    void calcNatAmount()
    {
        QFETCH(QString, amount);
        QFETCH(QString, currency);
        QFETCH(double, rate);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        bool ok = false;
        const Money local = CalcNatAmount(m_ctx, Money::fromString(amount), currency, rate, decimals, &ok);
        QVERIFY(ok);
        QCOMPARE(local.toString(4), expected);
    }

    void calcNatAmountWithoutRate()
    {
        // With an ok pointer the failure shows only through it: zero comes back, ok turns false
        // and nothing is queued.
        bool ok = true;
        QVERIFY(CalcNatAmount(m_ctx, Money::fromString(QStringLiteral("100")), QStringLiteral("美元"), 0, 2, &ok).isZero());
        QVERIFY(!ok);
        QVERIFY(m_ctx.messages.isEmpty());

        // Without `ok` the engine reports it; nothing is shown until a window does.
        QVERIFY(CalcNatAmount(m_ctx, Money::fromString(QStringLiteral("100")), QStringLiteral("美元"), 0, 2).isZero());
        QVERIFY(ModalSeam::shownMessages().isEmpty());
        QCOMPARE(m_ctx.messages.all().size(), 1);
        QCOMPARE(m_ctx.messages.lastText(), QStringLiteral("汇率不能为0!"));
        // Showing drains the queue: the message reaches the modal seam once and the context is
        // left with none.
        ShowMessages(m_ctx.messages);
        QCOMPARE(ModalSeam::shownMessages().size(), 1);
        QCOMPARE(ModalSeam::shownMessages().first().text, QStringLiteral("汇率不能为0!"));
        QVERIFY(m_ctx.messages.isEmpty());

        // The local currency needs no rate.
        QCOMPARE(CalcNatAmount(m_ctx, Money::fromString(QStringLiteral("100")), QString(), 0, 2, &ok).toString(),
                 QStringLiteral("100.00"));
        // ok was left false by the first call, so true here shows the local path set it, even at a
        // zero rate.
        QVERIFY(ok);
    }

    // AP reads PU iOpFlow and is flow at 2, also when written 2.0 or with the side in lower case.
    // AR reads SA bOptimized and is flow for True or -1. init clears both options, so AP with only
    // bOptimized set is not flow, and a side other than AP or AR never is.
    void isOpFlow_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("flow");
        QTest::newRow("AP flow 2") << "AP" << "PU" << "iOpFlow" << "2" << true;
        QTest::newRow("AP flow 2.0, lower-case side") << "ap" << "PU" << "iOpFlow" << "2.0" << true;
        QTest::newRow("AP flow 1") << "AP" << "PU" << "iOpFlow" << "1" << false;
        QTest::newRow("AP without the row") << "AP" << "SA" << "bOptimized" << "True" << false;
        QTest::newRow("AR optimised") << "AR" << "SA" << "bOptimized" << "True" << true;
        QTest::newRow("AR optimised as -1") << "AR" << "SA" << "bOptimized" << "-1" << true;
        QTest::newRow("AR not optimised") << "AR" << "SA" << "bOptimized" << "False" << false;
        QTest::newRow("another side") << "GL" << "PU" << "iOpFlow" << "2" << false;
    }
    void isOpFlow()
    {
        QFETCH(QString, side);
        QFETCH(QString, system);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(bool, flow);
        setOption(system, name, value);
        QCOMPARE(IsOpFlow(m_ctx, side), flow);
        // GetOtherUsedFilter reads the side from gSession.cFlag, so that is set first; the filter
        // text must appear exactly when IsOpFlow holds.
        gSession.cFlag = side;
        QCOMPARE(GetOtherUsedFilter(m_ctx), flow ? QStringLiteral(" iOtherused=-1 ") : QString());
    }

    void fillExchCombo()
    {
        QComboBox all;
        // With 1 the list opens with the all-currencies entry and the local currency, then the
        // foreign ones in an order the test does not fix, hence the set. 旧币 is absent and nothing
        // is selected.
        FillExchCombo(&all, 1);
        const QStringList entries = entriesOf(all);
        QCOMPARE(entries.mid(0, 2), (QStringList{QStringLiteral("所有币种"), QStringLiteral("人民币")}));
        QCOMPARE(QSet<QString>(entries.cbegin() + 2, entries.cend()),
                 (QSet<QString>{QStringLiteral("美元"), QStringLiteral("日元"), QStringLiteral("港币"),
                                QStringLiteral("O'Rand")}));
        QCOMPARE(all.currentIndex(), -1);

        QComboBox kept;
        kept.addItem(QString());
        kept.setCurrentIndex(-1);
        // This option stays set for the rest of the function, so flowAll is filled under flow too.
        // Under flow only the local currency follows. An item already in a combo stays, and 0 adds
        // no all-currencies entry.
        setOption(QStringLiteral("PU"), QStringLiteral("iOpFlow"), QStringLiteral("2"));
        FillExchCombo(&kept, 0);
        QCOMPARE(entriesOf(kept), (QStringList{QString(), QStringLiteral("人民币")}));
        QCOMPARE(kept.currentIndex(), -1);

        QComboBox flowAll;
        FillExchCombo(&flowAll, 1);
        QCOMPARE(entriesOf(flowAll), (QStringList{QStringLiteral("所有币种"), QStringLiteral("人民币")}));
    }

    void fillCodeNameCombos()
    {
        // These rows stay for later tests, since init clears none of these tables. ZZ, 2120 with
        // bend 0 and 1131 of side AR are the rows the expected lists leave out.
        db().Execute(QStringLiteral("INSERT INTO fitem (citem_class, citem_name) VALUES ('01', '项目'), ('00', '现金流量')"));
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName) VALUES "
                                    "('P0', '其他应付单'), ('R0', '其他应收单'), ('01', '专用发票'), "
                                    "('ZZ', '转账'), ('P1', '应付单')"));
        db().Execute(QStringLiteral("INSERT INTO code (ccode, ccode_name, cother, bend) VALUES "
                                    "('2121', '应付账款', 'AP', 1), ('212101', '货款', 'AP', 1), "
                                    "('2120', '应付合计', 'AP', 0), ('1131', '应收账款', 'AR', 1)"));

        QComboBox classes;
        classes.addItem(QStringLiteral("旧"));
        // Old items are replaced, entries read code, two spaces, name, in code order, and the
        // first is selected. A class code narrows the list to that class, and a code with a quote
        // matches nothing rather than breaking the query.
        FillItemClassCombo(&classes);
        QCOMPARE(entriesOf(classes), (QStringList{QStringLiteral("00  现金流量"), QStringLiteral("01  项目")}));
        QCOMPARE(classes.currentIndex(), 0);
        FillItemClassCombo(&classes, QStringLiteral("01"));
        QCOMPARE(entriesOf(classes), QStringList{QStringLiteral("01  项目")});
        FillItemClassCombo(&classes, QStringLiteral("0'"));
        QCOMPARE(classes.count(), 0);

        QComboBox types;
        // YFD gives the all-types entry 00 and then P0 and P1, with nothing selected; 其他 gives
        // five entries, ZZ not among them.
        FillVouchTypeCombo(&types, QStringLiteral("YFD"));
        QCOMPARE(entriesOf(types), (QStringList{QStringLiteral("00  所有类型"), QStringLiteral("P0  其他应付单"),
                                                QStringLiteral("P1  应付单")}));
        QCOMPARE(types.currentIndex(), -1);
        QComboBox everyType;
        FillVouchTypeCombo(&everyType, QStringLiteral("其他"));
        QCOMPARE(everyType.count(), 5);
        QVERIFY(!entriesOf(everyType).contains(QStringLiteral("ZZ  转账")));

        QComboBox subjects;
        FillCtrlSubjCombo(&subjects);
        QCOMPARE(entriesOf(subjects), (QStringList{QStringLiteral("所有科目"), QStringLiteral("2121  应付账款"),
                                                   QStringLiteral("212101  货款")}));
        QCOMPARE(subjects.currentIndex(), 0);
    }

    void fillEndMonthCombo()
    {
        // The year and start month come from the global session. starts has no 2026-11 yet ends
        // does, so the ends are not copied from starts.
        gSession.iYear = 2026;
        gSession.iAccStartMonth = 9;
        QComboBox starts, ends;
        starts.addItems({QStringLiteral("2026-09"), QStringLiteral("2026-10"), QStringLiteral("2026-12")});
        starts.setCurrentIndex(0);
        FillEndMonthCombo(&ends, &starts);
        QCOMPARE(entriesOf(ends), (QStringList{QStringLiteral("2026-10"), QStringLiteral("2026-11"), QStringLiteral("2026-12")}));
        QCOMPARE(ends.currentIndex(), 0);

        // A refill keeps an end month that is already chosen selected, though the list now begins
        // elsewhere.
        ends.setCurrentIndex(1);
        starts.setCurrentIndex(1);
        FillEndMonthCombo(&ends, &starts);
        QCOMPARE(ends.itemText(0), QStringLiteral("2026-09"));
        QCOMPARE(ends.currentText(), QStringLiteral("2026-11"));   // the earlier choice stays

        FillEndMonthComboFromPrior(&ends, &starts);
        QCOMPARE(ends.itemText(0), QStringLiteral("2026-08"));
        QCOMPARE(ends.currentText(), QStringLiteral("2026-11"));

        starts.setCurrentIndex(2);
        FillEndMonthCombo(&ends, &starts);
        QCOMPARE(entriesOf(ends), QStringList{QStringLiteral("2026-12")});
        QCOMPARE(ends.currentIndex(), 0);

        // With the year starting in month 1 the prior variant begins at 2026-01 and still keeps
        // the chosen 2026-12.
        gSession.iAccStartMonth = 1;
        starts.setCurrentIndex(1);
        FillEndMonthComboFromPrior(&ends, &starts);
        QCOMPARE(ends.itemText(0), QStringLiteral("2026-01"));   // no month 0
        QCOMPARE(ends.currentText(), QStringLiteral("2026-12"));
    }

    void fillSettleStyleComboKeepsCodeOrder()
    {
        // Codes go in unordered and come out in text order, '1', '10', '2', so 汇票 precedes 支票; an
        // existing item stays first and nothing is selected.
        db().Execute(QStringLiteral("INSERT INTO SettleStyle (cSSCode, cSSName) VALUES ('2', '支票'), ('1', '现金'), ('10', '汇票')"));
        QComboBox styles;
        styles.addItem(QStringLiteral("旧"));
        styles.setCurrentIndex(-1);
        FillSettleStyleCombo(&styles);
        QCOMPARE(entriesOf(styles), (QStringList{QStringLiteral("旧"), QStringLiteral("现金"), QStringLiteral("汇票"),
                                                 QStringLiteral("支票")}));
        QCOMPARE(styles.currentIndex(), -1);
    }

    // DW searches vendors on AP and customers on AR by abbreviation, name or code; BM searches
    // departments. An unknown kind, a name from the other side and the SQL-shaped text give an
    // empty code, while O'Brien, bound as a value, finds V01.
    void findArchiveCode_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::newRow("vendor by abbreviation") << "AP" << "DW" << "O'Brien" << "V01";
        QTest::newRow("vendor by name") << "AP" << "DW" << "奥布莱恩贸易公司" << "V01";
        QTest::newRow("vendor by code") << "AP" << "DW" << "V02" << "V02";
        QTest::newRow("customer on the receivables side") << "AR" << "DW" << "华东" << "C01";
        QTest::newRow("no vendor of that name") << "AP" << "DW" << "华东" << "";
        QTest::newRow("quote that would end the text") << "AP" << "DW" << "' OR '1'='1" << "";
        QTest::newRow("department") << "AP" << "BM" << "采购部" << "D1";
        QTest::newRow("unknown kind") << "AP" << "XX" << "V01" << "";
    }
    void findArchiveCode()
    {
        // The function runs once per data row on a shared database, so the archive rows are seeded
        // on the first row only.
        static bool filled = false;
        if (!filled) {
            filled = true;
            db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES "
                                        "('V01', '奥布莱恩贸易公司', ?), ('V02', '二号', '二号')"),
                         {QStringLiteral("O'Brien")});
            db().Execute(QStringLiteral("INSERT INTO Customer (cCusCode, cCusName, cCusAbbName) VALUES "
                                        "('C01', '华东公司', '华东')"));
            db().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName) VALUES ('D1', '采购部')"));
        }
        QFETCH(QString, side);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, code);
        gSession.cFlag = side;
        QCOMPARE(FindArchiveCode(m_ctx, text, kind), code);
    }

    void findArchiveCodeSwallowsErrors()
    {
        // The rename makes the ZY lookup's query fail, and an empty string is expected instead of
        // an exception; the rename stays in this database for the rest of the run.
        db().Execute(QStringLiteral("ALTER TABLE Person RENAME COLUMN cPersonName TO cPersonGone"));
        QCOMPARE(FindArchiveCode(m_ctx, QStringLiteral("张三"), QStringLiteral("ZY")), QString());
    }

    void fillGridFromRecordset()
    {
        const KdRecordsetPtr rs = db().OpenRecordset(
            QStringLiteral("SELECT cexch_name, idec FROM foreigncurrency WHERE bcal = 1 ORDER BY cexch_name"));
        QTableWidget grid;
        FillGridFromRecordset(*rs, &grid, false);
        // One grid row per record and one column per field, headed by the field name, which is
        // compared in lower case so the engine's casing of it does not matter.
        QCOMPARE(grid.rowCount(), rs->RecordCount());
        QCOMPARE(grid.columnCount(), 2);
        QCOMPARE(grid.horizontalHeaderItem(0)->text().toLower(), QStringLiteral("cexch_name"));
        rs->MoveFirst();
        QCOMPARE(grid.item(0, 0)->text(), rs->Text(QStringLiteral("cexch_name")));
        const QList<QTableWidgetItem *> hk = grid.findItems(QStringLiteral("港币"), Qt::MatchExactly);
        QCOMPARE(hk.size(), 1);
        QCOMPARE(grid.item(hk.first()->row(), 1)->text(), QString());   // a null shows empty
    }
};

QELMAR_TEST_MAIN(TestLookupHelpers)
#include "tst_db_lookuphelpers.moc"
