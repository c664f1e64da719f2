// A PostgreSQL server stopped under a card being typed: 保存 tells the
// user why in the system's words, the program, the card and what was typed
// stay, and once the server is back the same card saves. The server is a
// private one of this test, so that it can be stopped.
#include "../host/hostaccount.h"

#include "documentsui/frmvouchlr.h"
#include "host/clsproductfacade.h"
#include "platform/controls/supergrid.h"
#include "platform/controls/voucher.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellapplication.h"
#include "shellwindow.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTreeWidget>

#include <memory>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

namespace {

QStringList escaped;

// The test's own server: a folder of its own and a free loopback port.
class PrivateServer
{
public:
    PrivateServer()
        : m_dir(u"/tmp/qelmar-stop-%1"_s.arg(QCoreApplication::applicationPid()))
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        m_port = probe.serverPort();
    }
    ~PrivateServer() { script({u"stop"_s, m_dir}); }

    // The server part of a connect string; empty when it did not start.
    QString start() { return script({u"start"_s, m_dir, QString::number(m_port)}).trimmed(); }
    void stop() { script({u"stop"_s, m_dir}); }
    void resume() { script({u"resume"_s, m_dir, QString::number(m_port)}); }

private:
    static QString script(const QStringList &arguments)
    {
        QProcess p;
        p.start(QStringLiteral(QELMAR_PG_SCRIPT), arguments);
        p.waitForFinished(120000);
        return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
    }

    QString m_dir;
    quint16 m_port = 0;
};

} // namespace

class TestServerStopRoad : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PrivateServer> m_server;
    std::unique_ptr<HostAccount> m_account;
    std::unique_ptr<clsProductFacade> m_facade;
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account->account(); }

    QStringList shown() const { return shownTexts(); }

private slots:
    void initTestCase()
    {
        if (TestStore::engine() != SqlEngine::PostgreSQL)
            QSKIP("a server to stop: PostgreSQL only");
        m_server = std::make_unique<PrivateServer>();
        const QString server = m_server->start();
        if (server.isEmpty())
            QSKIP("no private PostgreSQL server could be started here");
        qputenv("QELMAR_TEST_PG", server.toUtf8());
        m_account = std::make_unique<HostAccount>();
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, cVenDepart) VALUES ('V01', '甲公司', '甲', 'D1')"_s);
        db().Execute(u"INSERT INTO Department (cDepCode, cDepName, bDepEnd) VALUES ('D1', '采购部', 1)"_s);
        db().Execute(u"INSERT INTO Inventory (cInvCode, cInvName, iTaxRate) VALUES ('I1', '钢材', 17)"_s);
        db().Execute(u"INSERT INTO Code (ccode, ccode_name, bdept, bend, cother) VALUES ('2202', '应付账款', 0, 1, 'AP')"_s);
        m_facade = std::make_unique<clsProductFacade>();
        QVERIFY(m_facade->SetCommandLine(m_account->loginLine()));
        ModalSeam::setTestMode(true);
        ShellApplication::setErrorShower([](const QString &text) { escaped << text; });
        m_shell = showShell(*m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase()
    {
        if (!m_facade)
            return;
        m_server->resume();
        closeShell(m_shell, *m_facade);
        m_facade.reset();
        m_account.reset();
    }

    void typedCardOutlivesTheServer()
    {
        openNewDocumentCard(m_shell, u"01 "_s);
        QPointer<QWidget> list = shownWindow<QWidget>("frmVouch");
        QPointer<frmVouchLr> card = shownWindow<frmVouchLr>("frmVouchLr");
        QVERIFY(list && card);
        QVERIFY(enterUntil([&] { return atField(card->control(), "cPBVCodeT"); }));
        type(u"F2026"_s);
        QVERIFY(enterUntil([&] { return atField(card->control(), "cVenAbbName_1T"); }));
        type(u"V01"_s);
        press(Qt::Key_Return);
        QVERIFY(enterUntil([&] { return atCell(card->control(), 1, "cInvCodeB"); }));
        for (const char *text : {"I1", "12", "333.33"}) {
            type(QLatin1String(text));
            press(Qt::Key_Return);
        }
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));

        m_server->stop();
        ModalSeam::reset();
        // the date typed under the stopped server: a valid one is never refused
        card->control().Field(u"dPBVDateT"_s)->setFocus();
        press(Qt::Key_A, Qt::ControlModifier);
        type(u"2026-01-10"_s);
        press(Qt::Key_F6);
        QVERIFY(card);
        QVERIFY2(escaped.isEmpty(), qPrintable(escaped.join(u" / "_s)));
        // the system's words for a server gone, without the connect string
        QVERIFY2(shown().size() == 1
                     && (shown().constFirst().startsWith(u"无法连接数据库服务器"_s)
                         || shown().constFirst().startsWith(u"数据库连接已断开"_s))
                     && !shown().constFirst().contains(u"Driver="_s),
                 qPrintable(shown().join(u" / "_s)));
        QCOMPARE(card->ItemValue(u"dPBVDateT"_s), u"2026-01-10"_s);
        QCOMPARE(card->EditState(), 2);
        QCOMPARE(card->ItemValue(u"cPBVCodeT"_s), u"F2026"_s);
        QCOMPARE(card->ItemValue(u"cUnitCodeT"_s), u"V01"_s);
        QCOMPARE(card->voucher().ItemValue(u"cInvCodeB"_s, 1), u"I1"_s);

        // a function run from the tree meanwhile says why it cannot start,
        // without the connect string
        ModalSeam::reset();
        QVERIFY(activate(m_shell));
        QVERIFY(downToItem(m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s), u"业务余额表"_s));
        press(Qt::Key_Return);
        QVERIFY2(shown().size() == 1 && shown().constFirst().startsWith(u"读取账套参数出错！(无法连接数据库服务器"_s)
                     && !shown().constFirst().contains(u"Driver="_s) && !shown().constFirst().contains(u"Schema="_s),
                 qPrintable(shown().join(u" / "_s)));
        QVERIFY(card);

        // the server back, the same card saves what was typed
        m_server->resume();
        ModalSeam::reset();
        activate(card);
        press(Qt::Key_F6);
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));
        QCOMPARE(card->EditState(), 0);
        QCOMPARE(db().Scalar(u"SELECT cUnitCode FROM PurBillVouch WHERE cPBVCode = 'F2026'"_s).toString(), u"V01"_s);
        card->close();
        list->close();
    }
};

QELMAR_SHELL_TEST_MAIN(TestServerStopRoad)
#include "tst_db_serverstoproad.moc"
