/*
 * Checks the archive lookup functions against a small account database that initTestCase fills
 * once. Each test calls lookups through an EngineContext whose session flag picks the payables or
 * receivables side. It then compares the codes, names, days, dates, amounts and records it gets
 * back with the seeded rows. Before each test, init resets the side to AP, drops queued messages
 * and empties AccInformation, so a test that switches side or sets an option leaves nothing
 * behind. Many seeded texts carry single quotes and several inputs are condition-shaped strings,
 * so every call also shows that its text is matched as a plain value.
 */
#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "commonui/msgbox.h"
#include "common/sessioncontext.h"
#include "db/accountschema.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "platform/modalseam.h"
#include "testdb.h"

namespace {

// Wraps a decimal text as a Money inside a QVariant, so amount columns are seeded with the same
// type that the lookups return and the tests compare against.
QVariant money(const char *text)
{
    return QVariant::fromValue(Money::fromString(QLatin1String(text)));
}

// A default QVariant, passed as a bound value to write NULL into a column.
const QVariant kNull;

} // namespace

// Code, name and attribute lookups over a small archive. Texts carry
// quotes: they must be searched for as values, never break the statement.
class TestArchiveLookups : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    KdDatabase m_db;
    SessionContext m_session;
    AccPara m_para;
    // Holds the database handle and the addresses of m_session and m_para, so those members must
    // outlive it; changing m_session.cFlag through side() changes the side that every later lookup
    // sees.
    EngineContext m_ctx;

    // Builds one INSERT with one '?' per value, so three values give 'VALUES (?, ?, ?)'. Quoted
    // texts and NULLs travel as bound values, while the table and column names are pasted in as
    // written.
    void insert(const char *table, const char *columns, const QVariantList &values)
    {
        const QString marks = QStringList(values.size(), QStringLiteral("?")).join(QStringLiteral(", "));
        m_db.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(QLatin1String(table), QLatin1String(columns), marks),
                     values);
    }

    // Sets the side flag, 'AP' or 'AR', that the lookups read from the session.
    void side(const char *flag) { m_session.cFlag = QLatin1String(flag); }

private slots:
    void initTestCase()
    {
        // The rows are seeded once for the whole class and the test slots only read them; the one
        // exception is the AccInformation row, which init deletes again.
        m_db.Open(m_store.accountConnectString(QStringLiteral("archive")));
        AccountSchema::create(m_db);
        m_ctx.db = m_db;
        m_ctx.session = &m_session;
        m_ctx.para = &m_para;

        const char *vendor = "cVenCode, cVenName, cVenAbbName, cVCCode, cDCCode, cVenBank, cVenAccount, iVenDisRate,"
                             " iVenCreGrade, cVenCreGrade, iVenCreLine, iVenCreDate, cVenPayCond, cVenHeadCode,"
                             " cVenDepart, cVenPPerson, dEndDate";
        // V01 is the fully filled vendor that records() reads field by field. Its two grade
        // columns differ (A in iVenCreGrade, B in cVenCreGrade), so GetDwCredit and GetVenCredit
        // can be told apart.
        insert("Vendor", vendor,
               {"V01", "华冶'钢贸", "华冶", "01", "02", "工行", "0200", 0.05, "A", "B", 500000.25, 30, "P1", "V00",
                "D1", "001", kNull});
        // An empty name, and a name that is another vendor's code.
        insert("Vendor", vendor,
               {"V02", "", "O'Neil", kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, "P'2", kNull,
                kNull, kNull, QDate(2026, 6, 30)});
        // V'03 has a quoted code and a name equal to V01's code, so looking up 'V01' by code and
        // by name can reach different rows; it has no payment terms.
        insert("Vendor", "cVenCode, cVenName, cVenAbbName", {"V'03", "V01", "三号"});
        insert("Customer",
               "cCusCode, cCusName, cCusAbbName, cCCCode, cCusCreGrade, iCusCreLine, iCusCreDate, cCusPayCond,"
               " cCusDepart, cCusPPerson",
               {"C01", "客户'甲", "甲", "K1", "AA", 1000.5, 60, "P1", "D2", "002"});
        insert("VendorClass", "cVCCode, cVCName", {"01", "原料'类"});
        insert("CustomerClass", "cCCCode, cCCName", {"K1", "客户类"});
        insert("DistrictClass", "cDCCode, cDCName", {"02", "华东"});
        insert("Department", "cDepCode, cDepName, iDepGrade, bDepEnd", {"D1", "采购'部", 1, 1});
        // D2 has a null name and a null end flag, which give the empty-name case and the
        // not-an-end case.
        insert("Department", "cDepCode, cDepName, iDepGrade, bDepEnd", {"D2", kNull, 2, kNull});
        insert("Person", "cPersonCode, cPersonName", {"001", "张'三"});
        insert("Inventory", "cInvCode, cInvName, cInvAddCode, cInvCCode, cInvM_Unit, iInvExchRate, iTaxRate, cInvStd,"
                            " iInvSCost, iInvSPrice, dEDate",
               {"I01", "钢'板", "A01", "C1", "吨", 1.5, 13, "6mm", money("4100"), money("4200.5"), kNull});
        // I02 has only a name and an end date, so its prices are null.
        insert("Inventory", "cInvCode, cInvName, dEDate", {"I02", "螺栓", QDate(2026, 6, 30)});
        insert("InventoryClass", "cInvCCode, cInvCName", {"C1", "原材料"});
        // The subject codes of I01 are stored under the AP flag only, so on the AR side GetInvInfo
        // finds none of them.
        insert("Ap_InvCode", "iTag, cKeyCode, cFlag, cInpCode1, cInpCode2, cInpCode3", {2, "I01", "AP", "1402", "2221", "6601"});
        insert("PayCondition", "cPayCode, cPayName, iPayCreDays", {"P1", "n/30", 30});
        // P'2 has null credit days, which the day lookups count as 0.
        insert("PayCondition", "cPayCode, cPayName, iPayCreDays", {"P'2", "n'60", kNull});
        insert("SettleStyle", "cSSCode, cSSName, bSSEnd", {"1", "现金'结算", 0});
        insert("foreigncurrency", "cexch_name, cexch_code, iotherused", {"美元", "USD", 0});
        // The two currencies differ only in iotherused (0 and -1); once the flow option is set,
        // currencyUnderTheBusinessFlow expects only the -1 row to be found.
        insert("foreigncurrency", "cexch_name, cexch_code, iotherused", {"旧'币", "OLD", -1});
        insert("GL_bDigest", "cid, ctext", {"01", "付'货款"});
        insert("dsign", "cSign, ctext", {"记", "记账'凭证"});
        insert("Bank", "cBCode, cBName", {"B1", "工商'银行"});
        insert("Code", "ccode, ccode_name", {"2202", "应付'账款"});
        insert("fitem", "citem_class, citem_name", {"01", "项'目"});
        // The item table for class 01 is not part of the account schema, so it is created here;
        // class 02 has no such table.
        m_db.Execute(QStringLiteral("CREATE TABLE fitemss01 (cItemCode VARCHAR(20), cItemName VARCHAR(60))"));
        insert("fitemss01", "cItemCode, cItemName", {"X1", "厂'房"});
        // P0 is a payables type and R0 a receivables type; 9E is of class BD with flag R, and
        // documentTypes expects it to be found on either side.
        for (const QVariantList &type : QList<QVariantList>{{"P0", "其他应付单", "AP", "P"},
                                                            {"R0", "其他应收单", "AR", "R"},
                                                            {"9E", "坏账'发生", "BD", "R"}})
            insert("Ap_VouchType", "cTypeCode, cTypeName, cTypeClass, cFlag", type);
        // F'1 is an opening purchase invoice and F2 is not; GetVouchAutoID returns their IDs 11
        // and 12.
        insert("PurBillVouch", "PBVID, cPBVBillType, cPBVCode, bFirst, bOriginal", {11, "01", "F'1", 1, 1});
        insert("PurBillVouch", "PBVID, cPBVBillType, cPBVCode, bFirst, bOriginal", {12, "01", "F2", 0, 1});
        // S1 is the only opening sales invoice with a sales type and lies on an earlier day. S2
        // and S3 share the latest date, which GetLastSaleDate returns.
        insert("SaleBillVouch", "SBVID, cVouchType, cSBVCode, dDate, cCusCode, bFirst, cSTCode",
               {21, "26", "S1", QDate(2026, 3, 1), "C01", 1, "01"});
        insert("SaleBillVouch", "SBVID, cVouchType, cSBVCode, dDate, cCusCode, bFirst, cSTCode",
               {22, "26", "S2", QDate(2026, 3, 5), "C01", 0, ""});
        insert("SaleBillVouch", "SBVID, cVouchType, cSBVCode, dDate, cCusCode", {23, "27", "S3", QDate(2026, 3, 5), "C01"});
        // S1's 999 lies on the earlier day and is left out, so the last-day sum adds S2's and S3's
        // lines: 100.25 + 0.5 + 10 = 110.75.
        insert("SaleBillVouchs", "AutoID, SBVID, iNatSum", {1, 21, money("999")});
        insert("SaleBillVouchs", "AutoID, SBVID, iNatSum", {2, 22, money("100.25")});
        insert("SaleBillVouchs", "AutoID, SBVID, iNatSum", {3, 22, money("0.5")});
        insert("SaleBillVouchs", "AutoID, SBVID, iNatSum", {4, 23, money("10")});
        // D'1 is an AP document whose counterpart type is 01; GetCoVouchType reads that type from
        // here.
        insert("Ap_Vouch", "cVouchType, cVouchID, cCoVouchType, cFlag", {"P0", "D'1", "01", "AP"});
        // In documents(), only the last of these three rows, for F3, counts as a later operation;
        // all three carry the AP flag, so the AR side sees none of them.
        insert("Ap_Detail", "cVouchType, cVouchID, cCoVouchType, cCoVouchID, cProcStyle, cFlag",
               {"01", "F2", "01", "F2", "01", "AP"});   // the invoice's own posting
        insert("Ap_Detail", "cVouchType, cVouchID, cCoVouchType, cCoVouchID, cProcStyle, cFlag",
               {"01", "F'1", "01", "F'1", "XJ", "AP"});  // cash settlement at audit
        insert("Ap_Detail", "cVouchType, cVouchID, cCoVouchType, cCoVouchID, cProcStyle, cFlag",
               {"49", "J1", "01", "F3", "9P", "AP"});    // a write-off
    }

    // Runs before every test: it goes back to the AP side, drops any queued messages and clears
    // the account options, so the flow option set in currencyUnderTheBusinessFlow cannot reach
    // other tests.
    void init()
    {
        side("AP");
        m_ctx.messages.takeAll();
        m_db.Execute(QStringLiteral("DELETE FROM AccInformation"));
    }

    // Each row carries a lookup function as a void pointer that codeOrName casts back to Lookup,
    // so every function listed must have exactly that signature, including the int mode.
    void codeOrName_data()
    {
        using Lookup = QString (*)(const EngineContext &, const QString &, int);
        QTest::addColumn<void *>("lookup");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        // The texts are UTF-8 literals, so fromUtf8 keeps the Chinese names intact for the
        // comparison.
        const auto row = [](const char *name, Lookup lookup, const char *text, int mode, const char *expected) {
            QTest::newRow(name) << reinterpret_cast<void *>(lookup) << QString::fromUtf8(text) << mode
                                << QString::fromUtf8(expected);
        };
        // Mode 1 maps a name to its code and mode 0 maps a code to its name. D2 has no name, so it
        // returns empty in either mode.
        row("department by quoted name", GetDepName, "采购'部", 1, "D1");
        row("department by code", GetDepName, "D1", 0, "采购'部");
        row("department without a name, any mode", GetDepName, "D2", 1, "");
        // A condition-shaped text must match no department and return empty, not the first row.
        row("department not found", GetDepName, "' OR '1'='1", 0, "");
        row("district", GetDistrictName, "华东", 1, "02");
        row("person", GetPersonName, "张'三", 1, "001");
        row("vendor class", GetVenClassName, "原料'类", 1, "01");
        row("customer class", GetCusClassName, "K1", 0, "客户类");
        row("item class", GetItemClassName, "项'目", 1, "01");
        row("inventory class", GetInvClassName, "C1", 0, "原材料");
        row("inventory by auxiliary code", GetInvName, "A01", 0, "钢'板");
        row("inventory by quoted name", GetInvName, "钢'板", 1, "I01");
        row("settlement style", GetSSName, "现金'结算", 1, "1");
        // Spaces around the text are trimmed before the match, so '  n'60 ' still finds P'2.
        row("payment terms trimmed", GetPayName, "  n'60 ", 1, "P'2");
        // Only the leading code of a 'code  name' text is used, so 'USD  美元' gives 美元.
        row("currency from a combo text", GetExchName, "USD  美元", 0, "美元");
        row("currency by quoted name", GetExchName, "旧'币", 1, "OLD");
        row("vendor name by code", GetVenName, "V01", 0, "华冶'钢贸");
        // V'03 is named 'V01', yet mode 1 returns V01 itself, because a matching code is preferred
        // over another vendor's matching name.
        row("code wins over another's name", GetVenName, "V01", 1, "V01");
        // V02's name is empty, so mode 0 falls back to its abbreviation.
        row("empty name gives the abbreviation", GetVenName, "V02", 0, "O'Neil");
        row("an empty text never matches an empty name", GetVenName, "", 1, "");
        row("vendor by abbreviation", GetVenName, "O'Neil", 1, "V02");
        // Mode 2 gives the abbreviation for a code, even for the quoted code V'03; mode 3 returns
        // empty from this lookup.
        row("vendor abbreviation", GetVenName, "V01", 2, "华冶");
        row("vendor by quoted code", GetVenName, "V'03", 2, "三号");
        row("counterparty, other mode", GetVenName, "V01", 3, "");
        row("customer", GetCusName, "客户'甲", 1, "C01");
        // On the AP side set by init, the counterparty lookups read vendors and vendor classes.
        row("counterparty by side", GetDwNameEx, "V01", 0, "华冶'钢贸");
        row("counterparty class by side", GetDwClassName, "01", 0, "原料'类");
    }
    void codeOrName()
    {
        using Lookup = QString (*)(const EngineContext &, const QString &, int);
        QFETCH(void *, lookup);
        QFETCH(QString, text);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        // Calls through the cast-back pointer with the shared context, which is on the side init
        // set.
        QCOMPARE(reinterpret_cast<Lookup>(lookup)(m_ctx, text, mode), expected);
    }

    void counterpartiesBySide()
    {
        QCOMPARE(GetDwName(m_ctx, QStringLiteral("V01")), QStringLiteral("华冶'钢贸"));
        // Mode 2 turns an abbreviation into a code and mode 3 turns a code into an abbreviation;
        // the default mode gives the full name.
        QCOMPARE(GetDwName(m_ctx, QStringLiteral("华冶"), 2), QStringLiteral("V01"));
        QCOMPARE(GetDwName(m_ctx, QStringLiteral("V01"), 3), QStringLiteral("华冶"));
        QCOMPARE(GetVenCodeByName(m_ctx, QStringLiteral("O'Neil")), QStringLiteral("V02"));
        QCOMPARE(GetVenCodeByName(m_ctx, QString()), QString());
        // 三号 is V'03's abbreviation, so the lookup returns V'03's name, which is the text V01.
        QCOMPARE(GetVenNameByCodeOrAbb(m_ctx, QStringLiteral("三号")), QStringLiteral("V01"));
        QCOMPARE(GetNameByKind(m_ctx, QStringLiteral("V01"), 0), QStringLiteral("华冶'钢贸"));
        // Kind 0 reads vendors and kind 4 reads persons; kind 7 gives an empty result.
        QCOMPARE(GetNameByKind(m_ctx, QStringLiteral("001"), 4), QStringLiteral("张'三"));
        QCOMPARE(GetNameByKind(m_ctx, QStringLiteral("V01"), 7), QString());

        // On AR the same calls read customers and customer classes, so the vendor code V01 is no
        // longer found.
        side("AR");
        QCOMPARE(GetDwName(m_ctx, QStringLiteral("V01")), QString());
        QCOMPARE(GetDwName(m_ctx, QStringLiteral("甲"), 2), QStringLiteral("C01"));
        QCOMPARE(GetDwClassName(m_ctx, QStringLiteral("客户类"), 1), QStringLiteral("K1"));
        QCOMPARE(GetCusCodeByName(m_ctx, QStringLiteral("客户'甲")), QStringLiteral("C01"));
        QCOMPARE(GetCusNameByCodeOrAbb(m_ctx, QStringLiteral("C01")), QStringLiteral("客户'甲"));
    }

    // The currencies the business flow owns are the only ones while it runs.
    void currencyUnderTheBusinessFlow()
    {
        // Sets the PU flow option to 2; init deletes it again before the next test.
        insert("AccInformation", "cSysID, cID, cName, cValue", {"PU", "iOpFlow", "iOpFlow", "2"});
        QCOMPARE(GetExchName(m_ctx, QStringLiteral("USD"), 0), QString());
        QCOMPARE(GetExchName(m_ctx, QStringLiteral("OLD"), 0), QStringLiteral("旧'币"));
    }

    void oneWayLookupsAndDefaults()
    {
        QCOMPARE(GetDepNameByCode(m_ctx, QStringLiteral("D1")), QStringLiteral("采购'部"));
        QCOMPARE(GetDepCodeByName(m_ctx, QStringLiteral("采购'部")), QStringLiteral("D1"));
        QCOMPARE(GetInvCodeByName(m_ctx, QStringLiteral("钢'板")), QStringLiteral("I01"));
        QCOMPARE(GetInvNameByCode(m_ctx, QStringLiteral("I01")), QStringLiteral("钢'板"));
        QCOMPARE(GetPersonNameByCode(m_ctx, QStringLiteral("001")), QStringLiteral("张'三"));
        // Both directions trim the text first, so ' 现金'结算 ' and ' 1' still match.
        QCOMPARE(GetSSCodeByName(m_ctx, QStringLiteral(" 现金'结算 ")), QStringLiteral("1"));
        QCOMPARE(GetSSNameByCode(m_ctx, QStringLiteral(" 1")), QStringLiteral("现金'结算"));
        QCOMPARE(GetPayCodeByName(m_ctx, QStringLiteral("n'60")), QStringLiteral("P'2"));
        QCOMPARE(GetPayNameByCode(m_ctx, QStringLiteral("P'2 ")), QStringLiteral("n'60"));
        QCOMPARE(GetBankName(m_ctx, QStringLiteral("B1")), QStringLiteral("工商'银行"));
        QCOMPARE(GetBankCode(m_ctx, QStringLiteral("工商'银行")), QStringLiteral("B1"));
        QCOMPARE(GetSubjName(m_ctx, QStringLiteral("2202")), QStringLiteral("应付'账款"));
        QCOMPARE(GetPzSignByText(m_ctx, QStringLiteral("记账'凭证")), QStringLiteral("记"));
        QCOMPARE(GetDigestText(m_ctx, QStringLiteral("01")), QStringLiteral("付'货款"));
        // GetDigestText takes either a code or the text itself and returns the text.
        QCOMPARE(GetDigestText(m_ctx, QStringLiteral("付'货款")), QStringLiteral("付'货款"));

        // What each gives when nothing matches.
        const QString missing = QStringLiteral("x' OR 'a'='a");
        // When nothing matches, GetDigestText returns its input unchanged, while the other lookups
        // return empty.
        QCOMPARE(GetDigestText(m_ctx, missing), missing);
        QCOMPARE(GetDepNameByCode(m_ctx, missing), QString());
        QCOMPARE(GetPzSignByText(m_ctx, missing), QString());
        // IsSSEnd is true for an unknown style and false for style 1, whose bSSEnd is 0; IsDepEnd
        // is false for an unknown department.
        QVERIFY(IsSSEnd(m_ctx, missing));
        QVERIFY(!IsSSEnd(m_ctx, QStringLiteral("1")));
        QVERIFY(!IsDepEnd(m_ctx, missing));
        QVERIFY(IsDepEnd(m_ctx, QStringLiteral("D1")));
        QVERIFY(!IsDepEnd(m_ctx, QStringLiteral("D2")));   // null flag
    }

    void documentTypes()
    {
        QCOMPARE(GetVouchTypeCode(m_ctx, QStringLiteral(" 其他应付单 ")), QStringLiteral("P0"));
        // GetVouchTypeCode searches only the types that carry the current side's flag.
        QCOMPARE(GetVouchTypeCode(m_ctx, QStringLiteral("其他应收单")), QString());   // the other side's
        QCOMPARE(GetVouchTypeName(m_ctx, QStringLiteral("P0"), 0), QStringLiteral("其他应付单"));
        QCOMPARE(GetVouchTypeName(m_ctx, QStringLiteral("其他应付单"), 1), QStringLiteral("P0"));
        // Without a flag argument R0 is not found on AP. The flag 'r' still finds the R row, while
        // '%' matches nothing.
        QCOMPARE(GetVouchTypeName(m_ctx, QStringLiteral("R0"), 0), QString());
        QCOMPARE(GetVouchTypeName(m_ctx, QStringLiteral("R0"), 0, QStringLiteral("r")), QStringLiteral("其他应收单"));
        QCOMPARE(GetVouchTypeName(m_ctx, QStringLiteral("R0"), 0, QStringLiteral("%")), QString());
        // "9E" is a receivables type whatever the side.
        QCOMPARE(GetVouchTypeName(m_ctx, QStringLiteral(" 9E"), 0, QStringLiteral("P")), QStringLiteral("坏账'发生"));
        // Returns the cTypeClass column of the type.
        QCOMPARE(GetVouchTypeClass(m_ctx, QStringLiteral("P0")), QStringLiteral("AP"));
        side("AR");
        QCOMPARE(GetVouchTypeCode(m_ctx, QStringLiteral("其他应收单")), QStringLiteral("R0"));
    }

    void daysDatesAndAmounts()
    {
        const QDate day(2026, 3, 10);
        // P1 has 30 credit days, so the expiry is the date plus 30 days; null days or unknown
        // terms give the date itself.
        QCOMPARE(GetExpireDate(m_ctx, day, QStringLiteral("P1")), day.addDays(30));
        QCOMPARE(GetExpireDate(m_ctx, day, QStringLiteral("P'2")), day);   // null days count 0
        QCOMPARE(GetExpireDate(m_ctx, day, QStringLiteral("none")), day);
        QCOMPARE(GetPayCondDays(m_ctx, QStringLiteral(" P1 ")), 30);
        QCOMPARE(GetPayCondDays(m_ctx, QStringLiteral("P'2")), 0);
        // GetPayCreDays returns the days as text, and empty for unknown terms.
        QCOMPARE(GetPayCreDays(m_ctx, QStringLiteral("P1")), QStringLiteral("30"));
        QCOMPARE(GetPayCreDays(m_ctx, QStringLiteral("none")), QString());
        // Vendor credit days come from the vendor's payment terms: V01's P1 gives 30, V02's P'2
        // has null days and V'03 has no terms.
        QCOMPARE(GetVenCreDays(m_ctx, QStringLiteral("V01")), 30);
        QCOMPARE(GetVenCreDays(m_ctx, QStringLiteral("V02")), 0);   // terms with null days
        QCOMPARE(GetVenCreDays(m_ctx, QStringLiteral("V'03")), 0);  // no terms
        // C01's own iCusCreDate is 60, but the result is 30 from its terms P1, which shows where
        // the days are read from.
        QCOMPARE(GetCusCreDays(m_ctx, QStringLiteral("C01")), 30);
        QCOMPARE(GetVenDueDate(m_ctx, QStringLiteral("V01"), day), day.addDays(30));
        QCOMPARE(GetCusDueDate(m_ctx, QStringLiteral("C01"), day), day.addDays(30));
        QCOMPARE(GetCusDueDate(m_ctx, QStringLiteral("C'09"), day), day);   // unknown customer: no credit days
        // An unknown customer gives a zero Money.
        QCOMPARE(GetCusCreLine(m_ctx, QStringLiteral("C01")), Money::fromString(QStringLiteral("1000.5")));
        QCOMPARE(GetCusCreLine(m_ctx, QStringLiteral("C02")), Money());
        QCOMPARE(GetLastSaleDate(m_ctx, QStringLiteral("C01")), QDate(2026, 3, 5));
        QVERIFY(!GetLastSaleDate(m_ctx, QStringLiteral("C'02")).isValid());
        // Every line of every invoice of that day.
        QCOMPARE(GetLastSaleSum(m_ctx, QStringLiteral("C01")), Money::fromString(QStringLiteral("110.75")));
        QCOMPARE(GetLastSaleSum(m_ctx, QStringLiteral("C'02")), Money());

        // A null end date reads as OpenEndDate(), while a missing inventory gives an invalid date.
        QCOMPARE(GetInvEndDate(m_ctx, QStringLiteral("I01")), OpenEndDate());
        QCOMPARE(GetInvEndDate(m_ctx, QStringLiteral("I02")), QDate(2026, 6, 30));
        QVERIFY(!GetInvEndDate(m_ctx, QStringLiteral("I'09")).isValid());
        // GetDwEndDate reads vendors by default, and an empty code gives the open end. With the
        // flag AR, V02 is looked up among customers and is not found.
        QCOMPARE(GetDwEndDate(m_ctx, QString()), OpenEndDate());
        QCOMPARE(GetDwEndDate(m_ctx, QStringLiteral("V01")), OpenEndDate());
        QCOMPARE(GetDwEndDate(m_ctx, QStringLiteral("V02")), QDate(2026, 6, 30));
        QVERIFY(!GetDwEndDate(m_ctx, QStringLiteral("V02"), QStringLiteral("AR")).isValid());

        // On AP the reference price is iInvSPrice (4200.5) and on AR it is iInvSCost (4100); I02's
        // null price gives zero.
        QCOMPARE(GetInvRefPrice(m_ctx, QStringLiteral("I01")), Money::fromString(QStringLiteral("4200.5")));
        QCOMPARE(GetInvRefPrice(m_ctx, QStringLiteral("I02")), Money());   // null price
        side("AR");
        QCOMPARE(GetInvRefPrice(m_ctx, QStringLiteral("I01")), Money::fromString(QStringLiteral("4100")));
    }

    void documents()
    {
        // The ID is found by type and code among purchase invoices for 01, sales invoices for 26
        // and Ap_Vouch for P0. 49/J1 exists only in Ap_Detail and gives 0.
        QCOMPARE(GetVouchAutoID(m_ctx, QStringLiteral("01"), QStringLiteral("F'1")), 11);
        QCOMPARE(GetVouchAutoID(m_ctx, QStringLiteral("26"), QStringLiteral("S2")), 22);
        QVERIFY(GetVouchAutoID(m_ctx, QStringLiteral("P0"), QStringLiteral("D'1")) > 0);
        QCOMPARE(GetVouchAutoID(m_ctx, QStringLiteral("49"), QStringLiteral("J1")), 0);   // another type
        QCOMPARE(GetVouchAutoID(m_ctx, QStringLiteral("01"), QStringLiteral("none")), 0);
        // GetCoVouchType reads the counterpart type of an Ap_Vouch document; an invoice has none
        // there.
        QCOMPARE(GetCoVouchType(m_ctx, QStringLiteral("P0"), QStringLiteral("D'1")), QStringLiteral("01"));
        QCOMPARE(GetCoVouchType(m_ctx, QStringLiteral("01"), QStringLiteral("F'1")), QString());

        // On AP only purchase invoices count, so the sales invoice S1 is not an opening invoice
        // here.
        QVERIFY(IsOpeningInvoice(m_ctx, QStringLiteral("01"), QStringLiteral("F'1")));
        QVERIFY(!IsOpeningInvoice(m_ctx, QStringLiteral("01"), QStringLiteral("F2")));
        QVERIFY(!IsOpeningInvoice(m_ctx, QStringLiteral("26"), QStringLiteral("S1")));   // not this side's
        // The own posting and the cash settlement at audit are no later operation.
        QVERIFY(!IsVouchProcessed(m_ctx, QStringLiteral("01"), QStringLiteral("F2")));
        // The type may carry a name after spaces; only its leading code counts.
        QVERIFY(!IsVouchProcessed(m_ctx, QStringLiteral("01  专用发票"), QStringLiteral("F'1")));
        QVERIFY(IsVouchProcessed(m_ctx, QStringLiteral("01"), QStringLiteral("F3")));

        side("AR");
        QVERIFY(IsOpeningInvoice(m_ctx, QStringLiteral("26"), QStringLiteral("S1")));
        QVERIFY(!IsOpeningInvoice(m_ctx, QStringLiteral("26"), QStringLiteral("S2")));   // no sales type
        QVERIFY(!IsVouchProcessed(m_ctx, QStringLiteral("01"), QStringLiteral("F3")));   // the other side's row
    }

    void records()
    {
        DwInfo vendor;
        // GetVenInfo fills every field from V01's row and returns true.
        QVERIFY(GetVenInfo(m_ctx, QStringLiteral("V01"), vendor));
        QCOMPARE(vendor.cDwCode, QStringLiteral("V01"));
        QCOMPARE(vendor.cDwName, QStringLiteral("华冶'钢贸"));
        QCOMPARE(vendor.cDwAbbName, QStringLiteral("华冶"));
        QCOMPARE(vendor.cDwCCode, QStringLiteral("01"));
        QCOMPARE(vendor.cDwDCode, QStringLiteral("02"));
        QCOMPARE(vendor.cDwBank, QStringLiteral("工行"));
        QCOMPARE(vendor.cDwAccount, QStringLiteral("0200"));
        QCOMPARE(vendor.iDwDisRate, 0.05);
        QCOMPARE(vendor.cDwCreGrade, QStringLiteral("A"));
        QCOMPARE(vendor.iDwCreLine, Money::fromString(QStringLiteral("500000.25")));
        QCOMPARE(vendor.iDwCreDate, 30);
        QCOMPARE(vendor.cDwPayCond, QStringLiteral("P1"));
        QCOMPARE(vendor.cDwHeadCode, QStringLiteral("V00"));

        // A vendor not found leaves the record alone; the second reader keeps
        // what the caller put in the fields of null columns.
        DwInfo kept = vendor;
        QVERIFY(!GetVenInfo(m_ctx, QStringLiteral("V'09"), kept));
        QCOMPARE(kept.cDwName, vendor.cDwName);
        // GetVenInfo2 overwrites only the fields of non-null columns. V02's empty name therefore
        // replaces the caller's name, while its null class and credit line keep V01's values.
        QVERIFY(GetVenInfo2(m_ctx, QStringLiteral("V02"), kept));
        QCOMPARE(kept.cDwCode, QStringLiteral("V02"));
        QCOMPARE(kept.cDwName, QString());            // an empty name is not null
        QCOMPARE(kept.cDwAbbName, QStringLiteral("O'Neil"));
        QCOMPARE(kept.cDwCCode, QStringLiteral("01"));
        QCOMPARE(kept.iDwCreLine, vendor.iDwCreLine);
        QCOMPARE(kept.cDwPayCond, QStringLiteral("P'2"));
        // GetVenInfo, by contrast, clears the fields of null columns, leaving an empty class and a
        // zero credit line.
        DwInfo cleared = vendor;
        QVERIFY(GetVenInfo(m_ctx, QStringLiteral("V02"), cleared));
        QCOMPARE(cleared.cDwCCode, QString());
        QCOMPARE(cleared.iDwCreLine, Money());

        DwInfo customer;
        QVERIFY(GetCusInfo(m_ctx, QStringLiteral("C01"), customer));
        QCOMPARE(customer.cDwName, QStringLiteral("客户'甲"));
        QCOMPARE(customer.cDwCreGrade, QStringLiteral("AA"));
        QCOMPARE(customer.iDwCreLine, Money::fromString(QStringLiteral("1000.5")));
        QCOMPARE(customer.iDwCreDate, 60);

        InvInfo item;
        QVERIFY(GetInvInfo(m_ctx, QStringLiteral("I01"), item));
        QCOMPARE(item.cInvName, QStringLiteral("钢'板"));
        QCOMPARE(item.cInvCCode, QStringLiteral("C1"));
        QCOMPARE(item.cInvM_Unit, QStringLiteral("吨"));
        QCOMPARE(item.iInvExchRate, 1.5);
        QCOMPARE(item.iTaxRate, 13);
        QCOMPARE(item.cInvStd, QStringLiteral("6mm"));
        QCOMPARE(item.cInpCode1, QStringLiteral("1402"));
        QCOMPARE(item.cInpCode3, QStringLiteral("6601"));
        side("AR");   // the subjects are kept per side
        InvInfo other;
        QVERIFY(GetInvInfo(m_ctx, QStringLiteral("I01"), other));
        QCOMPARE(other.cInpCode1, QString());
        // Back to AP for the department, credit and counterparty checks below.
        side("AP");

        DepInfo department;
        // A failed GetDepInfo leaves bDepEnd false. D2's null name and null end flag read as empty
        // and false, and its grade comes back as the text 2.
        QVERIFY(!GetDepInfo(m_ctx, QStringLiteral("D'9"), department));
        QVERIFY(!department.bDepEnd);
        QVERIFY(GetDepInfo(m_ctx, QStringLiteral("D2"), department));
        QCOMPARE(department.cDepName, QString());
        QCOMPARE(department.iDepGrade, QStringLiteral("2"));
        QVERIFY(!department.bDepEnd);

        // GetDwCredit reads the grade from iVenCreGrade (A), while GetVenCredit gives cVenCreGrade
        // (B); the line and days are V01's 500000.25 and 30.
        const DwCredit credit = GetDwCredit(m_ctx, QStringLiteral("V01"));
        QCOMPARE(credit.cGrade, QStringLiteral("A"));
        QCOMPARE(credit.iLine, Money::fromString(QStringLiteral("500000.25")));
        QCOMPARE(credit.iDays, 30);
        QCOMPARE(GetVenCredit(m_ctx, QStringLiteral("V01")).cGrade, QStringLiteral("B"));
        // An unknown vendor gives an empty grade, a zero line and zero days.
        const DwCredit none = GetDwCredit(m_ctx, QStringLiteral("V'09"));
        QVERIFY(none.cGrade.isEmpty() && none.iLine.isZero() && none.iDays == 0);

        // Both outputs start as 'old' to show that GetDwDeptPerson overwrites them: with V01's
        // department and person, or with empty strings when C01 is not a vendor on AP.
        QString dept = QStringLiteral("old");
        QString person = QStringLiteral("old");
        QVERIFY(GetDwDeptPerson(m_ctx, QStringLiteral("V01"), dept, person));
        QCOMPARE(dept, QStringLiteral("D1"));
        QCOMPARE(person, QStringLiteral("001"));
        QVERIFY(!GetDwDeptPerson(m_ctx, QStringLiteral("C01"), dept, person));
        QVERIFY(dept.isEmpty() && person.isEmpty());
        side("AR");
        QVERIFY(GetDwDeptPerson(m_ctx, QStringLiteral("C01"), dept, person));
        QCOMPARE(dept, QStringLiteral("D2"));
    }

    void itemByName()
    {
        // Mode 0 maps the name to the item code in fitemss01. The default mode returns the name
        // itself, mode 2 returns empty and -1 gives the code like 0.
        QCOMPARE(GetItemByName(m_ctx, QStringLiteral("01"), QStringLiteral("厂'房"), 0), QStringLiteral("X1"));
        QCOMPARE(GetItemByName(m_ctx, QStringLiteral("01"), QStringLiteral("厂'房")), QStringLiteral("厂'房"));
        QCOMPARE(GetItemByName(m_ctx, QStringLiteral("01"), QStringLiteral("厂'房"), 2), QString());
        QCOMPARE(GetItemByName(m_ctx, QStringLiteral("01"), QStringLiteral("厂'房"), -1), QStringLiteral("X1"));
        // Inventories by name and code together.
        QCOMPARE(GetItemByName(m_ctx, QStringLiteral("CH"), QStringLiteral("钢'板"), 0, false, QStringLiteral("I01")),
                 QStringLiteral("I01"));
        // Lowercase ch is not taken as the inventory class and finds nothing.
        QCOMPARE(GetItemByName(m_ctx, QStringLiteral("ch"), QStringLiteral("钢'板"), 0), QString());
        // A class that is no item table of the account finds nothing and breaks nothing.
        QCOMPARE(GetItemByName(m_ctx, QStringLiteral("02"), QStringLiteral("厂'房")), QString());
        // A class text with a condition appended finds nothing and, like class 02, queues no
        // message.
        QCOMPARE(GetItemByName(m_ctx, QStringLiteral("01 WHERE 1=1 --"), QStringLiteral("厂'房")), QString());
        QVERIFY(m_ctx.messages.isEmpty());

        // A blank name gives an empty result; a message is queued only when the last argument is
        // true.
        QCOMPARE(GetItemByName(m_ctx, QStringLiteral("01"), QStringLiteral("  "), 1, false), QString());
        QVERIFY(m_ctx.messages.isEmpty());
        QCOMPARE(GetItemByName(m_ctx, QStringLiteral("01"), QStringLiteral("  "), 1, true), QString());
        // ModalSeam records what ShowMessages would display, so the one queued message can be
        // checked for text, title and style.
        ModalSeam::reset();
        ShowMessages(m_ctx.messages);
        QCOMPARE(ModalSeam::shownMessages().size(), 1);
        QCOMPARE(ModalSeam::shownMessages().first().text, QStringLiteral("项目非法！"));
        QCOMPARE(ModalSeam::shownMessages().first().title, QStringLiteral("提示信息"));
        QCOMPARE(ModalSeam::shownMessages().first().style, 64);
    }

    // A failing statement reaches the caller of every lookup.
    void failuresReachTheCaller()
    {
        // A database that was never opened makes every statement fail, and the KdError must reach
        // the caller of both a plain lookup and GetItemByName.
        KdDatabase closed;
        EngineContext ctx;
        ctx.db = closed;
        ctx.session = &m_session;
        QVERIFY_THROWS_EXCEPTION(KdError, GetDepName(ctx, QStringLiteral("D1"), 0));
        QVERIFY_THROWS_EXCEPTION(KdError, GetItemByName(ctx, QStringLiteral("01"), QStringLiteral("厂'房")));
    }
};

QELMAR_TEST_MAIN(TestArchiveLookups)
#include "tst_db_archivelookups.moc"
