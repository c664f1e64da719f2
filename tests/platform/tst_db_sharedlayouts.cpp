/*
 * Checks that layouts shared by the users of one account are kept from lost updates. Two
 * connections to the same account stand for two users, and each loads the same query list's column
 * set or custom report. A save is accepted only if the store still holds what that user last read
 * or saved. A save based on a stale read throws KdError and leaves the other user's values in
 * place, while a user's repeated saves are compared with what his own last save stored.
 */
#include "db/accountschema.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "platform/controls/kdcolset.h"
#include "platform/controls/reportstore.h"
#include "testdb.h"

#include <QApplication>

// Layouts the users of an account share, a query list's column set and a
// custom report: one read before another user stored his is not written
// over it.
class TestSharedLayouts : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    // Two separate connections to one account, standing for two users.
    KdDatabase m_a, m_b;

    static KdColSet loaded(KdDatabase &db)
    {
        KdColSet set;
        set.SetDefaults({{QStringLiteral("cVouchID"), QStringLiteral("单据号")},
                         {QStringLiteral("iAmount"), QStringLiteral("金额")}});
        // With no stored 'ApQuery' set, as after init, the defaults given above stand.
        set.Load(db, QStringLiteral("ApQuery"));
        return set;
    }
    int storedWidth(const QString &field)
    {
        return m_a.Scalar(QStringLiteral("SELECT iWidth FROM KdColSet WHERE cTbName = 'ApQuery' AND cFieldName = ?"),
                          {field}).toInt();
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("colset"));
        m_a.Open(account);
        AccountSchema::create(m_a);
        m_b.Open(account);
    }

    // Empties the column-set table so each data row starts with no stored set.
    void init() { m_a.Execute(QStringLiteral("DELETE FROM KdColSet")); }

    // Whether a set is stored yet or not, the later save is refused.
    void otherUsersSetKept_data()
    {
        QTest::addColumn<bool>("storedBefore");
        QTest::newRow("defaults shown") << false;
        QTest::newRow("stored set shown") << true;
    }
    void otherUsersSetKept()
    {
        QFETCH(bool, storedBefore);
        if (storedBefore)
            loaded(m_a).Save();
        KdColSet a = loaded(m_a);
        KdColSet b = loaded(m_b);
        b.Column(QStringLiteral("iAmount"))->Width = 2400;
        b.SaveWidths();
        a.Column(QStringLiteral("cVouchID"))->Width = 1800;
        // A read before B saved, so A's save is refused and neither of A's widths reaches the
        // table; cVouchID keeps 1200, the width both sets had on loading.
        QVERIFY_THROWS_EXCEPTION(KdError, a.SaveWidths());
        QCOMPARE(storedWidth(QStringLiteral("iAmount")), 2400);
        QCOMPARE(storedWidth(QStringLiteral("cVouchID")), 1200);
        // B's second save compares with what his own save stored.
        b.Column(QStringLiteral("cVouchID"))->Width = 1500;
        b.SaveWidths();
        QCOMPARE(storedWidth(QStringLiteral("cVouchID")), 1500);
    }

    void customReportSavedMeanwhile()
    {
        ReportStore::Report made;
        made.sysFlag = QStringLiteral("AP");
        made.name = QStringLiteral("应付明细");
        made.source = QStringLiteral("Ap_Detail");
        made.columns = {{QStringLiteral("cVouchID"), QStringLiteral("单据号")}};
        // save gives made its id, which is used below to load the same report through both
        // connections.
        ReportStore::save(m_a, made);
        ReportStore::Report a, b;
        QVERIFY(ReportStore::load(m_a, made.id, a));
        QVERIFY(ReportStore::load(m_b, made.id, b));
        b.columns[0].caption = QStringLiteral("乙的标题");
        ReportStore::save(m_b, b);
        a.name = QStringLiteral("甲改名");
        // A loaded the report before B's save, so A's rename is refused and the stored report
        // keeps its name together with B's caption.
        QVERIFY_THROWS_EXCEPTION(KdError, ReportStore::save(m_a, a));
        ReportStore::Report stored;
        QVERIFY(ReportStore::load(m_a, made.id, stored));
        QCOMPARE(stored.name, QStringLiteral("应付明细"));
        QCOMPARE(stored.columns[0].caption, QStringLiteral("乙的标题"));
        // Saved again after its own save: compared with what it stored.
        b.name = QStringLiteral("乙改名");
        ReportStore::save(m_b, b);
        QVERIFY(ReportStore::load(m_a, made.id, stored));
        QCOMPARE(stored.name, QStringLiteral("乙改名"));
    }
};

QELMAR_TEST_MAIN(TestSharedLayouts)
#include "tst_db_sharedlayouts.moc"
