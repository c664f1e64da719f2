/*
 * Tests the subject settings pages on a voucher account with one AP session and a public-function
 * object attached. It checks basic-subject refusals field by field, duplicate checks within the
 * foreign-currency groups, refusals in the vendor-class control grid and the product grid, and the
 * refusals given when an archive basis has no rows. It also builds purchase-invoice voucher lines
 * before and after the settings are written, to show which subject each line posts to. writeBasic
 * reloads the page each time before writing, so later tests see what earlier tests stored.
 */
#include "../vouchers/voucherfixture.h"
#include "settings/subjectsettings.h"
#include "vouchers/linebuilders.h"
#include "testdb.h"

#include <QApplication>

namespace {

// The subject of each voucher line of an invoice: goods lines, then the payable.
QStringList lineSubjects(const clsFLList &lines)
{
    QStringList codes;
    // The list is indexed from 1 to Count inclusive.
    for (long i = 1; i <= lines.Count(); ++i)
        codes << lines.item(i).cCode;
    return codes;
}

} // namespace

// The subjects kept by the initial settings: the checks of each page, the
// rows they write, and that voucher making then posts to them.
class TestSubjectSettings : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    std::unique_ptr<EngineSession> m_ap;
    ZzPubFun m_pubFun;

    KdDatabase &db() { return m_ap->account; }
    EngineContext &ctx() { return m_ap->ctx; }

    // Returns "code|name" from the Ap_InputCode row with that cNum. A cleared setting gives "|".
    QString setting(const QString &num)
    {
        const KdRecordsetPtr rs =
            db().OpenRecordset(QStringLiteral("SELECT cApCode, cApCodeName FROM Ap_InputCode WHERE cNum = ?"), {num});
        return rs->GetString(QStringLiteral("|"));
    }

    // A basic setting written as the page writes it, from the page as it now reads.
    void writeBasic(int field, const QString &code)
    {
        QHash<int, QString> codes;
        ShownRows shown;
        // Reloading first gives the write the rows as they now stand, including writes made by
        // earlier tests.
        LoadBasicSubjects(ctx(), codes, shown);
        QCOMPARE(WriteBasicSubject(ctx(), field, code, shown, QStringLiteral("科目")), QString());
    }

    clsFLList invoiceLines(const QString &number)
    {
        clsZD zd;
        zd.cPH = QStringLiteral("1");
        zd.cPzlb = QStringLiteral("记");
        zd.cProcSign = QStringLiteral("AP");
        zd.cProcStyle = QStringLiteral("01");
        // The cancel number JZ01 plus the invoice number matches the one given to
        // addPurchaseInvoice, which is how the builder finds the invoice.
        zd.cCancelNo = QStringLiteral("JZ01") + number;
        zd.dBillDate = QDate(2026, 3, 27);
        clsFLList lines;
        BuildPurInvoiceLines(ctx(), zd, lines);
        return lines;
    }

private slots:
    void initTestCase()
    {
        const QString account = createVoucherAccount(m_store, QStringLiteral("subjects"));
        m_ap = openVoucherSession(m_store, account, QStringLiteral("张三"));
        attachPubFun(*m_ap, m_pubFun);
        // Every setting number has its row, as a started side has them.
        for (const BasicField &f : BasicFields(ctx()))
            db().Execute(QStringLiteral("INSERT INTO Ap_InputCode (cNum, cFlag) SELECT ?, 'RP' WHERE NOT EXISTS"
                                        " (SELECT 1 FROM Ap_InputCode WHERE cNum = ?)"),
                         {f.cNum, f.cNum});
        // Rows that already existed are also set to RP, not only the ones inserted above.
        db().Execute(QStringLiteral("UPDATE Ap_InputCode SET cFlag = 'RP'"));
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, cexch_code) VALUES ('美元', 'USD'), ('欧元', 'EUR')"));
        // The 2202xx rows are AP-controlled foreign subjects, 220201 and 220202 in the same
        // currency. 1123xx are the prepayment ones. 2241 is a non-leaf parent, and 224101 is a
        // leaf with bsup set but no control flag.
        db().Execute(QStringLiteral(
            "INSERT INTO Code (ccode, ccode_name, cexch_name, bend, bsup, cother) VALUES"
            " ('220201', '应付美元甲', '美元', 1, 1, 'AP'), ('220202', '应付美元乙', '美元', 1, 1, 'AP'),"
            " ('220203', '应付欧元', '欧元', 1, 1, 'AP'), ('112301', '预付美元', '美元', 1, 1, 'AP'),"
            " ('112302', '预付美元乙', '美元', 1, 1, 'AP'), ('2241', '其他应付', NULL, 0, 0, ''),"
            " ('224101', '往来供应商', NULL, 1, 1, ''), ('140102', '材料采购二', NULL, 1, 0, ''),"
            " ('220204', '应付账款二', NULL, 1, 1, 'AP')"));
        db().Execute(QStringLiteral("INSERT INTO VendorClass (cVCCode, cVCName) VALUES ('01', '本地'), ('02', '外地')"));
        // Existing vendors move to class 0101 and inventory I1 is in 0102, both under class 01.
        // That is the class that gets control and product rows later.
        db().Execute(QStringLiteral("UPDATE Vendor SET cVCCode = '0101'"));
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, cVCCode) VALUES ('V02', '乙', '乙', '02')"));
        db().Execute(QStringLiteral("INSERT INTO InventoryClass (cInvCCode, cInvCName) VALUES ('01', '原料')"));
        db().Execute(QStringLiteral("INSERT INTO Inventory (cInvCode, cInvName, cInvCCode) VALUES ('I1', '钢材', '0102')"));
    }

    // The refusals of the basic-subject fields, in the page's order of checks.
    void basicRefusals_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("simple");
        QTest::addColumn<QString>("refusal");
        // Field numbers are as the page numbers them. simple sets bCtlStl for one row only, and
        // the test resets it afterwards.
        QTest::newRow("unknown") << 6 << "9999" << false << "科目9999不存在";
        QTest::newRow("not a leaf") << 6 << "2241" << false << "本科目应为末级科目";
        QTest::newRow("foreign for local") << 6 << "220201" << false << "本科目应为本币科目";
        QTest::newRow("local for foreign") << 7 << "2202" << false << "本科目应为外币科目";
        QTest::newRow("not controlled") << 6 << "224101" << false << "本科目应为应付受控科目";
        QTest::newRow("controlled discount") << 0 << "2202" << false << "本科目不应是应付受控科目";
        QTest::newRow("foreign purchase") << 14 << "220201" << false << "本科目应为本币科目";
        QTest::newRow("simple: vendor kept") << 6 << "224101" << true << "";
        QTest::newRow("simple: not kept") << 6 << "1401" << true << "科目应为供应商往来科目";
        // A subject name is accepted in place of its code.
        QTest::newRow("by name") << 6 << "应付账款" << false << "";
    }

    void basicRefusals()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(bool, simple);
        QFETCH(QString, refusal);
        m_ap->values.bCtlStl = simple;
        QString code;
        QCOMPARE(CheckBasicSubject(ctx(), field, text, {}, &code), refusal);
        m_ap->values.bCtlStl = false;
    }

    // Duplicates within the foreign groups: the stored payable settings,
    // the currencies of the group's fields on screen and the pair checks
    // of the prepayment fields.
    void foreignGroups()
    {
        QString code;
        // Field 7 is stored under setting number 32.
        QCOMPARE(CheckBasicSubject(ctx(), 7, QStringLiteral("220201"), {}, &code), QString());
        writeBasic(7, code);
        QCOMPARE(setting(QStringLiteral("32")), QStringLiteral("220201|美元"));
        // Against field 7 on screen, field 27 refuses the same code and a code in the same
        // currency, and accepts one in a different currency.
        QCOMPARE(CheckBasicSubject(ctx(), 27, QStringLiteral("220201"), {{7, QStringLiteral("220201")}}, &code),
                 QStringLiteral("应付外币科目不能相同"));
        QCOMPARE(CheckBasicSubject(ctx(), 27, QStringLiteral("220202"), {{7, QStringLiteral("220201")}}, &code),
                 QStringLiteral("应付外币科目币种不应相同"));
        QCOMPARE(CheckBasicSubject(ctx(), 27, QStringLiteral("220203"), {{7, QStringLiteral("220201")}}, &code),
                 QString());
        // Prepayment fields 11-13: two empty ones never collide.
        QCOMPARE(CheckBasicSubject(ctx(), 11, QStringLiteral("112301"), {}, &code), QString());
        QCOMPARE(CheckBasicSubject(ctx(), 12, QStringLiteral("112301"), {{11, QStringLiteral("112301")}}, &code),
                 QStringLiteral("预付外币科目不能相同"));
        // The group's own currency check comes first, in the payable words.
        QCOMPARE(CheckBasicSubject(ctx(), 12, QStringLiteral("112302"), {{11, QStringLiteral("112301")}}, &code),
                 QStringLiteral("应付外币科目币种不应相同"));
        // Writing an empty code clears the stored setting.
        writeBasic(7, QString());
        QCOMPARE(setting(QStringLiteral("32")), QStringLiteral("|"));
    }

    // The basic payable subject is the fall-back of a vendor without a
    // control subject; a control subject of its class (its parent class
    // here) and a product subject of its inventory's class come first.
    void voucherMakingUsesThem()
    {
        // With basis options 1, class and inventory rows apply once they are written. Until then
        // the basic settings alone decide the lines.
        addPurchaseInvoice(db(), 1, QStringLiteral("S001"), {{"100", "0", 1}}, QStringLiteral("JZ01S001"));
        m_ap->options.iSetBasis = 1;
        m_ap->options.iSetProdBasis = 1;
        storeOption(db(), QStringLiteral("AP"), QStringLiteral("iSetDealBasis"), QStringLiteral("1"));
        storeOption(db(), QStringLiteral("AP"), QStringLiteral("iSetPurBasis"), QStringLiteral("1"));
        QString code;
        QCOMPARE(CheckBasicSubject(ctx(), 6, QStringLiteral("220204"), {}, &code), QString());
        writeBasic(6, code);
        QCOMPARE(CheckBasicSubject(ctx(), 14, QStringLiteral("材料采购二"), {}, &code), QString());
        writeBasic(14, code);
        // With only basic settings, the goods line takes 140102 and the payable takes 220204.
        QCOMPARE(lineSubjects(invoiceLines(QStringLiteral("S001"))),
                 (QStringList{QStringLiteral("140102"), QStringLiteral("220204")}));

        SubjectPage control = LoadControlSubjects(ctx());
        QCOMPARE(control.refusal, QString());
        // One row for each vendor class, 01 and 02.
        QCOMPARE(control.rows.size(), 2);
        SubjectRow row = control.rows.at(0);
        QCOMPARE(row.key + row.name, QStringLiteral("01本地"));
        QString currency;
        QCOMPARE(CheckControlSubject(ctx(), QStringLiteral("应付账款"), &code, &currency), QString());
        row.codes[0] = code;
        row.currencies[0] = currency;
        QCOMPARE(WriteControlRow(ctx(), control, row), QString());
        // The prepayment subject is left empty, but its currency column still holds 人民币.
        QCOMPARE(db().OpenRecordset(QStringLiteral("SELECT iTag, cKeyCode, cFlag, cCtrlCode, cCtrlCode_f, cPreCode,"
                                                   " cPreCode_f FROM Ap_CtrlCode"))
                     ->GetString(QStringLiteral("|")),
                 QStringLiteral("1|01|AP|2202|人民币||人民币"));

        SubjectPage product = LoadProductSubjects(ctx());
        QCOMPARE(product.rows.size(), 1);
        row = product.rows.at(0);
        QCOMPARE(CheckProductSubject(ctx(), QStringLiteral("1401"), &code), QString());
        row.codes[0] = code;
        QCOMPARE(WriteProductRow(ctx(), product, row), QString());
        // The class-01 control row and the product row now come before the basic settings, giving
        // 1401 and 2202.
        QCOMPARE(lineSubjects(invoiceLines(QStringLiteral("S001"))),
                 (QStringList{QStringLiteral("1401"), QStringLiteral("2202")}));

        // Written again: the same row changes, none is added.
        row.codes[0].clear();
        QCOMPARE(WriteProductRow(ctx(), product, row), QString());
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_InvCode WHERE cInpCode1 IS NULL")).toInt(), 1);
    }

    void gridRefusals()
    {
        QString code, currency;
        QCOMPARE(CheckControlSubject(ctx(), QStringLiteral("224101"), &code, &currency),
                 QStringLiteral("本科目应为应付受控类型"));
        QCOMPARE(CheckControlSubject(ctx(), QStringLiteral("220201"), &code, &currency), QString());
        QCOMPARE(currency, QStringLiteral("美元"));
        // An empty subject is accepted and clears both outputs.
        QCOMPARE(CheckControlSubject(ctx(), QString(), &code, &currency), QString());
        QVERIFY(code.isEmpty() && currency.isEmpty());
        QCOMPARE(CheckProductSubject(ctx(), QStringLiteral("1122"), &code), QStringLiteral("本科目不应是应收受控类型"));
        QCOMPARE(CheckProductSubject(ctx(), QStringLiteral("2202"), &code), QStringLiteral("本科目不应是应付受控类型"));
        QCOMPARE(CheckProductSubject(ctx(), QStringLiteral("2241"), &code), QStringLiteral("本科目应为末级科目"));
    }

    void emptyArchives()
    {
        storeOption(db(), QStringLiteral("AP"), QStringLiteral("iSetDealBasis"), QStringLiteral("3"));
        // Basis 3 needs region classes, and the account has none.
        QCOMPARE(LoadControlSubjects(ctx()).refusal, QStringLiteral("请您先设置地区分类"));
        storeOption(db(), QStringLiteral("AP"), QStringLiteral("iSetDealBasis"), QStringLiteral("7"));
        const SubjectPage page = LoadControlSubjects(ctx());
        // An unknown basis value 7 gives NoOption as a question rather than a plain refusal.
        QCOMPARE(page.refusal, SubjectSettingText::NoOption);
        QVERIFY(page.question);
        storeOption(db(), QStringLiteral("AP"), QStringLiteral("iSetPurBasis"), QStringLiteral("2"));
        QCOMPARE(LoadProductSubjects(ctx()).rows.size(), 1);
    }
};

QELMAR_TEST_MAIN(TestSubjectSettings)
#include "tst_db_subjectsettings.moc"
