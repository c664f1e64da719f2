/*
 * Tests OpeningPrint without a database. It covers KeyOf's choice of print key and id column from
 * a template name, title and type, and FamilyOf's sorting of titles into three families. It also
 * checks the text lines Record builds from a VoucherModel card. headerTemplate builds a card of
 * header fields only, so Record gets just the values each test sets through SetItemValue.
 */
#include "kit/vouchermodel.h"
#include "opening/openingprint.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A card of header fields only, typed as the opening templates type them.
VoucherTemplate headerTemplate()
{
    VoucherTemplate t;
    t.name = u"StartPreMoney"_s;
    const struct
    {
        const char *key;
        VoucherItemType type;
    } fields[] = {{"cVouchIDT", VoucherItemType::Text},  {"dVouchDateT", VoucherItemType::Date},
                  {"cSSNameT", VoucherItemType::Text},   {"cPreCodeT", VoucherItemType::Text},
                  {"cCodeT", VoucherItemType::Text},     {"cExch_NameT", VoucherItemType::Text},
                  {"cNoteNoT", VoucherItemType::Text},   {"iAmount_fT", VoucherItemType::Money},
                  {"iAmountT", VoucherItemType::Money},  {"iRAmount_fT", VoucherItemType::Money},
                  {"iAmount_sT", VoucherItemType::Number}, {"cCusAbbNameT", VoucherItemType::Text}};
    // Each key ends in T and V_Name drops that letter; v_index and v_col count from 1 in
    // declaration order.
    for (const auto &f : fields) {
        VoucherItemDef def;
        def.key = QLatin1String(f.key);
        def.V_Name = def.key.chopped(1);
        def.type = f.type;
        def.v_index = int(t.items.size()) + 1;
        def.v_col = def.v_index;
        t.items << def;
    }
    // All items are header items, so the card has no lines.
    t.headerCount = int(t.items.size());
    return t;
}

} // namespace

// The opening card's print keys and families, and the texts of its
// classic print.
class TestOpeningPrint : public QObject
{
    Q_OBJECT

private slots:
    void keys_data()
    {
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("idColumn");
        // The inputs are the template name, title and type; the outputs are the key and its id
        // column. Rows that expect empty strings get no key.
        QTest::newRow("other payable") << u"StartArVouch"_s << u"其他应付单"_s << u"P0"_s << u"A01"_s << u"cLink"_s;
        // a red one prints with its kind's template, the Print button too
        QTest::newRow("red other payable") << u"StartArVouch"_s << u"其他应付单(负)"_s << u"P0"_s << u"A01"_s
                                           << u"cLink"_s;
        // The receivable's R0 takes A0101, where the payable's P0 takes A01.
        QTest::newRow("other receivable") << u"StartArVouch"_s << u"其他应收单(负)"_s << u"R0"_s << u"A0101"_s
                                          << u"cLink"_s;
        QTest::newRow("own type name") << u"StartArVouch"_s << u"运费单"_s << u"P1"_s << QString() << QString();
        // Prepayment and payment share type 49 yet get A0201 and A02, so here the title picks the
        // key.
        QTest::newRow("prepayment") << u"StartPreMoney"_s << u"预付款"_s << u"49"_s << u"A0201"_s << u"Auto_ID"_s;
        // A lower-case template name still matches.
        QTest::newRow("receipt") << u"startpremoney"_s << u"收款单"_s << u"48"_s << u"A0202"_s << u"Auto_ID"_s;
        QTest::newRow("payment") << u"StartPreMoney"_s << u"付款单"_s << u"49"_s << u"A02"_s << u"Auto_ID"_s;
        QTest::newRow("note") << u"StartNote"_s << u"商业承兑汇票"_s << u"51"_s << QString() << QString();
        // Invoices key by type, with PBVID as the id column: 01 gives BP02, 02 gives BP01 and
        // freight 03 gets none.
        QTest::newRow("special invoice") << u"BApPurZ"_s << u"采购专用发票"_s << u"01"_s << u"BP02"_s << u"PBVID"_s;
        QTest::newRow("ordinary invoice") << u"BApPurP"_s << u"采购普通发票"_s << u"02"_s << u"BP01"_s << u"PBVID"_s;
        QTest::newRow("freight invoice") << u"BApPurP"_s << u"运费发票"_s << u"03"_s << QString() << QString();
    }

    void keys()
    {
        QFETCH(QString, templateName);
        QFETCH(QString, title);
        QFETCH(QString, type);
        const OpeningPrint::Key key = OpeningPrint::KeyOf(templateName, title, type);
        QTEST(key.key, "key");
        QTEST(key.idColumn, "idColumn");
    }

    void families()
    {
        using OpeningPrint::Family;
        // Settlement titles, prepayments included, give Settlement. Other documents, red ones too,
        // give OtherDocument. Invoices, notes and own types fall to Control.
        for (const QString &title : {u"预收款"_s, u"收款单"_s, u"预付款"_s, u"付款单"_s})
            QCOMPARE(OpeningPrint::FamilyOf(title), Family::Settlement);
        for (const QString &title : {u"其他应付单"_s, u"其他应收单(负)"_s})
            QCOMPARE(OpeningPrint::FamilyOf(title), Family::OtherDocument);
        for (const QString &title : {u"采购专用发票"_s, u"商业承兑汇票"_s, u"运费单"_s})
            QCOMPARE(OpeningPrint::FamilyOf(title), Family::Control);
    }

    // A prepayment of 1,000.00 with 250.00 left: the settled part is the
    // difference of the two shown amounts, separators read.
    void settlementRecord()
    {
        VoucherModel card;
        card.SetTemplate(headerTemplate());
        card.SetItemValue(u"cVouchIDT"_s, u"Y1"_s);
        card.SetItemValue(u"dVouchDateT"_s, u"2025-12-20"_s);
        card.SetItemValue(u"cPreCodeT"_s, u"1123"_s);
        // Record reads both shown amounts as numbers, separator included, and prints the settled
        // 1000 - 250 = 750 at index 14.
        card.SetItemValue(u"iAmount_fT"_s, u"1,000.00"_s);
        card.SetItemValue(u"iRAmount_fT"_s, u"250"_s);
        card.SetItemValue(u"cNoteNoT"_s, u"N88"_s);
        const QStringList zd = OpeningPrint::Record(OpeningPrint::Family::Settlement, u"预付款"_s, card, 2);
        // Nineteen positions come back regardless of content; an unset rate or operator prints its
        // label alone.
        QCOMPARE(zd.size(), 19);
        QCOMPARE(zd.mid(0, 4), (QStringList{u"预付款"_s, u" "_s, u"结算单号：Y1"_s, u"结算日期：2025-12-20"_s}));
        QCOMPARE(zd[5], u"科目：1123"_s);
        QCOMPARE(zd[7], u"汇率："_s);
        // Settlement amounts keep two decimals but drop the thousands separator.
        QCOMPARE(zd[8], u"金额：1000.00"_s);
        QCOMPARE(zd[9], u"票据号：N88"_s);
        QCOMPARE(zd[11], u"余额：250.00"_s);
        QCOMPARE(zd[14], u"结算金额：750.00"_s);
        QCOMPARE(zd[16], u"核销人："_s);
    }

    void otherDocumentRecord()
    {
        VoucherModel card;
        card.SetTemplate(headerTemplate());
        card.SetItemValue(u"cVouchIDT"_s, u"Q2"_s);
        card.SetItemValue(u"cCodeT"_s, u"2202"_s);
        card.SetItemValue(u"cCusAbbNameT"_s, u"甲"_s);
        card.SetItemValue(u"iAmount_fT"_s, u"1234.5"_s);
        card.SetItemValue(u"iAmountT"_s, u"1234.5"_s);
        card.SetItemValue(u"iAmount_sT"_s, u"3.5"_s);
        const QStringList zd = OpeningPrint::Record(OpeningPrint::Family::OtherDocument, u"其他应付单"_s, card, 3);
        QCOMPARE(zd.size(), 19);
        QCOMPARE(zd[2], u"单据编号：Q2"_s);
        QCOMPARE(zd[4], u"科目编码：2202"_s);
        // The vendor label uses an ASCII colon, unlike the other labels.
        QCOMPARE(zd[6], u"供应商:甲"_s);
        // Other documents print amounts with separators and two decimals, and the quantity 3.5
        // with three decimals.
        QCOMPARE(zd[11], u"金额：1,234.50"_s);
        QCOMPARE(zd[12], u"本币金额：1,234.50"_s);
        QCOMPARE(zd[14], u"数量：3.500"_s);
        // Indexes 15 to 18 are empty strings, which keeps the nineteen positions.
        QCOMPARE(zd.mid(15), QStringList(4));
    }
};

QTEST_APPLESS_MAIN(TestOpeningPrint)
#include "tst_openingprint.moc"
