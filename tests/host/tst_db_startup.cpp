/*
 * Tests how the module is started, refused and logged off through clsProductFacade. A host passes
 * a login line to SetCommandLine, sends menu calls through CallFunction and ends with LogOff. Each
 * case builds its own facade and checks the globals gfrmMain, goLogin and gSession, the session's
 * temporary database file and the messages ModalSeam recorded. Only one start is accepted while
 * the module runs, so every case that starts also logs off before the next one. StubbornForm
 * stands for a window that blocks closing, and lastMessage reads the newest recorded message.
 */
#include "hostaccount.h"

#include "common/currency.h"
#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "host/frmmain.h"
#include "host/startup.h"
#include "kit/accountversion.h"
#include "kit/kderror.h"
#include "platform/kdlogin.h"
#include "platform/modalseam.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QLockFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// A window of the module that refuses to close while `refuse` is set, as
// an entry card does when its user refuses the save question.
class StubbornForm : public QWidget
{
public:
    // The Qt::Window flag makes it a separate top-level window while gfrmMain stays its parent. Qt
    // deletes it when the parent is deleted.
    explicit StubbornForm(QWidget *parent) : QWidget(parent, Qt::Window) {}
    bool refuse = true;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // While refusing, it clears gbExitOK and ignores the event, so the window stays open and
        // the close counts as refused.
        if (refuse) {
            gbExitOK = false;
            event->ignore();
        } else {
            event->accept();
        }
    }
};

QString lastMessage()
{
    const auto &shown = ModalSeam::shownMessages();
    // Returns an empty string when nothing was shown, so comparisons fail instead of calling
    // last() on an empty list.
    return shown.isEmpty() ? QString() : shown.last().text;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        ModalSeam::reset();
        m_account.resetOptions();
    }

    void loginLineFields_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QStringList>("fields");
        // With seven words the sixth field keeps the rest, tab included. The blank after the brace
        // is trimmed and the text after the closing brace is dropped.
        QTest::newRow("seven words") << QStringLiteral("-L{ a\tb\tc\td\te\tf\tg }x") << true
                                     << QStringList{"a", "b", "c", "d", "e", "f\tg"};
        // A space between -L and the brace is allowed.
        QTest::newRow("six words") << QStringLiteral("-L {a\tb\tc\td\te\tf}") << true
                                   << QStringList{"a", "b", "c", "d", "e", "f"};
        // Five words are too few: the line is still silent but not complete, and it gives no
        // fields.
        QTest::newRow("four tabs") << QStringLiteral("-L{a\tb\tc\td\te}") << true << QStringList{};
        // Without braces the line is silent but yields no fields.
        QTest::newRow("no braces") << QStringLiteral("-La\tb\tc\td\te\tf") << true << QStringList{};
        // -L must be the very first character; a leading space makes the start non-silent, which
        // means the login dialog.
        QTest::newRow("-L not first") << QStringLiteral(" -L{a\tb\tc\td\te\tf}") << false << QStringList{};
        QTest::newRow("empty") << QString() << false << QStringList{};
    }

    void loginLineFields()
    {
        QFETCH(QString, line);
        QFETCH(bool, silent);
        QFETCH(QStringList, fields);
        const LoginCommand command = ParseLoginCommand(line);
        QCOMPARE(command.silent, silent);
        // A row expects a complete command exactly when it lists fields.
        QCOMPARE(command.complete, !fields.isEmpty());
        QCOMPARE(command.fields, fields);
    }

    void silentStartAndLogOff()
    {
        // Leftovers of every name the session may draw are replaced.
        const QString side = m_account.folder() + QStringLiteral("/data/qelmar/AP");
        QDir().mkpath(side);
        // Junk files take every number from 100 to 199 with this process's session id, so
        // whichever name the session picks, it must replace an existing file.
        for (int n = 100; n < 200; ++n) {
            QFile junk(side + QStringLiteral("/tmpprn%1Rnd_%2.db").arg(n).arg(getsid(0)));
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("not a database");
        }

        clsProductFacade facade;
        QVERIFY(facade.SetCommandLine(m_account.loginLine()));
        QVERIFY(ModalSeam::shownMessages().isEmpty());
        QVERIFY(gfrmMain && !gfrmMain->isVisible());
        QCOMPARE(gSession.cUserName, QStringLiteral("张三"));
        QCOMPARE(gSession.iLoginMonth, 3);
        QCOMPARE(gAppInfo.cTitle, QStringLiteral("应付Qelmar"));
        // The stored command line keeps the login fields but not the password, as the next line
        // checks.
        QVERIFY(gcCmdLine.startsWith(QStringLiteral("-L{001\t2026\tu1\t\t2026-03-15\t")));
        QVERIFY(!gcCmdLine.contains(HostAccount::password()));

        const QString tmpPath = gSession.cTmpDBPath;
        // The temporary database is named with a three-digit number from 100 to 199 and the
        // session id.
        QVERIFY(QRegularExpression(QStringLiteral("/data/qelmar/AP/tmpprn1\\d\\dRnd_\\d+\\.db$")).match(tmpPath).hasMatch());
        // Creating a table proves the junk file was replaced by a working database.
        gSession.oTmpDB->Execute(QStringLiteral("CREATE TABLE print (c VARCHAR(10))"));   // a real database now

        QCOMPARE(gcAPTypes.count(u','), 15);
        QCOMPARE(gcARTypes, QStringLiteral("('26','27','28','29','R0','R1','R2','R3','R4','R5','R6','R7','R8','R9')"));
        // The temporary table names end in the same 1xx number range as the temporary file.
        const QRegularExpression identifier(QStringLiteral("^TmpZD[12]_AP[A-Za-z0-9_]+1\\d\\d$"));
        QVERIFY2(identifier.match(gcTmpZD1).hasMatch(), qPrintable(gcTmpZD1));
        QVERIFY(identifier.match(gcTmpZD2).hasMatch());

        // A second start, on this facade or another, changes nothing.
        QMainWindow *window = gfrmMain;
        // While the module runs, a second start is refused on the same facade and on a new one,
        // and the main window stays the same.
        QVERIFY(!facade.SetCommandLine(m_account.loginLine()));
        clsProductFacade other;
        QVERIFY(!other.SetCommandLine(m_account.loginLine()));
        QCOMPARE(gfrmMain, window);
        QVERIFY(goLogin);

        QVERIFY(facade.LogOff());
        // Log-off deletes the temporary file and clears goLogin and gfrmMain.
        QVERIFY(!QFile::exists(tmpPath));
        QVERIFY(!goLogin);
        QVERIFY(!gfrmMain);
        // The main window's width is saved in QSettings under the module title.
        QSettings settings(QStringLiteral("Qelmar"), gAppInfo.cTitle);
        QVERIFY(settings.contains(QStringLiteral("Settings/MainWidth")));

        // The module may be started again once it is closed.
        QVERIFY(other.SetCommandLine(m_account.loginLine()));
        QVERIFY(other.LogOff());
    }

    void runningElsewhereRefusesTheStart()
    {
        // A lock held in the runtime folder stands for the module running in another process, and
        // the start is refused without a message.
        QLockFile running(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                          + QStringLiteral("/qelmar-AP.lock"));
        QVERIFY(running.tryLock());
        clsProductFacade facade;
        QVERIFY(!facade.SetCommandLine(m_account.loginLine()));
        QVERIFY(ModalSeam::shownMessages().isEmpty());
        QVERIFY(!goLogin);
        running.unlock();
        // As soon as the lock is released, the same facade starts normally.
        QVERIFY(facade.SetCommandLine(m_account.loginLine()));
        QVERIFY(facade.LogOff());
    }

    void refusedStart_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("style");
        const QString notStarted = QStringLiteral("[购销存]没有启用，请到系统管理进行启用！");
        const QString title = QStringLiteral("应付Qelmar");
        // An empty start date and a missing start-date row give the same "not started" message,
        // with the title "Tessan" rather than the module title.
        QTest::newRow("empty start date") << "UPDATE AccInformation SET cValue = '' WHERE cName = 'dAPStartDate'"
                                          << HostAccount::password() << QString()
                                          << "Tessan" << notStarted << 16;
        QTest::newRow("no start-date row") << "DELETE FROM AccInformation WHERE cName = 'dAPStartDate'"
                                           << HostAccount::password() << QString()
                                           << "Tessan" << notStarted << 16;
        // A wrong password is reported with KdLogin's text for code 103.
        QTest::newRow("wrong password") << QString() << QStringLiteral("wrong") << QString()
                                        << title << KdLogin::errorText(103) << 16;
        // A braced line with only four fields is refused with its own message, in style 48 rather
        // than 16.
        QTest::newRow("too few fields") << QString() << QString() << QStringLiteral("-L{001\t2026\tu1\tx}")
                                        << title
                                        << "系统初始化有错误，系统注册定义不成功！(命令行的登录参数不足六项),退出本系统!"
                                        << 48;
    }

    void refusedStart()
    {
        QFETCH(QString, setup);
        QFETCH(QString, password);
        QFETCH(QString, line);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(int, style);
        if (!setup.isEmpty())
            m_account.account().Execute(setup);

        clsProductFacade facade;
        // An empty line column means the normal login line, built with the row's password.
        QVERIFY(!facade.SetCommandLine(line.isEmpty() ? m_account.loginLine(password) : line));
        QCOMPARE(ModalSeam::shownMessages().size(), 1);
        QCOMPARE(ModalSeam::shownMessages().first().title, title);
        QCOMPARE(lastMessage(), message);
        QCOMPARE(ModalSeam::shownMessages().first().style, style);
        QVERIFY(!gfrmMain);
        QVERIFY(!goLogin);
        // A refused start leaves no temporary path, and a menu call does nothing and returns
        // nullptr.
        QVERIFY(gSession.cTmpDBPath.isEmpty());
        QCOMPARE(facade.CallFunction(QStringLiteral("AP0402"), {}, {}, {}), nullptr);
    }

    // An account year whose tables are not of this program's version stops
    // the start before any window opens, saying what to do; once the tables
    // are brought up to date the same line logs in.
    void accountOfAnotherVersionRefusesTheStart_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        // The message names the upgrade command, with the system connection written by
        // toDisplayString.
        const QString older = QStringLiteral("账套001（测试账套）2026年度的数据库是旧版本程序建立的，须先升级后才能使用。"
                                             "请系统管理员运行：\nqelmar-admin upgrade --system '%1' --account 001 --year 2026")
                                  .arg(ConnectInfo::parse(m_account.systemConnectString()).toDisplayString());
        // A missing version table and an older version give the same upgrade message.
        QTest::newRow("no version kept") << QStringLiteral("DROP TABLE AccSchemaVersion") << older;
        QTest::newRow("older version")
            << QStringLiteral("UPDATE AccSchemaVersion SET iVersion = %1").arg(AccountVersion::Current - 1) << older;
        QTest::newRow("later version")
            << QStringLiteral("UPDATE AccSchemaVersion SET iVersion = %1").arg(AccountVersion::Current + 1)
            << QStringLiteral("账套001（测试账套）2026年度的数据库已由新版本的程序升级（第%1版），本程序只能使用第%2版的账套，"
                              "请使用新版本的程序登录。")
                   .arg(AccountVersion::Current + 1)
                   .arg(AccountVersion::Current);
    }

    void accountOfAnotherVersionRefusesTheStart()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        m_account.account().Execute(setup);
        // Brings the account back to the current version: it empties AccSchemaVersion if the table
        // exists, then recreates the schema through AccountSchema::create.
        const auto upToDate = [this] {
            if (m_account.account().TableExists(AccountVersion::Table))
                m_account.account().Execute(QStringLiteral("DELETE FROM AccSchemaVersion"));
            AccountSchema::create(m_account.account());
        };
        // The guard restores the tables if a check below fails, so later cases are not left with a
        // bad version.
        auto restore = qScopeGuard(upToDate);

        clsProductFacade facade;
        QVERIFY(!facade.SetCommandLine(m_account.loginLine()));
        QCOMPARE(ModalSeam::shownMessages().size(), 1);
        QCOMPARE(ModalSeam::shownMessages().first().title, QStringLiteral("应付Qelmar"));
        QCOMPARE(lastMessage(), message);
        QCOMPARE(ModalSeam::shownMessages().first().style, 16);
        QVERIFY(!gfrmMain);
        QVERIFY(!goLogin);
        // No row is left in Zy_Session, so the version check comes before the session is
        // registered.
        QCOMPARE(m_account.system().Scalar(QStringLiteral("SELECT COUNT(*) FROM kdsystem.Zy_Session")).toInt(), 0);

        // Dismissing and then calling upToDate directly restores once, before the second start
        // that must succeed.
        restore.dismiss();
        upToDate();
        QVERIFY(facade.SetCommandLine(m_account.loginLine()));
        QVERIFY(facade.LogOff());
    }

    void showLoginErrorStops()
    {
        // ShowLoginError shows the text for a code with the code added in parentheses, one message
        // per call.
        ShowLoginError(14);
        ShowLoginError(18);
        QCOMPARE(ModalSeam::shownMessages().size(), 2);
        QCOMPARE(ModalSeam::shownMessages().first().text, QStringLiteral("必须设置共享方式为〖共享级访问控制〗(14)。"));
        QCOMPARE(lastMessage(), QStringLiteral("任务对象中年度和账套号无效(18)。"));
        QCOMPARE(ModalSeam::shownMessages().first().style, 16);
    }

    void minusLNotFirstUsesTheLoginDialog()
    {
        QString shown;
        // Fills user, password and date in the login dialog and accepts it. The date gives the
        // login month.
        ModalSeam::queueDialog([&shown](QDialog &dialog) {
            shown = dialog.objectName();
            dialog.findChild<QLineEdit *>(QStringLiteral("txtUser"))->setText(QStringLiteral("u1"));
            dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(HostAccount::password());
            dialog.findChild<QDateEdit *>(QStringLiteral("txtDate"))->setDate(QDate(2026, 5, 2));
            return int(QDialog::Accepted);
        });
        clsProductFacade facade;
        // The leading space sends the start through the login dialog. If it fails, the last
        // message is printed.
        QVERIFY2(facade.SetCommandLine(QLatin1Char(' ') + m_account.loginLine()), qPrintable(lastMessage()));
        QCOMPARE(shown, QStringLiteral("LoginDialog"));
        // The dialog's date, 2026-05-02, sets login month 5.
        QCOMPARE(gSession.iLoginMonth, 5);
        QVERIFY(facade.LogOff());
    }

    void cancelledLoginDialog()
    {
        // Rejecting the login dialog makes the start fail with KdLogin's text for code 100.
        ModalSeam::queueDialog([](QDialog &) { return int(QDialog::Rejected); });
        clsProductFacade facade;
        QVERIFY(!facade.SetCommandLine(QString()));
        QCOMPARE(lastMessage(), KdLogin::errorText(100));
        QVERIFY(!goLogin);
    }

    void callFunctionRefreshesTheSession()
    {
        clsProductFacade facade;
        QVERIFY(facade.SetCommandLine(m_account.loginLine()));
        QCOMPARE(gSession.iPriceDecDgt, 2);
        QCOMPARE(gSession.iLastClosedPeriod, 0);

        // Options and close flags are changed after login, so the next menu call must reload them.
        m_account.setOption(QStringLiteral("AA"), QStringLiteral("iBillPrice"), QStringLiteral("4"));
        m_account.setOption(QStringLiteral("AP"), QStringLiteral("iBadAccDeal"), QStringLiteral("4"));
        m_account.account().Execute(QStringLiteral("UPDATE GL_mend SET bFlag_AP = 1 WHERE iPeriod <= 2"));
        // Even a code that names no menu item reloads the session before returning nullptr.
        QCOMPARE(facade.CallFunction(QStringLiteral("XX0402"), QStringLiteral("name"), {}, {}), nullptr);
        QCOMPARE(gSession.iPriceDecDgt, 4);
        QCOMPARE(gAccPara.iBadAccDeal, 4);
        QCOMPARE(gSession.iLastClosedPeriod, 2);
        QVERIFY(facade.LogOff());
    }

    // Every menu call refreshes the session; what an earlier call opened
    // (a window's recordset, the general-ledger object's rate lookups)
    // keeps a working connection.
    void connectionsOutliveMenuCalls()
    {
        // Two 7.1 rates for the same currency in period 3: one of type 2 dated 2026-03-15, one of
        // type 1 with no date.
        m_account.account().Execute(QStringLiteral("DELETE FROM exch"));
        m_account.account().Execute(QStringLiteral("INSERT INTO exch (cexch_name, iPeriod, itype, nflat, cDate) "
                                                   "VALUES (?, 3, 2, 7.1, ?), (?, 3, 1, 7.1, NULL)"),
                                    {QStringLiteral("美元"), QDate(2026, 3, 15), QStringLiteral("美元")});
        m_account.account().Execute(QStringLiteral("DELETE FROM Department"));
        m_account.account().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName) VALUES (?, ?)"),
                                    {QStringLiteral("01"), QStringLiteral("采购部")});
        clsProductFacade facade;
        QVERIFY(facade.SetCommandLine(m_account.loginLine()));
        QCOMPARE(facade.CallFunction(QStringLiteral("XX0402"), QStringLiteral("name"), {}, {}), nullptr);
        QCOMPARE(GetExchRate(SessionEngineContext(), QStringLiteral("美元"), QDate(2026, 3, 15)), 7.1);

        auto window = gSession.oDB->OpenTable(QStringLiteral("Department"), QStringLiteral("cDepCode = ?"),
                                              {QStringLiteral("01")});
        QCOMPARE(facade.CallFunction(QStringLiteral("XX0402"), QStringLiteral("name"), {}, {}), nullptr);
        QCOMPARE(facade.CallFunction(QStringLiteral("XX0402"), QStringLiteral("name"), {}, {}), nullptr);
        QCOMPARE(GetExchRate(SessionEngineContext(), QStringLiteral("美元"), QDate(2026, 3, 15)), 7.1);
        window->SetValue(QStringLiteral("cDepName"), QStringLiteral("供应部"));
        window->Update();
        QCOMPARE(m_account.account().Scalar(QStringLiteral("SELECT cDepName FROM Department WHERE cDepCode = '01'"))
                     .toString(),
                 QStringLiteral("供应部"));
        QVERIFY(facade.LogOff());
    }

    void logOffStopsAtARefusingForm()
    {
        clsProductFacade facade;
        QVERIFY(facade.SetCommandLine(m_account.loginLine()));
        const QString tmpPath = gSession.cTmpDBPath;
        // The refusing form makes LogOff return false and leaves the session, the main window and
        // the temporary file in place.
        auto *form = new StubbornForm(gfrmMain);
        form->show();

        QVERIFY(!facade.LogOff());
        QVERIFY(gfrmMain);
        QVERIFY(goLogin);
        QVERIFY(QFile::exists(tmpPath));

        // Once the form accepts closing, LogOff completes and deletes the temporary file.
        form->refuse = false;
        QVERIFY(facade.LogOff());
        QVERIFY(!QFile::exists(tmpPath));
    }

    void logOffWithTheRemoteLinkOpen()
    {
        clsProductFacade facade;
        QVERIFY(facade.SetCommandLine(m_account.loginLine()));
        // The mnuRemote action opens the remote link, which log-off asks about below.
        MainForm()->menuAction(QStringLiteral("mnuRemote"))->trigger();
        QVERIFY(MainForm()->IsRemoteOpen());

        // Answering No to the question stops the log-off; Yes on the next try lets it finish.
        ModalSeam::queueAnswer(ModalSeam::No);
        QVERIFY(!facade.LogOff());
        QCOMPARE(lastMessage(), QStringLiteral("远程应用功能尚未关闭，是否退出?"));
        QCOMPARE(ModalSeam::shownMessages().last().style, 36);
        QVERIFY(gfrmMain && goLogin);

        ModalSeam::queueAnswer(ModalSeam::Yes);
        QVERIFY(facade.LogOff());
        QVERIFY(!gfrmMain);
    }

    // The link holds its rights task from the menu to the unload of the
    // mail list; without the right it does not open.
    void remoteLinkHoldsItsRightsTask()
    {
        clsProductFacade facade;
        QVERIFY(facade.SetCommandLine(m_account.loginLine()));
        QAction *remote = MainForm()->menuAction(QStringLiteral("mnuRemote"));
        // Ends task AP0103 and returns whether the end succeeded, that is, whether the task was
        // held.
        const auto endTask = [] {
            bool ended = false;
            goLogin->TaskExec(QStringLiteral("AP0103"), 0, 0, ended);
            return ended;
        };

        remote->trigger();
        QVERIFY(MainForm()->IsRemoteOpen());
        remote->trigger();   // already open: nothing more
        QVERIFY(ModalSeam::shownMessages().isEmpty());
        MainForm()->UnloadMailList();
        QVERIFY(!MainForm()->IsRemoteOpen());
        QVERIFY(!endTask());   // the unload ended it

        remote->trigger();
        QVERIFY(endTask());    // held while the link is open
        MainForm()->UnloadMailList();

        // The right is removed only for this trigger and restored at once, so LogOff and later
        // cases run with it.
        m_account.setRight(QStringLiteral("AP0103"), false);
        remote->trigger();
        m_account.setRight(QStringLiteral("AP0103"), true);
        QVERIFY(!MainForm()->IsRemoteOpen());
        QCOMPARE(ModalSeam::shownMessages().size(), 1);
        QCOMPARE(lastMessage(), QStringLiteral("您没有执行[远程应用]的权利！"));
        QCOMPARE(ModalSeam::shownMessages().last().style, 48);
        QVERIFY(facade.LogOff());
    }

    void reloginMenu()
    {
        clsProductFacade facade;
        QVERIFY(facade.SetCommandLine(m_account.loginLine()));
        // Not shown, but still a child window of gfrmMain; its refusal stops the relogin before
        // the dialog opens.
        auto *form = new StubbornForm(gfrmMain);
        QAction *relogin = MainForm()->menuAction(QStringLiteral("mnuFCXZC"));
        relogin->trigger();   // the refusing form stops it before the dialog
        QVERIFY(ModalSeam::shownDialogs().isEmpty());

        form->refuse = false;
        const auto answer = [](const QString &password) {
            return [password](QDialog &dialog) {
                dialog.findChild<QLineEdit *>(QStringLiteral("txtUser"))->setText(QStringLiteral("u1"));
                dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(password);
                dialog.findChild<QDateEdit *>(QStringLiteral("txtDate"))->setDate(QDate(2026, 6, 1));
                return int(QDialog::Accepted);
            };
        };
        // The first answer uses a wrong password, so the dialog is shown a second time and the
        // right password is accepted.
        ModalSeam::queueDialog(answer(QStringLiteral("wrong")));
        ModalSeam::queueDialog(answer(HostAccount::password()));
        relogin->trigger();
        QCOMPARE(ModalSeam::shownDialogs().size(), 2);
        QCOMPARE(lastMessage(), KdLogin::errorText(103));
        // The date from the second dialog, 2026-06-01, gives login month 6.
        QCOMPARE(gSession.iLoginMonth, 6);
        QVERIFY(gfrmMain);
        QVERIFY(facade.LogOff());
    }

    void failuresOfAMenuCallStayInTheModule()
    {
        clsProductFacade facade;
        QVERIFY(facade.SetCommandLine(m_account.loginLine()));
        // The handler for MnuRDJJS throws. The AP0402 call reaches it, and its message is shown
        // without leaving the module.
        MainForm()->bindHandler(QStringLiteral("MnuRDJJS"), [] { throw KdError(QStringLiteral("单据被锁定")); });
        QCOMPARE(facade.CallFunction(QStringLiteral("AP0402"), {}, {}, {}), nullptr);
        QCOMPARE(lastMessage(), QStringLiteral("单据被锁定"));   // the handler's own words, not a refresh failure

        // With GL_mend renamed, the refresh before the handler fails with its own message.
        m_account.account().Execute(QStringLiteral("ALTER TABLE GL_mend RENAME TO GL_mend_away"));
        QCOMPARE(facade.CallFunction(QStringLiteral("AP0402"), {}, {}, {}), nullptr);
        QVERIFY2(lastMessage().startsWith(QStringLiteral("读取账套参数出错！(")), qPrintable(lastMessage()));
        QCOMPARE(ModalSeam::shownMessages().size(), 2);   // the handler did not run after it
        // Renames the table back so log-off and later cases find it.
        m_account.account().Execute(QStringLiteral("ALTER TABLE GL_mend_away RENAME TO GL_mend"));
        QVERIFY(facade.LogOff());
    }

    void statusTextsSayWhoIsLoggedInWhere()
    {
        clsProductFacade facade;
        // Before any start there is nothing to show.
        QVERIFY(facade.StatusTexts().isEmpty());
        QVERIFY(facade.SetCommandLine(m_account.loginLine()));
        QCOMPARE(facade.StatusTexts(),
                 (QStringList{QStringLiteral("应付Qelmar"), QStringLiteral("账套：001 测试账套（2026年度）"),
                              QStringLiteral("操作员：张三"), QStringLiteral("登录日期：2026-03-15")}));
        QVERIFY(facade.LogOff());
        QVERIFY(facade.StatusTexts().isEmpty());
    }

    void exitMenuThenLogOff()
    {
        clsProductFacade facade;
        QVERIFY(facade.SetCommandLine(m_account.loginLine()));
        const QString tmpPath = gSession.cTmpDBPath;
        // Closing the main window ends the session by itself and deletes the temporary file.
        QVERIFY(gfrmMain->close());   // "退出(&X)" closes the main window
        QVERIFY(!QFile::exists(tmpPath));
        // The session is gone: a menu call does nothing and lists nothing.
        QCOMPARE(facade.CallFunction(QStringLiteral("AP0402"), {}, {}, {}), nullptr);
        QVERIFY(facade.Functions().isEmpty());
        QVERIFY(ModalSeam::shownMessages().isEmpty());
        // LogOff after the exit still returns true, and does so again when asked twice.
        QVERIFY(facade.LogOff());
        QVERIFY(!gfrmMain);
        QVERIFY(facade.LogOff());   // a host may ask again
        // A facade that never started cannot log off.
        QVERIFY(!clsProductFacade().LogOff());
    }

private:
    // A fresh account fixture; init resets its options before each case.
    HostAccount m_account;
};

QELMAR_TEST_MAIN(TestStartup)
#include "tst_db_startup.moc"
