// The set-up of the payables side as a user walks it, by keys only on
// whatever has the focus: the options with the first start of the side,
// the initial settings and the opening-balance list, each reached from the
// shell's tree.
#include "../common/testmoney.h"
#include "../host/hostaccount.h"

#include "common/sessioncontext.h"
#include "host/clsproductfacade.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "shellwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

namespace {

QStringList shown()
{
    QStringList texts;
    for (const ModalSeam::ShownMessage &m : ModalSeam::shownMessages())
        texts << m.text;
    return texts;
}

// Tab through the dialog until the widget named `name` has the focus.
bool tabTo(const QString &name)
{
    for (int i = 0; i < 40; ++i) {
        if (QApplication::focusWidget() && QApplication::focusWidget()->objectName() == name)
            return true;
        press(Qt::Key_Tab);
    }
    return false;
}

} // namespace

class TestSettingsRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }
    QString rows(const QString &sql) { return db().OpenRecordset(sql)->GetString(u"|"_s); }

    QTreeWidget *tree() { return m_shell->findChild<QTreeWidget *>(QStringLiteral("treeFunctions")); }

    // Enter on a function of the tree.
    bool run(const QString &function)
    {
        QApplication::setActiveWindow(m_shell);
        tree()->setFocus();
        press(Qt::Key_Home);
        if (!downToItem(tree(), function))
            return false;
        press(Qt::Key_Return);
        return true;
    }

private slots:
    void initTestCase()
    {
        // The side is set up but not started; its accounts are not kept in
        // the general ledger's own way, so the shell starts without a start
        // month and the options give it one.
        m_account.setOption(u"AP"_s, u"dAPStartDate"_s, u"未启用"_s);
        m_account.setOption(u"AA"_s, u"iCtlStlProvid"_s, u"True"_s);
        db().Execute(QStringLiteral("UPDATE GL_mend SET bFlag_AP = 0"));
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        m_shell = new ShellWindow(m_facade);
        m_shell->show();
        QApplication::setActiveWindow(m_shell);
        QVERIFY(QTest::qWaitForWindowActive(m_shell));
    }

    void cleanupTestCase()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w != m_shell)
                w->close();
        }
        delete m_shell;
        m_facade.LogOff();
    }

    void init() { ModalSeam::reset(); }

    // 选项 on a side without a start date: the start month is chosen among
    // the months of the year, OK starts the side there; the functions then
    // take the login month (March) and the months before it are closed.
    void optionsFirstStart()
    {
        bool firstStart = false;
        answerByKeys([&](QDialog &dialog) {
            QCOMPARE(dialog.objectName(), u"frmAccParaSet"_s);
            QVERIFY(tabTo(u"cmbStart"_s));
            auto *months = qobject_cast<QComboBox *>(QApplication::focusWidget());
            firstStart = months->isVisible() && months->isEnabled();
            QCOMPARE(months->currentText(), u"2026-01"_s);
            press(Qt::Key_Down);
            press(Qt::Key_Down);
            QCOMPARE(months->currentText(), u"2026-03"_s);
            QVERIFY(tabTo(u"Combo3"_s));
            press(Qt::Key_Down);   // 按供应商 -> 按地区分类
            press(Qt::Key_Return);
        });
        QVERIFY(run(u"选项"_s));
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));
        QVERIFY(firstStart);
        QCOMPARE(rows(u"SELECT cValue FROM AccInformation WHERE cSysID = 'AP' AND cName = 'dAPStartDate'"_s),
                 u"2026-03-01"_s);
        QCOMPARE(rows(u"SELECT cValue FROM AccInformation WHERE cSysID = 'AP' AND cName = 'iSetDealBasis'"_s), u"3"_s);
        QCOMPARE(rows(u"SELECT iPeriod FROM GL_mend WHERE bFlag_AP <> 0 ORDER BY iPeriod"_s), u"1\n2"_s);
        QCOMPARE(gAccPara.iSetBasis, 3);

        // A function that asks for the start month now opens: its filter
        // shows, Esc leaves it.
        answerByKeys([](QDialog &dialog) {
            QCOMPARE(dialog.objectName(), u"frmVouchTJ"_s);
            press(Qt::Key_Escape);
        });
        QVERIFY(run(u"单据处理"_s));
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));
        QCOMPARE(gSession.iStartMonth, 3);
        QCOMPARE(gSession.iLastClosedPeriod, 2);

        // Outside the first start the options show no start month.
        answerByKeys([](QDialog &dialog) {
            auto *months = dialog.findChild<QComboBox *>(u"cmbStart"_s);
            QVERIFY(months && !months->isVisible());
            press(Qt::Key_Escape);
        });
        QVERIFY(run(u"选项"_s));
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));
    }
};

QELMAR_TEST_MAIN(TestSettingsRoad)
#include "tst_db_settingsroad.moc"
