/*
 * Runs the voucher-kind helpers against one account database that initTestCase builds once: the
 * mapping of codes to kinds and categories, reading and writing voucher words, per-document
 * queries, deleting documents, sales-order deposits, currency conversion, account options, the
 * transfer type code and month-end flags. The voucher types, details and documents written in
 * initTestCase are shared by every later slot, so slots that change them either undo the change or
 * rely on what an earlier slot left. The currency rows that calcNatMoney inserts are also used by
 * the conversion slots that follow it. init empties the context's messages before each slot, so
 * every message assertion sees only that slot's output.
 */
#include "common/launchchecks.h"
#include "common/vouchkinds.h"
#include "enginefixture.h"
#include "kit/kderror.h"
#include "testdb.h"

#include <QApplication>

// Code families, voucher words, per-document tests and the two writes
// (deleting a document, a sales order's deposit) on a small fixture.
class TestVouchKinds : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    // Created in initTestCase; ctx() and db() dereference it, so they are only usable from that
    // slot on.
    std::unique_ptr<EngineSession> m_session;

    EngineContext &ctx() { return m_session->ctx; }
    KdDatabase &db() { return m_session->account; }

    // Returns the first value of the query's result as an int, which suits the COUNT(*) checks
    // below.
    int count(const QString &sql, const QVariantList &params = {}) { return db().Scalar(sql, params).toInt(); }

    // Uses the code as both type code and name; a null QVariant sign is written as a Null voucher
    // word.
    void addType(const QString &code, const QString &typeClass, const QVariant &sign)
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass, cSign)"
                                    " VALUES (?, ?, ?, ?)"),
                     {code, code, typeClass, sign});
    }
    // Every detail row is flagged 'AP'; the proc style and cancel number are the values
    // documentTests probes through HasBZProc, HasTransferProc and GetProcVouchID.
    void addDetail(const QString &type, const QString &id, const QString &procStyle, const QString &cancelNo)
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (cVouchType, cVouchID, cProcStyle, cCancelNo, cFlag)"
                                    " VALUES (?, ?, ?, ?, 'AP')"),
                     {type, id, procStyle, cancelNo});
    }
    // The header's cLink is type plus id, for example "P0" + "P-1" gives "P0P-1", and the line
    // rows carry the same link, which is how deleteVouch counts a document's lines.
    void addVouch(const QString &type, const QString &id, const char *amount, const char *remain,
                  const QVariant &subject, int lines)
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, iAmount, iRAmount, cCode, cFlag)"
                                    " VALUES (?, ?, ?, ?, ?, ?, 'AP')"),
                     {type + id, type, id, QVariant::fromValue(Money::fromString(QLatin1String(amount))),
                      QVariant::fromValue(Money::fromString(QLatin1String(remain))), subject});
        // Line codes run L0, L1, … up to lines - 1; lines of 0 writes a header only.
        for (int i = 0; i < lines; ++i)
            db().Execute(QStringLiteral("INSERT INTO Ap_Vouchs (cLink, cCode) VALUES (?, ?)"),
                         {type + id, QStringLiteral("L%1").arg(i)});
    }
    // Reads the deposit of one sales order as Money, so comparisons are exact rather than floating
    // point.
    Money deposit(const QString &order)
    {
        const KdRecordsetPtr rs =
            db().OpenRecordset(QStringLiteral("SELECT iMoney FROM SO_SOMain WHERE cSOCode = ?"), {order});
        return rs->Amount(QStringLiteral("iMoney"));
    }

private slots:
    // The types give 01 and 02 class FP with words P1 and P2, 26 class XS with S6, P0 class P and
    // R0 class R with their own words, and 9I, 9N and 9P no class.
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("kinds"));
        createEngineStore(m_store.systemConnectString(), account);
        m_session = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));

        addType(QStringLiteral("01"), QStringLiteral("FP"), QStringLiteral("P1"));
        addType(QStringLiteral("02"), QStringLiteral("FP"), QStringLiteral("P2"));
        addType(QStringLiteral("26"), QStringLiteral("XS"), QStringLiteral("S6"));
        addType(QStringLiteral("P0"), QStringLiteral("P"), QStringLiteral("付"));
        addType(QStringLiteral("R0"), QStringLiteral("R"), QStringLiteral("收"));
        addType(QStringLiteral("9I"), QString(), QString());
        addType(QStringLiteral("9N"), QString(), QStringLiteral("H"));
        // Unlike 9I's empty string, 9P gets a null QString variant, which the "null word" row of
        // voucherWords relies on.
        addType(QStringLiteral("9P"), QString(), QVariant(QMetaType::fromType<QString>()));
        // The ledger's words; 转 has i_id 1 and is the fallback that voucherWords expects whenever
        // a category has no word of its own.
        db().Execute(QStringLiteral("INSERT INTO dsign (cSign, ctext, i_id) VALUES ('收', '收款凭证', 2), ('转', '转账凭证', 1)"));

        // P-1 has proc style BZ, so HasBZProc is true for it and false for P-2, whose style is P0.
        addDetail(QStringLiteral("P0"), QStringLiteral("P-1"), QStringLiteral("BZ"), QStringLiteral("BZ0000000001"));
        // R-1 has proc style 9K, which makes HasTransferProc true; P-1 with BZ is false.
        addDetail(QStringLiteral("R0"), QStringLiteral("R-1"), QStringLiteral("9K"), QStringLiteral("YCY0000000001"));
        addDetail(QStringLiteral("P0"), QStringLiteral("P-2"), QStringLiteral("P0"), QStringLiteral("JZP0P-2"));
        // A and B share one cancel number; GetProcVouchID is expected to give A for it.
        addDetail(QStringLiteral("P0"), QStringLiteral("A"), QStringLiteral("9P"), QStringLiteral("HX0000000001"));
        addDetail(QStringLiteral("P0"), QStringLiteral("B"), QStringLiteral("9P"), QStringLiteral("HX0000000001"));

        // Remaining equals amount (100 of 100), so HasVouchSettled is false; subject 2202 is what
        // GetVouchKmCode returns.
        addVouch(QStringLiteral("P0"), QStringLiteral("P-1"), "100", "100", QStringLiteral("2202"), 1);
        // Only 40 of 100 remains, so the document counts as settled; its Null subject makes
        // GetVouchKmCode return an empty string; its two lines are what deleteVouch removes.
        addVouch(QStringLiteral("P1"), QStringLiteral("P-3"), "100", "40", QVariant(QMetaType::fromType<QString>()), 2);
    }

    void init() { ctx().messages.takeAll(); }

    // Codes that fall in no family keep their own code as category (07, 9O, XJ, 80), while 48 and
    // 49 get an empty category; an empty code gives kind 0 and an empty category.
    void kindsAndCategories_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("category");
        QTest::newRow("R5") << "R5" << 3 << "AR";
        QTest::newRow("P alone") << "P" << 4 << "AR";
        QTest::newRow("P3 is AR") << "P3" << 4 << "AR";
        QTest::newRow("26") << "26" << 1 << "AR";
        QTest::newRow("27") << "27" << 1 << "AR";
        QTest::newRow("01") << "01" << 2 << "AP";
        QTest::newRow("06") << "06" << 2 << "AP";
        QTest::newRow("07") << "07" << 0 << "07";
        QTest::newRow("48") << "48" << 5 << "";
        QTest::newRow("49") << "49" << 6 << "";
        QTest::newRow("50") << "50" << 7 << "PJ";
        QTest::newRow("TP") << "TP" << 7 << "PJ";
        QTest::newRow("9E") << "9E" << 7 << "PJ";
        QTest::newRow("9P") << "9P" << 0 << "HX";
        QTest::newRow("9G") << "9G" << 0 << "HZ";
        QTest::newRow("9F") << "9F" << 0 << "JT";
        QTest::newRow("9N") << "9N" << 0 << "ZZ";
        QTest::newRow("BZ") << "BZ" << 0 << "ZZ";
        QTest::newRow("9M") << "9M" << 0 << "SY";
        QTest::newRow("9O") << "9O" << 0 << "9O";
        QTest::newRow("XJ") << "XJ" << 0 << "XJ";
        QTest::newRow("80") << "80" << 0 << "80";
        QTest::newRow("empty") << "" << 0 << "";
    }
    void kindsAndCategories()
    {
        QFETCH(QString, code);
        QFETCH(int, kind);
        QFETCH(QString, category);
        // Kind and category are pure functions of the code and take no context, so no database row
        // is involved.
        QCOMPARE(GetVouchKind(code), kind);
        QCOMPARE(GetZDType(code), category);
    }

    // A value is either a category (PU, SA, AP, AR, HP, ZZ, HX) or a single type code; a value
    // with no matching row, or one whose word is Null, yields the ledger's first word.
    void voucherWords_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("word");
        // PU covers 01 and 02, and the word of the lower code, 01, wins: P1.
        QTest::newRow("purchase invoices: first in code order") << "PU" << "P1";
        QTest::newRow("a single code reads its own row") << "02" << "P2";
        QTest::newRow("sales invoices") << "SA" << "S6";
        QTest::newRow("payable documents") << "AP" << "付";
        QTest::newRow("receivable documents") << "AR" << "收";
        QTest::newRow("HP reads only 9N") << "HP" << "H";
        QTest::newRow("first row without a word: the ledger's first") << "ZZ" << "转";
        QTest::newRow("null word") << "HX" << "转";
        QTest::newRow("no row") << "XX" << "转";
        // A bare quote is passed as a value, so it matches no row and the fallback 转 comes back.
        QTest::newRow("a quote is a value") << "'" << "转";
    }
    void voucherWords()
    {
        QFETCH(QString, value);
        QFETCH(QString, word);
        QCOMPARE(GetPzSign(ctx(), value), word);
    }

    void voucherWordWithoutLedgerWords()
    {
        // The transaction is never committed, so its destruction brings the deleted ledger words
        // back for later slots, as deleteVouch shows for uncommitted work.
        KdTransaction transaction(db());
        db().Execute(QStringLiteral("DELETE FROM dsign"));
        // With no ledger words at all, the fallback itself is an empty string.
        QCOMPARE(GetPzSign(ctx(), QStringLiteral("XX")), QString());
    }

    void documentTests()
    {
        QCOMPARE(GetTypeClass(ctx(), QStringLiteral("01")), QStringLiteral("FP"));
        // An unknown code has no class: empty string.
        QCOMPARE(GetTypeClass(ctx(), QStringLiteral("ZZZ")), QString());
        QVERIFY(HasBZProc(ctx(), QStringLiteral("P0"), QStringLiteral("P-1")));
        QVERIFY(!HasBZProc(ctx(), QStringLiteral("P0"), QStringLiteral("P-2")));
        QVERIFY(HasTransferProc(ctx(), QStringLiteral("R0"), QStringLiteral("R-1")));
        QVERIFY(!HasTransferProc(ctx(), QStringLiteral("P0"), QStringLiteral("P-1")));
        QVERIFY(!HasVouchSettled(ctx(), QStringLiteral("P0"), QStringLiteral("P-1")));
        // Settled because the remaining 40 is below the amount 100; a missing document (next line)
        // is not settled.
        QVERIFY(HasVouchSettled(ctx(), QStringLiteral("P1"), QStringLiteral("P-3")));
        QVERIFY(!HasVouchSettled(ctx(), QStringLiteral("P1"), QStringLiteral("none")));
        QCOMPARE(GetProcVouchID(ctx(), QStringLiteral("9P"), QStringLiteral("HX0000000001")), QStringLiteral("A"));
        QCOMPARE(GetProcVouchID(ctx(), QStringLiteral("9P"), QStringLiteral("HX0000000009")), QString());
        QCOMPARE(GetVouchKmCode(ctx(), QStringLiteral("P0"), QStringLiteral("P-1")), QStringLiteral("2202"));
        QCOMPARE(GetVouchKmCode(ctx(), QStringLiteral("P1"), QStringLiteral("P-3")), QString());
        // The id with quotes is treated as a plain value and matches no document, so no subject is
        // found.
        QCOMPARE(GetVouchKmCode(ctx(), QStringLiteral("P0"), QStringLiteral("' OR '1'='1")), QString());
    }

    // A refusal must not spoil the caller's transaction: committing it after two refused deletes
    // still succeeds.
    void deleteVouch()
    {
        // refusals leave the caller's transaction whole
        {
            KdTransaction caller(db());
            // P-3 exists only as a P1 document, so deleting it as type 26 is refused.
            QVERIFY(!DeleteVouch(ctx(), QStringLiteral("26"), QStringLiteral("P-3")));
            QVERIFY(!DeleteVouch(ctx(), QStringLiteral("P9"), QStringLiteral("P'X")));
            caller.commit();
        }
        // undone with the caller's transaction
        {
            KdTransaction caller(db());
            // The delete works inside the caller's open transaction; dropping that transaction
            // without commit restores both lines, as the count after the block shows.
            QVERIFY(DeleteVouch(ctx(), QStringLiteral("P1"), QStringLiteral("P-3")));
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouchs WHERE cLink = 'P1P-3'")), 0);
        }
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouchs WHERE cLink = 'P1P-3'")), 2);

        // Outside any transaction the delete is final: header and lines go, while the line of
        // P0P-1 stays.
        QVERIFY(DeleteVouch(ctx(), QStringLiteral("P1"), QStringLiteral("P-3")));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouch WHERE cVouchID = 'P-3'")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouchs WHERE cLink = 'P1P-3'")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouchs WHERE cLink = 'P0P-1'")), 1);

        // For type 49 the document lives in Ap_CloseBill; only the 49 row of J-7 is deleted and
        // the 48 row with the same id remains.
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag) VALUES ('49', 'J-7', 'AP'),"
                                    " ('48', 'J-7', 'AP')"));
        QVERIFY(DeleteVouch(ctx(), QStringLiteral("49"), QStringLiteral("J-7")));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill WHERE cVouchID = 'J-7'")), 1);
    }

    // Orders SO'1 (customer C1, deposit 1000) and SO2 (C2, 50); only J-1 is a type 48 deposit
    // receipt with no pay-for parent, so only it moves a deposit: 1000 + 300.5 = 1300.5.
    void addSOPrepay()
    {
        db().Execute(QStringLiteral("INSERT INTO SO_SOMain (cSOCode, cCusCode, iMoney) VALUES (?, 'C1', ?), (?, 'C2', ?)"),
                     {QStringLiteral("SO'1"), QVariant::fromValue(Money::fromString(QStringLiteral("1000"))),
                      QStringLiteral("SO2"), QVariant::fromValue(Money::fromString(QStringLiteral("50")))});
        const QString insert = QStringLiteral(
            "INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, cDwCode, OrderNo, bPrepay, iPayForOther, iRAmount)"
            " VALUES (?, ?, 'AR', ?, ?, ?, ?, ?)");
        const auto money = [](const char *text) { return QVariant::fromValue(Money::fromString(QLatin1String(text))); };
        db().Execute(insert, {"48", "J-1", "C1", "SO'1", 1, 0, money("300.5")});
        db().Execute(insert, {"48", "J-2", "C1", "SO'1", 0, 0, money("77")});     // not a deposit
        db().Execute(insert, {"49", "J-3", "C1", "SO'1", 1, 0, money("88")});     // not a receipt
        db().Execute(insert, {"48", "J-4", "C1", "SO'1", 1, 1, money("99")});     // a pay-for parent
        // The close-bill rows are flagged 'AR', so the session side is switched to AR here and set
        // back to AP at the end for the slots that follow.
        m_session->values.cFlag = QStringLiteral("AR");

        QVERIFY(AddSOPrepay(ctx(), QStringLiteral("48"), QStringLiteral("J-1"), QStringLiteral("C1"), QStringLiteral("SO'1")));
        QCOMPARE(deposit(QStringLiteral("SO'1")), Money::fromString(QStringLiteral("1300.5")));
        // An empty type and ids that are not deposits, not receipts, pay-for parents or missing
        // (J-9) all return true yet leave the deposit unchanged.
        for (const char *id : {"J-2", "J-3", "J-4", "J-9"})
            QVERIFY(AddSOPrepay(ctx(), {}, QLatin1String(id), QStringLiteral("C1"), QStringLiteral("SO'1")));
        QCOMPARE(deposit(QStringLiteral("SO'1")), Money::fromString(QStringLiteral("1300.5")));
        // the order of another customer is never touched
        QVERIFY(AddSOPrepay(ctx(), {}, QStringLiteral("J-1"), QStringLiteral("C2"), QStringLiteral("SO'1")));
        // J-1 belongs to C1, so asking for it under C2 leaves SO2 at 50.
        QVERIFY(AddSOPrepay(ctx(), {}, QStringLiteral("J-1"), QStringLiteral("C2"), QStringLiteral("SO2")));
        QCOMPARE(deposit(QStringLiteral("SO'1")), Money::fromString(QStringLiteral("1300.5")));
        QCOMPARE(deposit(QStringLiteral("SO2")), Money::fromString(QStringLiteral("50")));
        m_session->values.cFlag = QStringLiteral("AP");
        QVERIFY(ctx().messages.isEmpty());
    }

    // A failure changes nothing, says nothing, and the caller's work cannot
    // be committed half-done.
    void addSOPrepayFailure()
    {
        // The bare account is opened without createEngineStore, so it lacks the engine tables and
        // AddSOPrepay's queries fail.
        EngineSession bare(m_store.systemConnectString(), m_store.accountConnectString(QStringLiteral("bare")),
                           QStringLiteral("张三"));
        bare.account.Execute(QStringLiteral("CREATE TABLE marks (n INTEGER)"));
        KdTransaction caller(bare.account);
        bare.account.Execute(QStringLiteral("INSERT INTO marks (n) VALUES (1)"));
        // The failure returns false without adding a message.
        QVERIFY(!AddSOPrepay(bare.ctx, {}, QStringLiteral("J-1"), QStringLiteral("C1"), QStringLiteral("SO1")));
        QVERIFY(bare.ctx.messages.isEmpty());
        // Committing afterwards throws KdError, and the marks row written before the call is gone,
        // so nothing half-done survives.
        QVERIFY_THROWS_EXCEPTION(KdError, caller.commit());
        QCOMPARE(bare.account.Scalar(QStringLiteral("SELECT COUNT(*) FROM marks")).toInt(), 0);
    }

    void calcNatMoney_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("expected");
        // 美元 has bcal 1 and multiplies (100 × 6.8 = 680.00); 日元 has bcal 0 and divides (100 / 8 =
        // 12.50).
        QTest::newRow("multiplied") << "100" << "美元" << 6.8 << "680.00";
        QTest::newRow("divided") << "100" << "日元" << 8.0 << "12.50";
        QTest::newRow("rate 0") << "100" << "美元" << 0.0 << "0.00";
        QTest::newRow("two decimals") << "1" << "美元" << 0.333333 << "0.33";
        // -1 × 2.675 = -2.675, which rounds away from zero to -2.68.
        QTest::newRow("half away from zero") << "-1" << "美元" << 2.675 << "-2.68";
        // 人民币 has no foreigncurrency row yet passes as local at par: the rate is ignored and
        // 100.456 rounds to 100.46.
        QTest::newRow("local at par") << "100.456" << "人民币" << 0.0 << "100.46";
        QTest::newRow("quote in the name") << "10" << "O'Rand" << 2.0 << "20.00";
    }
    void calcNatMoney()
    {
        QFETCH(QString, amount);
        QFETCH(QString, currency);
        QFETCH(double, rate);
        QFETCH(QString, expected);
        // Static, so the currency rows are inserted once for all data rows and stay for the
        // conversion slots after this one.
        static bool added = false;
        if (!added) {
            // The doubled quote stores the name O'Rand, which the last data row looks up as a
            // value.
            db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, bcal, idec) VALUES"
                                        " ('美元', 1, 2), ('日元', 0, 0), ('O''Rand', 1, 2)"));
            added = true;
        }
        bool ok = false;
        QCOMPARE(CalcNatMoney(ctx(), Money::fromString(amount), currency, rate, &ok).toString(2), expected);
        QVERIFY(ok);
    }

    void unknownCurrency()
    {
        bool ok = true;
        // With an ok pointer an unknown currency fails quietly: zero Money, ok false, no message.
        QCOMPARE(CalcNatMoney(ctx(), Money::fromString(QStringLiteral("100")), QStringLiteral("欧元"), 7.0, &ok), Money());
        QVERIFY(!ok);
        QVERIFY(ctx().messages.isEmpty());
        // Without the pointer the same failure posts a Stop message.
        QCOMPARE(CalcNatMoney(ctx(), Money::fromString(QStringLiteral("100")), QStringLiteral("欧元"), 7.0), Money());
        QCOMPARE(ctx().messages.lastText(), QStringLiteral("非法的币名！"));
        QCOMPARE(ctx().messages.all().constLast().style, int(MsgStyle::Stop));
    }

    // Local back to original currency: no rounding to two decimals.
    void calcOrigMoney_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("expected");
        // The inverse of CalcNatMoney: bcal currencies divide (680 / 6.8 = 100), the others
        // multiply (12.5 × 8 = 100).
        QTest::newRow("divided where bCal") << "680" << "美元" << 6.8 << "100.0000";
        QTest::newRow("multiplied where not") << "12.5" << "日元" << 8.0 << "100.0000";
        // 1 / 3 is kept to four decimals, 0.3333, instead of being rounded to two.
        QTest::newRow("four decimals kept") << "1" << "美元" << 3.0 << "0.3333";
        QTest::newRow("rate 0") << "100" << "美元" << 0.0 << "0.0000";
        QTest::newRow("local at par") << "100.456" << "人民币" << 0.0 << "100.4560";
    }
    void calcOrigMoney()
    {
        QFETCH(QString, amount);
        QFETCH(QString, currency);
        QFETCH(double, rate);
        QFETCH(QString, expected);
        bool ok = false;
        QCOMPARE(CalcOrigMoney(ctx(), Money::fromString(amount), currency, rate, &ok).toString(4), expected);
        QVERIFY(ok);
    }

    void calcExchRate_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("rate");
        // For bcal currencies the rate is local over original (680 / 100 = 6.8); otherwise
        // original over local (100 / 12.5 = 8).
        QTest::newRow("local over original where bCal") << "680" << "100" << "美元" << 6.8;
        QTest::newRow("original over local where not") << "12.5" << "100" << "日元" << 8.0;
        QTest::newRow("local 0") << "0" << "100" << "美元" << 0.0;
        // A zero on either side gives a rate of 0, and no message is posted in any row.
        QTest::newRow("original 0") << "680" << "0" << "日元" << 0.0;
    }
    void calcExchRate()
    {
        QFETCH(QString, local);
        QFETCH(QString, original);
        QFETCH(QString, currency);
        QFETCH(double, rate);
        QCOMPARE(CalcExchRate(ctx(), Money::fromString(local), Money::fromString(original), currency), rate);
        QVERIFY(ctx().messages.isEmpty());
    }

    void unknownCurrencyConvertsToNothing()
    {
        const Money hundred = Money::fromString(QStringLiteral("100"));
        QCOMPARE(CalcOrigMoney(ctx(), hundred, QStringLiteral("欧元"), 7.0), Money());
        QCOMPARE(CalcExchRate(ctx(), hundred, hundred, QStringLiteral("欧元")), 0.0);
        // Neither call passes an ok pointer, so each posts its own message: two in total.
        QCOMPARE(ctx().messages.all().size(), 2);
        QCOMPARE(ctx().messages.lastText(), QStringLiteral("非法的币名！"));
    }

    void voucherMakingKinds_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("category");
        QTest::newRow("AP invoices") << "AP" << "发票制单" << "PU";
        QTest::newRow("AR invoices") << "AR" << "发票制单" << "SA";
        QTest::newRow("AP documents") << "AP" << "应付单制单" << "AP";
        QTest::newRow("AR documents") << "AR" << "应收单制单" << "AR";
        // The AP side has no receivable-document or bad-debt captions, so they map to an empty
        // category.
        QTest::newRow("AP has no receivable documents") << "AP" << "应收单制单" << "";
        QTest::newRow("transfers") << "AP" << "转账制单" << "ZZ";
        QTest::newRow("AR bad debts") << "AR" << "坏账处理制单" << "HZ";
        QTest::newRow("AP has no bad debts") << "AP" << "坏账处理制单" << "";
        // Any flag other than AR is treated as payables.
        QTest::newRow("other flag is payables") << "XX" << "发票制单" << "PU";
        QTest::newRow("empty caption") << "AR" << "" << "";
    }
    void voucherMakingKinds()
    {
        QFETCH(QString, side);
        QFETCH(QString, caption);
        QFETCH(QString, category);
        // The list has 10 entries for every side, including the unknown XX.
        QCOMPARE(InitZDTypeList(side).size(), 10);
        QCOMPARE(GetZDTypeOfCaption(side, caption), category);
    }

    // Words are written by category only; an empty word stores Null, so
    // the reader falls back to the ledger's first word.
    void setVoucherWords()
    {
        // PU writes the word to both of its codes, 01 and 02, but not to 26.
        QVERIFY(SetPzSign(ctx(), QStringLiteral("PU"), QStringLiteral("记")));
        QCOMPARE(GetPzSign(ctx(), QStringLiteral("01")), QStringLiteral("记"));
        QCOMPARE(GetPzSign(ctx(), QStringLiteral("02")), QStringLiteral("记"));
        QCOMPARE(GetPzSign(ctx(), QStringLiteral("26")), QStringLiteral("S6"));
        // A single type code is not a category, so it is refused and 26 keeps S6.
        QVERIFY(!SetPzSign(ctx(), QStringLiteral("26"), QStringLiteral("记")));
        QCOMPARE(GetPzSign(ctx(), QStringLiteral("26")), QStringLiteral("S6"));
        // An empty word stores Null in P0, so reading AP falls back to 转.
        QVERIFY(SetPzSign(ctx(), QStringLiteral("AP"), QString()));
        QVERIFY(db().Scalar(QStringLiteral("SELECT cSign FROM Ap_VouchType WHERE cTypeCode = 'P0'")).isNull());
        QCOMPARE(GetPzSign(ctx(), QStringLiteral("AP")), QStringLiteral("转"));
        // the fixture's words again
        SetPzSign(ctx(), QStringLiteral("AP"), QStringLiteral("付"));
        // Puts back P1 and P2: 'P' followed by the second character of the code, 01 → P1, 02 → P2.
        db().Execute(QStringLiteral("UPDATE Ap_VouchType SET cSign = 'P' || SUBSTR(cTypeCode, 2, 1) WHERE cTypeCode IN ('01', '02')"));
        QCOMPARE(GetPzSign(ctx(), QStringLiteral("PU")), QStringLiteral("P1"));

        // Looks up a word's ledger text; an unknown word gives an empty string.
        QCOMPARE(GetSignText(ctx(), QStringLiteral("收")), QStringLiteral("收款凭证"));
        QCOMPARE(GetSignText(ctx(), QStringLiteral("无")), QString());
    }

    void accountOption()
    {
        db().Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cID, cName, cValue) VALUES"
                                    " ('AA', '23', 'bRateByDay', 'False'), ('AP', '99', 'cEmpty', NULL)"));
        QCOMPARE(GetAccInfoValue(ctx(), QStringLiteral("AA"), QStringLiteral("23")), QStringLiteral("False"));
        // A row whose value is Null gives an empty string with no message; a missing row (AA 24)
        // also gives an empty string but posts a Stop message.
        QCOMPARE(GetAccInfoValue(ctx(), QStringLiteral("AP"), QStringLiteral("99")), QString());
        QVERIFY(ctx().messages.isEmpty());
        QCOMPARE(GetAccInfoValue(ctx(), QStringLiteral("AA"), QStringLiteral("24")), QString());
        QCOMPARE(ctx().messages.lastText(), QStringLiteral("参数调用错！"));
        QCOMPARE(ctx().messages.all().constLast().style, int(MsgStyle::Stop));
    }

    // The ZZ row's class must itself name an existing type code; 9N, written in initTestCase,
    // qualifies while QQ does not.
    void transferTypeCode()
    {
        QCOMPARE(GetZZTypeCode(ctx()), QString());   // no "ZZ" row
        addType(QStringLiteral("ZZ"), QString(), QString());
        QCOMPARE(GetZZTypeCode(ctx()), QString());   // no class
        db().Execute(QStringLiteral("UPDATE Ap_VouchType SET cTypeClass = 'QQ' WHERE cTypeCode = 'ZZ'"));
        QCOMPARE(GetZZTypeCode(ctx()), QString());   // a class that is no type
        db().Execute(QStringLiteral("UPDATE Ap_VouchType SET cTypeClass = '9N' WHERE cTypeCode = 'ZZ'"));
        QCOMPARE(GetZZTypeCode(ctx()), QStringLiteral("9N"));
    }

    void monthEndFlags()
    {
        db().Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag, bFlag_AP, bFlag_AR) VALUES (1, 1, 1, 0),"
                                    " (2, 0, 1, 1)"));
        // GL reads bFlag, AP reads bFlag_AP and AR reads bFlag_AR of the period's row; a period
        // with no row reads as false.
        QVERIFY(GetMendFlag(ctx(), QStringLiteral("GL"), 1));
        QVERIFY(!GetMendFlag(ctx(), QStringLiteral("GL"), 2));
        QVERIFY(GetMendFlag(ctx(), QStringLiteral("AP"), 2));
        QVERIFY(!GetMendFlag(ctx(), QStringLiteral("AR"), 1));
        QVERIFY(!GetMendFlag(ctx(), QStringLiteral("AP"), 13));   // no row
        // A module that is not a plain name raises KdError instead of returning a flag.
        QVERIFY_THROWS_EXCEPTION(KdError, GetMendFlag(ctx(), QStringLiteral("AP; DROP"), 1));

        // Sets only the AP flag of period 2 to Null, which reads as false; the other flags and
        // periods keep their values.
        ClearMendFlag(ctx(), QStringLiteral("AP"), 2);
        QVERIFY(db().Scalar(QStringLiteral("SELECT bFlag_AP FROM GL_mend WHERE iPeriod = 2")).isNull());
        QVERIFY(!GetMendFlag(ctx(), QStringLiteral("AP"), 2));
        QVERIFY(GetMendFlag(ctx(), QStringLiteral("AP"), 1));
        QVERIFY(GetMendFlag(ctx(), QStringLiteral("AR"), 2));
        // Empties the table so the rows written here do not reach other slots.
        db().Execute(QStringLiteral("DELETE FROM GL_mend"));
    }
};

QELMAR_TEST_MAIN(TestVouchKinds)
#include "tst_db_vouchkinds.moc"
