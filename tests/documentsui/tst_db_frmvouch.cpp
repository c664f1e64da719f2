/*
 * Exercises the document list frmVouch and its filter dialog frmVouchTJ end to end on a host
 * account. The launcher OpenVouchTJ opens the filter, and a ModalSeam handler queued beforehand
 * fills its controls and presses OK; frmVouch::openList() then returns the list that opened, or
 * null. The slots check the filter's validation, the grid's rows with their totals row and count,
 * marks, batch audit, cancel audit and delete with their result dialogs, and refusals when an
 * OtherClerk session audits or changes a document after the list showed it. They also check
 * locating, opening cards through WindowRegistry factories, column widths, and fetching of long
 * lists. initTestCase seeds vendors V01 and V02, documents 0001 to 0003 and invoice F001; slots
 * remove rows they add, and cleanup closes the list, which gives up the AP0501 task the list holds
 * through goLogin.
 */
#include "../host/hostaccount.h"
#include "../common/testmoney.h"
#include "../documents/storeddocument.h"
#include "../ledger/ledgerfixture.h"
#include "gridtext.h"
#include "otherclerk.h"

#include "common/archivelookups.h"
#include "common/helddocument.h"
#include "common/sessioncontext.h"
#include "common/vouchlocks.h"
#include "documentsui/frmvouch.h"
#include "documentsui/frmvouchtj.h"
#include "host/clsproductfacade.h"
#include "host/launchers.h"
#include "host/windowregistry.h"
#include "ledger/cancelaudit.h"
#include "ledger/posting.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/kdgrid.h"
#include "platform/kdlogin.h"
#include "platform/modalseam.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>

namespace {

template <typename T>
T *child(QWidget &form, const char *name)
{
    // Aborts the whole run with the missing control's name, so a renamed control is reported by
    // name rather than by a crash at its first use.
    T *found = form.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

QStringList messages()
{
    // Only the texts, in the order shown since the last ModalSeam::reset().
    QStringList texts;
    for (const ModalSeam::ShownMessage &m : ModalSeam::shownMessages())
        texts << m.text;
    return texts;
}

// True when the session held the task; it holds it no more afterwards.
bool held(const QString &task)
{
    // Ending the task with mode 0 is what clears it; TaskBeginAgain below starts it again with -1
    // for a list that must keep holding it.
    bool ended = false;
    goLogin->TaskExec(task, 0, 0, ended);
    return ended;
}

} // namespace

// The document list and its filter, driven through their controls from
// the launcher on, on an account with a few other payable documents.
class TestDocumentList : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;

    void addVouch(const char *number, const char *date, const char *vendor, const char *amount, bool audited = false)
    {
        // Blue P0 documents with bD_C 0, whose original, local and remaining amounts all equal
        // `amount`. An audited document gets the other clerk's name in cCheckMan; an unaudited one
        // gets NULL.
        m_account.account().Execute(
            QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                           " iExchRate, bD_C, iAmount_f, iAmount, iRAmount_f, iRAmount, cCheckMan, cFlag, bStartFlag)"
                           " VALUES (?, 'P0', ?, ?, ?, '人民币', 1, 0, ?, ?, ?, ?, ?, 'AP', 0)"),
            {QStringLiteral("P0") + QLatin1String(number), QLatin1String(number),
             QDate::fromString(QLatin1String(date), Qt::ISODate), QLatin1String(vendor), mv(amount), mv(amount),
             mv(amount), mv(amount), audited ? QVariant(QStringLiteral("李四")) : QVariant()});
    }

    // Opens the list through the launcher; `fill` sets the filter's fields
    // before OK is pressed.
    // The list of the filter as `fill` sets it, of the other payables
    // ("P0") alone unless `allTypes` keeps the filter's own default.
    frmVouch *openList(const std::function<void(frmVouchTJ &)> &fill = {}, bool allTypes = false)
    {
        // The P0 entry is chosen by prefix before `fill` runs, so `fill` may still change the
        // type. The handler returns the result the dialog set on OK: a refused check leaves it
        // unaccepted and no list opens.
        ModalSeam::queueDialog([fill, allTypes](QDialog &d) {
            auto &dialog = static_cast<frmVouchTJ &>(d);
            if (!allTypes) {
                auto *types = child<QComboBox>(dialog, "CboVouchType");
                types->setCurrentIndex(types->findText(QStringLiteral("P0"), Qt::MatchStartsWith));
            }
            if (fill)
                fill(dialog);
            child<QPushButton>(dialog, "cmdOK")->click();
            return dialog.result();
        });
        // The list is taken from frmVouch::openList() after the launcher returns.
        OpenVouchTJ();
        return frmVouch::openList();
    }

    // The stored document "D1" of vendor "C01", gone again with the guard.
    auto storedDocument()
    {
        // The caller must keep the returned guard in a named variable, e.g. removeDocument. The
        // rows are then removed at the end of the slot, lines and postings before the head and the
        // head before its vendor. The lambda captures the account's database by reference, which
        // outlives every slot.
        KdDatabase &db = m_account.account();
        db.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('C01', '丙公司', '丙')"));
        addStoredDocument(db, QStringLiteral("P0"));
        return qScopeGuard([&db] {
            for (const char *sql : {"DELETE FROM Ap_Detail", "DELETE FROM Ap_Vouchs WHERE cLink = 'P0D1'",
                                    "DELETE FROM Ap_Vouch WHERE cVouchID = 'D1'",
                                    "DELETE FROM Vendor WHERE cVenCode = 'C01'"})
                db.Execute(QLatin1String(sql));
        });
    }

    // Reads the batch result's three labels and, through its button, the
    // rows of its failure list ("type|number|reason").
    static void queueBatchResult(QStringList &labels, QStringList &failures)
    {
        // The failure-list handler is queued before cmdFailed is clicked, because that click opens
        // the second modal dialog at once, inside the first handler. Row 0 of the failure grid is
        // its header, so reading starts at row 1.
        ModalSeam::queueDialog([&](QDialog &d) {
            labels.clear();
            for (const char *name : {"lblSelected", "lblSuccess", "lblFailed"})
                labels << child<QLabel>(d, name)->text();
            ModalSeam::queueDialog([&](QDialog &f) {
                auto *grid = child<KdGrid>(f, "KDGrid1");
                for (int row = 1; row < grid->Rows(); ++row)
                    failures << QStringList{grid->TextMatrix(row, 0), grid->TextMatrix(row, 1), grid->TextMatrix(row, 2)}
                                    .join(QLatin1Char('|'));
                return int(QDialog::Accepted);
            });
            child<QPushButton>(d, "cmdFailed")->click();
            return int(QDialog::Accepted);
        });
    }

    // Starts below the header row and includes the totals row when there is one, which is why the
    // expected lists end with the totals value.
    static QStringList column(frmVouch &list, int col)
    {
        QStringList cells;
        for (int row = 1; row < list.grid()->Rows(); ++row)
            cells << list.grid()->TextMatrix(row, col);
        return cells;
    }

private slots:
    void initTestCase()
    {
        KdDatabase &db = m_account.account();
        db.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES"
                                  " ('V01', '甲公司', '甲'), ('V02', '乙公司', '乙')"));
        addVouch("0001", "2026-03-02", "V01", "1234.50");
        addVouch("0002", "2026-03-04", "V02", "1000");
        addVouch("0003", "2026-03-06", "V01", "200", true);
        // F001 is a type 01 purchase invoice of V02 for 113; it is listed only when the filter
        // asks for type 01.
        db.Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode,"
                                  " cexch_name, cExchRate, bNegative, bFirst) VALUES (1, '01', 'F001', ?, 'V02',"
                                  " '人民币', 1, 0, 0)"),
                   {QDate(2026, 3, 3)});
        db.Execute(QStringLiteral("INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriSum, iSum)"
                                  " VALUES (1, 1, 'I1', 1, ?, ?)"),
                   {mv("113"), mv("113")});
        // Logs in after seeding, so the first list already sees every row.
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
    }

    void init() { ModalSeam::reset(); }

    void cleanup()
    {
        // A list that refuses to close fails the slot here instead of leaking into the next one.
        if (frmVouch *list = frmVouch::openList())
            list->close();
        QVERIFY(!frmVouch::openList());
    }

    void cleanupTestCase() { m_facade.LogOff(); }

    // The filter offers every type, the blank one (all types) first and
    // chosen; OK on the other payables: unaudited documents, a totals row,
    // the count, and the list holds the rights task.
    void defaultsAndTotals()
    {
        // allTypes keeps the filter's own type choice, so the handler can check that the blank
        // entry is first and selected before picking P0 itself.
        frmVouch *list = openList([](frmVouchTJ &d) {
            auto *types = child<QComboBox>(d, "CboVouchType");
            QCOMPARE(types->currentIndex(), 0);
            QCOMPARE(types->currentText(), QString());
            QVERIFY(types->findText(QStringLiteral("01"), Qt::MatchStartsWith) > 0);
            types->setCurrentIndex(types->findText(QStringLiteral("P0"), Qt::MatchStartsWith));
        }, true);
        QVERIFY(list);
        QCOMPARE(list->filter.iCheck, 2);
        QCOMPARE(list->filter.cVouchType, QStringLiteral("P0"));
        QVERIFY(list->filter.bDir.isNull());
        // The default filter leaves out audited 0003. The totals row has an empty number and the
        // sum 1,234.50 + 1,000.00 = 2,234.50.
        QCOMPARE(column(*list, frmVouch::ColVouchID), (QStringList{"0001", "0002", ""}));
        QCOMPARE(column(*list, frmVouch::ColAuditor).last(), QStringLiteral("合计"));
        QCOMPARE(column(*list, frmVouch::ColAmount_f), (QStringList{"1,234.50", "1,000.00", "2,234.50"}));
        QCOMPARE(column(*list, frmVouch::ColRAmount), (QStringList{"1,234.50", "1,000.00", "2,234.50"}));
        QCOMPARE(column(*list, frmVouch::ColDwName).first(), QStringLiteral("甲"));
        QCOMPARE(child<QLineEdit>(*list, "txtNum")->text(), QStringLiteral("2"));
        // 13 columns while purchasing is not started; withPurchasing expects 14 with the
        // reimbursement date.
        QCOMPARE(list->grid()->Cols(), 13);   // no reimbursement date without purchasing
        QVERIFY(!list->button(QStringLiteral("Sign"))->isEnabled());
        QVERIFY(list->button(QStringLiteral("SelectAll"))->isEnabled());
        // The main window's menus reach the list by name.
        list->button(QStringLiteral("Refresh"))->setText(QString());
        QVERIFY(QMetaObject::invokeMethod(list, "TBReDraw"));
        QCOMPARE(list->button(QStringLiteral("Refresh"))->text(), QStringLiteral("刷新"));
        QVERIFY(QMetaObject::invokeMethod(list, "PrnSet", Q_ARG(int, 1)));

        // A row the card appends below the totals: the totals move to the end.
        list->grid()->AddItem(QStringLiteral("\t\t其他应付单\t0009\t2026-03-20\t乙\t人民币\t10.00\t10.00\t10.00\t10.00"));
        QVERIFY(QMetaObject::invokeMethod(list, "SetHJ"));   // as the card calls it
        QCOMPARE(column(*list, frmVouch::ColVouchID), (QStringList{"0001", "0002", "0009", ""}));
        QCOMPARE(column(*list, frmVouch::ColAmount).last(), QStringLiteral("2,244.50"));
        QCOMPARE(child<QLineEdit>(*list, "txtNum")->text(), QStringLiteral("3"));

        QVERIFY(list->close());
        // Closing the list has ended the AP0501 task.
        QVERIFY(held(QStringLiteral("AP0501")) == false);
    }

    // Typed names become codes; bad texts are refused with the focus on them.
    void filterChecks_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Each row puts one bad text in one control and expects exactly one message.
        QTest::newRow("vendor") << "txtDwCode2" << "丁" << "供应商非法！";
        QTest::newRow("date") << "txtVouchDate1" << "2026.13.01" << "日期非法！";
        QTest::newRow("day beyond the month") << "txtVouchDate2" << "2026-02-30" << "日期非法！";
        QTest::newRow("amount") << "txtAmount1" << "12x" << "金额不合法！";
        QTest::newRow("department") << "txtDep" << "无此部门" << "部门非法！";
        QTest::newRow("person") << "txtPsn" << "无此人" << "业务员非法！";
    }
    void filterChecks()
    {
        QFETCH(QString, control);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // The handler shows the dialog so its focus can be checked. The compares run in an inner
        // lambda because QCOMPARE returns from the function it is in, which must return void,
        // while the handler returns an int.
        ModalSeam::queueDialog([&](QDialog &d) {
            d.show();
            KdEdit *field = d.findChild<KdEdit *>(control);
            field->setText(text);
            child<QPushButton>(d, "cmdOK")->click();
            [&] {
                QCOMPARE(messages(), QStringList{message});
                QVERIFY(d.isVisible());
                QCOMPARE(d.focusWidget(), field);
            }();
            d.reject();
            return int(QDialog::Rejected);
        });
        OpenVouchTJ();
        // A rejected filter opens no list.
        QVERIFY(!frmVouch::openList());
        // Cancelled with no list open: the task has ended.
        QVERIFY(!held(QStringLiteral("AP0501")));
    }

    void filterNormalisesAndNarrows()
    {
        frmVouch *list = openList([](frmVouchTJ &d) {
            child<KdEdit>(d, "txtDwCode1")->setText(QStringLiteral("甲"));
            // Full-width digits and separators, as typed with an input method, are accepted and
            // stored as a QDate; reopening the filter shows the date in ISO form.
            child<KdEdit>(d, "txtVouchDate1")->setText(QStringLiteral("２０２６．３．１"));   // as input methods type it
            child<QCheckBox>(d, "chkChecked")->click();
            child<QComboBox>(d, "CboDirection")->setCurrentIndex(1);
        });
        QVERIFY(list);
        // The vendor's abbreviation typed into the field is replaced by its code.
        QCOMPARE(list->filter.cDwCode1, QStringLiteral("V01"));
        QCOMPARE(list->filter.dVouchDate1, std::optional<QDate>(QDate(2026, 3, 1)));
        QVERIFY(!list->filter.dVouchDate2);
        // Ticking chkChecked changes iCheck from the default 2 to 3, which brings the audited 0003
        // into the list. CboDirection index 1 stores bDir 1.
        QCOMPARE(list->filter.iCheck, 3);
        QCOMPARE(list->filter.bDir, QVariant(1));
        QCOMPARE(column(*list, frmVouch::ColVouchID), (QStringList{"0001", "0003", ""}));
        QCOMPARE(column(*list, frmVouch::ColAuditor), (QStringList{"", "李四", "合计"}));

        // Filter again shows the fields as they were; Cancel keeps the list.
        ModalSeam::queueDialog([](QDialog &d) {
            [&] {
                QCOMPARE(child<KdEdit>(d, "txtDwCode1")->text(), QStringLiteral("V01"));
                QCOMPARE(child<KdEdit>(d, "txtVouchDate1")->text(), QStringLiteral("2026-03-01"));
                QVERIFY(child<QCheckBox>(d, "chkChecked")->isChecked());
            }();
            child<QPushButton>(d, "cmdCancel")->click();
            return int(QDialog::Rejected);
        });
        list->button(QStringLiteral("Filter"))->trigger();
        // Both openings of the filter are recorded, and a cancelled second one keeps the same list
        // with its header, two documents and totals row.
        QCOMPARE(ModalSeam::shownDialogs(), (QStringList{"frmVouchTJ", "frmVouchTJ"}));
        QCOMPARE(frmVouch::openList(), list);
        QCOMPARE(list->grid()->Rows(), 4);
        // held() ends the task; TaskBeginAgain gives it back so the list still holds it when
        // cleanup closes it.
        QVERIFY(held(QStringLiteral("AP0501")));
        QVERIFY(TaskBeginAgain());
    }

    void marksButtonsAndRows()
    {
        // Number 9 matches no document.
        frmVouch *list = openList([](frmVouchTJ &d) { child<KdEdit>(d, "txtVouchID1")->setText(QStringLiteral("9")); });
        QVERIFY(list);
        // Nothing listed: no totals row, count 0, nothing to print or mark.
        QCOMPARE(list->grid()->Rows(), 1);
        QCOMPARE(child<QLineEdit>(*list, "txtNum")->text(), QStringLiteral("0"));
        for (const char *key : {"Print", "Preview", "Output", "PrintSet", "SelectAll", "CancelAll", "Sign", "CancelSign"})
            QVERIFY2(!list->button(QLatin1String(key))->isEnabled(), key);

        // The filter is reopened from the list with the number cleared, so all three rows come
        // back.
        ModalSeam::queueDialog([](QDialog &d) {
            child<KdEdit>(d, "txtVouchID1")->clear();
            child<QPushButton>(d, "cmdOK")->click();
            return d.result();
        });
        list->button(QStringLiteral("Filter"))->trigger();
        QCOMPARE(list->grid()->Rows(), 4);
        // A double click on the mark column toggles the mark; on the totals row nothing.
        emit list->grid()->DblClick(1, frmVouch::ColMark);
        QCOMPARE(list->grid()->TextMatrix(1, frmVouch::ColMark), QStringLiteral("Y"));
        QVERIFY(list->button(QStringLiteral("CancelAll"))->isEnabled());
        emit list->grid()->DblClick(3, frmVouch::ColMark);
        QCOMPARE(list->grid()->TextMatrix(3, frmVouch::ColMark), QString());
        list->button(QStringLiteral("SelectAll"))->trigger();
        QCOMPARE(column(*list, frmVouch::ColMark), (QStringList{"Y", "Y", ""}));
        // SelectAll turns itself off once every document row is marked.
        QVERIFY(!list->button(QStringLiteral("SelectAll"))->isEnabled());
        list->button(QStringLiteral("CancelAll"))->trigger();
        QCOMPARE(column(*list, frmVouch::ColMark), (QStringList{"", "", ""}));

        // A row opens its card; one deleted meanwhile is reported.
        QStringList opened;
        // The factory replaces the card window. The list sets cTypeCode, cVouchNo and bDirection
        // on whatever widget the factory returns, and `opened` counts the calls.
        WindowRegistry::set(QStringLiteral("frmVouchLr"), [&opened](QWidget *parent) {
            auto *card = new QWidget(parent);
            card->setObjectName(QStringLiteral("frmVouchLr"));
            opened << QString();
            return card;
        });
        list->grid()->SetRow(2);
        emit list->grid()->DblClick(2, frmVouch::ColVouchID);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(list->VouchStatus, 0);
        QWidget *card = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmVouchLr") && w->isVisible())
                card = w;
        QVERIFY(card);
        QCOMPARE(card->property("cTypeCode").toString(), QStringLiteral("P0"));
        QCOMPARE(card->property("cVouchNo").toString(), QStringLiteral("0002"));
        // A document stored with bD_C 0 opens with direction true.
        QCOMPARE(card->property("bDirection").toBool(), true);
        card->close();

        // The row is deleted in the database under the list. Vouch checks the row before opening,
        // reports it gone, and does not call the factory again.
        m_account.account().Execute(QStringLiteral("DELETE FROM Ap_Vouch WHERE cVouchID = '0001'"));
        list->grid()->SetRow(1);
        list->button(QStringLiteral("Vouch"))->trigger();
        QCOMPARE(messages(), QStringList{QStringLiteral("可能其他人已经将当前单据删除，请执行刷新功能后再试。")});
        QCOMPARE(opened.size(), 1);
        // Reloading drops the deleted row. The factory is cleared and 0001 re-added so later slots
        // see the seeded documents again.
        QVERIFY(QMetaObject::invokeMethod(list, "LoadVData"));   // as the card reloads it
        QCOMPARE(column(*list, frmVouch::ColVouchID), (QStringList{"0002", ""}));
        WindowRegistry::set(QStringLiteral("frmVouchLr"), {});
        addVouch("0001", "2026-03-02", "V01", "1234.50");
    }

    // The side's invoices follow the document types in the type list.
    void invoicesAreListedByTheirType()
    {
        frmVouch *list = openList([](frmVouchTJ &d) {
            auto *types = child<QComboBox>(d, "CboVouchType");
            // The invoice type is chosen by its full text, code and name together.
            types->setCurrentIndex(types->findText(QStringLiteral("01 专用发票")));
        });
        QVERIFY(list);
        QCOMPARE(column(*list, frmVouch::ColVouchID), (QStringList{"F001", ""}));
        QCOMPARE(column(*list, frmVouch::ColTypeName).first(), QStringLiteral("专用发票"));
        // The totals row carries F001's 113.00.
        QCOMPARE(column(*list, frmVouch::ColAmount).last(), QStringLiteral("113.00"));
        QString type;
        WindowRegistry::set(QStringLiteral("frmVouchLr"), [](QWidget *parent) {
            auto *card = new QWidget(parent);
            card->setObjectName(QStringLiteral("frmVouchLr"));
            return card;
        });
        list->grid()->SetRow(1);
        // The card is opened with the invoice's own type 01, not with P0.
        list->OpenCurrentVouch();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("frmVouchLr") && w->isVisible()) {
                type = w->property("cTypeCode").toString();
                w->close();
            }
        }
        WindowRegistry::set(QStringLiteral("frmVouchLr"), {});
        QCOMPARE(type, QStringLiteral("01"));
    }

    // With purchasing started: the reimbursement marks show, "已报销" alone
    // is ticked, and the list has the reimbursement date.
    void withPurchasing()
    {
        // Set only while the filter opens, and reset before any compare, so a failing check cannot
        // leave purchasing started for later slots.
        gSession.bPUStarted = true;
        frmVouch *list = openList([](frmVouchTJ &d) {
            [&] {
                QVERIFY(child<QCheckBox>(d, "chkSettled")->isChecked());
                QVERIFY(!child<QCheckBox>(d, "chkNoSettle")->isChecked());
                QVERIFY(!child<QCheckBox>(d, "chkSettled")->isHidden());
            }();
            // Unticking the only ticked mark of a pair ticks the other.
            child<QCheckBox>(d, "chkSettled")->click();
            child<QCheckBox>(d, "chkNoCheck")->click();
        });
        gSession.bPUStarted = false;
        QVERIFY(list);
        QCOMPARE(list->filter.iSettle, 2);
        QCOMPARE(list->filter.iCheck, 1);
        // The extra column is the reimbursement date, with its header at ColSDate.
        QCOMPARE(list->grid()->Cols(), 14);
        QCOMPARE(list->grid()->TextMatrix(0, frmVouch::ColSDate), QStringLiteral("报销日期"));
        QCOMPARE(column(*list, frmVouch::ColVouchID), (QStringList{"0003", ""}));
    }

    // The launcher only brings an open list to the front.
    void secondLaunchKeepsTheList()
    {
        frmVouch *list = openList();
        QVERIFY(list);
        // Reset so that shownDialogs() holds only what the second launch opens: nothing.
        ModalSeam::reset();
        OpenVouchTJ();
        QVERIFY(ModalSeam::shownDialogs().isEmpty());
        QCOMPARE(frmVouch::openList(), list);
    }

    // Esc on the list leaves it, as 退出 does.
    void escapeLeavesTheList()
    {
        frmVouch *list = openList();
        QVERIFY(list);
        // Escape reaches the list only when its window is active and the grid has focus.
        QApplication::setActiveWindow(list);
        QVERIFY(QTest::qWaitForWindowActive(list));
        list->grid()->setFocus();
        QTest::keyClick(list->grid(), Qt::Key_Escape);
        QVERIFY(!frmVouch::openList());
    }

    // A reversed date range is refused, not answered with an empty list.
    void reversedDateRange()
    {
        // An end date before the start date is refused, with focus moved to the end date.
        ModalSeam::queueDialog([](QDialog &d) {
            d.show();
            child<KdEdit>(d, "txtVouchDate1")->setText(QStringLiteral("2026-03-05"));
            child<KdEdit>(d, "txtVouchDate2")->setText(QStringLiteral("2026-03-01"));
            child<QPushButton>(d, "cmdOK")->click();
            [&] {
                QCOMPARE(messages(), QStringList{QStringLiteral("截止日期不能早于起始日期，请重新输入。")});
                QCOMPARE(d.focusWidget(), child<KdEdit>(d, "txtVouchDate2"));
            }();
            d.reject();
            return int(QDialog::Rejected);
        });
        OpenVouchTJ();
        QVERIFY(!frmVouch::openList());
    }

    // Three marked rows, one audited already: two audited, one listed with
    // its reason, every mark cleared and the current row kept; cancel audit
    // of the two gives the account back as it was.
    void batchAuditAndCancel()
    {
        // chkChecked includes the audited 0003, so all three documents can be marked.
        frmVouch *list = openList([](frmVouchTJ &d) { child<QCheckBox>(d, "chkChecked")->click(); });
        QVERIFY(list);
        QCOMPARE(column(*list, frmVouch::ColVouchID), (QStringList{"0001", "0002", "0003", ""}));
        // Row 2 is made current first, to show that the batch keeps it.
        list->grid()->SetRow(2);
        list->button(QStringLiteral("SelectAll"))->trigger();
        QStringList labels, failures;
        queueBatchResult(labels, failures);
        list->button(QStringLiteral("Sign"))->trigger();
        // Three marked, two audited, one refused: 0003 was already audited.
        QCOMPARE(labels, (QStringList{"本次审核选中单据[3]张", "本次审核成功单据[2]张", "本次审核未成功单据[1]张"}));
        QCOMPARE(failures, QStringList{"其他应付单|0003|已经审核，不能再次审核。"});
        QCOMPARE(column(*list, frmVouch::ColMark), (QStringList{"", "", "", ""}));
        // The two new audits carry the session's own operator, while 0003 keeps its earlier
        // auditor.
        QCOMPARE(column(*list, frmVouch::ColAuditor), (QStringList{"张三", "张三", "李四", "合计"}));
        QCOMPARE(list->grid()->Row(), 2);
        QVERIFY(QMetaObject::invokeMethod(list, "LoadVData"));   // as the card reloads after an audit
        QCOMPARE(list->grid()->Row(), 2);
        // The audit posted one Ap_Detail row for each of the two documents.
        QCOMPARE(m_account.account().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toInt(), 2);

        // Marks only 0001 and 0002, the two just audited.
        emit list->grid()->DblClick(1, frmVouch::ColMark);
        emit list->grid()->DblClick(2, frmVouch::ColMark);
        failures.clear();
        queueBatchResult(labels, failures);
        list->button(QStringLiteral("CancelSign"))->trigger();
        QCOMPARE(labels, (QStringList{"本次弃审选中单据[2]张", "本次弃审成功单据[2]张", "本次弃审未成功单据[0]张"}));
        QCOMPARE(column(*list, frmVouch::ColAuditor), (QStringList{"", "", "李四", "合计"}));
        // The remaining amounts still total 1,234.50 + 1,000.00 + 200.00 = 2,434.50, so audit and
        // cancel audit changed no amounts.
        QCOMPARE(column(*list, frmVouch::ColRAmount).last(), QStringLiteral("2,434.50"));
        // Cancel audit removed both postings, and neither batch left a row in LockVouch.
        QCOMPARE(m_account.account().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toInt(), 0);
        QVERIFY(m_account.account().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt() == 0);
    }

    // Delete of marked rows: each document whole (head and lines) or not
    // at all; an audited one is listed with its reason. Delete of the
    // current row asks first; No leaves everything.
    void deleteRows()
    {
        KdDatabase &db = m_account.account();
        // 0101 is unaudited and has one line; 0102 is audited and has no lines.
        addVouch("0101", "2026-03-07", "V01", "10");
        addVouch("0102", "2026-03-08", "V01", "20", true);
        db.Execute(QStringLiteral("INSERT INTO Ap_Vouchs (cLink, cDwCode, bD_C, iAmount_f, iAmount) VALUES"
                                  " ('P00101', 'V01', 1, ?, ?)"),
                   {mv("10"), mv("10")});
        frmVouch *list = openList([](frmVouchTJ &d) {
            child<QCheckBox>(d, "chkChecked")->click();
            child<KdEdit>(d, "txtVouchID1")->setText(QStringLiteral("0101"));
        });
        QVERIFY(list);
        QCOMPARE(column(*list, frmVouch::ColVouchID), (QStringList{"0101", "0102", ""}));

        list->grid()->SetRow(1);
        // Answering No leaves every row, and the question was asked without taking a lock.
        ModalSeam::queueAnswer(ModalSeam::No);
        QTest::keyClick(list->grid(), Qt::Key_Delete);
        QCOMPARE(messages(), QStringList{QStringLiteral("单据删除后不能恢复，是否继续？")});
        QCOMPARE(list->grid()->Rows(), 4);
        QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(), 0);

        list->button(QStringLiteral("SelectAll"))->trigger();
        QStringList labels, failures;
        ModalSeam::queueAnswer(ModalSeam::Yes);
        // Like queueBatchResult, but this one also reads the failure window's title and header
        // caption.
        ModalSeam::queueDialog([&](QDialog &d) {
            for (const char *name : {"lblSelected", "lblSuccess", "lblFailed"})
                labels << child<QLabel>(d, name)->text();
            ModalSeam::queueDialog([&](QDialog &f) {
                auto *grid = child<KdGrid>(f, "KDGrid1");
                failures << f.windowTitle() << grid->TextMatrix(0, 2) << grid->TextMatrix(1, 1) << grid->TextMatrix(1, 2);
                return int(QDialog::Accepted);
            });
            child<QPushButton>(d, "cmdFailed")->click();
            return int(QDialog::Accepted);
        });
        list->button(QStringLiteral("Delete"))->trigger();
        QCOMPARE(labels, (QStringList{"本次删除选中单据[2]张", "本次删除成功单据[1]张", "本次删除未成功单据[1]张"}));
        QCOMPARE(failures, (QStringList{"删除不成功单据", "删除不成功原因", "0102", "此单据已经审核，不能删除。"}));
        QCOMPARE(column(*list, frmVouch::ColVouchID), (QStringList{"0102", ""}));
        // The deleted document's lines went with its head; the audited 0102 stays and is removed
        // by hand afterwards.
        QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouchs WHERE cLink = 'P00101'")).toInt(), 0);
        QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Vouch WHERE cVouchID IN ('0101', '0102')")).toInt(), 1);
        db.Execute(QStringLiteral("DELETE FROM Ap_Vouch WHERE cVouchID = '0102'"));
    }

    // The delete question of the current row waits with no lock held:
    // another clerk audits the document, or changes and saves it, meanwhile.
    // The answer is refused in the words of what happened; the row stays and
    // the other clerk's work with it.
    void deleteQuestionHoldsNoLock_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("audited") << "audited" << "此单据已经审核，不能删除。";
        // The expected text comes from HeldDocument::changedSinceShownText, so the test uses the
        // wording the refusal itself uses.
        QTest::newRow("changed") << "changed" << HeldDocument::changedSinceShownText(QStringLiteral("删除"));
    }
    void deleteQuestionHoldsNoLock()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, refusal);
        KdDatabase &db = m_account.account();
        // Declared before `other`, so the other clerk's destructor runs first and the stored
        // document's rows are removed last.
        const auto removeDocument = storedDocument();
        frmVouch *list = openList([](frmVouchTJ &d) { child<KdEdit>(d, "txtVouchID1")->setText(kStoredNumber); });
        QVERIFY(list);
        QCOMPARE(column(*list, frmVouch::ColVouchID), (QStringList{kStoredNumber, ""}));
        OtherClerk other(m_account);
        const QStringList tables{QStringLiteral("Ap_Vouch"), QStringLiteral("Ap_Vouchs"), QStringLiteral("Ap_Detail")};
        QStringList afterOther;
        // This runs while the delete question is on screen: after the list showed the row and
        // before the answer is acted on. The other clerk holds the document, audits it or retypes
        // 800 and saves, lets go, and snapshots the tables.
        ModalSeam::queueAnswer(ModalSeam::Yes, [&] {
            StoredDocumentCard b(other.ctx(), QStringLiteral("P0"));
            QVERIFY(b.hold(meanwhile == QLatin1String("audited") ? QStringLiteral("审核") : QStringLiteral("修改")));
            if (meanwhile == QLatin1String("audited")) {
                QVERIFY(!PostApVouch(other.ctx(), QStringLiteral("P0"), kStoredNumber, false).isEmpty());
            } else {
                b.retype("800");
                QVERIFY(b.save());
            }
            b.letGo();
            afterOther = tableSnapshot(db, tables);
        });
        list->grid()->SetRow(1);
        QTest::keyClick(list->grid(), Qt::Key_Delete);
        // The question is followed by the refusal; the delete goes no further.
        QCOMPARE(messages(), (QStringList{QStringLiteral("单据删除后不能恢复，是否继续？"), refusal}));
        QCOMPARE(column(*list, frmVouch::ColVouchID), (QStringList{kStoredNumber, ""}));
        QVERIFY(!afterOther.isEmpty());
        // The tables equal the other clerk's snapshot, so the refused delete changed nothing.
        QCOMPARE(tableSnapshot(db, tables), afterOther);
        QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(), 0);
    }

    // Another clerk changes a listed document after the list showed it: the
    // delete of the current row, of the marked rows, the audit and its
    // cancel leave it as he saved it, name the reason, and the row shows
    // the document as stored.
    void listedRowChangedSinceShown_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("reason");
        QTest::newRow("delete") << "Delete" << HeldDocument::changedSinceShownText(QStringLiteral("删除"));
        QTest::newRow("delete marked") << "DeleteMarked" << HeldDocument::changedSinceShownText(QStringLiteral("删除"));
        QTest::newRow("audit") << "Sign" << HeldDocument::changedSinceShownText(QStringLiteral("审核"));
        QTest::newRow("cancel audit") << "CancelSign" << HeldDocument::changedSinceShownText(QStringLiteral("弃审"));
    }
    void listedRowChangedSinceShown()
    {
        QFETCH(QString, action);
        QFETCH(QString, reason);
        KdDatabase &db = m_account.account();
        const auto removeDocument = storedDocument();
        OtherClerk other(m_account);
        // Cancel audit needs an audited document, so the other clerk audits it before the list
        // shows it, then cancels, changes and audits it again. The row is then audited, but its
        // amount is no longer the one shown.
        const bool audited = action == QLatin1String("CancelSign");
        if (audited)
            QVERIFY(!PostApVouch(other.ctx(), QStringLiteral("P0"), kStoredNumber, false).isEmpty());
        frmVouch *list = openList([](frmVouchTJ &d) {
            child<QCheckBox>(d, "chkChecked")->click();
            child<KdEdit>(d, "txtVouchID1")->setText(kStoredNumber);
        });
        QVERIFY(list);
        // The stored document's 1,000.00, in its row and in the totals.
        QCOMPARE(column(*list, frmVouch::ColAmount), (QStringList{"1,000.00", "1,000.00"}));

        if (audited)
            QVERIFY(CancelAuditVouch(other.ctx(), QStringLiteral("P0"), kStoredNumber));
        {
            StoredDocumentCard b(other.ctx(), QStringLiteral("P0"));
            QVERIFY(b.hold());
            b.retype("800");
            QVERIFY(b.save());
            b.letGo();
        }
        if (audited)
            QVERIFY(!PostApVouch(other.ctx(), QStringLiteral("P0"), kStoredNumber, false).isEmpty());
        const QStringList tables{QStringLiteral("Ap_Vouch"), QStringLiteral("Ap_Vouchs"), QStringLiteral("Ap_Detail")};
        const QStringList saved = tableSnapshot(db, tables);

        list->grid()->SetRow(1);
        if (action == QLatin1String("Delete")) {
            // The clerk reads the refusal beside the row and totals as stored.
            QStringList whileTold;
            // Reads the amounts while the refusal is on screen; the row and totals already show
            // the stored 800.00.
            ModalSeam::queueAnswer(ModalSeam::Ok, [&] { whileTold = column(*list, frmVouch::ColAmount); });
            QTest::keyClick(list->grid(), Qt::Key_Delete);
            QCOMPARE(messages(), QStringList{reason});
            QCOMPARE(whileTold, (QStringList{"800.00", "800.00"}));
        } else {
            QStringList labels, failures;
            // Only row 1 is marked. The marked delete asks a question first, so its Yes is queued
            // before the result dialog.
            emit list->grid()->DblClick(1, frmVouch::ColMark);
            if (action == QLatin1String("DeleteMarked"))
                ModalSeam::queueAnswer(ModalSeam::Yes);
            queueBatchResult(labels, failures);
            list->button(action == QLatin1String("DeleteMarked") ? QStringLiteral("Delete") : action)->trigger();
            // The failure row names the type, the number D1 and the reason.
            QCOMPARE(failures, QStringList{QStringLiteral("其他应付单|D1|") + reason});
        }
        QCOMPARE(tableSnapshot(db, tables), saved);
        QCOMPARE(column(*list, frmVouch::ColAmount), (QStringList{"800.00", "800.00"}));
        // Only the cancel-audit case leaves the document audited, so only that case shows an
        // auditor.
        QCOMPARE(column(*list, frmVouch::ColAuditor).first(), audited ? QStringLiteral("李四") : QString());
        QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(), 0);
    }

    // Locate finds the database's first match, but only a row the list
    // shows; Enter on a row opens its card, a red document as red.
    void locateAndEnter()
    {
        KdDatabase &db = m_account.account();
        // Stored with bD_C 1, 0201 is a red document of V01. The list shows it as -50.00, so the
        // total is 1,234.50 - 50.00 = 1,184.50.
        db.Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                                  " iExchRate, bD_C, iAmount_f, iAmount, iRAmount_f, iRAmount, cFlag, bStartFlag)"
                                  " VALUES ('P00201', 'P0', '0201', ?, 'V01', '人民币', 1, 1, ?, ?, ?, ?, 'AP', 0)"),
                   {QDate(2026, 3, 9), mv("50"), mv("50"), mv("50"), mv("50")});
        frmVouch *list = openList([](frmVouchTJ &d) { child<KdEdit>(d, "txtDwCode1")->setText(QStringLiteral("V01")); });
        QVERIFY(list);
        QCOMPARE(column(*list, frmVouch::ColVouchID), (QStringList{"0001", "0201", ""}));
        QCOMPARE(column(*list, frmVouch::ColAmount_f), (QStringList{"1,234.50", "-50.00", "1,184.50"}));

        // Resets ModalSeam first so that messages() holds only this call's prompt; returns whether
        // the locate dialog was accepted.
        const auto locate = [&](const QString &number) {
            bool accepted = false;
            ModalSeam::reset();
            ModalSeam::queueDialog([&](QDialog &d) {
                child<KdEdit>(d, "txtVouchCode")->setText(number);
                child<QPushButton>(d, "cmdSure")->click();
                accepted = d.result() == QDialog::Accepted;
                return d.result() == QDialog::Accepted ? int(QDialog::Accepted) : int(QDialog::Rejected);
            });
            list->button(QStringLiteral("Locate"))->trigger();
            return accepted;
        };
        list->grid()->SetRow(1);
        // 0002 exists but belongs to V02, and 0404 does not exist; both get the same not-found
        // message.
        QVERIFY(!locate(QStringLiteral("0002")));   // another vendor: outside the filter
        QCOMPARE(messages(), QStringList{QStringLiteral("未找到满足条件的单据。也许未刷新，请刷新后再试。")});
        QVERIFY(!locate(QStringLiteral("0404")));   // nowhere
        QCOMPARE(messages(), QStringList{QStringLiteral("未找到满足条件的单据。也许未刷新，请刷新后再试。")});
        QVERIFY(locate(QStringLiteral("0201")));
        // 0201 is found and made the current row, row 2.
        QCOMPARE(list->grid()->Row(), 2);

        QWidget *card = nullptr;
        WindowRegistry::set(QStringLiteral("frmVouchLr"), [&card](QWidget *parent) {
            card = new QWidget(parent);
            card->setObjectName(QStringLiteral("frmVouchLr"));
            return card;
        });
        list->grid()->setFocus();
        // Return on the grid opens the current row's card; the red 0201 opens with direction
        // false.
        QTest::keyClick(list->grid(), Qt::Key_Return);
        WindowRegistry::set(QStringLiteral("frmVouchLr"), {});
        QVERIFY(card);
        QCOMPARE(card->property("cVouchNo").toString(), QStringLiteral("0201"));
        QCOMPARE(card->property("bDirection").toBool(), false);
        card->close();
        db.Execute(QStringLiteral("DELETE FROM Ap_Vouch WHERE cVouchID = '0201'"));
    }

    // On a 1,280-pixel screen the list shows every amount whole beside a
    // long vendor name, its window grown on the screen.
    void listShowsItsAmounts()
    {
        KdDatabase &db = m_account.account();
        // A long vendor abbreviation widens the name column. The new 0004 brings the total of the
        // unaudited documents to 1,234.50 + 1,000.00 + 2,600,000.00 = 2,602,234.50.
        db.Execute(QStringLiteral("UPDATE Vendor SET cVenAbbName = ? WHERE cVenCode = 'V01'"),
                   {QStringLiteral("华东区机电设备配件有限公司")});
        addVouch("0004", "2026-03-08", "V01", "2600000");
        frmVouch *list = openList();
        QVERIFY(list);
        GridBase &grid = *list->grid();
        QCOMPARE(grid.TextMatrix(grid.Rows() - 1, frmVouch::ColAmount), QStringLiteral("2,602,234.50"));
        const QList<int> amounts{frmVouch::ColAmount_f, frmVouch::ColAmount, frmVouch::ColRAmount_f,
                                 frmVouch::ColRAmount};
        // where the window cannot open maximised
        list->showNormal();
        list->resize(900, list->height());
        list->button(QStringLiteral("Refresh"))->trigger();
        QTRY_COMPARE(columnsBeyondView(grid, amounts), QList<int>());
        QCOMPARE(cutCells(grid), QStringList());
        // The window may grow only as far as the screen's available area allows.
        QVERIFY(list->frameGeometry().right() <= list->screen()->availableGeometry().right());
        db.Execute(QStringLiteral("DELETE FROM Ap_Vouch WHERE cVouchID = '0004'"));
        db.Execute(QStringLiteral("UPDATE Vendor SET cVenAbbName = '甲' WHERE cVenCode = 'V01'"));
    }

    // A long list shows a first page and the count and totals of all its
    // documents; scrolling down fetches more, marking all fetches the rest.
    void longListStreams()
    {
        KdDatabase &db = m_account.account();
        {
            KdTransaction transaction(db);
            // 1,200 documents, L0000 to L1199, at 1.25 each, so the total is 1,500.00. A single
            // transaction keeps the insert quick.
            for (int i = 0; i < 1200; ++i)
                addVouch(qPrintable(QStringLiteral("L%1").arg(i, 4, 10, QLatin1Char('0'))), "2026-04-01", "V02", "1.25");
            transaction.commit();
        }
        frmVouch *list = openList([](frmVouchTJ &d) { child<KdEdit>(d, "txtVouchID1")->setText(QStringLiteral("L")); });
        QVERIFY(list);
        FlexGrid *grid = list->grid();
        const int firstPage = grid->Rows();
        // The first page holds fewer rows than there are documents, yet the count and totals cover
        // all 1,200.
        QVERIFY(firstPage < 1200);
        QCOMPARE(child<QLineEdit>(*list, "txtNum")->text(), QStringLiteral("1200"));
        QCOMPARE(grid->TextMatrix(grid->Rows() - 1, frmVouch::ColAuditor), QStringLiteral("合计"));
        QCOMPARE(grid->TextMatrix(grid->Rows() - 1, frmVouch::ColAmount), QStringLiteral("1,500.00"));
        // Moving the current row to the last document fetches the next page, and the totals row
        // stays last with the same sum.
        grid->SetRow(grid->Rows() - 2);
        QVERIFY(grid->Rows() > firstPage);
        QCOMPARE(grid->TextMatrix(grid->Rows() - 1, frmVouch::ColAmount), QStringLiteral("1,500.00"));
        list->button(QStringLiteral("SelectAll"))->trigger();
        // Marking all fetches the rest: 1,200 documents plus the header and totals rows make 1,202
        // rows, and row 1200 holds L1199.
        QCOMPARE(grid->Rows(), 1202);
        QCOMPARE(grid->TextMatrix(1200, frmVouch::ColVouchID), QStringLiteral("L1199"));
        // Recomputing the totals from the fully fetched rows gives the same 1,500.00 and count.
        QVERIFY(QMetaObject::invokeMethod(list, "SetHJ"));
        QCOMPARE(grid->TextMatrix(1201, frmVouch::ColAmount), QStringLiteral("1,500.00"));
        QCOMPARE(child<QLineEdit>(*list, "txtNum")->text(), QStringLiteral("1200"));
        list->close();
        db.Execute(QStringLiteral("DELETE FROM Ap_Vouch WHERE cVouchID LIKE 'L%'"));
    }

    // A row deleted before the rest are fetched leaves no document out of
    // the rows that come after it.
    void deleteThenFetch()
    {
        KdDatabase &db = m_account.account();
        {
            KdTransaction transaction(db);
            // 700 documents, M0000 to M0699, more than the first page holds.
            for (int i = 0; i < 700; ++i)
                addVouch(qPrintable(QStringLiteral("M%1").arg(i, 4, 10, QLatin1Char('0'))), "2026-04-02", "V02", "1");
            transaction.commit();
        }
        frmVouch *list = openList([](frmVouchTJ &d) { child<KdEdit>(d, "txtVouchID1")->setText(QStringLiteral("M")); });
        QVERIFY(list);
        FlexGrid *grid = list->grid();
        QVERIFY(grid->Rows() < 700);
        grid->SetRow(1);
        ModalSeam::queueAnswer(ModalSeam::Yes);
        // Deletes M0000, the first listed row, so M0001 moves up to row 1.
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(grid->TextMatrix(1, frmVouch::ColVouchID), QStringLiteral("M0001"));
        list->button(QStringLiteral("SelectAll"))->trigger();
        // The remaining 699 documents plus the header and totals rows make 701. Row n must hold M
        // followed by n padded to four digits, so the fetch carries on after the deleted row
        // without skipping a document.
        QCOMPARE(grid->Rows(), 701);
        for (int row = 1; row < 700; ++row)
            QCOMPARE(grid->TextMatrix(row, frmVouch::ColVouchID), QStringLiteral("M%1").arg(row, 4, 10, QLatin1Char('0')));
        list->close();
        db.Execute(QStringLiteral("DELETE FROM Ap_Vouch WHERE cVouchID LIKE 'M%'"));
    }

private:
    // The list still holds its task after held() took it away: give it back.
    static bool TaskBeginAgain()
    {
        // Mode -1 begins the AP0501 task again, and `granted` reports whether the session took it.
        bool granted = false;
        goLogin->TaskExec(QStringLiteral("AP0501"), -1, 0, granted);
        return granted;
    }
};

// The 1280 by 1024 screen is the one listShowsItsAmounts fits the list on.
QELMAR_TEST_MAIN_ON_SCREEN(TestDocumentList, 1280, 1024)
#include "tst_db_frmvouch.moc"
