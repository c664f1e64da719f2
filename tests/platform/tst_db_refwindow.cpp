/*
 * Drives the reference window over an account database filled once in initTestCase with five
 * vendors and three departments. Each test queues a callback through ModalSeam that runs in place
 * of the window's modal dialog. The callback reads the grid through listed, sends keys, clicks or
 * buttons, and returns the dialog's result. Show then reports whether a row was taken and fills a
 * RefWindowResult with a code, two texts, a count and a recordset of the taken rows. init resets
 * ModalSeam before every test so that queued callbacks and counted dialogs do not carry over.
 */
#include "testdb.h"

#include "db/accountschema.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/kdrefwindow.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "platform/modalseam.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

// The reference window over a small vendor archive whose codes and names
// hold the characters that SQL text treats specially.
class TestRefWindow : public QObject
{
    Q_OBJECT

private:
    // Supplies the account connect string; m_db stays open for every test, and all of them read
    // the rows inserted once in initTestCase.
    TestStore m_store;
    KdDatabase m_db;

    // Codes shown in the window's list.
    static QStringList listed(KdRefWindow &window, int codeCol = 0)
    {
        QStringList codes;
        const KdGrid *grid = window.grid();
        // Starts at FixedRows so the caption row is skipped; codeCol lets a caller read another
        // column, though every call here reads column 0.
        for (int row = grid->FixedRows(); row < grid->Rows(); ++row)
            codes << grid->TextMatrix(row, codeCol);
        return codes;
    }

private slots:
    void initTestCase()
    {
        m_db.Open(m_store.accountConnectString(QStringLiteral("acc_ref")));
        AccountSchema::create(m_db);
        // Each vendor carries one awkward character: V002's name holds a quote, V003's a percent
        // sign, V004's an underscore, and X'1 has a quote in its code. Only V003 has dEndDate set,
        // which the filter test relies on.
        const QVariantList vendors[] = {
            {QStringLiteral("V001"), QStringLiteral("北方钢铁公司"), QStringLiteral("北钢"), QVariant()},
            {QStringLiteral("V002"), QStringLiteral("O'Neil 贸易"), QStringLiteral("O'Neil"), QVariant()},
            {QStringLiteral("V003"), QStringLiteral("100% 纯棉"), QStringLiteral("纯棉"), QDate(2025, 6, 30)},
            {QStringLiteral("V004"), QStringLiteral("a_b 工作室"), QStringLiteral("ab"), QVariant()},
            {QStringLiteral("X'1"), QStringLiteral("引号编码"), QStringLiteral("引号"), QVariant()},
        };
        for (const QVariantList &v : vendors)
            m_db.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, dEndDate) "
                                        "VALUES (?, ?, ?, ?)"),
                         v);
        // '01' has bDepEnd 0 and its two children have 1, so the custom department query lists
        // just 0101 and 0102.
        m_db.Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName, bDepEnd) VALUES "
                                    "('01', '财务部', 0), ('0101', '会计科', 1), ('0102', '出纳科', 1)"));
    }

    void init() { ModalSeam::reset(); }

    void typedTextIsSearchedAsItself_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("codes");
        // Each row pairs text typed before the window opens with the codes then listed; empty text
        // lists all five.
        QTest::newRow("nothing") << "" << QStringList{"V001", "V002", "V003", "V004", "X'1"};
        QTest::newRow("quote in a name") << "O'N" << QStringList{"V002"};
        QTest::newRow("quote in a code") << "x'" << QStringList{"X'1"};
        // A lone quote matches the quote in V002's name and the one in X'1's code, so it is
        // searched as a character and does not end a string.
        QTest::newRow("a lone quote") << "'" << QStringList{"V002", "X'1"};
        // Percent and underscore are SQL LIKE wildcards; matching only V003 and V004 shows they
        // are searched literally.
        QTest::newRow("percent") << "%" << QStringList{"V003"};
        QTest::newRow("underscore") << "_" << QStringList{"V004"};
        // No vendor contains '!', so the list must be empty: the character matches only itself.
        QTest::newRow("escape mark") << "!" << QStringList{};
        QTest::newRow("Chinese") << "钢铁" << QStringList{"V001"};
        // Lowercase v00 still lists V001 to V004, so the code match ignores case; X'1 does not
        // contain v00.
        QTest::newRow("code without case") << "v00" << QStringList{"V001", "V002", "V003", "V004"};
        // Text shaped like a statement lists nothing, and the test body then counts Vendor rows to
        // show all five remain.
        QTest::newRow("statement text") << "'; DROP TABLE Vendor; --" << QStringList{};
    }

    void typedTextIsSearchedAsItself()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, codes);
        KdRefWindow window(m_db);
        QStringList shown;
        // The callback captures the list and rejects the dialog, so Show returns false and leaves
        // result empty.
        ModalSeam::queueDialog([&](QDialog &) {
            shown = listed(window);
            return int(QDialog::Rejected);
        });
        RefWindowResult result;
        QVERIFY(!window.Show(QStringLiteral("Vendor"), 0, {}, {}, typed, {}, true, result));
        QCOMPARE(shown, codes);
        QCOMPARE(m_db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Vendor")).toInt(), 5);
        QVERIFY(result.code.isEmpty());
        QVERIFY(!result.rows);
        QCOMPARE(result.count, 0);
    }

    void typingInTheWindowNarrowsTheListAndEnterTakesTheRow()
    {
        KdRefWindow window(m_db);
        QString title;
        QStringList captions;
        ModalSeam::queueDialog([&](QDialog &dialog) {
            title = dialog.windowTitle();
            for (int col = 0; col < window.grid()->Cols(); ++col)
                captions << window.grid()->TextMatrix(0, col);
            // o' matches only V002, ignoring case; Down moves focus from the find box into the
            // list, and Return takes the current row and closes the dialog with its result.
            QTest::keyClicks(window.findBox(), QStringLiteral("o'"));
            QTest::keyClick(window.findBox(), Qt::Key_Down);      // into the list
            QTest::keyClick(window.grid(), Qt::Key_Return);
            return dialog.result();
        });
        RefWindowResult result;
        // The archive is named in lower case and still resolves to the vendor archive with its
        // title and three captions.
        QVERIFY(window.Show(QStringLiteral("vendor"), 0, {}, {}, {}, {}, true, result));
        QCOMPARE(title, QStringLiteral("供应商参照"));
        QCOMPARE(captions, (QStringList{"供应商编码", "供应商名称", "供应商简称"}));
        QCOMPARE(result.code, QStringLiteral("V002"));
        QCOMPARE(result.text1, QStringLiteral("O'Neil 贸易"));
        QCOMPARE(result.text2, QStringLiteral("O'Neil"));
        QCOMPARE(result.count, 1);
        QVERIFY(result.rows);
        // rows holds only the taken row, and its fields are read by column name.
        QCOMPARE(result.rows->RecordCount(), 1);
        QCOMPARE(result.rows->Text(QStringLiteral("cVenAbbName")), QStringLiteral("O'Neil"));
    }

    void filterAndItsBoundValues()
    {
        KdRefWindow window(m_db);
        QStringList shown;
        int cols = 0;
        ModalSeam::queueDialog([&](QDialog &) {
            shown = listed(window);
            cols = window.grid()->Cols();
            return int(QDialog::Rejected);
        });
        RefWindowResult result;
        // Counterparties without a stop date, less one named by a bound value;
        // code and name only.
        window.Show(QStringLiteral("Vendor"), 0, {}, {}, {}, QStringLiteral(" dEndDate IS NULL AND cVenCode <> ?"), false,
                    result, {QStringLiteral("X'1")});
        QCOMPARE(shown, (QStringList{"V001", "V002", "V004"}));
        QCOMPARE(cols, 2);
    }

    void queryWithCaptionsAndItsOwnCondition()
    {
        KdRefWindow window(m_db);
        QStringList shown, captions;
        ModalSeam::queueDialog([&](QDialog &dialog) {
            shown = listed(window);
            captions << window.grid()->TextMatrix(0, 0) << window.grid()->TextMatrix(0, 1);
            QTest::keyClick(window.grid(), Qt::Key_Down);
            // Down moves from 0101 to 0102; double-clicking that row's second cell takes it, as
            // Return does.
            QTest::mouseDClick(window.grid()->viewport(), Qt::LeftButton, {},
                               window.grid()->cellRect(window.grid()->Row(), 1).center());
            return dialog.result();
        });
        RefWindowResult result;
        // The own query already has a WHERE, and the condition with its bound value is added to it
        // without excluding any department; the comma-separated captions name the two columns.
        QVERIFY(window.Show(QStringLiteral("Department"), 0,
                            QStringLiteral("select Department.cDepCode,Department.cDepName from Department WHERE bDepEnd=1 "),
                            QStringLiteral("部门编码,部门名称"), {}, QStringLiteral("cDepName <> ?"), false, result,
                            {QStringLiteral("无此部门")}));
        QCOMPARE(shown, (QStringList{"0101", "0102"}));
        QCOMPARE(captions, (QStringList{"部门编码", "部门名称"}));
        QCOMPARE(result.code, QStringLiteral("0102"));
        QCOMPARE(result.text1, QStringLiteral("出纳科"));
        // The query returns only code and name, so there is no second text.
        QVERIFY(result.text2.isEmpty());
    }

    void severalRowsTicked()
    {
        KdRefWindow window(m_db);
        QString tickCaption;
        ModalSeam::queueDialog([&](QDialog &dialog) {
            KdGrid *grid = window.grid();
            // Mode 1 puts a tick column first, so column 0 holds its caption and not the code.
            tickCaption = grid->TextMatrix(0, 0);
            QTest::keyClick(grid, Qt::Key_Down);
            // Typed v lists V001 to V004 with the list starting on V001, so one Down reaches V002.
            QTest::keyClick(grid, Qt::Key_Space);             // V002
            QTest::keyClick(grid, Qt::Key_Down);
            QTest::keyClick(grid, Qt::Key_Down);
            QTest::keyClick(grid, Qt::Key_Space);             // V004
            QTest::keyClick(grid, Qt::Key_Up);                // the current row is not ticked
            window.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
            return dialog.result();
        });
        RefWindowResult result;
        QVERIFY(window.Show(QStringLiteral("Vendor"), 1, {}, {}, QStringLiteral("v"), {}, false, result));
        QCOMPARE(tickCaption, QStringLiteral("选择"));
        QCOMPARE(result.count, 2);
        // code is the first ticked row, not the current V003, and rows holds the ticked rows in
        // list order.
        QCOMPARE(result.code, QStringLiteral("V002"));
        QStringList codes;
        for (result.rows->MoveFirst(); !result.rows->IsEOF(); result.rows->MoveNext())
            codes << result.rows->Text(QStringLiteral("cVenCode"));
        QCOMPARE(codes, (QStringList{"V002", "V004"}));

        // All ticked at once.
        KdRefWindow again(m_db);
        ModalSeam::queueDialog([&](QDialog &dialog) {
            // A typed quote lists V002 and X'1; cmdAll ticks both, so count and RecordCount are 2.
            again.findChild<QPushButton *>(QStringLiteral("cmdAll"))->click();
            again.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
            return dialog.result();
        });
        QVERIFY(again.Show(QStringLiteral("Vendor"), 1, {}, {}, QStringLiteral("'"), {}, false, result));
        QCOMPARE(result.count, 2);
        QCOMPARE(result.rows->RecordCount(), 2);
    }

    void emptyListTakesNothingAndUnknownArchiveFails()
    {
        KdRefWindow window(m_db);
        ModalSeam::queueDialog([&](QDialog &dialog) {
            window.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();   // nothing to take
            return dialog.result();
        });
        RefWindowResult result;
        // No vendor matches, so OK has no row to take and Show returns false.
        QVERIFY(!window.Show(QStringLiteral("Vendor"), 0, {}, {}, QStringLiteral("无此供应商"), {}, true, result));
        QVERIFY(result.code.isEmpty());

        KdRefWindow unknown(m_db);
        // An unknown archive throws KdError before any dialog is shown, so ModalSeam has counted
        // only the first window's dialog.
        QVERIFY_THROWS_EXCEPTION(KdError, unknown.Show(QStringLiteral("Nothing"), 0, {}, {}, {}, {}, true, result));
        QVERIFY(ModalSeam::shownDialogs().size() == 1);
    }
};

QELMAR_TEST_MAIN(TestRefWindow)
#include "tst_db_refwindow.moc"
