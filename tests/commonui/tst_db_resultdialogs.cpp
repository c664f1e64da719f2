// The summary and failure list of batch runs, and the three small pickers.
#include "common/sessioncontext.h"
#include "commonui/combos.h"
#include "commonui/pickers.h"
#include "commonui/resultdialogs.h"
#include "db/accountschema.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/kdgrid.h"
#include "platform/modalseam.h"
#include "testdb.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// Returns the named child label's text, or a marker naming the missing label, so an absent label
// shows up as a readable QCOMPARE mismatch instead of a null dereference.
QString label(const QWidget &form, const char *name)
{
    const auto *l = form.findChild<QLabel *>(QLatin1String(name));
    return l ? l->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

QVariant money(const char *text)
{
    // Wraps a Money parsed from text in a QVariant, for binding amounts as query parameters.
    return QVariant::fromValue(Money::fromString(QLatin1String(text)));
}

} // namespace

class TestResultDialogs : public QObject
{
    Q_OBJECT

private:
    // Holds the account store opened in initTestCase; m_dir gives the import test a temporary
    // folder for its own SQLite transfer file.
    TestStore m_store;
    QTemporaryDir m_dir;

    // Every database step goes through the global session, so the windows under test use the same
    // connection the test writes to.
    KdDatabase &db() { return *gSession.oDB; }

private slots:
    void initTestCase()
    {
        // The session database is created and given the account schema before any slot runs,
        // because several slots insert rows that the windows then read.
        gSession.oDB = std::make_unique<KdDatabase>();
        db().Open(m_store.accountConnectString(QStringLiteral("dialogs")));
        AccountSchema::create(db());
        // The session starts on the AR side with local currency 人民币. receiptPicker uses the
        // currency name to tell local from foreign, and voucherMakingCombo switches the side and
        // then restores AR.
        gSession.cFlag = QStringLiteral("AR");
        gSession.cLocalExchName = QStringLiteral("人民币");
        gSession.dStartMonthBegin = QDate(2026, 1, 1);
    }

    void cleanupTestCase() { gSession.oDB.reset(); }
    // ModalSeam is reset before every slot, so the queued dialog handlers start from a clean state
    // each time.
    void init() { ModalSeam::reset(); }

    void batchSummary_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("failures");
        QTest::addColumn<QStringList>("labels");
        // Modes 1 to 4 label an audit, a cancelled audit, a transfer and a batch delete. Success
        // is selected minus failures (10 − 3 = 7), and a transfer counts units (个) rather than
        // documents (张).
        QTest::newRow("audit 10, 3 failed") << 1 << 10 << 3
                                            << QStringList{"本次审核选中单据[10]张", "本次审核成功单据[7]张", "本次审核未成功单据[3]张"};
        QTest::newRow("cancel audit, none failed") << 2 << 4 << 0
                                                   << QStringList{"本次弃审选中单据[4]张", "本次弃审成功单据[4]张", "本次弃审未成功单据[0]张"};
        QTest::newRow("transfer counts units") << 3 << 5 << 1
                                               << QStringList{"本次转账单位有[5]个", "本次转账成功单位[4]个", "本次转账未成功单位[1]个"};
        QTest::newRow("list's batch delete") << 4 << 2 << 1
                                             << QStringList{"本次删除选中单据[2]张", "本次删除成功单据[1]张", "本次删除未成功单据[1]张"};
    }
    void batchSummary()
    {
        QFETCH(int, mode);
        QFETCH(int, selected);
        QFETCH(int, failures);
        QFETCH(QStringList, labels);
        // frmNoImport is the failure list and frmRmtMsg the summary built over it; both take the
        // same mode.
        frmNoImport list;
        list.iType = mode;
        // Each failure is one tab-separated row of document type, number and reason, and the
        // summary counts these rows as its failures.
        for (int i = 0; i < failures; ++i)
            list.KDGrid1()->AddRowText(QStringLiteral("采购专用发票\t%1\t已经审核，不能再次审核。").arg(i));
        frmRmtMsg summary(list);
        summary.iType = mode;
        summary.g_iSelectedCount = selected;
        QStringList shown;
        bool more = false;
        // The handler answers the summary's modal call: it reads the three labels and whether >>
        // is enabled, then accepts, so Show returns without user input.
        ModalSeam::queueDialog([&](QDialog &dialog) {
            shown = {label(dialog, "lblSelected"), label(dialog, "lblSuccess"), label(dialog, "lblFailed")};
            more = dialog.findChild<QPushButton *>(QStringLiteral("cmdFailed"))->isEnabled();
            return int(QDialog::Accepted);
        });
        summary.Show();
        QCOMPARE(shown, labels);
        // >> is enabled only when the list holds at least one failure.
        QCOMPARE(more, failures > 0);
        // In each of these modes, the list has three columns.
        QCOMPARE(list.KDGrid1()->Cols(), 3);
    }

    // The one call a list window makes after a batch audit.
    void batchResultInOneCall()
    {
        QStringList shown;
        ModalSeam::queueDialog([&](QDialog &dialog) {
            shown = {label(dialog, "lblSuccess"), label(dialog, "lblFailed")};
            return int(QDialog::Accepted);
        });
        // ShowBatchResult builds the list and summary itself: three selected with one failure line
        // gives two succeeded and one failed.
        ShowBatchResult(nullptr, ResultMode::Audit, 3, {QStringLiteral("采购专用发票\t0000000001\t已经审核，不能再次审核。")});
        QCOMPARE(shown, (QStringList{"本次审核成功单据[2]张", "本次审核未成功单据[1]张"}));
    }

    // ">>" after a batch audit: the refused documents open on their first
    // column, whose reason is readable whole, however long.
    void failureListOpensOnItsFirstColumn()
    {
        // The longest reason the batch gives: a row changed since listed.
        const QString reason = QStringLiteral("此单据已被其他人修改，现在显示的是修改后的内容，请核对后再审核。");
        // Seeded with impossible values so the compares fail if the nested handler never runs.
        int leftCol = -1, col = -1;
        bool reasonFits = false;
        // Both dialogs are shown so the grid is laid out and can be measured. Clicking >> inside
        // the outer handler makes a second modal call, which the inner handler answers.
        ModalSeam::queueDialog([&](QDialog &summary) {
            summary.show();
            ModalSeam::queueDialog([&](QDialog &failures) {
                failures.show();
                auto *grid = failures.findChild<KdGrid *>(QStringLiteral("KDGrid1"));
                leftCol = grid->LeftCol();
                col = grid->Col();
                // Row 1, column 2 is the first failure's reason cell, and the whole reason must
                // fit its width in the grid's own font.
                reasonFits = grid->fontMetrics().horizontalAdvance(reason) < grid->cellRect(1, 2).width();
                failures.hide();
                return int(QDialog::Rejected);
            });
            summary.findChild<QPushButton *>(QStringLiteral("cmdFailed"))->click();
            summary.hide();
            return int(QDialog::Accepted);
        });
        ShowBatchResult(nullptr, ResultMode::Audit, 3,
                        {QStringLiteral("采购专用发票\t0000000001\t") + reason,
                         QStringLiteral("其他应付单\t0000000002\t") + reason});
        // The grid must be scrolled fully left, with the current column at 0.
        QCOMPARE(leftCol, 0);
        QCOMPARE(col, 0);
        QVERIFY(reasonFits);
    }

    // The close box of the list only hides it while the summary is open;
    // ">>" shows it again with its rows; the log-off flag is left alone.
    void failureListHidesWhileSummaryOpen()
    {
        frmNoImport list;
        list.iType = 1;
        list.KDGrid1()->AddRowText(QStringLiteral("采购普通发票\t0000000002\t单据已被锁定"));
        frmRmtMsg summary(list);
        summary.iType = 1;
        summary.g_iSelectedCount = 2;
        // Set before the run so the test can show that the summary leaves the flag true.
        gbExitOK = true;
        QStringList rowsSeen;
        QString title;
        // Starts true so the check proves that close() actually returned false.
        bool closed = true;
        bool hidden = false;
        ModalSeam::queueDialog([&](QDialog &dialog) {
            dialog.show();
            auto *more = dialog.findChild<QPushButton *>(QStringLiteral("cmdFailed"));
            ModalSeam::queueDialog([&](QDialog &failures) {
                failures.show();
                title = failures.windowTitle();
                // While the summary is open, close() on the list is refused and only hides it.
                closed = failures.close();
                hidden = failures.isHidden();
                return int(QDialog::Rejected);
            });
            more->click();
            // Queued after the first >> returns, so it answers the second >> and reads the
            // document number and the row count: two rows, the heading plus the one failure.
            ModalSeam::queueDialog([&](QDialog &failures) {
                auto *grid = failures.findChild<KdGrid *>(QStringLiteral("KDGrid1"));
                rowsSeen << grid->CellText(1, 1) << QString::number(grid->Rows());
                return int(QDialog::Rejected);
            });
            more->click();
            return int(QDialog::Accepted);
        });
        summary.Show();
        QCOMPARE(title, QStringLiteral("审核不成功单据"));
        QVERIFY(!closed);
        QVERIFY(hidden);
        QCOMPARE(rowsSeen, (QStringList{"0000000002", "2"}));
        QVERIFY(gbExitOK);
        // Once the summary is gone, close() on the list succeeds.
        QVERIFY(list.close());   // the summary is gone: the list closes for good
    }

    void failureListColumnsByMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("cols");
        QTest::addColumn<QString>("fifth");
        // Import mode shows eighteen columns with a customer heading in the fifth; transfer mode
        // shows three columns, so its fifth heading is empty.
        QTest::newRow("import") << 0 << "导入不成功单据" << 18 << "客户";
        QTest::newRow("transfer") << 3 << "转账信息" << 3 << "";
    }
    void failureListColumnsByMode()
    {
        QFETCH(int, mode);
        QFETCH(QString, caption);
        QFETCH(int, cols);
        QFETCH(QString, fifth);
        frmNoImport list;
        list.iType = mode;
        QCOMPARE(list.KDGrid1()->Cols(), cols);
        QCOMPARE(list.windowTitle(), caption);
        QCOMPARE(list.KDGrid1()->CellText(0, 4), fifth);
        list.iType = 2;   // too late: the headings were set at the first use
        QCOMPARE(list.KDGrid1()->Cols(), cols);
    }

    // Import result from the transfer file: Null rows took no part.
    void importSummaryFromTheFile()
    {
        // The transfer file is a separate SQLite database, and the inner block closes it before
        // the summary opens it by path.
        const QString path = m_dir.filePath(QStringLiteral("transfer.db"));
        {
            KdDatabase file;
            file.Open(QStringLiteral("Driver=SQLite;Database=") + path);
            file.Execute(QStringLiteral("CREATE TABLE Ap_CloseBill (cVouchType TEXT, cVouchID TEXT, dVouchDate TEXT,"
                                        " cDwName TEXT, cSSName TEXT, cCode TEXT, csItemCode TEXT, cItemName TEXT,"
                                        " cexch_name TEXT, iexchrate REAL, iAmount_f REAL, iAmount REAL,"
                                        " cBankAccount TEXT, cNoteNo TEXT, cDepName TEXT, cPersonName TEXT,"
                                        " cOperator TEXT, cDigest TEXT, cMsg TEXT, iImported INTEGER)"));
            // Five imported rows, one row with a null flag and two refused rows give the expected
            // 7 selected (the null row is left out), 5 succeeded and 2 failed.
            for (int i = 0; i < 5; ++i)
                file.Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchID, iImported) VALUES (?, 1)"), {i});
            file.Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchID, iImported) VALUES ('x', NULL)"));
            // The two refused rows fill the fields the failure list shows. Types 48 and 49 are
            // shown as names, and the first row has no item code, so its item name must stay
            // blank.
            file.Execute(QStringLiteral(
                "INSERT INTO Ap_CloseBill (cVouchType, cVouchID, dVouchDate, cCode, csItemCode, cItemName, iexchrate,"
                " iAmount_f, iAmount, cMsg, iImported) VALUES"
                " ('48', 'SK-1', '2026-03-02', '1122', NULL, '项目甲', 6.8, 1000, 6800, '客户不存在', 0),"
                " ('49', 'FK-1', '2026-03-03', '2202', 'I01', '项目乙', 1, 12.5, 12.5, '已经存在', 0)"));
        }
        frmNoImport list;
        frmRmtMsg summary(list);
        summary.iType = 0;
        summary.cDBName = path;
        QStringList labels;
        ModalSeam::queueDialog([&](QDialog &dialog) {
            labels = QStringList{label(dialog, "lblSelected"), label(dialog, "lblSuccess"), label(dialog, "lblFailed")};
            // Clicking >> opens the failure list as a second modal call, which this inner handler
            // rejects at once.
            ModalSeam::queueDialog([&](QDialog &) { return int(QDialog::Rejected); });
            dialog.findChild<QPushButton *>(QStringLiteral("cmdFailed"))->click();
            return int(QDialog::Accepted);
        });
        summary.Show();
        QCOMPARE(labels, (QStringList{"本次导入选中单据[7]张", "本次导入成功单据[5]张", "本次导入未成功单据[2]张"}));
        QCOMPARE(list.windowTitle(), QStringLiteral("导入不成功单据"));
        QCOMPARE(list.failedCount(), 2);
        const KdGrid *grid = list.KDGrid1();
        const auto row = [grid](int r) {
            QStringList cells;
            for (int c = 0; c < grid->Cols(); ++c)
                cells << grid->CellText(r, c);
            return cells;
        };
        // the item name only when both the subject and the item are there
        QCOMPARE(row(1).mid(0, 4), (QStringList{"客户不存在", "收款单", "SK-1", "2026-03-02"}));
        // The rate is shown with eight decimals, and the amounts with two decimals and thousands
        // separators.
        QCOMPARE(row(1).mid(8, 3), (QStringList{"6.80000000", "1,000.00", "6,800.00"}));
        // Column 13 holds the item name: empty for the row without an item code, filled for the
        // other.
        QCOMPARE(row(1).at(13), QString());
        QCOMPARE(row(2).at(1), QStringLiteral("付款单"));
        QCOMPARE(row(2).at(13), QStringLiteral("项目乙"));
    }

    void userValuePicker()
    {
        ModalSeam::queueDialog([](QDialog &dialog) {
            auto *list = dialog.findChild<QListWidget *>(QStringLiteral("List1"));
            // QCOMPARE returns from the enclosing function on failure, and this handler returns an
            // int, so the check runs inside an immediately called void lambda.
            [&] { QCOMPARE(dialog.windowTitle(), QStringLiteral("产地参照")); }();
            list->setCurrentRow(1);
            // Pressing Return on row 1 picks 上海, and the handler passes on whatever result the key
            // press left on the dialog.
            QTest::keyClick(list, Qt::Key_Return);
            return dialog.result();
        });
        QCOMPARE(frmUserRef::Pick(nullptr, QStringLiteral("产地"), {QStringLiteral("北京"), QStringLiteral("上海")}),
                 QStringLiteral("上海"));
        // A rejected picker gives empty text.
        ModalSeam::queueDialog([](QDialog &) { return int(QDialog::Rejected); });
        QCOMPARE(frmUserRef::Pick(nullptr, QStringLiteral("产地"), {QStringLiteral("北京")}), QString());
    }

    // The receipt picker writes into the recovery window; the rate only
    // for a foreign currency, and only when the receipt has one.
    void receiptPicker_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("rate");
        QTest::newRow("local currency keeps the rate field") << "人民币" << "keep";
        QTest::newRow("foreign currency takes the receipt's rate") << "美元" << "6.5";
    }
    void receiptPicker()
    {
        QFETCH(QString, currency);
        QFETCH(QString, rate);
        // The receipt number and unit code contain a quote, doubled in the SQL literal, so the
        // picker is exercised on text that contains a quote.
        db().Execute(QStringLiteral("DELETE FROM Ap_CloseBill"));
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cFlag, cVouchType, cVouchID, cDwCode, iPayForOther,"
                                    " iExchRate) VALUES ('AR', '48', 'SK''1', 'C''1', 0, 6.5)"));
        QWidget recovery;
        auto *layout = new QVBoxLayout(&recovery);
        // The recovery window is made of bare widgets carrying the object names the picker looks
        // up: the number and amount boxes, Edit1(0), the rate box and the currency combo.
        for (const char *name : {"Edit1(5)", "Edit1(2)", "Edit1(0)", "edtRate"}) {
            auto *edit = new QLineEdit(&recovery);
            edit->setObjectName(QLatin1String(name));
            layout->addWidget(edit);
        }
        recovery.findChild<QLineEdit *>(QStringLiteral("edtRate"))->setText(QStringLiteral("keep"));
        auto *combo = new QComboBox(&recovery);
        combo->setObjectName(QStringLiteral("Combo1"));
        combo->addItem(currency);
        layout->addWidget(combo);
        const auto text = [&recovery](const char *name) {
            return recovery.findChild<QLineEdit *>(QLatin1String(name))->text();
        };

        frmKmRef picker(&recovery);
        picker.cDwCode = QStringLiteral("C'1");
        picker.Command1_Click();   // only the heading row: nothing happens
        QCOMPARE(picker.result(), 0);
        QVERIFY(text("Edit1(5)").isEmpty());

        // With a data row current, the picker writes its number and amount into the window,
        // disables Edit1(0) and the combo, and accepts. The rate box takes the receipt's rate only
        // for a foreign currency.
        picker.Grid()->AddItem(QStringLiteral("SK'1\t1,200.00"));
        picker.Grid()->SetRow(1);
        picker.Command1_Click();
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        QCOMPARE(text("Edit1(5)"), QStringLiteral("SK'1"));
        QCOMPARE(text("Edit1(2)"), QStringLiteral("1,200.00"));
        QVERIFY(!recovery.findChild<QLineEdit *>(QStringLiteral("Edit1(0)"))->isEnabled());
        QVERIFY(!combo->isEnabled());
        QCOMPARE(text("edtRate"), rate);

        // A second picker on the same window, rejected: cancelling clears both boxes and enables
        // the combo again.
        frmKmRef again(&recovery);
        again.reject();   // Esc: as the cancel button
        QVERIFY(text("Edit1(5)").isEmpty());
        QVERIFY(text("Edit1(2)").isEmpty());
        QVERIFY(combo->isEnabled());
    }

    void customerCredit()
    {
        db().Execute(QStringLiteral("DELETE FROM Ap_CloseBill"));
        // The iFlag 3 row and the AP row are there to show which rows count. The expected 1,299.50
        // is 1500 − 200.5 from the first AR row alone.
        db().Execute(QStringLiteral("INSERT INTO Customer (cCusCode, cCusName, iCusCreLine) VALUES ('C1', '甲', 50000)"));
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (cFlag, cDwCode, iFlag, iDAmount, iCAmount) VALUES"
                                    " ('AR', 'C1', 0, ?, ?), ('AR', 'C1', 3, ?, ?), ('AP', 'C1', 0, ?, ?)"),
                     {money("1500"), money("200.5"), money("999"), money("0"), money("7"), money("0")});
        frmKh window;
        window.cCusCode = QStringLiteral("C1");
        window.Show();
        QCOMPARE(window.txtCreLine->Text(), QStringLiteral("50,000.00"));
        QCOMPARE(window.txtQkAmount->Text(), QStringLiteral("1,299.50"));
        // With no receipts yet, the four date and amount boxes stay empty.
        for (KdEdit *empty : {window.txtJyDate, window.txtJyAmount, window.txtPayDate, window.txtPayAmount})
            QVERIFY2(empty->Text().isEmpty(), qPrintable(empty->objectName()));

        // S1 and S2 share the latest counted date and add up to 100 + 20 = 120.00. S3, with
        // iPayForOther 1, is later but not counted, and S4 is earlier.
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cFlag, cVouchType, cVouchID, cDwCode, iPayForOther,"
                                    " dVouchDate, iAmount) VALUES ('AR', '48', 'S1', 'C1', 0, ?, ?),"
                                    " ('AR', '48', 'S2', 'C1', 2, ?, ?), ('AR', '48', 'S3', 'C1', 1, ?, ?),"
                                    " ('AR', '48', 'S4', 'C1', 0, ?, ?)"),
                     {QDate(2026, 3, 5), money("100"), QDate(2026, 3, 5), money("20"), QDate(2026, 3, 9), money("999"),
                      QDate(2026, 2, 1), money("5")});
        frmKh again;
        again.cCusCode = QStringLiteral("C1");
        again.Show();
        QCOMPARE(again.txtPayDate->Text(), QStringLiteral("2026-03-05"));
        QCOMPARE(again.txtPayAmount->Text(), QStringLiteral("120.00"));
    }

    void voucherMakingCombo_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<bool>("withAll");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QVariant>("lastData");
        // Without 全部, item data runs from 0, so the last of six items holds 5. With 全部 in front,
        // the last item holds no data, while item 1 still holds 1.
        QTest::newRow("payables") << "AP" << false << 6 << "转账制单" << QVariant(5);
        QTest::newRow("receivables") << "AR" << false << 7 << "坏账处理制单" << QVariant(6);
        QTest::newRow("with all: the last kind carries no data") << "AP" << true << 7 << "转账制单" << QVariant();
    }
    void voucherMakingCombo()
    {
        QFETCH(QString, side);
        QFETCH(bool, withAll);
        QFETCH(int, count);
        QFETCH(QString, last);
        QFETCH(QVariant, lastData);
        gSession.cFlag = side;
        QComboBox combo;
        // The stale item shows that the combo is cleared first, since the expected count leaves it
        // out.
        combo.addItem(QStringLiteral("old"));
        FillZDTypeCombo(&combo, withAll);
        QCOMPARE(combo.count(), count);
        QCOMPARE(combo.itemText(0), withAll ? QStringLiteral("全部") : QStringLiteral("发票制单"));
        QCOMPARE(combo.itemText(count - 1), last);
        QCOMPARE(combo.itemData(count - 1), lastData);
        QCOMPARE(combo.itemData(1), QVariant(1));
        // The side is restored so later slots still see receivables.
        gSession.cFlag = QStringLiteral("AR");

        QComboBox fixed;
        // The fixed variant returns true and holds one item more than the AR list, the last being
        // 红票对冲制单.
        QVERIFY(FillZDTypeComboFixed(&fixed, withAll));
        QCOMPARE(fixed.count(), withAll ? 8 : 7);
        QCOMPARE(fixed.itemText(fixed.count() - 1), QStringLiteral("红票对冲制单"));
    }
};

// The moc output included next holds the meta-object code for TestResultDialogs, which is declared
// in this source file.
QELMAR_TEST_MAIN(TestResultDialogs)
#include "tst_db_resultdialogs.moc"
