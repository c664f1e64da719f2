/*
 * Checks the archive editors on a logged-in account: opening them from the main menu under their
 * rights, refusing bad rows, keeping codes in use, deriving grade and leaf flags of code trees,
 * and refusing a save that would overwrite another user's saved change. Edits go straight onto the
 * items of the editor's QTableWidget, and confirmations are answered by queueing ModalSeam answers
 * before the call that asks. The second connection m_other plays the other user. Slots share one
 * account and run in order, so several clear their tables first or tidy up with a scope guard, and
 * usedCodeIsNotDeleted relies on the S1 row badRowsAreRefused leaves.
 */
#include "../common/heldchange.h"
#include "../host/hostaccount.h"

#include "common/archivelookups.h"
#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "host/frmmain.h"
#include "kit/shownrows.h"
#include "platform/modalseam.h"
#include "toolsui/archiveeditor.h"
#include "toolsui/archivelayouts.h"

#include <QScopeGuard>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace {

// Changes the item's text directly, so no cell editor opens; the cell must already hold an item.
void setCell(QTableWidget *grid, int row, int col, const QString &text)
{
    grid->item(row, col)->setText(text);
}

QList<ArchiveLayout> allLayouts()
{
    // Currency and user-defined layouts first, then every entry the AP and AR sides list.
    QList<ArchiveLayout> layouts{CurrencyLayout(), UserDefineLayout()};
    for (const QString &side : {u"AP"_s, u"AR"_s})
        for (const ArchiveEntry &entry : ArchiveEntries(side))
            layouts << entry.layout;
    return layouts;
}

ArchiveLayout layoutNamed(const QString &form)
{
    // The first layout with that form name; an unknown name aborts the whole program through
    // qFatal rather than failing one slot.
    for (const ArchiveLayout &layout : allLayouts())
        if (layout.formName == form)
            return layout;
    qFatal("no archive editor %s", qPrintable(form));
}

// The row of a code, or of "code:name" where a code has several rows.
int rowOf(QTableWidget *grid, const QString &code)
{
    // "01:北京" matches a row with 01 in column 0 and 北京 in column 1, "V01" any row whose column 0
    // is V01; -1 when none matches.
    const QStringList parts = code.split(u':');
    for (int row = 0; row < grid->rowCount(); ++row)
        if (grid->item(row, 0)->text() == parts[0] && (parts.size() == 1 || grid->item(row, 1)->text() == parts[1]))
            return row;
    return -1;
}

// Edits typed into an editor, ";" between them: "set|code|column|text",
// "del|code" (answered yes), "add|cell|cell...".
void type(ArchiveEditor &editor, const QString &edits)
{
    QTableWidget *grid = editor.grid();
    // "set|V01|6|555;add|V10|乙" puts 555 in column 6 of V01's row, then adds a row with V10 in
    // column 0 and 乙 in column 1; any kind other than set or del is taken as add.
    for (const QString &edit : edits.split(u';', Qt::SkipEmptyParts)) {
        const QStringList part = edit.split(u'|');
        if (part[0] == u"set"_s) {
            setCell(grid, rowOf(grid, part[1]), part[2].toInt(), part[3]);
        } else if (part[0] == u"del"_s) {
            grid->setCurrentCell(rowOf(grid, part[1]), 0);
            // The Yes is queued before deleteRow, so its confirmation gets that answer.
            ModalSeam::queueAnswer(ModalSeam::Yes);
            editor.deleteRow();
        } else {
            editor.addRow();
            for (int col = 1; col < part.size(); ++col)
                setCell(grid, grid->rowCount() - 1, col - 1, part[col]);
        }
    }
}

// The rows a query reads, each row's values joined by blanks, sorted.
QStringList storedRows(KdDatabase &db, const QString &sql)
{
    QStringList rows;
    for (KdReader r = db.Query(sql); r.Next();) {
        QStringList values;
        for (int i = 0; i < r.FieldCount(); ++i)
            values << r.Value(i).toString();
        rows << values.join(u' ');
    }
    // Sorted so the comparison does not depend on the order rows come back; an empty value still
    // adds its blank, as in "V01 乙 ".
    rows.sort();
    return rows;
}

} // namespace

// The archive editors as the settings menu opens them: under their rights,
// writing what the lookups of the module read.
class TestArchiveEditors : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    // Opened in initTestCase on the account's connect string, so saves through it come from a
    // second connection.
    KdDatabase m_other;   // another user's connection to the account

    // Null when the global main window is not a frmMain.
    frmMain *mainWindow() { return qobject_cast<frmMain *>(gfrmMain); }
    KdDatabase &db() { return m_account.account(); }

private slots:
    void initTestCase()
    {
        // This program starts through plain QTEST_MAIN, so TestSupport::init does not run and test
        // mode is switched on here.
        ModalSeam::setTestMode(true);
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        m_other.Open(m_account.accountConnectString());
    }
    void init() { ModalSeam::reset(); }
    void cleanupTestCase() { m_facade.LogOff(); }

    void vendorAddedIsFoundByTheLookup()
    {
        // The handler gets the dialog the menu command opens and returns its result: it adds V09,
        // saves, and returns Accepted only when Save succeeded.
        ModalSeam::queueDialog([](QDialog &dialog) {
            auto &editor = static_cast<ArchiveEditor &>(dialog);
            editor.addRow();
            const int row = editor.grid()->rowCount() - 1;
            setCell(editor.grid(), row, 0, u"V09"_s);
            setCell(editor.grid(), row, 1, u"新华商行"_s);
            setCell(editor.grid(), row, 2, u"新华"_s);
            return int(editor.Save() ? QDialog::Accepted : QDialog::Rejected);
        });
        QVERIFY(mainWindow()->RunMenuCommand(u"MnuMKH"_s));
        QCOMPARE(ModalSeam::shownDialogs(), QStringList({u"frmVendorEditor"_s}));
        // The name is read back through the module's lookup with a fresh engine context, not
        // through the editor.
        EngineContext ctx = SessionEngineContext();
        QCOMPARE(GetDwName(ctx, u"V09"_s), u"新华商行"_s);
    }

    void refusedRightOpensNothing()
    {
        // The right is restored before any check, so a failing comparison cannot leave it off for
        // the slots that follow.
        m_account.setRight(u"AS005"_s, false);
        QVERIFY(mainWindow()->RunMenuCommand(u"MnuMKH"_s));
        m_account.setRight(u"AS005"_s, true);
        QVERIFY(ModalSeam::shownDialogs().isEmpty());
        QCOMPARE(ModalSeam::shownMessages().size(), 1);
        QCOMPARE(ModalSeam::shownMessages().first().text, u"您没有执行[供应商档案]的权利！"_s);
    }

    // A refused row writes nothing: a repeated code, a missing name, a
    // text too long, a code the ledger uses.
    void badRowsAreRefused_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("repeated code") << u"S1"_s << u"现金"_s << u"结算方式编码[S1]重复！"_s;
        QTest::newRow("no name") << u"S2"_s << QString() << u"第2行的结算方式名称不能为空！"_s;
        QTest::newRow("code too long") << u"S234"_s << u"支票"_s << u"第2行的结算方式编码不能超过3个字符！"_s;
    }
    void badRowsAreRefused()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        // Each data row starts from the single settlement style S1.
        db().Execute(u"DELETE FROM SettleStyle"_s);
        db().Execute(u"INSERT INTO SettleStyle (cSSCode, cSSName, iSSGrade, bSSEnd) VALUES ('S1', '现金', 1, 1)"_s);
        // Entry 5 of the AP list must be the settlement style editor; the menu name check stops
        // the slot if the list is reordered.
        ArchiveEntry entry = ArchiveEntries(u"AP"_s).value(5);
        QCOMPARE(entry.menu, u"MnuMJSFS"_s);
        ArchiveEditor editor(entry.layout);
        QVERIFY(editor.Init(db()));
        editor.addRow();
        // Row index 1 is the second line, which the messages call 第2行.
        setCell(editor.grid(), 1, 0, code);
        setCell(editor.grid(), 1, 1, name);
        QVERIFY(!editor.Save());
        QCOMPARE(ModalSeam::shownMessages().value(0).text, refusal);
        // Still only S1: a refused save writes none of its rows.
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM SettleStyle"_s).toInt(), 1);
    }

    void usedCodeIsNotDeleted()
    {
        // Puts S1 to use on a settlement bill; S1 is the style the previous slot leaves.
        db().Execute(u"INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, cDwCode, cSSCode) VALUES"
                     " ('49', 'F1', 'AP', 'V09', 'S1')"_s);
        ArchiveEditor editor(ArchiveEntries(u"AP"_s).value(5).layout);
        QVERIFY(editor.Init(db()));
        editor.grid()->setCurrentCell(0, 0);
        // No answer is queued: the delete has to stop on the in-use check before asking, keeping
        // the row.
        editor.deleteRow();
        QCOMPARE(editor.grid()->rowCount(), 1);
        QCOMPARE(ModalSeam::shownMessages().value(0).text, u"编码[S1]已被使用，不能删除！"_s);
        // Once the use is gone the same delete asks, the queued Yes confirms it and the save
        // removes S1.
        db().Execute(u"DELETE FROM Ap_CloseBill"_s);
        ModalSeam::queueAnswer(ModalSeam::Yes);
        editor.deleteRow();
        QVERIFY(editor.Save());
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM SettleStyle"_s).toInt(), 0);
    }

    // Every table and column an editor looks a code up in exists.
    void referencesNameColumnsOfTheSchema()
    {
        // References lists, per archive table, the tables and columns holding its codes; the
        // failure message names the form and the missing table.column.
        for (const ArchiveLayout &layout : allLayouts())
            for (const ArchiveRules::Reference &ref : ArchiveRules::References(layout.table))
                QVERIFY2(db().ColumnExists(QLatin1String(ref.table), QLatin1String(ref.column)),
                         qPrintable(layout.formName + u": "_s + QLatin1String(ref.table) + u"."_s + QLatin1String(ref.column)));
    }

    // A code that comes into use between the click and the save is still
    // kept by the save, deleted or renamed; nothing of the save is written.
    void codeInUseIsKeptBySave_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("archiveRow");
        QTest::addColumn<QString>("use");
        // Each row gives the editor's form, a statement adding archive code X1, and a statement
        // that then puts X1 to use.
        QTest::newRow("vendor on a purchase invoice")
            << u"frmVendorEditor"_s << u"INSERT INTO Vendor (cVenCode, cVenName) VALUES ('X1', '甲')"_s
            << u"INSERT INTO PurBillVouch (PBVID, cPBVCode, cVenCode) VALUES (1, 'B1', 'X1')"_s;
        // X1 as its own head office does not stop the delete at the click; X2 under X1, added
        // afterwards, has to stop the save.
        QTest::newRow("vendor as another's head office")
            << u"frmVendorEditor"_s << u"INSERT INTO Vendor (cVenCode, cVenName, cVenHeadCode) VALUES ('X1', '甲', 'X1')"_s
            << u"INSERT INTO Vendor (cVenCode, cVenName, cVenHeadCode) VALUES ('X2', '乙', 'X1')"_s;
        QTest::newRow("customer on a sales order")
            << u"frmCustomerEditor"_s << u"INSERT INTO Customer (cCusCode, cCusName) VALUES ('X1', '甲')"_s
            << u"INSERT INTO SO_SOMain (cSOCode, cCusCode) VALUES ('S1', 'X1')"_s;
        QTest::newRow("terms of a vendor")
            << u"frmPayConditionEditor"_s << u"INSERT INTO PayCondition (cPayCode, cPayName) VALUES ('X1', '月结')"_s
            << u"INSERT INTO Vendor (cVenCode, cVenName, cVenPayCond) VALUES ('X2', '乙', 'X1')"_s;
        QTest::newRow("terms of ledger rows")
            << u"frmPayConditionEditor"_s << u"INSERT INTO PayCondition (cPayCode, cPayName) VALUES ('X1', '月结')"_s
            << u"INSERT INTO Ap_Detail (cFlag, cDwCode, cPayCode) VALUES ('AP', 'V01', 'X1')"_s;
        QTest::newRow("currency of a settlement")
            << u"CurrencyEditor"_s << u"INSERT INTO foreigncurrency (cexch_name, cexch_code) VALUES ('X1', 'X')"_s
            << u"INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, cexch_name) VALUES ('49', 'F1', 'AP', 'X1')"_s;
        QTest::newRow("currency with rates")
            << u"CurrencyEditor"_s << u"INSERT INTO foreigncurrency (cexch_name, cexch_code) VALUES ('X1', 'X')"_s
            << u"INSERT INTO exch (cexch_name, iPeriod, itype, nflat) VALUES ('X1', 1, 2, 7.1)"_s;
        QTest::newRow("department of a note")
            << u"frmDepartmentEditor"_s << u"INSERT INTO Department (cDepCode, cDepName) VALUES ('X1', '甲部')"_s
            << u"INSERT INTO Ap_Note (cVouchType, cVouchID, cFlag, cDeptCode) VALUES ('N1', 'N1', 'AP', 'X1')"_s;
        QTest::newRow("person on a voucher")
            << u"frmPersonEditor"_s << u"INSERT INTO Person (cPersonCode, cPersonName) VALUES ('X1', '甲')"_s
            << u"INSERT INTO GL_accvouch (csign, ino_id, inid, iperiod, cperson_id) VALUES ('记', 1, 1, 1, 'X1')"_s;
        QTest::newRow("inventory on a sales invoice line")
            << u"frmInventoryEditor"_s << u"INSERT INTO Inventory (cInvCode, cInvName) VALUES ('X1', '甲')"_s
            << u"INSERT INTO SaleBillVouchs (AutoID, SBVID, cInvCode) VALUES (1, 1, 'X1')"_s;
        QTest::newRow("settlement style of ledger rows")
            << u"frmSettleStyleEditor"_s << u"INSERT INTO SettleStyle (cSSCode, cSSName) VALUES ('X1', '甲')"_s
            << u"INSERT INTO Ap_Detail (cFlag, cDwCode, cSSCode) VALUES ('AP', 'V01', 'X1')"_s;
        QTest::newRow("district of a customer")
            << u"frmDistrictEditor"_s << u"INSERT INTO DistrictClass (cDCCode, cDCName) VALUES ('X1', '甲')"_s
            << u"INSERT INTO Customer (cCusCode, cCusName, cDCCode) VALUES ('X2', '乙', 'X1')"_s;
    }
    void codeInUseIsKeptBySave()
    {
        QFETCH(QString, form);
        QFETCH(QString, archiveRow);
        QFETCH(QString, use);
        const ArchiveLayout layout = layoutNamed(form);
        const QString table = layout.table;
        const QString key = QLatin1String(layout.fields.first().column);
        // Counts archive rows still holding X1, keyed by the layout's first field.
        const auto keptCount = [&] {
            return db().Scalar(u"SELECT COUNT(*) FROM %1 WHERE %2 = 'X1'"_s.arg(table, key)).toInt();
        };
        db().Execute(archiveRow);
        // Runs on any exit of the slot, also after a failed check, removing X1 and X2 from every
        // referencing table and X1 to X3 from the archive, so the next data row starts clean.
        const auto tidy = qScopeGuard([&] {
            for (const ArchiveRules::Reference &ref : ArchiveRules::References(table))
                db().Execute(u"DELETE FROM %1 WHERE %2 IN ('X1', 'X2')"_s.arg(QLatin1String(ref.table), QLatin1String(ref.column)));
            db().Execute(u"DELETE FROM %1 WHERE %2 IN ('X1', 'X2', 'X3')"_s.arg(table, key));
        });

        ArchiveEditor deleting(layout);
        QVERIFY(deleting.Init(db()));
        deleting.grid()->setCurrentCell(rowOf(deleting.grid(), u"X1"_s), 0);
        ModalSeam::queueAnswer(ModalSeam::Yes);
        // Deleted in the grid while X1 is still unused; the use comes after the click.
        deleting.deleteRow();
        QCOMPARE(rowOf(deleting.grid(), u"X1"_s), -1);
        db().Execute(use);
        // The save checks use again, refuses and leaves the row.
        QVERIFY(!deleting.Save());
        QCOMPARE(ModalSeam::shownMessages().last().text, u"编码[X1]已被使用，不能删除！"_s);
        QCOMPARE(keptCount(), 1);

        ArchiveEditor renaming(layout);
        QVERIFY(renaming.Init(db()));
        // Renaming is changing column 0 from X1 to X3; the use has to block it with the rename
        // message.
        setCell(renaming.grid(), rowOf(renaming.grid(), u"X1"_s), 0, u"X3"_s);
        QVERIFY(!renaming.Save());
        QCOMPARE(ModalSeam::shownMessages().last().text, u"编码[X1]已被使用，不能修改！"_s);
        QCOMPARE(keptCount(), 1);
    }

    // Codes that would break their tree are refused and nothing is written:
    // outside the coding scheme, without a parent, under a leaf in use; a
    // class or department cell names an existing leaf.
    void treeBreakingRowsAreRefused_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QStringList>("cells");   // the new row, column by column
        QTest::addColumn<QString>("refusal");
        // Two classes, 01 above the leaf 0101, for rows that need a parent or a non-leaf.
        const QString classes = u"INSERT INTO VendorClass (cVCCode, cVCName, iVCGrade, bVCEnd) VALUES"
                                " ('01', '原料', 1, 0), ('0101', '钢材', 2, 1)"_s;
        // Empty braces leave a cell blank; here column 3 names the class.
        QTest::newRow("vendor in an unknown class")
            << u"frmVendorEditor"_s << QStringList() << QStringList{u"Y1"_s, u"甲"_s, {}, u"99"_s}
            << u"所属分类[99]不存在！"_s;
        QTest::newRow("vendor in a parent class")
            << u"frmVendorEditor"_s << QStringList{classes} << QStringList{u"Y1"_s, u"甲"_s, {}, u"01"_s}
            << u"所属分类[01]非末级！"_s;
        QTest::newRow("vendor in an unknown district")
            << u"frmVendorEditor"_s << QStringList() << QStringList{u"Y1"_s, u"甲"_s, {}, {}, u"77"_s}
            << u"所属地区[77]不存在！"_s;
        // Seven digits do not split into the 2-2-2 parts.
        QTest::newRow("class code outside the scheme")
            << u"frmVendorClassEditor"_s << QStringList{classes} << QStringList{u"0101999"_s, u"乙"_s}
            << u"分类编码[0101999]不符合编码方案2-2-2！"_s;
        // 0201 needs 02 as its parent, and no 02 exists.
        QTest::newRow("class without its parent")
            << u"frmVendorClassEditor"_s << QStringList() << QStringList{u"0201"_s, u"乙"_s}
            << u"上级编码[02]不存在！"_s;
        // Vendor Y0 uses the leaf 0101, so 0101 cannot get the child 010101.
        QTest::newRow("class under a leaf in use")
            << u"frmVendorClassEditor"_s
            << QStringList{classes, u"INSERT INTO Vendor (cVenCode, cVenName, cVCCode) VALUES ('Y0', '甲', '0101')"_s}
            << QStringList{u"010101"_s, u"乙"_s} << u"上级编码[0101]已被使用，不能增加下级！"_s;
        QTest::newRow("department under a leaf in use")
            << u"frmDepartmentEditor"_s
            << QStringList{u"INSERT INTO Department (cDepCode, cDepName, iDepGrade, bDepEnd) VALUES ('01', '采购', 1, 1)"_s,
                           u"INSERT INTO Person (cPersonCode, cPersonName, cDepCode) VALUES ('P9', '某', '01')"_s}
            << QStringList{u"0101"_s, u"一部"_s} << u"上级编码[01]已被使用，不能增加下级！"_s;
        QTest::newRow("person in an unknown department")
            << u"frmPersonEditor"_s << QStringList() << QStringList{u"P8"_s, u"某"_s, u"99"_s} << u"所属部门[99]不存在！"_s;
    }
    void treeBreakingRowsAreRefused()
    {
        QFETCH(QString, form);
        QFETCH(QStringList, setup);
        QFETCH(QStringList, cells);
        QFETCH(QString, refusal);
        // Runs however the slot ends, clearing every row the setups and new rows can add.
        const auto tidy = qScopeGuard([this] {
            for (const char *statement : {"DELETE FROM Vendor WHERE cVenCode IN ('Y0', 'Y1')", "DELETE FROM VendorClass",
                                          "DELETE FROM Department", "DELETE FROM Person WHERE cPersonCode IN ('P8', 'P9')"})
                db().Execute(QString::fromUtf8(statement));
        });
        for (const QString &statement : setup)
            db().Execute(statement);
        const ArchiveLayout layout = layoutNamed(form);
        const int before = db().Scalar(u"SELECT COUNT(*) FROM "_s + layout.table).toInt();
        ArchiveEditor editor(layout);
        QVERIFY(editor.Init(db()));
        editor.addRow();
        const int row = editor.grid()->rowCount() - 1;
        for (int col = 0; col < cells.size(); ++col)
            setCell(editor.grid(), row, col, cells[col]);
        QVERIFY(!editor.Save());
        // The refusal follows the one-based row number, row + 1.
        QCOMPARE(ModalSeam::shownMessages().value(0).text, u"第%1行的"_s.arg(row + 1) + refusal);
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM "_s + layout.table).toInt(), before);
    }

    // Grade and leaf follow from the codes: children saved before their
    // parent in the grid come in after it, the parent stops being a leaf,
    // and becomes one again when its last child goes.
    void gradeAndLeafFollowTheCode()
    {
        const auto tidy = qScopeGuard([this] { db().Execute(u"DELETE FROM Department"_s); });
        db().Execute(u"INSERT INTO Department (cDepCode, cDepName, iDepGrade, bDepEnd) VALUES ('01', '采购', 1, 1)"_s);
        ArchiveEditor editor(layoutNamed(u"frmDepartmentEditor"_s));
        QVERIFY(editor.Init(db()));
        // Added in the order 010101, 0101, 02, so a grandchild precedes its parent in the grid;
        // only 01 is stored yet.
        for (const QString &code : {u"010101"_s, u"0101"_s, u"02"_s}) {
            editor.addRow();
            setCell(editor.grid(), editor.grid()->rowCount() - 1, 0, code);
            setCell(editor.grid(), editor.grid()->rowCount() - 1, 1, u"部"_s + code);
        }
        QVERIFY(editor.Save());
        const auto tree = [this] {
            QStringList out;
            for (KdReader r = db().Query(u"SELECT cDepCode, iDepGrade, bDepEnd FROM Department ORDER BY cDepCode"_s); r.Next();)
                out << r.Text(u"cDepCode"_s) + u' ' + r.Text(u"iDepGrade"_s) + u' ' + r.Text(u"bDepEnd"_s);
            return out;
        };
        // Grade counts the two-digit parts, so 010101 has 3; the leaf flag is 1 only for codes
        // without children, so 01 turns 0.
        QCOMPARE(tree(), (QStringList{u"01 1 0"_s, u"0101 2 0"_s, u"010101 3 1"_s, u"02 1 1"_s}));
        editor.grid()->setCurrentCell(rowOf(editor.grid(), u"010101"_s), 0);
        ModalSeam::queueAnswer(ModalSeam::Yes);
        editor.deleteRow();
        QVERIFY(editor.Save());
        // With 010101 gone, 0101 has no child left and reads 1 again; 01 keeps 0101 and stays 0.
        QCOMPARE(tree(), (QStringList{u"01 1 0"_s, u"0101 2 1"_s, u"02 1 1"_s}));
    }

    // The currency editor runs under the currency right.
    void currencyEditorTakesItsRight()
    {
        // Restored before any check, as in refusedRightOpensNothing.
        m_account.setRight(u"AS006"_s, false);
        QVERIFY(mainWindow()->RunMenuCommand(u"MnuMWB"_s));
        m_account.setRight(u"AS006"_s, true);
        QCOMPARE(ModalSeam::shownMessages().value(0).text, u"您没有执行[外币]的权利！"_s);
        // Cleared so the second run's lists hold only what it opened.
        ModalSeam::reset();
        QVERIFY(mainWindow()->RunMenuCommand(u"MnuMWB"_s));
        QCOMPARE(ModalSeam::shownDialogs(), QStringList({u"CurrencyEditor"_s}));
    }

    // Another user saves a change while this editor shows the rows as they
    // were: a save that would write over it, or over a code added
    // meanwhile, is refused naming the row, writes nothing and keeps what
    // was typed; a change of another row stands beside it.
    void savedChangeOfAnotherUserStands_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("other");     // the other user's edits, saved first
        QTest::addColumn<QString>("mine");      // then typed here and saved
        QTest::addColumn<QString>("refused");   // the row named; "" when saved
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("expected");
        const QStringList vendors{u"DELETE FROM Vendor"_s,
                                  u"INSERT INTO Vendor (cVenCode, cVenName) VALUES ('V01', '甲'), ('V02', '丁')"_s};
        const QString vendorRows = u"SELECT cVenCode, cVenName, COALESCE(cVenPhone, '') FROM Vendor"_s;
        const QStringList items{u"DELETE FROM UserDefine"_s,
                                u"INSERT INTO UserDefine (cID, cValue) VALUES ('01', '北京'), ('01', '上海')"_s};
        const QString itemRows = u"SELECT cID, cValue FROM UserDefine"_s;
        // Both sides touch V01: the other user's rename stands, and neither phone typed here, for
        // V01 or V02, reaches the table.
        QTest::newRow("vendor renamed, phone typed")
            << u"frmVendorEditor"_s << vendors << u"set|V01|1|乙"_s << u"set|V02|6|777;set|V01|6|555"_s
            << u"供应商编码[V01 甲]"_s << vendorRows << QStringList{u"V01 乙 "_s, u"V02 丁 "_s};
        QTest::newRow("vendor changed, deleted here")
            << u"frmVendorEditor"_s << vendors << u"set|V01|6|888"_s << u"del|V01"_s << u"供应商编码[V01 甲]"_s
            << vendorRows << QStringList{u"V01 甲 888"_s, u"V02 丁 "_s};
        // Both add V10; the other user's 乙 is stored and this editor's 丙 refused.
        QTest::newRow("vendor code added by both")
            << u"frmVendorEditor"_s << vendors << u"add|V10|乙"_s << u"add|V10|丙"_s << u"供应商编码[V10 丙]"_s
            << vendorRows << QStringList{u"V01 甲 "_s, u"V02 丁 "_s, u"V10 乙 "_s};
        // The other user's tax rate 9 stands and the model M6 typed here is not written, leaving
        // cInvStd empty.
        QTest::newRow("inventory tax rate set, model typed")
            << u"frmInventoryEditor"_s
            << QStringList{u"DELETE FROM Inventory"_s,
                           u"INSERT INTO Inventory (cInvCode, cInvName, iTaxRate) VALUES ('I01', '螺丝', 13)"_s}
            << u"set|I01|5|9"_s << u"set|I01|2|M6"_s << u"存货编码[I01 螺丝]"_s
            << u"SELECT cInvCode, COALESCE(cInvStd, ''), iTaxRate FROM Inventory"_s << QStringList{u"I01  9"_s};
        QTest::newRow("department renamed, phone typed")
            << u"frmDepartmentEditor"_s
            << QStringList{u"DELETE FROM Department"_s,
                           u"INSERT INTO Department (cDepCode, cDepName, iDepGrade, bDepEnd) VALUES ('01', '采购', 1, 1)"_s}
            << u"set|01|1|采购部"_s << u"set|01|3|555"_s << u"部门编码[01 采购]"_s
            << u"SELECT cDepCode, cDepName, COALESCE(cDepPhone, '') FROM Department"_s << QStringList{u"01 采购部 "_s};
        // Two rows share cID 01, so the edits name code and value; they change different rows and
        // both stand.
        QTest::newRow("user-defined values changed apart")
            << u"UserDefineEditor"_s << items << u"set|01:北京|1|南京"_s << u"set|01:上海|1|深圳"_s << QString()
            << itemRows << QStringList{u"01 南京"_s, u"01 深圳"_s};
        QTest::newRow("user-defined value changed, deleted here")
            << u"UserDefineEditor"_s << items << u"set|01:北京|1|南京"_s << u"del|01:北京"_s << u"项目[01 北京]"_s
            << itemRows << QStringList{u"01 上海"_s, u"01 南京"_s};
        QTest::newRow("user-defined value added by both")
            << u"UserDefineEditor"_s << items << u"add|02|红"_s << u"add|02|红"_s << u"项目[02 红]"_s << itemRows
            << QStringList{u"01 上海"_s, u"01 北京"_s, u"02 红"_s};
    }
    void savedChangeOfAnotherUserStands()
    {
        QFETCH(QString, form);
        QFETCH(QStringList, setup);
        QFETCH(QString, other);
        QFETCH(QString, mine);
        QFETCH(QString, refused);
        QFETCH(QString, stored);
        QFETCH(QStringList, expected);
        for (const QString &statement : setup)
            db().Execute(statement);
        const ArchiveLayout layout = layoutNamed(form);
        ArchiveEditor editor(layout);
        // This editor loads the rows before the other user saves, so it still shows the old
        // values.
        QVERIFY(editor.Init(db()));
        ArchiveEditor others(layout);
        QVERIFY(others.Init(m_other));
        type(others, other);
        QVERIFY(others.Save());

        type(editor, mine);
        // Save succeeds exactly when the data row names no refused row.
        QCOMPARE(editor.Save(), refused.isEmpty());
        QCOMPARE(storedRows(db(), stored), expected);
        if (refused.isEmpty())
            return;
        // The shown text is built by ShownRows::changedText from the named row.
        QCOMPARE(ModalSeam::shownMessages().last().text, ShownRows::changedText(refused));
        // Each set edit must still show its typed text in the grid after the refusal.
        for (const QString &edit : mine.split(u';'))
            if (const QStringList part = edit.split(u'|'); part[0] == u"set"_s)
                QCOMPARE(editor.grid()->item(rowOf(editor.grid(), part[1].section(u':', 0, 0)), part[2].toInt())->text(),
                         part[3]);
    }

    // The other user's first save of a value not yet committed when this
    // editor's save compares: the value once, and this save refused.
    void valueAddedByBothAtOnce()
    {
        db().Execute(u"DELETE FROM UserDefine"_s);
        ArchiveEditor editor(layoutNamed(u"UserDefineEditor"_s));
        QVERIFY(editor.Init(db()));
        type(editor, u"add|02|红"_s);
        bool saved = true;
        {
            // The other user's insert of 02 红 stays uncommitted inside this transaction while the
            // helper runs this editor's save.
            KdTransaction otherSave(m_other);
            m_other.Execute(u"INSERT INTO UserDefine (cID, cValue) VALUES ('02', '红')"_s);
            // The helper from heldchange.h is handed the account's connect string, the open
            // transaction and this editor's save as a callback.
            commitOnceWaitedHere(m_account.accountConnectString(), otherSave, [&] { saved = editor.Save(); });
        }
        QVERIFY(!saved);
        QCOMPARE(ModalSeam::shownMessages().last().text, ShownRows::changedText(u"项目[02 红]"_s));
        QCOMPARE(storedRows(db(), u"SELECT cID, cValue FROM UserDefine"_s), QStringList{u"02 红"_s});
    }
};

// Plain QTEST_MAIN, hence the test mode set in initTestCase.
QTEST_MAIN(TestArchiveEditors)
#include "tst_db_archiveeditors.moc"
