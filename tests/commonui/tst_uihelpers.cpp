/*
 * Checks the user-interface helpers one at a time without a user: message-box sizing, focus
 * movement over a live form, opening reports through named menu actions on a bare main window, the
 * product code derived from session flags, and workstation paths. Each test that relies on a
 * global, such as gfrmMain or the gSession flags, sets it itself.
 */
#include "common/archivecode.h"
#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "commonui/uihelpers.h"
#include "common/workstation.h"
#include "platform/modalseam.h"
#include "testdb.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QVBoxLayout>

class TestUiHelpers : public QObject
{
    Q_OBJECT

private slots:
    // A two-character message under the application title: the box is wide
    // enough for the title bar to show the title whole.
    void messageBoxFitsItsTitle()
    {
        QMessageBox box(QMessageBox::Information, QStringLiteral("应付Qelmar"), QStringLiteral("成功"));
        // The width before fitting, so the last check proves that fitToTitle widened the box
        // rather than finding it wide enough already.
        const int narrow = box.sizeHint().width();
        ModalSeam::fitToTitle(box);
        const int titleWidth = QFontMetrics(box.font()).horizontalAdvance(box.windowTitle());
        // The box must be at least 160 pixels wider than the title text; on failure the message
        // prints the width reached.
        QVERIFY2(box.sizeHint().width() >= titleWidth + 160, qPrintable(QString::number(box.sizeHint().width())));
        QVERIFY(box.sizeHint().width() > narrow);
    }

    void moveFocusNextSkipsControlsThatTakeNoFocus()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *first = new QLineEdit(&form);
        auto *disabled = new QLineEdit(&form);
        auto *hidden = new QLineEdit(&form);
        auto *next = new QLineEdit(&form);
        for (QLineEdit *edit : {first, disabled, hidden, next})
            layout->addWidget(edit);
        disabled->setEnabled(false);
        hidden->hide();
        form.show();
        // The form must be the active window for focusWidget to report the focused field;
        // QTRY_COMPARE then waits for the focus change to arrive.
        QApplication::setActiveWindow(&form);
        first->setFocus();

        // The disabled and hidden fields cannot take focus, so focus skips both and lands on next.
        MoveFocusNext(first, &form);
        QTRY_COMPARE(QApplication::focusWidget(), next);
        QVERIFY(first->isEnabled());

        MoveFocusNext(next, &form);        // wraps round to the first field
        QTRY_COMPARE(QApplication::focusWidget(), first);
    }

    void openReportByNumberTriggersTheMenuEntry()
    {
        QMainWindow main;
        // Each action is told apart only by its object name under gfrmMain; the global is cleared
        // before the checks so that it never outlives this stack window.
        gfrmMain = &main;
        auto *arrears = new QAction(&main);
        arrears->setObjectName(QStringLiteral("MnuTFXQK"));
        auto *statement = new QAction(&main);
        statement->setObjectName(QStringLiteral("MnuTYWDZ"));
        QSignalSpy arrearsRuns(arrears, &QAction::triggered);
        QSignalSpy statementRuns(statement, &QAction::triggered);

        OpenReportByNumber(1);
        OpenReportByNumber(3);
        OpenReportByNumber(11);
        OpenReportByNumber(6);
        gfrmMain = nullptr;
        QCOMPARE(arrearsRuns.count(), 2);
        QCOMPARE(statementRuns.count(), 1);
    }

    void sysVariantCode_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<bool>("purchasing");
        QTest::addColumn<bool>("sales");
        QTest::addColumn<QString>("code");
        // The AP side follows only purchasing and the AR side only sales: AP with sales started
        // stays 'AP', and AR with purchasing started stays 'AR'.
        QTest::newRow("AP alone") << "AP" << false << true << "AP";
        QTest::newRow("AP with purchasing") << "AP" << true << false << "APP";
        QTest::newRow("AR alone") << "AR" << true << false << "AR";
        QTest::newRow("AR with sales") << "AR" << false << true << "ARS";
    }
    void sysVariantCode()
    {
        QFETCH(QString, side);
        QFETCH(bool, purchasing);
        QFETCH(bool, sales);
        QFETCH(QString, code);
        gSession.cFlag = side;
        gSession.bPUStarted = purchasing;
        gSession.bSAStarted = sales;
        QCOMPARE(GetSysVariantCode(SessionEngineContext()), code);
    }

    void workstation()
    {
        // Test mode sends Qt's standard locations to test folders before any path is looked up.
        QStandardPaths::setTestModeEnabled(true);
        const QFileInfo folder(GetWindowsDir());
        QVERIFY(folder.isAbsolute());
        QVERIFY(folder.isDir() && folder.isWritable());
        QVERIFY(!GetMachineName().isEmpty());
    }
};

QELMAR_TEST_MAIN(TestUiHelpers)
#include "tst_uihelpers.moc"
