/*
 * Unit tests for the CardRules functions, which decide what a document card shows and allows from
 * its type, direction, the started systems and its edit state. Each `_data` slot builds a table
 * and the slot after it reads one row at a time with QFETCH, so a rule change shows up as a single
 * named row failing. QTEST_APPLESS_MAIN runs them with no QApplication, so none of these rules may
 * rely on widgets or a database.
 */
#include "documentsui/cardrules.h"

#include <QTest>

using namespace CardRules;

// What the card decides from type, direction and state alone.
class TestCardRules : public QObject
{
    Q_OBJECT

private slots:
    void redTitle()
    {
        // The second argument is the direction: false (red) adds the negative suffix to the title,
        // true leaves the type's title as it is.
        QCOMPARE(titleText(QStringLiteral("其他应付单"), false), QStringLiteral("其他应付单(负)"));
        QCOMPARE(titleText(QStringLiteral("其他应付单"), true), QStringLiteral("其他应付单"));
    }

    void mayEnter_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("puStarted");
        QTest::addColumn<bool>("saStarted");
        QTest::addColumn<bool>("allowed");
        // Payable type P3 is allowed with both systems started. Purchase types 01 and 02 are
        // allowed only while purchasing is not started, and sales types 26 and 27 only while sales
        // is not started. Types 03 and 28 are refused even with neither system started.
        QTest::newRow("payable, both started") << "P3" << true << true << true;
        QTest::newRow("purchase, purchasing not started") << "01" << false << true << true;
        QTest::newRow("purchase, purchasing started") << "02" << true << false << false;
        QTest::newRow("purchase 03 never") << "03" << false << false << false;
        QTest::newRow("sales, sales not started") << "27" << true << false << true;
        QTest::newRow("sales, sales started") << "26" << false << true << false;
        QTest::newRow("sales 28 never") << "28" << false << false << false;
    }
    void mayEnter()
    {
        QFETCH(QString, type);
        QFETCH(bool, puStarted);
        QFETCH(bool, saStarted);
        QFETCH(bool, allowed);
        // The columns reach mayEnter in the order type, purchasing started, sales started;
        // swapping the two flags would make the purchase and sales rows trade results.
        QCOMPARE(CardRules::mayEnter(type, puStarted, saStarted), allowed);
    }

    // Enabled buttons by state: "+" enabled, "-" disabled, in the order of
    // the keys below.
    void toolbar_data()
    {
        QTest::addColumn<int>("editState");
        QTest::addColumn<bool>("hasDocuments");
        QTest::addColumn<bool>("audited");
        QTest::addColumn<bool>("mayEnter");
        QTest::addColumn<QString>("expected");
        //                                          Add Mod Del Sign CSign Print Save Cancel Lines Update Nav Copy
        QTest::newRow("new document") << 2 << false << false << true << "- - - - - - + + + - - -";
        QTest::newRow("unaudited") << 0 << true << false << true << "+ + + + - + - - - + + +";
        QTest::newRow("audited") << 0 << true << true << true << "+ - - - + + - - - + + +";
        // An audited document the user may not enter loses Add, Modify, Delete, Sign and Copy, but
        // keeps CancelSign, Print, Update and Next. Only Sign and CancelSign differ from the
        // unaudited row below.
        QTest::newRow("audited, may not enter") << 0 << true << true << false << "- - - - + + - - - + + -";
        QTest::newRow("unaudited, may not enter") << 0 << true << false << false << "- - - + - + - - - + + -";
        // With nothing listed, only Add, Update and Next stay enabled, and the check below expects
        // clearView to be set.
        QTest::newRow("empty set") << 0 << false << false << true << "+ - - - - - - - - + + -";
        QTest::newRow("changing") << 1 << true << false << true << "- - - - - - + + + - - -";
    }
    void toolbar()
    {
        QFETCH(int, editState);
        QFETCH(bool, hasDocuments);
        QFETCH(bool, audited);
        QFETCH(bool, mayEnter);
        QFETCH(QString, expected);
        // The fields are, in order: edit state, has documents, audited, may enter, then a flag
        // that simpleModeHidesTheEntryButtons sets to true, then true in both tests. Changing the
        // struct's field order breaks both brace lists.
        const ToolbarState s = toolbarState({editState, hasDocuments, audited, mayEnter, false, true});
        const QStringList keys{"Add", "Modify", "Delete", "Sign", "CancelSign", "Print", "Save", "Cancel",
                               "AddLine", "Update", "Next", "Copy"};
        QStringList got;
        for (const QString &key : keys)
            got << (s.enabled.value(key) ? QStringLiteral("+") : QStringLiteral("-"));
        QCOMPARE(got.join(QLatin1Char(' ')), expected);
        // clearView is expected exactly when the card is idle (edit state 0) and the set is empty:
        // only the "empty set" row.
        QCOMPARE(s.clearView, editState == 0 && !hasDocuments);
        QVERIFY(s.enabled.value(QStringLiteral("Quit")));
        // Nothing is hidden in any of these rows because the fifth flag is false throughout.
        QVERIFY(s.hidden.isEmpty());
    }

    void simpleModeHidesTheEntryButtons()
    {
        // The same idle, unaudited state as the "unaudited" row, but with the fifth flag true. The
        // hidden set must match exactly, including keys such as S1, S3 and DelLine that the
        // toolbar test never reads, while Sign stays enabled.
        const ToolbarState s = toolbarState({0, true, false, true, true, true});
        const QSet<QString> hidden{"Add", "Delete", "Modify", "S1", "Save", "Cancel", "AddLine", "DelLine", "S3", "Copy"};
        QCOMPARE(s.hidden, hidden);
        QVERIFY(s.enabled.value(QStringLiteral("Sign")));
    }

    void refusalsOfGeneratedDocuments_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("receivables");
        QTest::addColumn<QString>("modify");
        QTest::addColumn<QString>("remove");
        // An empty refusal text means the action is allowed. A blank source refuses nothing, ZZ
        // refuses only deletion, and 50 refuses both. With the receivables flag, source SA gets
        // the receivables wording.
        QTest::newRow("entered here") << "" << false << "" << "";
        QTest::newRow("expenses paid on behalf") << "ZZ" << false << "" << "代垫费用生成的应付单不能删除！";
        QTest::newRow("note transfer") << "50" << false << "票据转出生成的应付单不能修改！"
                                       << "票据转出生成的应付单不能删除！";
        QTest::newRow("another system, receivables")
            << "SA" << true << "其他系统生成的应收单不能修改！" << "其他系统生成的应收单不能删除！";
    }
    void refusalsOfGeneratedDocuments()
    {
        QFETCH(QString, source);
        QFETCH(bool, receivables);
        QFETCH(QString, modify);
        QFETCH(QString, remove);
        // modifyRefusal and deleteRefusal take the same inputs and are checked together, so each
        // row fixes both texts at once.
        QCOMPARE(modifyRefusal(source, receivables), modify);
        QCOMPARE(deleteRefusal(source, receivables), remove);
    }

    void voucherOfACashSettledInvoiceIsACashSettlementVoucher()
    {
        // Both calls pass type 01. Only the second argument differs, and it alone turns the style
        // into XJ or leaves it as the type code.
        QCOMPARE(voucherProcStyle(QStringLiteral("01"), QStringLiteral("HX0000000003")), QStringLiteral("XJ"));
        QCOMPARE(voucherProcStyle(QStringLiteral("01"), QStringLiteral("JZ01P001")), QStringLiteral("01"));
    }
};

// Runs without creating an application object.
QTEST_APPLESS_MAIN(TestCardRules)
#include "tst_cardrules.moc"
