#include "../host/hostaccount.h"

#include "common/archivelookups.h"
#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "host/frmmain.h"
#include "platform/modalseam.h"
#include "toolsui/archiveeditor.h"
#include "toolsui/archivelayouts.h"

#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace {

void setCell(QTableWidget *grid, int row, int col, const QString &text)
{
    grid->item(row, col)->setText(text);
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

    frmMain *mainWindow() { return qobject_cast<frmMain *>(gfrmMain); }
    KdDatabase &db() { return m_account.account(); }

private slots:
    void initTestCase()
    {
        ModalSeam::setTestMode(true);
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
    }
    void init() { ModalSeam::reset(); }
    void cleanupTestCase() { m_facade.LogOff(); }

    void vendorAddedIsFoundByTheLookup()
    {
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
        EngineContext ctx = SessionEngineContext();
        QCOMPARE(GetDwName(ctx, u"V09"_s), u"新华商行"_s);
    }

    void refusedRightOpensNothing()
    {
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
        QTest::newRow("code too long") << u"S234"_s << u"支票"_s << u"结算方式编码不能超过3个字符，请重新输入。"_s;
    }
    void badRowsAreRefused()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        db().Execute(u"DELETE FROM SettleStyle"_s);
        db().Execute(u"INSERT INTO SettleStyle (cSSCode, cSSName, iSSGrade, bSSEnd) VALUES ('S1', '现金', 1, 1)"_s);
        ArchiveEntry entry = ArchiveEntries(u"AP"_s).value(5);
        QCOMPARE(entry.menu, u"MnuMJSFS"_s);
        ArchiveEditor editor(entry.layout);
        QVERIFY(editor.Init(db()));
        editor.addRow();
        setCell(editor.grid(), 1, 0, code);
        setCell(editor.grid(), 1, 1, name);
        QVERIFY(!editor.Save());
        QCOMPARE(ModalSeam::shownMessages().value(0).text, refusal);
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM SettleStyle"_s).toInt(), 1);
    }

    void usedCodeIsNotDeleted()
    {
        db().Execute(u"INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, cDwCode, cSSCode) VALUES"
                     " ('49', 'F1', 'AP', 'V09', 'S1')"_s);
        ArchiveEditor editor(ArchiveEntries(u"AP"_s).value(5).layout);
        QVERIFY(editor.Init(db()));
        editor.grid()->setCurrentCell(0, 0);
        editor.deleteRow();
        QCOMPARE(editor.grid()->rowCount(), 1);
        QCOMPARE(ModalSeam::shownMessages().value(0).text, u"编码[S1]已被使用，不能删除！"_s);
        db().Execute(u"DELETE FROM Ap_CloseBill"_s);
        ModalSeam::queueAnswer(ModalSeam::Yes);
        editor.deleteRow();
        QVERIFY(editor.Save());
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM SettleStyle"_s).toInt(), 0);
    }

    // The currency editor runs under the currency right.
    void currencyEditorTakesItsRight()
    {
        m_account.setRight(u"AS006"_s, false);
        QVERIFY(mainWindow()->RunMenuCommand(u"MnuMWB"_s));
        m_account.setRight(u"AS006"_s, true);
        QCOMPARE(ModalSeam::shownMessages().value(0).text, u"您没有执行[外币]的权利！"_s);
        ModalSeam::reset();
        QVERIFY(mainWindow()->RunMenuCommand(u"MnuMWB"_s));
        QCOMPARE(ModalSeam::shownDialogs(), QStringList({u"CurrencyEditor"_s}));
    }
};

QTEST_MAIN(TestArchiveEditors)
#include "tst_db_archiveeditors.moc"
