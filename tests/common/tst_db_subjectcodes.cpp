/*
 * Builds a small account store of vendors, customers, items and the rule tables that map them to
 * ledger subjects, then checks the functions that choose those subjects. By class or district, the
 * key is cut one character from the end until a non-empty subject turns up. By counterparty, only
 * the whole code is tried. When nothing is found, the basic subjects of Ap_InputCode are used, in
 * the column of the side asked for. initTestCase loads every table once, init resets the side to
 * AP, and each test sets the options it needs.
 */
#include "common/subjectcodes.h"
#include "enginefixture.h"
#include "testdb.h"

#include <QApplication>

// Subjects of counterparties, products and settlement styles on a small
// chart: the search by counterparty, by class or district walked up one
// character at a time, and the fallbacks to the basic subjects.
class TestSubjectCodes : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    // Holds the account database, the session values and options, and the context handed to every
    // function under test.
    std::unique_ptr<EngineSession> m_session;
    ZzPubFun m_pubFun;

    EngineContext &ctx() { return m_session->ctx; }
    KdDatabase &db() { return m_session->account; }
    // Sets the ledger side that the functions read when they are not given a flag.
    void side(const char *flag) { m_session->values.cFlag = QLatin1String(flag); }

    // Runs the statement once per row, so each inner list must match the placeholders of sql.
    void insert(const QString &sql, const QList<QVariantList> &rows)
    {
        for (const QVariantList &row : rows)
            db().Execute(sql, row);
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("subjects"));
        createEngineStore(m_store.systemConnectString(), account);
        m_session = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        m_pubFun.Init(QStringLiteral("AP"), &db(), &db(), QStringLiteral("001"), 2026, QStringLiteral("张三"),
                      QDate(2026, 3, 27));
        // GetKmObj reads subjects through this object; subjectObjects shows it returns nothing
        // once the pointer is null.
        ctx().pubFun = &m_pubFun;

        // V1 is class 0102 in district D12 and V2 is class 0302 in district D9; the quote in V'3
        // checks that codes reach the queries intact.
        insert(QStringLiteral("INSERT INTO Vendor (cVenCode, cVCCode, cDCCode) VALUES (?, ?, ?)"),
               {{"V1", "0102", "D12"}, {"V2", "0302", "D9"}, {"V'3", "01", ""}});
        insert(QStringLiteral("INSERT INTO Customer (cCusCode, cCCCode, cDCCode) VALUES (?, ?, ?)"),
               {{"C1", "0201", "E1"}});
        // iTag pairs with the basis under test: 1 keys rows by class, 2 by counterparty and 3 by
        // district. The V row would answer V1 or V2 only if a counterparty code were shortened,
        // and its WRONG subjects would then show.
        insert(QStringLiteral("INSERT INTO Ap_CtrlCode (iTag, cKeyCode, cFlag, cCtrlCode, cCtrlCode_f, cPreCode, cPreCode_f)"
                              " VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {{1, "0102", "AP", "", "人民币", "", "人民币"},      // an empty subject does not end the search
                {1, "01", "AP", "2202-01", "人民币", "1123-01", "人民币"},
                {2, "V1", "AP", "2202-V1", "人民币", "", "人民币"},
                {2, "V", "AP", "WRONG", "人民币", "WRONG", "人民币"},
                {3, "D1", "AP", "2202-D1", "人民币", "", "人民币"},
                {1, "02", "AR", "1122-02", "人民币", "2203-02", "人民币"},
                {1, "01", "AR", "1122-99", "人民币", "", "人民币"}});
        // Basic subjects by number: the payables column serves AP and the receivables column
        // serves AR; entries 31 and 41 give the control and prepayment subjects in 人民币, and 32 the
        // dollar control subject.
        insert(QStringLiteral("INSERT INTO Ap_InputCode (cNum, cApCode, cApCodeName, cArCode, cArCodeName)"
                              " VALUES (?, ?, ?, ?, ?)"),
               {{"31", "2202", "人民币", "1122", "人民币"},
                {"32", "2202-USD", "美元", "1122-USD", "美元"},
                {"41", "1123", "人民币", "2203", "人民币"},
                {"01", "6603-AP", "", "6603-AR", ""},
                {"05", "6701", "", "6701", ""},
                {"11", "", "", "6001", ""},
                {"12", "", "", "2221-out", ""},
                {"13", "", "", "6001-ret", ""},
                {"21", "1402", "", "", ""},
                {"22", "2221-in", "", "", ""},
                {"49", "6603-diff", "", "6603-diff", ""},
                {"06", "2201-bank", "", "1121-bank", ""},
                {"07", "2201-trade", "", "1121-trade", ""}});
        insert(QStringLiteral("INSERT INTO Inventory (cInvCode, cInvCCode) VALUES (?, ?)"),
               {{"I1", "0102"}, {"I2", "0301"}});
        // On AP the 0102 row gives the first subject and a third, and the 01 row fills the second;
        // on AR the 010 row supplies only the third.
        insert(QStringLiteral("INSERT INTO Ap_InvCode (iTag, cKeyCode, cFlag, cInpCode1, cInpCode2, cInpCode3)"
                              " VALUES (?, ?, ?, ?, ?, ?)"),
               {{1, "0102", "AP", "1402-a", "", "X3"},
                {1, "01", "AP", "1402-b", "2221-b", "Y3"},
                {1, "0102", "AR", "6001-a", "2221-a", ""},
                {1, "010", "AR", "", "", "6001-ret-b"},
                {2, "I1", "AP", "1402-I1", "2221-I1", ""}});
        insert(QStringLiteral("INSERT INTO Ap_SStyleCode (cSettleStyle, cexch_name, cFlag, cCode) VALUES (?, ?, ?, ?)"),
               {{"1", "人民币", "AP", "1002"}, {"1", "美元", "AP", "1002-USD"}, {"1", "人民币", "AR", "1002-AR"}});
        insert(QStringLiteral("INSERT INTO code (ccode, ccode_name, cexch_name, bend) VALUES (?, ?, ?, ?)"),
               {{"22", "应付", "", 0}, {"2202", "应付账款", "", 1}, {"1002-USD", "美元存款", "美元", 1}});
        // For 2202, V1 has AP rows in periods 3 and 5 (the latter with iFlag 3) and an AR row in
        // period 4; V2 has one AP row in period 2 with iFlag 1.
        insert(QStringLiteral("INSERT INTO Ap_Detail (cCode, cDwCode, iPeriod, iFlag, cFlag) VALUES (?, ?, ?, ?, ?)"),
               {{"2202", "V1", 3, 0, "AP"}, {"2202", "V1", 5, 3, "AP"}, {"2202", "V1", 4, 0, "AR"},
                {"2202", "V2", 2, 1, "AP"}});
        // The general ledger closed only period 1 and the payables side closed periods 1 and 2;
        // the receivables side closed none.
        for (int period = 1; period <= 12; ++period)
            db().Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag, bFlag_AP, bFlag_AR) VALUES (?, ?, ?, 0)"),
                         {period, period == 1 ? 1 : 0, period <= 2 ? 1 : 0});
    }

    // The basis options are not reset here, so each test that depends on them sets them itself.
    void init() { side("AP"); }

    void counterpartySubjects_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<int>("basis");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("expected");
        // by class: 0102 (an empty subject), 010, then 01
        QTest::newRow("class walked up") << "AP" << 1 << "ctrl" << "V1" << "" << "2202-01";
        QTest::newRow("prepayment") << "AP" << 1 << "pre" << "V1" << "" << "1123-01";
        // The quote in V'3 does not break the lookup; its class 01 matches directly.
        QTest::newRow("quote in the code") << "AP" << 1 << "ctrl" << "V'3" << "" << "2202-01";
        // V2's class 0302 finds no AP row at 0302, 030, 03 or 0, so basic entry 31 gives 2202.
        QTest::newRow("class without a subject: basic") << "AP" << 1 << "ctrl" << "V2" << "" << "2202";
        // The class rows are kept for 人民币 only, so the dollar goes to basic entry 32; the euro has
        // no entry anywhere and no entry holds a dollar prepayment, so those two come back empty.
        QTest::newRow("foreign currency: basic of it") << "AP" << 1 << "ctrl" << "V1" << "美元" << "2202-USD";
        QTest::newRow("foreign currency without any") << "AP" << 1 << "ctrl" << "V1" << "欧元" << "";
        QTest::newRow("prepayment of a foreign currency") << "AP" << 1 << "pre" << "V1" << "美元" << "";
        QTest::newRow("unknown counterparty") << "AP" << 1 << "ctrl" << "V9" << "" << "2202";
        // by counterparty: the code itself only, never shortened
        QTest::newRow("by counterparty") << "AP" << 2 << "ctrl" << "V1" << "" << "2202-V1";
        // V2 has no counterparty row; shortening it to V would pick WRONG, so 2202 proves the code
        // is used whole.
        QTest::newRow("by counterparty, not shortened") << "AP" << 2 << "ctrl" << "V2" << "" << "2202";
        // District D12 has no row of its own, so the walk reaches D1 and gives 2202-D1.
        QTest::newRow("by district") << "AP" << 3 << "ctrl" << "V1" << "" << "2202-D1";
        // C1's class 0201 is walked up to 02, an AR row.
        QTest::newRow("customer by class") << "AR" << 1 << "ctrl" << "C1" << "" << "1122-02";
        QTest::newRow("customer prepayment") << "AR" << 1 << "pre" << "C1" << "" << "2203-02";
        // With basis 2 and no counterparty row for C1, the receivables column of entry 31 gives
        // 1122.
        QTest::newRow("customer basic") << "AR" << 2 << "ctrl" << "C1" << "" << "1122";
        // a vendor from the receivables side: the vendor's class, the
        // side's rows, the payables column of the basic subjects
        QTest::newRow("vendor from the AR side") << "AR" << 1 << "apctrl" << "V1" << "" << "1122-99";
        // V1's class reaches AR row 01 for 1122-99; V2's class 0302 finds no AR row, so the
        // payables column of entry 31 gives 2202.
        QTest::newRow("vendor from the AR side, basic") << "AR" << 1 << "apctrl" << "V2" << "" << "2202";
        // AR row 01 has an empty prepayment subject, so the search goes on and ends at the
        // payables column of entry 41, 1123.
        QTest::newRow("vendor prepayment from the AR side") << "AR" << 1 << "appre" << "V1" << "" << "1123";
    }
    void counterpartySubjects()
    {
        QFETCH(QString, flag);
        QFETCH(int, basis);
        QFETCH(QString, function);
        QFETCH(QString, code);
        QFETCH(QString, currency);
        QFETCH(QString, expected);
        m_session->values.cFlag = flag;
        m_session->options.iSetBasis = basis;
        // The function is chosen by the row's name; any name other than the three listed calls
        // GetApPreCode.
        const QString result = function == QLatin1String("ctrl")  ? GetCtrlCode(ctx(), code, currency)
                               : function == QLatin1String("pre") ? GetPreCode(ctx(), code, currency)
                               : function == QLatin1String("apctrl") ? GetApCtrlCode(ctx(), code, currency)
                                                                     : GetApPreCode(ctx(), code, currency);
        QCOMPARE(result, expected);
    }

    void explicitSideFlag()
    {
        m_session->options.iSetBasis = 1;
        side("AR");
        // The explicit AP flag overrides the AR side set just before, so both functions read AP
        // rows and give 2202-01.
        QCOMPARE(GetApCtrlCode(ctx(), QStringLiteral("V1"), {}, QStringLiteral("AP")), QStringLiteral("2202-01"));
        QCOMPARE(GetCtrlCode(ctx(), QStringLiteral("V1"), {}, QStringLiteral("AP")), QStringLiteral("2202-01"));
    }

    void productSubjects_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<int>("basis");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("expected");
        // the AP side stops at 01, which completes the two; a third found on the way is ignored
        QTest::newRow("AP by class") << "AP" << 1 << "I1" << QStringList{"1402-a", "2221-b", ""};
        // On AR, 0102 yields the first two and an empty third, so the walk goes on to 010 for
        // 6001-ret-b.
        QTest::newRow("AR by class") << "AR" << 1 << "I1" << QStringList{"6001-a", "2221-a", "6001-ret-b"};
        // I2's class 0301 has no rows, so AP takes basic entries 21 and 22 with an empty third,
        // and AR takes entries 11, 12 and 13.
        QTest::newRow("AP basic") << "AP" << 1 << "I2" << QStringList{"1402", "2221-in", ""};
        QTest::newRow("AR basic") << "AR" << 1 << "I2" << QStringList{"6001", "2221-out", "6001-ret"};
        QTest::newRow("AP by item") << "AP" << 2 << "I1" << QStringList{"1402-I1", "2221-I1", ""};
        // Basis 2 with no row for I2 falls back to the basic subjects, as an unknown item does.
        QTest::newRow("AP by item, none") << "AP" << 2 << "I2" << QStringList{"1402", "2221-in", ""};
        QTest::newRow("unknown item") << "AP" << 1 << "I'9" << QStringList{"1402", "2221-in", ""};
    }
    void productSubjects()
    {
        QFETCH(QString, flag);
        QFETCH(int, basis);
        QFETCH(QString, item);
        QFETCH(QStringList, expected);
        m_session->values.cFlag = flag;
        m_session->options.iSetProdBasis = basis;
        InvSubjRec rec;
        // Prefilling with stale shows that every slot is overwritten, including those that end up
        // empty.
        rec.codes = {QStringLiteral("stale"), QStringLiteral("stale"), QStringLiteral("stale")};
        GetInvSubjCodes(ctx(), item, rec);
        QCOMPARE(QStringList(rec.codes.cbegin(), rec.codes.cend()), expected);
    }

    void settlementAndBadDebtSubjects()
    {
        // Without a currency the 人民币 row is read; style 2 has no row and gives an empty string.
        QCOMPARE(GetSettleSubjCode(ctx(), QStringLiteral("1")), QStringLiteral("1002"));
        QCOMPARE(GetSettleSubjCode(ctx(), QStringLiteral("1"), QStringLiteral("美元")), QStringLiteral("1002-USD"));
        QCOMPARE(GetSettleSubjCode(ctx(), QStringLiteral("2")), QString());
        side("AR");
        // On AR the AR row of style 1 is chosen.
        QCOMPARE(GetSettleSubjCode(ctx(), QStringLiteral("1")), QStringLiteral("1002-AR"));

        // With no Ar_BadPara row the bad-debt subject is empty until one is inserted.
        QCOMPARE(GetBadDebtSubj(ctx()), QString());
        db().Execute(QStringLiteral("INSERT INTO Ar_BadPara (cHzCode) VALUES ('1231')"));
        QCOMPARE(GetBadDebtSubj(ctx()), QStringLiteral("1231"));
    }

    void basicSubjects()
    {
        BasicSubjRec ap;
        // Preset to see whether loading the AP side overwrites slot 18.
        ap.items[18] = QStringLiteral("kept");
        LoadInputCode(ctx(), ap);
        // On AP, slot 0 holds entry 01, slot 7 entry 31, slot 11 entry 41, slot 15 entry 05, slots
        // 16 and 17 entries 21 and 22, and slot 19 entry 49, each from the payables column.
        QCOMPARE(ap.items[0], QStringLiteral("6603-AP"));
        QCOMPARE(ap.items[7], QStringLiteral("2202"));
        QCOMPARE(ap.items[11], QStringLiteral("1123"));
        QCOMPARE(ap.items[15], QStringLiteral("6701"));
        QCOMPARE(ap.items[16], QStringLiteral("1402"));
        QCOMPARE(ap.items[17], QStringLiteral("2221-in"));
        QCOMPARE(ap.items[18], QStringLiteral("kept"));     // "13" is the receivables side's
        QCOMPARE(ap.items[19], QStringLiteral("6603-diff"));
        // Setting looks an entry up by its number; 02 has no entry and gives an empty string.
        QCOMPARE(ap.Setting(QStringLiteral("21")), QStringLiteral("1402"));
        QCOMPARE(ap.Setting(QStringLiteral("02")), QString());

        side("AR");
        BasicSubjRec ar;
        LoadInputCode(ctx(), ar);
        QCOMPARE(ar.items[0], QStringLiteral("6603-AR"));
        // On AR, slot 16 holds 6001 and slot 18 holds 6001-ret, the receivables values of entries
        // 11 and 13.
        QCOMPARE(ar.items[16], QStringLiteral("6001"));
        QCOMPARE(ar.items[18], QStringLiteral("6001-ret"));
    }

    void noteSubjects_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("subject");
        // Type 50 reads entry 06 and type 51 reads entry 07, each in the side's column.
        QTest::newRow("AP bank acceptance") << "AP" << "50" << "2201-bank";
        QTest::newRow("AP commercial acceptance") << "AP" << "51" << "2201-trade";
        QTest::newRow("AR bank acceptance") << "AR" << "50" << "1121-bank";
        QTest::newRow("any other type reads 07") << "AR" << "" << "1121-trade";
    }
    void noteSubjects()
    {
        QFETCH(QString, flag);
        QFETCH(QString, type);
        QFETCH(QString, subject);
        m_session->values.cFlag = flag;
        QCOMPARE(GetNoteSubj(ctx(), type), subject);
    }

    void subjectObjects()
    {
        const ZzSubject local = GetKmObj(ctx(), QStringLiteral("2202"));
        QCOMPARE(local.cCode, QStringLiteral("2202"));
        // 2202 has an empty currency in code and comes back as 人民币, while 1002-USD keeps its 美元.
        QCOMPARE(local.cExchName, QStringLiteral("人民币"));
        QCOMPARE(GetKmObj(ctx(), QStringLiteral("1002-USD")).cExchName, QStringLiteral("美元"));
        // An unknown subject returns an object whose code and currency are both empty.
        const ZzSubject unknown = GetKmObj(ctx(), QStringLiteral("9999"));
        QVERIFY(unknown.cCode.isEmpty());
        QVERIFY(unknown.cExchName.isEmpty());
        // A copy of the context without a ledger object gives an empty subject even for 2202.
        EngineContext withoutLedger = ctx();
        withoutLedger.pubFun = nullptr;
        QVERIFY(GetKmObj(withoutLedger, QStringLiteral("2202")).cCode.isEmpty());
    }

    void lastPostedMonth()
    {
        // Seven is stored as the last closed period to show where the AR side returns it.
        m_session->values.iLastClosedPeriod = 7;
        // V1's AP rows are in periods 3 and 5, and the row with iFlag 3 is not counted, giving 3;
        // V2's single row with iFlag 1 counts, giving 2; V9 has no rows and gets 13.
        QCOMPARE(GetMaxPostPeriod(ctx(), QStringLiteral("2202"), QStringLiteral("V1")), 3);
        QCOMPARE(GetMaxPostPeriod(ctx(), QStringLiteral("2202"), QStringLiteral("V2")), 2);
        QCOMPARE(GetMaxPostPeriod(ctx(), QStringLiteral("2202"), QStringLiteral("V9")), 13);
        // not kept per counterparty: the side's last closed month
        QCOMPARE(GetMaxPostPeriod(ctx(), QStringLiteral("22"), QStringLiteral("V1")), 2);
        // bFlag_AP is set for periods 1 and 2, so both 22 and an empty code give 2.
        QCOMPARE(GetMaxPostPeriod(ctx(), QString(), QStringLiteral("V1")), 2);
        side("AR");
        // No period has bFlag_AR set, and the AR side answers 7, the value stored in
        // iLastClosedPeriod; V1's AR row gives 4.
        QCOMPARE(GetMaxPostPeriod(ctx(), QStringLiteral("22"), QStringLiteral("V1")), 7);
        QCOMPARE(GetMaxPostPeriod(ctx(), QStringLiteral("2202"), QStringLiteral("V1")), 4);
        // simple mode reads the general ledger's lines and its own close
        side("AP");
        m_session->values.bCtlStl = true;
        db().Execute(QStringLiteral("INSERT INTO GL_accvouch (ccode, csup_id, iperiod) VALUES ('2202', 'V1', 6)"));
        // The voucher line in period 6 gives 6, and 22 gives 1, the only period with bFlag set.
        QCOMPARE(GetMaxPostPeriod(ctx(), QStringLiteral("2202"), QStringLiteral("V1")), 6);
        QCOMPARE(GetMaxPostPeriod(ctx(), QStringLiteral("22"), QStringLiteral("V1")), 1);
        // Simple mode is switched off again so that it does not leak into any test run after this
        // one.
        m_session->values.bCtlStl = false;
    }
};

QELMAR_TEST_MAIN(TestSubjectCodes)
#include "tst_db_subjectcodes.moc"
