/*
 * Exercises AccountSchema::create, which builds an account's tables from the Schema::accountTables
 * descriptions and upgrades older accounts in place. Every test gets a newly named, empty account
 * from init. Some tests first build an older layout by hand, with plain SQL or with Schema's own
 * helpers, then call create and check what was added, kept, converted or refused. A refusal throws
 * KdError with a description that names the cause, leaves the account as it was and leaves no
 * transaction open. Other tests pin rules that readers of the account rely on: case-blind text
 * comparison, unique keys, Flag defaults, money precision and date comparison, on SQLite and on
 * PostgreSQL.
 */
#include "db/accountschema.h"
#include "db/schemaaccounttables.h"
#include "db/schematable.h"
#include "db/systemadmin.h"

#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/money.h"

#include "testdb.h"

#include <QApplication>

// Qt Test runs these slots in declaration order, calling init before and cleanup after each test
// function and each of its data rows.
class TestAccountSchema : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void createMakesEveryTable();
    void createKeepsColumnsKnownByTwoNames();
    void createTwiceIsHarmlessAndKeepsRows();
    void createAddsMissingColumnsAndKeepsRows();
    void createTurnsNullLedgerAmountsIntoZero();
    void failureLeavesAccountUntouched();
    void decimalMoneyColumnsAreRefused();
    void duplicateVoucherNumbersAreNamed();
    void columnNameIsMoneyEverywhereOrNowhere();
    void textsCompareWithoutCase();
    void systemTextsCompareWithoutCase();
    void ledgerRowRoundTrip_data();
    void ledgerRowRoundTrip();
    void flagsDefaultToFalse();
    void lockRowIsUnique();
    void settingKeysBecomeUnique();
    void tenDigitDocumentNumberFits();
    void voucherStagingLayout();
    void malformedDescriptionIsRefused();
    void createNeedsAnAccountConnection();

private:
    // Made once in initTestCase and kept for the whole run; it hands out the account and system
    // connection strings.
    std::unique_ptr<TestStore> m_store;
    std::unique_ptr<KdDatabase> m_db;
    // Counts accounts so that each init opens acc1, acc2 and so on, and no test sees another
    // test's tables.
    int m_account = 0;
};

void TestAccountSchema::initTestCase()
{
    m_store = std::make_unique<TestStore>();
}

// Every test works on an account of its own.
void TestAccountSchema::init()
{
    m_db = std::make_unique<KdDatabase>();
    m_db->Open(m_store->accountConnectString(QStringLiteral("acc%1").arg(++m_account)));
}

void TestAccountSchema::cleanup()
{
    // Drops the test's connection before the next init opens a new account.
    m_db.reset();
}

void TestAccountSchema::createMakesEveryTable()
{
    AccountSchema::create(*m_db);

    // Each described table must exist; the names written out below also catch a table missing from
    // the description list itself.
    for (const Schema::Table &table : Schema::accountTables())
        QVERIFY2(m_db->TableExists(table.name), qPrintable(table.name));
    for (const char *name : {"Ap_Detail", "Ap_CloseBill", "LockVouch", "AccInformation", "GL_mend",
                             "PurBillVouchs", "SaleBillVouch", "Vendor", "PrintEx", "SO_SOMain"})
        QVERIFY2(m_db->TableExists(QLatin1String(name)), name);
    QVERIFY(m_db->ColumnExists(QStringLiteral("Ap_Detail"), QStringLiteral("cCancelNo")));
    QVERIFY(m_db->ColumnExists(QStringLiteral("Ap_Detail"), QStringLiteral("cDefine10")));
    QVERIFY(m_db->ColumnExists(QStringLiteral("Code"), QStringLiteral("bcDefine10")));
    QVERIFY(m_db->ColumnExists(QStringLiteral("Ap_CloseBill"), QStringLiteral("bReceived")));
    // Ap_Detail must not have csup_id, even though VouchTmpTable does.
    QVERIFY(!m_db->ColumnExists(QStringLiteral("Ap_Detail"), QStringLiteral("csup_id")));
}

// Where readers know a column by two names, or disagree on one, both are there.
void TestAccountSchema::createKeepsColumnsKnownByTwoNames()
{
    AccountSchema::create(*m_db);

    const QList<std::pair<QString, QString>> columns = {
        {QStringLiteral("PurBillVouch"), QStringLiteral("cUnitCode")},
        {QStringLiteral("PurBillVouch"), QStringLiteral("cVenCode")},
        {QStringLiteral("PurBillVouch"), QStringLiteral("cClue")},
        {QStringLiteral("PurBillVouchs"), QStringLiteral("cClue")},
        {QStringLiteral("GL_accvouch"), QStringLiteral("ibook")},
        {QStringLiteral("GL_accvouch"), QStringLiteral("cbook")},
        {QStringLiteral("Vendor"), QStringLiteral("iVenCreGrade")},
        {QStringLiteral("Vendor"), QStringLiteral("cVenCreGrade")},
        {QStringLiteral("Ap_AlarmSet"), QStringLiteral("iRate")},
        {QStringLiteral("Ap_AlarmSet"), QStringLiteral("cDays")},
        {QStringLiteral("Ar_BadPara"), QStringLiteral("iJtAmount")},
        {QStringLiteral("Ar_BadPara"), QStringLiteral("cPZID")},
        {QStringLiteral("AccInformation"), QStringLiteral("cDefault")},
        {QStringLiteral("AccInformation"), QStringLiteral("cCaption")},
    };
    // Each pair is checked on its own, so a failure names its table and column.
    for (const auto &[table, column] : columns)
        QVERIFY2(m_db->ColumnExists(table, column), qPrintable(table + QLatin1Char('.') + column));
}

void TestAccountSchema::createTwiceIsHarmlessAndKeepsRows()
{
    AccountSchema::create(*m_db);
    m_db->Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cID, cName, cValue) VALUES (?, ?, ?, ?)"),
                  {QStringLiteral("AP"), QStringLiteral("09"), QStringLiteral("dAPStartDate"),
                   QStringLiteral("2024-01-01")});
    // The count includes rows that create seeds itself; a second create must add none and must
    // leave the dAPStartDate value unchanged.
    const int options = m_db->Scalar(QStringLiteral("SELECT COUNT(*) FROM AccInformation")).toInt();

    AccountSchema::create(*m_db);

    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT COUNT(*) FROM AccInformation")).toInt(), options);
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT cValue FROM AccInformation WHERE cName = ?"),
                          {QStringLiteral("dAPStartDate")}).toString(),
             QStringLiteral("2024-01-01"));
}

void TestAccountSchema::createAddsMissingColumnsAndKeepsRows()
{
    // An older account: the alarm levels without their lower bound, the ledger without
    // its voucher columns.
    m_db->Execute(QStringLiteral("CREATE TABLE Ap_AlarmSet (cNum VARCHAR(10), cClassName VARCHAR(60), "
                                 "iRate1 REAL, iRate2 VARCHAR(30), cFlag VARCHAR(2))"));
    // One row in the old layout, to be carried through the upgrade together with its iRate2 text.
    m_db->Execute(QStringLiteral("INSERT INTO Ap_AlarmSet (cNum, cClassName, iRate1, iRate2, cFlag) "
                                 "VALUES (?, ?, ?, ?, ?)"),
                  {QStringLiteral("01"), QStringLiteral("一级"), 50, QStringLiteral("0-50%"),
                   QStringLiteral("AP")});
    // Made before the hand-built Ap_Detail, whose iDAmount uses this engine's Money column
    // definition.
    Schema::createSharedTypes(*m_db);
    m_db->Execute(QStringLiteral("CREATE TABLE Ap_Detail (Auto_ID INTEGER, cVouchID VARCHAR(30), %1, cFlag VARCHAR(2))")
                      .arg(Schema::columnDefinition({QStringLiteral("iDAmount"), Schema::ColumnType::Money},
                                                    m_db->Engine())));
    // The kit tells money by column name, so it relearns the money columns after the hand-made
    // table is created and before iDAmount is written as Money.
    m_db->RefreshMoneyColumns();
    m_db->Execute(QStringLiteral("INSERT INTO Ap_Detail (Auto_ID, cVouchID, iDAmount, cFlag) VALUES (?, ?, ?, ?)"),
                  {7, QStringLiteral("0000000001"), QVariant::fromValue(Money::fromString(QStringLiteral("10.5"))),
                   QStringLiteral("AP")});

    AccountSchema::create(*m_db);

    QVERIFY(m_db->ColumnExists(QStringLiteral("Ap_AlarmSet"), QStringLiteral("iRate")));
    QVERIFY(m_db->ColumnExists(QStringLiteral("Ap_Detail"), QStringLiteral("cPZID")));
    QVERIFY(m_db->ColumnExists(QStringLiteral("Ap_Detail"), QStringLiteral("bPrepay")));
    // The iRate column added by the upgrade accepts a value on the kept row.
    m_db->Execute(QStringLiteral("UPDATE Ap_AlarmSet SET iRate = ? WHERE cNum = ?"), {0, QStringLiteral("01")});

    const KdRecordsetPtr alarm = m_db->OpenRecordset(QStringLiteral("SELECT * FROM Ap_AlarmSet"));
    QCOMPARE(alarm->RecordCount(), 1);
    QCOMPARE(alarm->Text(QStringLiteral("iRate2")), QStringLiteral("0-50%"));
    QCOMPARE(alarm->Double(QStringLiteral("iRate")), 0.0);

    const KdRecordsetPtr ledger = m_db->OpenRecordset(QStringLiteral("SELECT * FROM Ap_Detail"));
    QCOMPARE(ledger->RecordCount(), 1);
    QCOMPARE(ledger->Text(QStringLiteral("cVouchID")), QStringLiteral("0000000001"));
    QCOMPARE(ledger->Amount(QStringLiteral("iDAmount")), Money::fromString(QStringLiteral("10.5")));
    // On the kept row, the added cPZID column is Null and the added bPrepay reads false.
    QVERIFY(ledger->IsNull(QStringLiteral("cPZID")));
    QVERIFY(!ledger->Bool(QStringLiteral("bPrepay")));
}

// An account whose ledger let amounts be Null: its rows keep their ids and
// get 0 for each Null, the columns refuse Null from then on, and the
// open-item view shows the balance the Nulls had hidden.
void TestAccountSchema::createTurnsNullLedgerAmountsIntoZero()
{
    // Starts from the current Ap_Detail description and clears each column's zero setting, which
    // gives the older table whose amounts accepted Null.
    Schema::Table older;
    for (const Schema::Table &t : Schema::accountTables())
        if (t.name == QLatin1String("Ap_Detail"))
            older = t;
    for (Schema::Column &c : older.columns)
        c.zero = false;
    Schema::createSharedTypes(*m_db);
    m_db->Execute(Schema::createTableSql(older, m_db->Engine()));
    m_db->RefreshMoneyColumns();
    const QString insert = QStringLiteral("INSERT INTO Ap_Detail (Auto_ID, iPeriod, cVouchType, cVouchID, cDwCode,"
                                          " cFlag, iFlag, cCoVouchType, cCoVouchID, cSign, iCAmount, iCAmount_f,"
                                          " iDAmount, iDAmount_f) VALUES (?, 1, 'P0', ?, 'V01', 'AP', 0, 'P0', 'X1', 'Z',"
                                          " ?, ?, ?, ?)");
    const QVariant none, hundred = QVariant::fromValue(Money::fromString(QStringLiteral("100")));
    const QVariant thirty = QVariant::fromValue(Money::fromString(QStringLiteral("30")));
    // Row 11 is invoice X1, with a credit of 100 and Null debits; row 12, H1, refers to X1 and
    // holds a debit of 30 with Null credits.
    m_db->Execute(insert, {11, QStringLiteral("X1"), hundred, hundred, none, none});
    m_db->Execute(insert, {12, QStringLiteral("H1"), none, none, thirty, thirty});

    AccountSchema::create(*m_db);

    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE iDAmount IS NULL OR iCAmount IS NULL"
                                         " OR iDAmount_f IS NULL OR iCAmount_f IS NULL OR iDAmount_s IS NULL"
                                         " OR iCAmount_s IS NULL"))
                 .toInt(),
             0);
    // 11 + 12 = 23: both rows keep their Auto_ID values.
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT SUM(Auto_ID) FROM Ap_Detail")).toInt(), 23);
    // With each Null read as 0, X1 stays open for 100 - 30 = 70 in the view.
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT iRAmount_f FROM AP_Cancel1 WHERE cVouchID = 'X1'")).value<Money>(),
             Money::fromString(QStringLiteral("70")));
    // A Null debit is now refused.
    QVERIFY_THROWS_EXCEPTION(KdError, m_db->Execute(insert, {13, QStringLiteral("H2"), hundred, hundred, none, none}));
    // The table written anew numbers on after the rows it kept, and has its indexes.
    if (m_db->Engine() == SqlEngine::SQLite) {
        m_db->Execute(QStringLiteral("INSERT INTO Ap_Detail (cVouchID, cFlag) VALUES ('N1', 'AP')"));
        // On SQLite only: a row written without Auto_ID must be numbered above the kept 12.
        QVERIFY(m_db->Scalar(QStringLiteral("SELECT Auto_ID FROM Ap_Detail WHERE cVouchID = 'N1'")).toInt() > 12);
    }
    // Counts the ix_ indexes of the rebuilt table in each engine's own catalogue; on PostgreSQL
    // the table name is matched in lower case.
    const QString indexes = m_db->Engine() == SqlEngine::PostgreSQL
        ? QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() AND tablename = 'ap_detail'"
                         " AND indexname LIKE 'ix_%'")
        : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Ap_Detail'"
                         " AND name LIKE 'ix_%'");
    // The rebuilt table must have as many ix_ indexes as the description lists.
    QCOMPARE(m_db->Scalar(indexes).toInt(), older.indexes.size());
}

// A view in the way of a table: its columns cannot be added, and nothing made before stays.
void TestAccountSchema::failureLeavesAccountUntouched()
{
    m_db->Execute(QStringLiteral("CREATE VIEW LockVouch AS SELECT 1 AS AutoId"));

    QVERIFY_THROWS_EXCEPTION(KdError, AccountSchema::create(*m_db));

    // Neither table survives the failure, and TransLevel 0 shows that no transaction was left
    // open.
    QVERIFY(!m_db->TableExists(QStringLiteral("Ap_Detail")));
    QVERIFY(!m_db->TableExists(QStringLiteral("Ap_CloseBill")));
    QCOMPARE(m_db->TransLevel(), 0);
}

// An account that kept money as decimals would read units written into it
// 10,000 times too large: refused, and nothing changes.
void TestAccountSchema::decimalMoneyColumnsAreRefused()
{
    // NUMERIC(19,4) is the decimal layout that create must refuse, with 10.5 stored as a decimal.
    m_db->Execute(QStringLiteral("CREATE TABLE Ap_Detail (cVouchID VARCHAR(30), iDAmount NUMERIC(19,4))"));
    m_db->Execute(QStringLiteral("INSERT INTO Ap_Detail (cVouchID, iDAmount) VALUES ('1', 10.5)"));

    try {
        AccountSchema::create(*m_db);
        QFAIL("an account with decimal money was upgraded");
    } catch (const KdError &e) {
        // The description must name the offending column.
        QVERIFY2(e.description().contains(QLatin1String("iDAmount")), qPrintable(e.description()));
    }

    // No column or table was added, and the stored 10.5 still reads as a decimal.
    QVERIFY(!m_db->ColumnExists(QStringLiteral("Ap_Detail"), QStringLiteral("cPZID")));
    QVERIFY(!m_db->TableExists(QStringLiteral("Ap_CloseBill")));
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT iDAmount FROM Ap_Detail")).toDouble(), 10.5);
}

// An older account whose vouchers share a number cannot take the unique
// voucher number: the upgrade names the vouchers and changes nothing.
void TestAccountSchema::duplicateVoucherNumbersAreNamed()
{
    m_db->Execute(QStringLiteral("CREATE TABLE GL_accvouch (iperiod INT, csign VARCHAR(10), ino_id INT, inid INT,"
                                 " coutno_id VARCHAR(30))"));
    // In period 3, sign '记' number 5 is used by PZ1 (two lines) and by PZ2, which is a clash;
    // number 6 in period 3, number 5 in period 4 and PZ1's own two lines do not clash.
    m_db->Execute(QStringLiteral("INSERT INTO GL_accvouch (iperiod, csign, ino_id, inid, coutno_id) VALUES"
                                 " (3, '记', 5, 1, 'PZ1'), (3, '记', 5, 2, 'PZ1'), (3, '记', 5, 1, 'PZ2'),"
                                 " (3, '记', 6, 1, 'PZ3'), (4, '记', 5, 1, 'PZ4')"));
    try {
        AccountSchema::create(*m_db);
        QFAIL("an account with duplicate voucher numbers was upgraded");
    } catch (const KdError &e) {
        // Only the vouchers numbered 5 in period 3, PZ1 and PZ2, are named.
        QCOMPARE(e.description(),
                 QStringLiteral("以下凭证的凭证号重复，账套不能升级，请先在总账中修改凭证号后再升级：第3期 记-5（PZ1、PZ2）"));
    }
    QVERIFY(!m_db->TableExists(QStringLiteral("Ap_Detail")));
    // PZ1's two lines, PZ2 and PZ4 still carry number 5, so nothing was renumbered.
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT COUNT(*) FROM GL_accvouch WHERE ino_id = 5")).toInt(), 4);

    // Renumbered by the user, the account upgrades.
    m_db->Execute(QStringLiteral("UPDATE GL_accvouch SET ino_id = 7 WHERE coutno_id = 'PZ2'"));
    AccountSchema::create(*m_db);
    QVERIFY(m_db->TableExists(QStringLiteral("Ap_Detail")));
}

// The kit tells money from other numbers by the result column's name.
void TestAccountSchema::columnNameIsMoneyEverywhereOrNowhere()
{
    QHash<QString, QString> seen;   // lower-case name -> "money" or the first other table
    // Names are compared in lower case. A name first met as money must be money in every later
    // table, and a name first met as anything else must never be money; the stored table name only
    // marks the second case.
    for (const Schema::Table &table : Schema::accountTables()) {
        for (const Schema::Column &column : table.columns) {
            const QString kind = column.type == Schema::ColumnType::Money ? QStringLiteral("money") : table.name;
            const QString name = column.name.toLower();
            if (!seen.contains(name)) {
                seen.insert(name, kind);
                continue;
            }
            const bool wasMoney = seen.value(name) == QLatin1String("money");
            QVERIFY2(wasMoney == (kind == QLatin1String("money")),
                     qPrintable(table.name + QLatin1Char('.') + column.name));
        }
    }
}

// SQL Server compared texts without regard to case and programs rely on it:
// one rule on both engines, in "=", keys and LIKE.
void TestAccountSchema::textsCompareWithoutCase()
{
    AccountSchema::create(*m_db);
    // the account set-up wrote the row as 'SA'
    const QString insert = QStringLiteral("INSERT INTO AccInformation (cSysID, cID, cName, cValue) VALUES (?, ?, ?, ?)");
    // Updated rather than inserted, because the row already exists after create.
    m_db->Execute(QStringLiteral("UPDATE AccInformation SET cValue = ? WHERE cSysID = ? AND cName = ?"),
                  {QStringLiteral("True"), QStringLiteral("SA"), QStringLiteral("bCredit")});

    // Each spelling of cSysID, together with the name in capitals, finds the one row.
    for (const QString &sysId : {QStringLiteral("SA"), QStringLiteral("sa"), QStringLiteral("Sa")}) {
        QCOMPARE(m_db->Scalar(QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = ? AND cName = ?"),
                              {sysId, QStringLiteral("BCREDIT")}).toString(),
                 QStringLiteral("True"));
    }
    // Literals and IN lists follow the same case-blind rule as bound values.
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT COUNT(*) FROM AccInformation WHERE cSysID = 'sa'")).toInt(), 1);
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT COUNT(*) FROM AccInformation WHERE cSysID IN ('sa', 'xx')")).toInt(), 1);

    // a key that differs only in case is the same key
    QVERIFY_THROWS_EXCEPTION(KdError, m_db->Execute(insert, {QStringLiteral("sa"), QStringLiteral("135"),
                                                             QStringLiteral("bcredit"), QStringLiteral("False")}));
    const QString lock = QStringLiteral("INSERT INTO LockVouch (cVouchType, ID, cUser) VALUES (?, ?, ?)");
    m_db->Execute(lock, {QStringLiteral("91"), QStringLiteral("ap01"), QStringLiteral("demo")});
    // The same holds for LockVouch's key: ap01 and AP01 count as one key.
    QVERIFY_THROWS_EXCEPTION(KdError, m_db->Execute(lock, {QStringLiteral("91"), QStringLiteral("AP01"),
                                                           QStringLiteral("other")}));

    m_db->Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName) VALUES (?, ?)"),
                  {QStringLiteral("AP01"), QStringLiteral("Acme Supply")});
    // LIKE ignores case in both the pattern and the value; 'b%' matching nothing shows that it
    // still filters.
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT cVenCode FROM Vendor WHERE cVenCode LIKE ?"), {QStringLiteral("ap%")})
                 .toString(),
             QStringLiteral("AP01"));
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT COUNT(*) FROM Vendor WHERE cVenName LIKE '%SUPPLY'")).toInt(), 1);
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT COUNT(*) FROM Vendor WHERE cVenCode LIKE ?"), {QStringLiteral("b%")})
                 .toInt(),
             0);
}

void TestAccountSchema::systemTextsCompareWithoutCase()
{
    KdDatabase system;
    system.Open(m_store->systemConnectString());
    SystemAdmin admin(system);
    admin.createSystem();
    // The guard lets the test run against a system that already holds Casey; the lookup by 'casey'
    // itself relies on case-blind matching.
    if (!system.Scalar(QStringLiteral("SELECT 1 FROM kdsystem.Zy_User WHERE cUser_Id = ?"), {QStringLiteral("casey")})
             .isValid())
        admin.addUser(QStringLiteral("Casey"), QStringLiteral("Casey"), QStringLiteral("pw"));

    QCOMPARE(system.Scalar(QStringLiteral("SELECT cUser_Name FROM kdsystem.Zy_User WHERE cUser_Id = ?"),
                           {QStringLiteral("CASEY")}).toString(),
             QStringLiteral("Casey"));
    // A user id that differs only in case is refused as already taken.
    QVERIFY_THROWS_EXCEPTION(KdError, admin.addUser(QStringLiteral("casey"), QStringLiteral("x"), QStringLiteral("pw")));
}

void TestAccountSchema::ledgerRowRoundTrip_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QDate>("date");

    // The largest amount, dated on a leap day.
    QTest::newRow("largest amount") << "12345678901.2345" << QDate(2024, 2, 29);
    // One negative unit, the smallest step that Money keeps.
    QTest::newRow("negative ten-thousandth") << "-0.0001" << QDate(1999, 12, 31);
    QTest::newRow("zero") << "0" << QDate(2030, 1, 1);
}

void TestAccountSchema::ledgerRowRoundTrip()
{
    QFETCH(QString, amount);
    QFETCH(QDate, date);
    AccountSchema::create(*m_db);
    const Money money = Money::fromString(amount);

    m_db->Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dVouchDate, cDwCode, "
                                 "iDAmount, iDAmount_f, cFlag, cProcStyle, cCancelNo, iFlag) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {1, QStringLiteral("01"), QStringLiteral("0000000001"), date, QStringLiteral("V001"),
                   QVariant::fromValue(money), QVariant::fromValue(money), QStringLiteral("AP"),
                   QStringLiteral("01"), QStringLiteral("JZ010000000001"), 0});
    // A row that gives only cVouchID and cFlag gets its Auto_ID from the table.
    m_db->Execute(QStringLiteral("INSERT INTO Ap_Detail (cVouchID, cFlag) VALUES (?, ?)"),
                  {QStringLiteral("0000000002"), QStringLiteral("AP")});

    const KdRecordsetPtr rs = m_db->OpenRecordset(
        QStringLiteral("SELECT * FROM Ap_Detail WHERE cFlag = ? ORDER BY Auto_ID"), {QStringLiteral("AP")});
    QCOMPARE(rs->RecordCount(), 2);
    QCOMPARE(rs->Amount(QStringLiteral("iDAmount")), money);
    QCOMPARE(rs->Amount(QStringLiteral("iDAmount_f")), money);
    QCOMPARE(rs->Date(QStringLiteral("dVouchDate")), date);
    // Auto_ID is positive and grows with each insert, which the second row checks.
    const qint64 firstId = rs->Long(QStringLiteral("Auto_ID"));
    QVERIFY(firstId > 0);
    rs->MoveNext();
    QCOMPARE(rs->Text(QStringLiteral("cVouchID")), QStringLiteral("0000000002"));
    QVERIFY(rs->Long(QStringLiteral("Auto_ID")) > firstId);

    // Dates compare as dates in SQL on both engines.
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE dVouchDate = ?"), {date}).toInt(), 1);
}

// Readers test "bPrepay = 0": a row written without the flag must match.
void TestAccountSchema::flagsDefaultToFalse()
{
    AccountSchema::create(*m_db);
    // Only the key fields are given, so bPrepay, bSend, bReceived and bStartFlag all come from
    // their defaults.
    m_db->Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag) VALUES (?, ?, ?)"),
                  {QStringLiteral("49"), QStringLiteral("0000000001"), QStringLiteral("AP")});

    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill WHERE bPrepay = 0 AND bSend = 0 "
                                         "AND bReceived = 0 AND bStartFlag = 0")).toInt(),
             1);
}

void TestAccountSchema::lockRowIsUnique()
{
    AccountSchema::create(*m_db);
    const QString sql = QStringLiteral("INSERT INTO LockVouch (cVouchType, ID, cauth, cUser, cWorkStation) "
                                       "VALUES (?, ?, ?, ?, ?)");
    // The first lock, on voucher V001 of type 91.
    m_db->Execute(sql, {QStringLiteral("91"), QStringLiteral("V001"), QStringLiteral("AP结算"),
                        QStringLiteral("demo"), QStringLiteral("pc1")});

    // Other fields that differ do not make the row distinct; a different cVouchType does, as the
    // next insert shows.
    QVERIFY_THROWS_EXCEPTION(KdError, m_db->Execute(sql, {QStringLiteral("91"), QStringLiteral("V001"),
                                                          QStringLiteral("AP转账"), QStringLiteral("other"),
                                                          QStringLiteral("pc2")}));
    m_db->Execute(sql, {QStringLiteral("90"), QStringLiteral("V001"), QStringLiteral("AP转账"),
                        QStringLiteral("other"), QStringLiteral("pc2")});
    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(), 2);
}

// An older account's settings tables had plain keys: rows alike to the
// letter are folded, rows of one key that differ stop the upgrade, named;
// afterwards a second row of a key is refused.
void TestAccountSchema::settingKeysBecomeUnique()
{
    AccountSchema::create(*m_db);
    // Replaces the unique indexes with plain ones, or with none, to rebuild the older layout.
    m_db->Execute(QStringLiteral("DROP INDEX ix_ap_ctrlcode_itag_ckeycode_cflag"));
    m_db->Execute(QStringLiteral("CREATE INDEX ix_ap_ctrlcode_itag_ckeycode_cflag ON Ap_CtrlCode (iTag, cKeyCode, cFlag)"));
    m_db->Execute(QStringLiteral("DROP INDEX ix_ap_invcode_itag_ckeycode_cflag"));
    m_db->Execute(QStringLiteral("DROP INDEX ix_userdefine_cid_cvalue"));
    m_db->Execute(QStringLiteral("CREATE INDEX ix_userdefine_cid ON UserDefine (cID)"));
    // V01's two rows are alike to the letter and will be folded; V02's two rows differ in
    // cCtrlCode and stop the upgrade.
    m_db->Execute(QStringLiteral("INSERT INTO Ap_CtrlCode (iTag, cKeyCode, cFlag, cCtrlCode) VALUES"
                                 " (2, 'V01', 'AP', '2202'), (2, 'V01', 'AP', '2202'), (2, 'V02', 'AP', '2202'),"
                                 " (2, 'V02', 'AP', '1123')"));
    // I01's rows fold; i02 and I02 are one key under case-blind comparison but differ in
    // cInpCode1.
    m_db->Execute(QStringLiteral("INSERT INTO Ap_InvCode (iTag, cKeyCode, cFlag, cInpCode1) VALUES"
                                 " (2, 'I01', 'AP', '1401'), (2, 'I01', 'AP', '1401'), (2, 'i02', 'AP', NULL),"
                                 " (2, 'I02', 'AP', '1402')"));
    // UserDefine is keyed on cID with cValue, so only the two identical rows clash.
    m_db->Execute(QStringLiteral("INSERT INTO UserDefine (cID, cValue) VALUES ('01', '北京'), ('01', '北京'), ('01', '上海')"));
    const auto count = [this](const QString &table) {
        return m_db->Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    };
    try {
        AccountSchema::create(*m_db);
        QFAIL("rows of one key that differ were folded");
    } catch (const KdError &e) {
        // Ap_CtrlCode's clash is the one reported, as (2, V02, AP).
        QCOMPARE(e.description(),
                 QStringLiteral("账套的表Ap_CtrlCode中(iTag, cKeyCode, cFlag)有重复的行，账套不能升级：(2, V02, AP)"));
    }
    // Still 4 rows: nothing was folded when the upgrade stopped.
    QCOMPARE(count(QStringLiteral("Ap_CtrlCode")), 4);

    // Removing the differing V02 row and the Null i02 row leaves only clashes between rows alike
    // to the letter.
    m_db->Execute(QStringLiteral("DELETE FROM Ap_CtrlCode WHERE cKeyCode = 'V02' AND cCtrlCode = '1123'"));
    m_db->Execute(QStringLiteral("DELETE FROM Ap_InvCode WHERE cInpCode1 IS NULL"));
    AccountSchema::create(*m_db);
    // 4 - 1 = 3 rows, and V01's pair folds into one, giving 2; Ap_InvCode goes the same way, and
    // UserDefine loses one of its two identical rows.
    QCOMPARE(count(QStringLiteral("Ap_CtrlCode")), 2);
    QCOMPARE(count(QStringLiteral("Ap_InvCode")), 2);
    QCOMPARE(count(QStringLiteral("UserDefine")), 2);
    // Each second row must now fail with KdFailure::Duplicate; 'v01' shows that the new keys
    // ignore case too.
    for (const QString &second : {QStringLiteral("INSERT INTO Ap_CtrlCode (iTag, cKeyCode, cFlag) VALUES (2, 'v01', 'AP')"),
                                  QStringLiteral("INSERT INTO Ap_InvCode (iTag, cKeyCode, cFlag) VALUES (2, 'I01', 'AP')"),
                                  QStringLiteral("INSERT INTO UserDefine (cID, cValue) VALUES ('01', '上海')")}) {
        try {
            m_db->Execute(second);
            QFAIL(qPrintable(second));
        } catch (const KdError &e) {
            QCOMPARE(e.kind(), KdFailure::Duplicate);
        }
    }
}

void TestAccountSchema::tenDigitDocumentNumberFits()
{
    AccountSchema::create(*m_db);
    // 9,912,345,678 exceeds 2,147,483,647, so iCancelNo must hold 64-bit values.
    const qint64 number = 9912345678LL;
    // There is no column list, so the table's three columns must come in this order.
    m_db->Execute(QStringLiteral("INSERT INTO Ap_CancelNo VALUES (?, ?, ?)"),
                  {number, QStringLiteral("49"), QStringLiteral("AP")});

    QCOMPARE(m_db->Scalar(QStringLiteral("SELECT iCancelNo FROM Ap_CancelNo WHERE cType = ? AND cFlag = ?"),
                          {QStringLiteral("49"), QStringLiteral("AP")}).toLongLong(),
             number);
}

// The staging table's columns are this list, in this order, then the
// session that staged the row: several users stage vouchers at once.
void TestAccountSchema::voucherStagingLayout()
{
    AccountSchema::create(*m_db);
    QStringList expected = QStringLiteral(
        "i_id csign ino_id inid cBill doutbilldate ccashier idoc ctext1 ctext2 cexch_name cDigest ccode "
        "md mc md_f mc_f nfrat nd_s nc_s csettle cn_id dt_date cdept_id cperson_id ccus_id csup_id "
        "citem_id cItem_Class cname ccode_equal bvouchedit bvouchaddordele bvouchmoneyhold bvalueedit "
        "bcodeedit ccodecontrol bPCSedit bDeptedit bItemedit bCussupInput coutaccset ioutyear "
        "coutsysname coutsysver ioutperiod coutsign coutno_id doutdate coutbillsign coutid iflag")
                               .split(QLatin1Char(' '));
    for (int i = 1; i <= 10; ++i)
        expected << QStringLiteral("cDefine%1").arg(i);
    expected << QStringLiteral("iSessionId");

    // WHERE 1 = 0 returns no rows but still yields the columns; names are lower-cased on both
    // sides because engines may report their case differently.
    const KdRecordsetPtr empty = m_db->OpenRecordset(QStringLiteral("SELECT * FROM VouchTmpTable WHERE 1 = 0"));
    QStringList found;
    for (int i = 0; i < empty->FieldCount(); ++i)
        found << empty->FieldName(i).toLower();
    for (QString &name : expected)
        name = name.toLower();
    QCOMPARE(found, expected);

    const Schema::Table *staging = nullptr;
    for (const Schema::Table &table : Schema::accountTables())
        if (table.name == QLatin1String("VouchTmpTable"))
            staging = &table;
    QVERIFY(staging);
    const auto typeOf = [staging](const char *name) {
        for (const Schema::Column &column : staging->columns)
            if (column.name == QLatin1String(name))
                return column.type;
        // Identity marks a column that was not found, a type that none of the checks expect, so a
        // missing column fails.
        return Schema::ColumnType::Identity;
    };
    for (const char *name : {"md", "mc", "md_f", "mc_f"})
        QVERIFY2(typeOf(name) == Schema::ColumnType::Money, name);
    for (const char *name : {"bvouchedit", "bvouchaddordele", "bvouchmoneyhold", "bvalueedit", "bcodeedit",
                             "bPCSedit", "bDeptedit", "bItemedit", "bCussupInput"})
        QVERIFY2(typeOf(name) == Schema::ColumnType::Flag, name);
    for (const char *name : {"doutbilldate", "dt_date", "doutdate"})
        QVERIFY2(typeOf(name) == Schema::ColumnType::Date, name);
    QVERIFY(typeOf("coutno_id") == Schema::ColumnType::Text);

    const Money amount = Money::fromString(QStringLiteral("12345678901.2345"));
    // The largest amount and its negation survive the staging table too.
    m_db->Execute(QStringLiteral("INSERT INTO VouchTmpTable (coutno_id, md, mc_f, doutdate) VALUES (?, ?, ?, ?)"),
                  {QStringLiteral("17"), QVariant::fromValue(amount), QVariant::fromValue(-amount),
                   QDate(2026, 3, 31)});
    const KdRecordsetPtr line = m_db->OpenRecordset(QStringLiteral("SELECT * FROM VouchTmpTable"));
    QCOMPARE(line->Amount(QStringLiteral("md")), amount);
    QCOMPARE(line->Amount(QStringLiteral("mc_f")), -amount);
    QCOMPARE(line->Date(QStringLiteral("doutdate")), QDate(2026, 3, 31));
    // i_id is generated by the table, and bvouchedit defaults to false.
    QVERIFY(line->Long(QStringLiteral("i_id")) > 0);
    QVERIFY(!line->Bool(QStringLiteral("bvouchedit")));
}

void TestAccountSchema::malformedDescriptionIsRefused()
{
    // An unknown type, a stray word after a column, a third argument naming no column and a unique
    // index on a missing column all throw.
    QVERIFY_THROWS_EXCEPTION(KdError, Schema::table(QStringLiteral("T"), QStringLiteral("a blob")));
    QVERIFY_THROWS_EXCEPTION(KdError, Schema::table(QStringLiteral("T"), QStringLiteral("a int b")));
    QVERIFY_THROWS_EXCEPTION(KdError, Schema::table(QStringLiteral("T"), QStringLiteral("a int"), QStringLiteral("b")));
    QVERIFY_THROWS_EXCEPTION(KdError, Schema::table(QStringLiteral("T"), QStringLiteral("a int"), {}, {QStringLiteral("unique b")}));

    // n1..3 expands to n1, n2 and n3, each text(4); a note column gets length 255, giving four
    // columns in all.
    const Schema::Table t = Schema::table(QStringLiteral("T"), QStringLiteral("n1..3 text(4), d note"),
                                          QStringLiteral("n1 n2"), {QStringLiteral("unique n3 d")});
    QCOMPARE(t.columns.size(), 4);
    QCOMPARE(t.columns[2].name, QStringLiteral("n3"));
    QCOMPARE(t.columns[2].length, 4);
    QCOMPARE(t.columns[3].length, 255);
    QVERIFY(t.indexes.first().unique);
}

// A system-only connection reaches the system tables (PostgreSQL) or memory
// (SQLite): the account's tables must not be made there.
void TestAccountSchema::createNeedsAnAccountConnection()
{
    KdDatabase system;
    system.Open(m_store->systemConnectString());

    QVERIFY_THROWS_EXCEPTION(KdError, AccountSchema::create(system));

    // Neither the kdsystem name nor the bare name exists afterwards, and no transaction is left
    // open.
    QVERIFY(!system.TableExists(QStringLiteral("kdsystem.Ap_Detail")));
    QVERIFY(!system.TableExists(QStringLiteral("Ap_Detail")));
    QCOMPARE(system.TransLevel(), 0);
}

QELMAR_TEST_MAIN(TestAccountSchema)
#include "tst_db_accountschema.moc"
