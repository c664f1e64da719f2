/*
 * Tests the document model against an account database built by AccountSchema: each template must
 * open with the keys the card reads, a template naming a non-column must not open, and payable and
 * purchase-invoice documents are written, read back, changed, copied, walked and deleted. Writing
 * always goes PrepareWrite then WriteVouch inside a KdTransaction the test itself opens, and the
 * tests check that a rollback leaves no rows and that a write or delete without a transaction
 * fails. cleanup empties the four document tables after each test function, while the Department
 * row inserted once at start stays for all of them.
 */
#include "testdb.h"

#include "db/accountschema.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/kdtextwidths.h"
#include "kit/vouchermodel.h"

#include <QApplication>

// The document control's model on an account: templates from the
// account's rows, documents written and deleted only inside the caller's
// transaction, the document set and its cursor.
class TestVoucherModel : public QObject
{
    Q_OBJECT

private:
    // Supplies the connection string; m_db is shared by every test function and opened once in
    // initTestCase.
    TestStore m_store;
    KdDatabase m_db;

    // Reads a single value and narrows it to int; used for COUNT(*) results and once to read a
    // PBVID back as a number.
    int count(const QString &sql, const QVariantList &params = {})
    {
        return int(m_db.Scalar(sql, params).toLongLong());
    }

    // Wires the model to the shared database, opens the ApVouch template, sets an optional filter
    // whose ? marks take params as bound values, and names Auto_ID as the key field behind
    // ShownKey. A failing QCOMPARE here leaves only this helper, though the failure is still
    // recorded.
    void openApVouch(VoucherModel &model, const QString &where = {}, const QVariantList &params = {})
    {
        model.SetDbConnection(m_db);
        model.SetTemplateName(QStringLiteral("ApVouch"));
        QCOMPARE(model.OpenTemplate(), 0);
        model.SetWhereClause(where, params);
        model.SetKeyField(QStringLiteral("Auto_ID"));
    }

    // A new payable document of two lines, one of them left empty.
    static void enterApVouch(VoucherModel &model, const QString &number, const QString &amount)
    {
        // Mode 0 starts an empty document; mode 3, used later, copies the shown one. cLinkT is
        // "P0" plus the number, so "0001" becomes "P00001", the text LoadByKey and the raw SQL
        // below look for.
        model.AddNewVouch(0);
        model.SetItemValue(QStringLiteral("cVouchIDT"), number);
        model.SetItemValue(QStringLiteral("cLinkT"), QStringLiteral("P0") + number);
        model.SetItemValue(QStringLiteral("cVouchTypeT"), QStringLiteral("P0"));
        model.SetItemValue(QStringLiteral("cFlagT"), QStringLiteral("AP"));
        model.SetItemValue(QStringLiteral("dVouchDateT"), QStringLiteral("2026-03-05"));
        model.SetItemValue(QStringLiteral("cDwCodeT"), QStringLiteral("V01"));
        model.SetItemValue(QStringLiteral("cDeptCodeT"), QStringLiteral("01"));
        model.SetItemValue(QStringLiteral("cExch_NameT"), QStringLiteral("人民币"));
        model.SetItemValue(QStringLiteral("iExchRateT"), QStringLiteral("1"));
        // The amount goes in as text and may carry a thousands separator: "1,234.5" is read back
        // as "1234.50".
        model.SetItemValue(QStringLiteral("iAmount_fT"), amount);
        model.SetItemValue(QStringLiteral("iAmountT"), amount);
        // AddLine returns the new line's number, counted from 1 as ItemValue(key, 1) uses it.
        const int line = model.AddLine();
        model.SetItemValue(QStringLiteral("cCodeB"), line, QStringLiteral("5501"));
        model.SetItemValue(QStringLiteral("iAmount_fB"), line, amount);
        model.SetItemValue(QStringLiteral("iAmountB"), line, amount);
        model.SetItemValue(QStringLiteral("bD_CB"), line, QStringLiteral("1"));
        model.SetItemValue(QStringLiteral("cDeptCodeB"), line, QStringLiteral("01"));
        // A second line left empty, so the write has an empty line to drop: RowCount is 2 before
        // the save and 1 after.
        model.AddLine();
    }

    // PrepareWrite returns 0 or the index of the first failing item, WriteVouch 0 or -1; the ||
    // stops before WriteVouch when PrepareWrite fails, and on any failure the function returns
    // before commit.
    bool save(VoucherModel &model)
    {
        KdTransaction t(m_db);
        if (model.PrepareWrite() != 0 || model.WriteVouch() != 0)
            return false;
        t.commit();
        return true;
    }

private slots:
    void initTestCase()
    {
        // Each test file uses its own account, here "acc_vouch", so schema creation and the
        // cleanup deletes touch no other test's rows.
        m_db.Open(m_store.accountConnectString(QStringLiteral("acc_vouch")));
        AccountSchema::create(m_db);
        // The department code '01' entered on heads and lines is read back as this name in
        // cDepNameT and cDepNameB.
        m_db.Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName) VALUES ('01', '采购部')"));
    }

    void cleanup()
    {
        // Lines are deleted before their heads, for both payable and purchase-invoice documents.
        m_db.Execute(QStringLiteral("DELETE FROM Ap_Vouchs"));
        m_db.Execute(QStringLiteral("DELETE FROM Ap_Vouch"));
        m_db.Execute(QStringLiteral("DELETE FROM PurBillVouchs"));
        m_db.Execute(QStringLiteral("DELETE FROM PurBillVouch"));
    }

    // One row per template: its name and keys it must have; ApPurZ and ApSaleZ share the invoice
    // keys and add their own.
    void everyTemplateOpensWithTheKeysTheCardUses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("keys");
        const QStringList invoice = {"cExch_NameT", "cDepNameT", "cPersonNameT", "cPayNameT", "cInvCodeB",
                                     "iTaxRateB"};
        QTest::newRow("ApPurZ") << "ApPurZ"
                                << (invoice + QStringList{"PBVIDT", "cPBVCodeT", "dPBVDateT", "cUnitCodeT",
                                                          "cVenCodeT", "cVenAbbName_1T", "cExchRateT",
                                                          "bNegativeT", "cPBVVerifierT", "IDB", "iOriSumB"});
        QTest::newRow("ApPurP") << "ApPurP" << QStringList{"cPBVMakerT", "iOriTaxPriceB", "iTotalB"};
        QTest::newRow("ApSaleZ") << "ApSaleZ"
                                 << (invoice + QStringList{"SBVIDT", "cSBVCodeT", "dDateT", "cCusCodeT",
                                                           "iExchRateT", "bReturnFlagT", "cVerifierT",
                                                           "AutoIDB", "iNatSumB", "cCusRegCodeT"});
        QTest::newRow("ApSaleP") << "ApSaleP" << QStringList{"cVouchTypeT", "iTaxUnitPriceB", "iMoneySumB"};
        QTest::newRow("ApVouch") << "ApVouch"
                                 << QStringList{"Auto_IDT", "cVouchIDT", "cLinkT", "bD_CT", "cCheckManT",
                                                "cCusAbbNameT", "iRAmount_sT", "cVouchID1T", "cDirectionB",
                                                "bD_CB", "iAmount_fB", "cItem_classB", "cItemNameT"};
    }

    // Beyond the keys, checks the numbering: item 1 is a header item with v_index 1, and item
    // HeaderCount()+1 is the first body item, in column 1; with 40 header items, item 41 is body
    // column 1.
    void everyTemplateOpensWithTheKeysTheCardUses()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, keys);
        VoucherModel model;
        model.SetDbConnection(m_db);
        model.SetTemplateName(name);
        QCOMPARE(model.OpenTemplate(), 0);
        for (const QString &key : keys)
            QVERIFY2(model.HasItem(key), qPrintable(key));
        // Header first, then body, numbered on.
        QVERIFY(model.HeaderCount() > 0 && model.BodyCount() > 0);
        QCOMPARE(model.ItemDefs(1).v_index, 1);
        QVERIFY(!model.ItemDefs(1).body);
        QVERIFY(model.ItemDefs(model.HeaderCount() + 1).body);
        QCOMPARE(model.ItemDefs(model.HeaderCount() + 1).v_col, 1);
    }

    void aTemplateNamingAMissingColumnDoesNotOpen()
    {
        // A template whose only item names a field that is no column and carries a second
        // statement.
        m_db.Execute(QStringLiteral("INSERT INTO Ap_VouchTemplate (cName, cHeadTable, cBodyTable, cHeadKey, cBodyKey,"
                                    " cLinkField) VALUES ('Bad', 'Ap_Vouch', 'Ap_Vouchs', 'Auto_ID', 'Auto_id', 'cLink')"));
        m_db.Execute(QStringLiteral("INSERT INTO Ap_VouchTemplateItem (cTemplate, iSection, cKey, cField, iOrder)"
                                    " VALUES ('Bad', 0, 'xT', 'x; DROP TABLE Ap_Vouch', 1)"));
        VoucherModel model;
        model.SetDbConnection(m_db);
        // Both the bad template and one with no rows at all must return -1 with a message.
        for (const QString &name : {QStringLiteral("Bad"), QStringLiteral("Missing")}) {
            model.SetTemplateName(name);
            QCOMPARE(model.OpenTemplate(), -1);
            QVERIFY(!model.LastError().isEmpty());
        }
        // The table still existing shows the field text was never run as SQL.
        QVERIFY(m_db.TableExists(QStringLiteral("Ap_Vouch")));
    }

    void aNewDocumentIsWrittenAndReadBack()
    {
        VoucherModel model;
        openApVouch(model);
        enterApVouch(model, QStringLiteral("0001"), QStringLiteral("1,234.5"));
        QCOMPARE(model.RowCount(), 2);
        QVERIFY(save(model));
        QCOMPARE(model.RowCount(), 1);                       // the empty line was dropped
        // Before the write Auto_IDT is empty; after it the model holds the id the database
        // assigned, and ShownKey gives the same value.
        const QString id = model.ItemValue(QStringLiteral("Auto_IDT"));
        QVERIFY(!id.isEmpty());                             // the database's id, read back
        QCOMPARE(model.ShownKey(), id);

        VoucherModel other;
        // A second model with a bound filter finds the written document by the link text entered
        // at cLinkT.
        openApVouch(other, QStringLiteral("cVouchType = ?"), {QStringLiteral("P0")});
        QVERIFY(other.LoadByKey(QStringLiteral("P00001")));
        QCOMPARE(other.ItemValue(QStringLiteral("Auto_IDT")), id);
        QCOMPARE(other.ItemValue(QStringLiteral("iAmount_fT")), QStringLiteral("1234.50"));
        QCOMPARE(other.ItemValue(QStringLiteral("dVouchDateT")), QStringLiteral("2026-03-05"));
        QCOMPARE(other.ItemValue(QStringLiteral("iExchRateT")), QStringLiteral("1"));
        // bD_CT was never set and reads back as "0".
        QCOMPARE(other.ItemValue(QStringLiteral("bD_CT")), QStringLiteral("0"));
        QCOMPARE(other.ItemValue(QStringLiteral("cDepNameT")), QStringLiteral("采购部"));   // shown name from the code
        QCOMPARE(other.RowCount(), 1);
        QCOMPARE(other.ItemValue(QStringLiteral("bD_CB"), 1), QStringLiteral("1"));
        QCOMPARE(other.ItemValue(QStringLiteral("cDepNameB"), 1), QStringLiteral("采购部"));
        // ColumnTotal sums the line amounts as Money and matches the amount stored in the line
        // table.
        QCOMPARE(other.ColumnTotal(QStringLiteral("iAmountB")), Money::fromString(QStringLiteral("1234.5")));
        QCOMPARE(m_db.Scalar(QStringLiteral("SELECT iAmount FROM Ap_Vouchs WHERE cLink = 'P00001'")).value<Money>(),
                 Money::fromString(QStringLiteral("1234.5")));
    }

    void aChangeUpdatesAddsAndRemovesLines()
    {
        VoucherModel model;
        openApVouch(model);
        enterApVouch(model, QStringLiteral("0002"), QStringLiteral("100"));
        model.SetItemValue(QStringLiteral("cCodeB"), 2, QStringLiteral("5502"));
        model.SetItemValue(QStringLiteral("iAmountB"), 2, QStringLiteral("50"));
        QVERIFY(save(model));
        QCOMPARE(model.RowCount(), 2);
        // The first line's database id, kept to check an update does not replace the row.
        const QString firstId = model.ItemValue(QStringLiteral("Auto_idB"), 1);

        model.Refresh();
        QCOMPARE(model.EditState(), 0);
        model.SetEditState(VoucherModel::Change);
        model.SetItemValue(QStringLiteral("iAmountB"), 1, QStringLiteral("70"));
        model.SetItemValue(QStringLiteral("cDigestT"), QStringLiteral("改过"));
        QVERIFY(model.DeleteLine(2));
        const int added = model.AddLine();
        model.SetItemValue(QStringLiteral("cCodeB"), added, QStringLiteral("5503"));
        model.SetItemValue(QStringLiteral("iAmountB"), added, QStringLiteral("30"));
        QVERIFY(save(model));

        // Ordered by cCode, the rows are the kept 5501 line, with its old id and the new amount
        // 70, then the added 5503 line; the deleted 5502 line is gone.
        KdRecordsetPtr rs = m_db.OpenRecordset(
            QStringLiteral("SELECT Auto_id, cCode, iAmount FROM Ap_Vouchs WHERE cLink = 'P00002' ORDER BY cCode"));
        QCOMPARE(rs->RecordCount(), 2);
        QCOMPARE(rs->Text("Auto_id"), firstId);             // the kept line keeps its id
        QCOMPARE(rs->Amount("iAmount"), Money::fromString(QStringLiteral("70")));
        rs->MoveNext();
        QCOMPARE(rs->Text("cCode"), QStringLiteral("5503"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouch WHERE cDigest = ?"), {QStringLiteral("改过")}), 1);
    }

    void nothingIsWrittenOutsideOrAfterARolledBackTransaction()
    {
        VoucherModel model;
        openApVouch(model);
        enterApVouch(model, QStringLiteral("0003"), QStringLiteral("10"));
        // WriteVouch without a transaction the caller opened returns -1 with a message, even
        // before PrepareWrite.
        QCOMPARE(model.WriteVouch(), -1);                    // no transaction of the caller's
        QVERIFY(!model.LastError().isEmpty());
        {
            KdTransaction t(m_db);
            QCOMPARE(model.PrepareWrite(), 0);
            QCOMPARE(model.WriteVouch(), 0);
            // Rolled back, so both tables stay empty although WriteVouch returned 0.
            t.rollback();
        }
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouch")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouchs")), 0);

        // The same model can still be saved after the rollback.
        QVERIFY(save(model));
        model.Refresh();
        // DeleteVouch likewise refuses without a transaction, and a rolled-back delete leaves the
        // head and its one line.
        QVERIFY(!model.DeleteVouch());                       // again no transaction
        {
            KdTransaction t(m_db);
            QVERIFY(model.DeleteVouch());
            t.rollback();
        }
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouch")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouchs")), 1);
    }

    void aRequiredFieldLeftEmptyStopsTheWriteThere()
    {
        VoucherModel model;
        openApVouch(model);
        enterApVouch(model, QStringLiteral("0004"), QStringLiteral("10"));
        model.SetItemValue(QStringLiteral("dVouchDateT"), QString());
        // PrepareWrite returns the index of the empty required date, moves the header cursor
        // there, and names the field's caption in LastError.
        const int index = model.PrepareWrite();
        QCOMPARE(index, model.ItemIndex(QStringLiteral("dVouchDateT")));
        QCOMPARE(model.CurrentIndex(1), index);
        QVERIFY(model.LastError().contains(QStringLiteral("单据日期")));

        // A text that is no amount fails the write, not the database.
        model.SetItemValue(QStringLiteral("dVouchDateT"), QStringLiteral("2026-03-05"));
        // A text that is no amount makes WriteVouch return -1 with the text quoted, before the
        // database sees it; the transaction is never committed.
        model.SetItemValue(QStringLiteral("iAmountT"), QStringLiteral("12a"));
        KdTransaction t(m_db);
        QCOMPARE(model.WriteVouch(), -1);
        QVERIFY(model.LastError().contains(QStringLiteral("12a")));
    }

    // A text longer than its column stops the write at its field, with one
    // message on both engines, a head field and a line's cell alike.
    void aTextLongerThanItsColumnStopsTheWriteThere_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("head") << "cVouchIDT" << "Ap_Vouch" << "cVouchID";
        QTest::newRow("line") << "cCodeB" << "Ap_Vouchs" << "cCode";
    }
    void aTextLongerThanItsColumnStopsTheWriteThere()
    {
        QFETCH(QString, key);
        QFETCH(QString, table);
        QFETCH(QString, column);
        // The column's width in characters; one character more fails, so a width of 30 fails at 31
        // characters and saves at 30.
        const int width = KdTextWidths::Of(m_db, table, column);
        QVERIFY(width > 0);
        VoucherModel model;
        openApVouch(model);
        enterApVouch(model, QStringLiteral("0005"), QStringLiteral("10"));
        const bool line = key.endsWith(QLatin1Char('B'));
        // Made of one wide character repeated, so the count in characters, not bytes, is what is
        // tested.
        const QString text(width + 1, u'号');
        if (line)
            model.SetItemValue(key, 1, text);
        else
            model.SetItemValue(key, text);
        const int index = model.PrepareWrite();
        QCOMPARE(index, model.ItemIndex(key));
        // The message is TooLong with the item's caption stripped of spaces and the column width.
        QCOMPARE(model.LastError(),
                 KdTextWidths::TooLong(QString(model.ItemCaption(key)).remove(QLatin1Char(' ')), width));
        // For a line cell, the line cursor moves to the line holding it.
        if (line)
            QCOMPARE(model.CurrentIndex(0), 1);
        // Exactly the column width must be accepted and saved.
        if (line)
            model.SetItemValue(key, 1, QString(width, u'号'));
        else
            model.SetItemValue(key, QString(width, u'号'));
        QVERIFY2(save(model), qPrintable(model.LastError()));
    }

    void aCopyIsANewDocumentWithIdsOfItsOwn()
    {
        VoucherModel model;
        openApVouch(model);
        enterApVouch(model, QStringLiteral("0005"), QStringLiteral("10"));
        QVERIFY(save(model));
        model.Refresh();
        // Mode 3 copies the shown document into a new one: EditState 2, head and line ids empty,
        // line amounts kept.
        model.AddNewVouch(3);
        QCOMPARE(model.EditState(), 2);
        QVERIFY(model.ItemValue(QStringLiteral("Auto_IDT")).isEmpty());
        QVERIFY(model.ItemValue(QStringLiteral("Auto_idB"), 1).isEmpty());
        QCOMPARE(model.ItemValue(QStringLiteral("iAmountB"), 1), QStringLiteral("10.00"));
        // A new number and link, so the copy's line is written under P00006 while the original
        // keeps its own line under P00005.
        model.SetItemValue(QStringLiteral("cVouchIDT"), QStringLiteral("0006"));
        model.SetItemValue(QStringLiteral("cLinkT"), QStringLiteral("P00006"));
        QVERIFY(save(model));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouch")), 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouchs WHERE cLink = 'P00005'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouchs WHERE cLink = 'P00006'")), 1);

        // Cancelling a copy shows the stored document again.
        model.AddNewVouch(3);
        model.SetItemValue(QStringLiteral("cDigestT"), QStringLiteral("不要"));
        model.CancelEdit();
        QCOMPARE(model.EditState(), 0);
        QCOMPARE(model.ItemValue(QStringLiteral("cVouchIDT")), QStringLiteral("0006"));
        QVERIFY(model.ItemValue(QStringLiteral("cDigestT")).isEmpty());
    }

    void anInvoiceIsWrittenWithTheIdsItWasGiven()
    {
        VoucherModel model;
        model.SetDbConnection(m_db);
        model.SetTemplateName(QStringLiteral("ApPurP"));
        QCOMPARE(model.OpenTemplate(), 0);
        model.SetWhereClause(QStringLiteral("cPBVBillType = ?"), {QStringLiteral("02")});
        // The invoice head key is named with its table, PurBillVouch.PBVID.
        model.SetKeyField(QStringLiteral("PurBillVouch.PBVID"));
        model.AddNewVouch(0);
        model.SetItemValue(QStringLiteral("cPBVCodeT"), QStringLiteral("F1"));
        model.SetItemValue(QStringLiteral("cPBVBillTypeT"), QStringLiteral("02"));
        model.SetItemValue(QStringLiteral("dPBVDateT"), QStringLiteral("2026-03-06"));
        model.SetItemValue(QStringLiteral("cUnitCodeT"), QStringLiteral("V01"));
        model.SetItemValue(QStringLiteral("cExch_NameT"), QStringLiteral("人民币"));
        model.SetItemValue(QStringLiteral("cExchRateT"), QStringLiteral("1"));
        const int line = model.AddLine();
        model.SetItemValue(QStringLiteral("cInvCodeB"), line, QStringLiteral("I01"));
        model.SetItemValue(QStringLiteral("iPBVQuantityB"), line, QStringLiteral("2"));
        model.SetItemValue(QStringLiteral("iOriCostB"), line, QStringLiteral("1.2345"));
        model.SetItemValue(QStringLiteral("iOriSumB"), line, QStringLiteral("2.47"));
        {
            KdTransaction t(m_db);
            QCOMPARE(model.PrepareWrite(), 0);
            // Without a head id the write fails with a message; the block ends without commit.
            QCOMPARE(model.WriteVouch(), -1);                // no head id given yet
            QVERIFY(model.LastError().contains(QStringLiteral("标识")));
        }
        model.SetItemValue(QStringLiteral("PBVIDT"), QStringLiteral("41"));
        model.SetItemValue(QStringLiteral("IDB"), line, QStringLiteral("77"));
        QVERIFY(save(model));

        VoucherModel other;
        other.SetDbConnection(m_db);
        other.SetTemplateName(QStringLiteral("ApPurP"));
        QCOMPARE(other.OpenTemplate(), 0);
        other.SetWhereClause(QStringLiteral("cPBVBillType = ?"), {QStringLiteral("02")});
        // An integer key loads the invoice whose PBVID is 41.
        QVERIFY(other.LoadByKey(41));
        QCOMPARE(other.ItemValue(QStringLiteral("cPBVCodeT")), QStringLiteral("F1"));
        QCOMPARE(other.ItemValue(QStringLiteral("IDB"), 1), QStringLiteral("77"));
        // The unit cost keeps four decimals on the way in and out.
        QCOMPARE(other.ItemValue(QStringLiteral("iOriCostB"), 1), QStringLiteral("1.2345"));   // not cut to 2
        // count reads the line's PBVID, which must equal the head id 41.
        QCOMPARE(count(QStringLiteral("SELECT PBVID FROM PurBillVouchs WHERE ID = 77")), 41);
    }

    void theSetIsWalkedAndADeleteShowsANeighbour()
    {
        VoucherModel model;
        openApVouch(model);
        // Each enterApVouch starts a new document, so three are saved in turn: 0011, 0012 and
        // 0013.
        for (const QString &n : {QStringLiteral("0011"), QStringLiteral("0012"), QStringLiteral("0013")}) {
            enterApVouch(model, n, QStringLiteral("5"));
            QVERIFY(save(model));
        }
        // The typed value stays a bound value: a quote in it finds nothing.
        model.SetWhereClause(QStringLiteral("cVouchID = ?"), {QStringLiteral("0012' OR '1'='1")});
        model.Refresh();
        QCOMPARE(model.RecordCount(), 0);

        model.SetWhereClause(QStringLiteral("cVouchID >= ?"), {QStringLiteral("0011")});
        // After the new filter, MoveFirst loads the set of three and shows the first.
        model.MoveFirst();
        QCOMPARE(model.RecordCount(), 3);
        QCOMPARE(model.ItemValue(QStringLiteral("cVouchIDT")), QStringLiteral("0011"));
        model.MovePrevious();                                // stays on the first
        QCOMPARE(model.ItemValue(QStringLiteral("cVouchIDT")), QStringLiteral("0011"));
        model.MoveLast();
        QCOMPARE(model.ItemValue(QStringLiteral("cVouchIDT")), QStringLiteral("0013"));
        model.MoveNext();                                    // stays on the last
        QCOMPARE(model.ItemValue(QStringLiteral("cVouchIDT")), QStringLiteral("0013"));
        model.MovePrevious();
        QCOMPARE(model.ItemValue(QStringLiteral("cVouchIDT")), QStringLiteral("0012"));
        {
            KdTransaction t(m_db);
            // Deleting the middle document shows 0013, its next neighbour, and removes its lines
            // with it.
            QVERIFY(model.DeleteVouch());
            t.commit();
        }
        QCOMPARE(model.RecordCount(), 2);
        QCOMPARE(model.ItemValue(QStringLiteral("cVouchIDT")), QStringLiteral("0013"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouchs WHERE cLink = 'P00012'")), 0);
    }
};

QELMAR_TEST_MAIN(TestVoucherModel)
#include "tst_db_vouchermodel.moc"
