#include "../vouchers/voucherfixture.h"

#include "platform/modalseam.h"
#include "vouchersui/frmzzpzvoucher.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

// The voucher window offscreen: a purchase invoice's staged voucher is
// checked, changed by keys and saved with F6, on both engines.
class TestZzPzVoucher : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    std::unique_ptr<EngineSession> m_a;
    ZzPubFun m_pubFun;

    EngineContext &a() { return m_a->ctx; }
    KdDatabase &db() { return m_a->account; }

    // Types `text` into a cell of the focused grid as a user does: F2, the
    // text, Enter.
    static void typeInto(QTableWidget *grid, int row, int column, const QString &text)
    {
        grid->setFocus();
        grid->setCurrentCell(row, column);
        QTest::keyClick(grid, Qt::Key_F2);
        QLineEdit *editor = nullptr;
        for (QLineEdit *e : grid->viewport()->findChildren<QLineEdit *>()) {
            if (e->isVisible())
                editor = e;
        }
        QVERIFY2(editor, "no cell editor opened");
        editor->setFocus();
        editor->selectAll();
        // Chinese comes through the input method, not as key presses.
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 128;
        if (ascii)
            QTest::keyClicks(editor, text);
        else
            editor->insert(text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();   // the view commits the edit queued
    }

    // Runs a voucher-making run of invoice P001 with `walk` as the user in
    // the window.
    bool run(const std::function<void(FrmZzPzVoucher &)> &walk)
    {
        ModalSeam::queueDialog([walk](QDialog &d) {
            auto &window = static_cast<FrmZzPzVoucher &>(d);
            window.show();
            window.activateWindow();
            QTest::qWaitForWindowActive(&window);
            walk(window);
            QTest::keyClick(&window, Qt::Key_Escape);
            return int(QDialog::Rejected);
        });
        clsZDList list;
        list.Add(MakeNowRequest(a(), QStringLiteral("01"), QStringLiteral("JZ01P001")));
        FrmZzPzVoucher window;
        return MakeVouchers(a(), list, window);
    }

private slots:
    void initTestCase()
    {
        const QString account = createVoucherAccount(m_store, QStringLiteral("zzpz"));
        m_a = openVoucherSession(m_store, account, QStringLiteral("张三"));
        attachPubFun(*m_a, m_pubFun);
    }

    void init()
    {
        for (const char *table : {"Ap_Detail", "PurBillVouch", "PurBillVouchs", "GL_accvouch", "VouchTmpTable",
                                  "Ap_ZDTmp1", "Ap_ZDTmp2", "LockVouch"})
            db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "13", 1}}, QStringLiteral("JZ01P001"));
        ModalSeam::reset();
    }

    // The staged voucher as the user sees it; the summary changed by keys;
    // F6 saves it under number 0001 and it can no longer be changed.
    void saveByKeys()
    {
        QStringList saved;
        QVERIFY(run([&saved](FrmZzPzVoucher &w) {
            connect(&w, &FrmZzPzVoucher::Save, &w, [&saved](const QString &n) { saved << n; });
            auto *grid = w.findChild<QTableWidget *>(QStringLiteral("grdLines"));
            QCOMPARE(grid->rowCount(), 3);
            QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("1401"));
            QCOMPARE(grid->item(2, 3)->text(), QStringLiteral("113.00"));
            QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblNo"))->text(), QStringLiteral("待定"));
            QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblDebit"))->text(), QStringLiteral("113.00"));
            // The payable line's amount is fixed, the goods line's is not.
            QVERIFY(!(grid->item(2, 3)->flags() & Qt::ItemIsEditable));
            QVERIFY(grid->item(0, 2)->flags() & Qt::ItemIsEditable);
            typeInto(grid, 2, 0, QStringLiteral("购入材料"));
            QTest::keyClick(&w, Qt::Key_F6);
            QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblNo"))->text(), QStringLiteral("0001"));
            QVERIFY(!w.findChild<QPushButton *>(QStringLiteral("btnSave"))->isEnabled());
        }));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT cDigest FROM GL_accvouch WHERE ccode = '2202'")).toString(),
                 QStringLiteral("购入材料"));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT cPZID || cDigest FROM Ap_Detail")).toString(), saved.first() + QStringLiteral("购入材料"));
    }

    // Each line shows its subject's name and its counterparty; an amount
    // typed on the other side takes the line's quantity with it; a parent
    // subject is refused.
    void namesQuantityAndLeafSubjects()
    {
        db().Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, bend, bcus, bsup, cother)"
                                    " VALUES ('14', '存货', 0, 0, 0, '')"));
        QVERIFY(run([](FrmZzPzVoucher &w) {
            auto *grid = w.findChild<QTableWidget *>(QStringLiteral("grdLines"));
            QCOMPARE(grid->item(0, 4)->text(), QStringLiteral("材料采购"));
            QCOMPARE(grid->item(2, 5)->text(), QStringLiteral("华东机械厂"));
            QVERIFY(!(grid->item(0, 4)->flags() & Qt::ItemIsEditable));
            // Only the amounts stand right; names read from the left.
            QCOMPARE(grid->item(0, 2)->textAlignment() & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
            for (int column : {4, 5})
                QCOMPARE(grid->item(0, column)->textAlignment() & Qt::AlignHorizontal_Mask, 0);
            typeInto(grid, 0, 3, QStringLiteral("100"));
            const QVariantMap &line = w.voucherAt(0).lines.at(0);
            QCOMPARE(QStringList({line.value(QStringLiteral("md")).value<Money>().toString(),
                                  line.value(QStringLiteral("mc")).value<Money>().toString(),
                                  line.value(QStringLiteral("nd_s")).toString(), line.value(QStringLiteral("nc_s")).toString()}),
                     QStringList({"0.00", "100.00", "0", "1"}));
            typeInto(grid, 0, 2, QStringLiteral("100"));
            typeInto(grid, 0, 1, QStringLiteral("14"));
            QCOMPARE(grid->item(0, 4)->text(), QStringLiteral("存货"));
            QTest::keyClick(&w, Qt::Key_F6);
            QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblNo"))->text(), QStringLiteral("待定"));
        }));
        QCOMPARE(ModalSeam::shownMessages().size(), 2);
        QCOMPARE(ModalSeam::shownMessages().first().text, QStringLiteral("科目[14]不是末级科目！"));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM GL_accvouch")).toInt(), 0);
        db().Execute(QStringLiteral("DELETE FROM Code WHERE ccode = '14'"));
    }

    // The date is a field of its own: a click, Tab from the top or
    // Shift+Tab from the first line's first cell puts the keys there, never
    // into a line's summary; Tab after the last cell leaves the lines; a date that is no date comes
    // back with a word; the typed date is the saved voucher's, its month its
    // period.
    void dateTakesFocusAndIsSaved()
    {
        QVERIFY(run([](FrmZzPzVoucher &w) {
            auto *date = w.findChild<QLineEdit *>(QStringLiteral("txtDate"));
            auto *grid = w.findChild<QTableWidget *>(QStringLiteral("grdLines"));
            const QString staged = date->text();
            // by keys: Shift+Tab before the first cell, Tab after the last
            grid->setFocus();
            grid->setCurrentCell(0, 0);
            QTest::keyClick(grid, Qt::Key_Backtab);
            QVERIFY(date->hasFocus());
            QTest::keyClick(date, Qt::Key_Tab);
            QVERIFY(grid->hasFocus());
            const int last = grid->horizontalHeader()->logicalIndex(grid->columnCount() - 1);
            grid->setCurrentCell(grid->rowCount() - 1, last);
            QTest::keyClick(grid, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("btnSave"));
            QTest::mouseClick(date, Qt::LeftButton);
            QVERIFY(date->hasFocus());
            date->selectAll();
            QTest::keyClicks(date, QStringLiteral("2026-13-45"));
            QTest::keyClick(date, Qt::Key_Tab);
            QCOMPARE(ModalSeam::shownMessages().value(0).text, QStringLiteral("制单日期非法！"));
            QVERIFY(date->hasFocus());
            QCOMPARE(date->text(), staged);
            date->selectAll();
            QTest::keyClicks(date, QStringLiteral("2026.4.2"));
            QTest::keyClick(date, Qt::Key_Tab);
            QVERIFY(grid->hasFocus());
            QCOMPARE(date->text(), QStringLiteral("2026-04-02"));
            QCOMPARE(grid->item(0, 0)->text().contains(QStringLiteral("2026")), false);
            QTest::keyClick(&w, Qt::Key_F6);
            QVERIFY(date->isReadOnly());
        }));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM GL_accvouch WHERE dbill_date = ? AND iperiod = 4"),
                             {QDate(2026, 4, 2)}).toInt(), 3);
    }

    // Closing with a voucher unsaved asks first; No keeps the window and
    // what was typed, Yes closes it and nothing reaches the ledger.
    void closingUnsavedAsks()
    {
        bool stayed = false;
        QVERIFY(run([&stayed](FrmZzPzVoucher &w) {
            auto *grid = w.findChild<QTableWidget *>(QStringLiteral("grdLines"));
            typeInto(grid, 2, 0, QStringLiteral("kept"));
            ModalSeam::queueAnswer(ModalSeam::No);
            QTest::keyClick(&w, Qt::Key_Escape);
            stayed = w.isVisible() && grid->item(2, 0)->text() == QLatin1String("kept");
            ModalSeam::queueAnswer(ModalSeam::Yes);
        }));
        QVERIFY(stayed);
        QCOMPARE(ModalSeam::shownMessages().size(), 2);
        QCOMPARE(ModalSeam::shownMessages().at(0).text, QStringLiteral("放弃对本凭证的录入或修改吗？"));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM GL_accvouch")).toInt(), 0);
    }

    // Debit unequal to credit, and a subject the line may not take, are
    // refused with the window's words; nothing reaches the ledger.
    void refusals()
    {
        QVERIFY(run([](FrmZzPzVoucher &w) {
            auto *grid = w.findChild<QTableWidget *>(QStringLiteral("grdLines"));
            typeInto(grid, 0, 2, QStringLiteral("99"));
            QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblDebit"))->text(), QStringLiteral("112.00"));
            QTest::keyClick(&w, Qt::Key_F6);
            typeInto(grid, 0, 2, QStringLiteral("100"));
            typeInto(grid, 0, 1, QStringLiteral("2202"));
            QTest::keyClick(&w, Qt::Key_F6);
            QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblNo"))->text(), QStringLiteral("待定"));
        }));
        QStringList texts;
        for (const ModalSeam::ShownMessage &msg : ModalSeam::shownMessages())
            texts << msg.text;
        QCOMPARE(texts, (QStringList{"借贷不平衡，不能保存！", "科目[2202]不能用于此分录！", "放弃对本凭证的录入或修改吗？"}));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM GL_accvouch")).toInt(), 0);
        QVERIFY(db().Scalar(QStringLiteral("SELECT cPZID FROM Ap_Detail")).isNull());
    }
};

QELMAR_TEST_MAIN(TestZzPzVoucher)
#include "tst_db_zzpzvoucher.moc"
