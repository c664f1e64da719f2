// qelmar: the host shell of the payables module.
#include "modulelibrary.h"
#include "passwordsource.h"
#include "shellapplication.h"
#include "shellwindow.h"
#include "singleinstance.h"
#include "systemoption.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QMessageBox>
#include <QPointer>
#include <QCommandLineParser>
#include <QDate>

#include <cstdio>

namespace {

struct Options
{
    QString system;
    QString account;
    QString year;
    QString user;
    QString date;
    QString password;
    bool silent = false;
    QString module;
};

void fail(const QString &message)
{
    std::fprintf(stderr, "qelmar: %s\n", message.toLocal8Bit().constData());
}

// Reads the options; false (after saying why) when they cannot be used.
bool readOptions(const QCoreApplication &app, Options &options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Qelmar 应付款管理"));
    parser.addHelpOption();
    const QCommandLineOption system(QStringLiteral("system"), QStringLiteral("系统数据库的连接串"), QStringLiteral("CONN"));
    const QCommandLineOption account(QStringLiteral("account"), QStringLiteral("账套号"), QStringLiteral("ID"));
    const QCommandLineOption year(QStringLiteral("year"), QStringLiteral("会计年度（缺省为登录日期的年份）"), QStringLiteral("YEAR"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("操作员编号"), QStringLiteral("USER"));
    const QCommandLineOption date(QStringLiteral("date"), QStringLiteral("登录日期 yyyy-MM-dd（缺省为今天）"), QStringLiteral("DATE"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
                                          QStringLiteral("从文件读口令（文件只能由所有者读写）"), QStringLiteral("FILE"));
    const QCommandLineOption passwordStdin(QStringLiteral("password-stdin"), QStringLiteral("从标准输入读口令"));
    const QCommandLineOption module(QStringLiteral("module"), QStringLiteral("模块库文件"), QStringLiteral("PATH"));
    parser.addOptions({system, account, year, user, date, passwordFile, passwordStdin, module});
    parser.process(app);

    options.system = parser.value(system);
    options.account = parser.value(account);
    options.user = parser.value(user);
    options.module = parser.value(module);
    const QDate loginDate = parser.isSet(date) ? QDate::fromString(parser.value(date), Qt::ISODate)
                                               : QDate::currentDate();
    if (!loginDate.isValid()) {
        fail(QStringLiteral("登录日期应写成 yyyy-MM-dd。"));
        return false;
    }
    options.date = loginDate.toString(Qt::ISODate);
    options.year = parser.isSet(year) ? parser.value(year) : QString::number(loginDate.year());

    // the module's login would make an empty system database at a mistyped path
    if (!options.system.isEmpty()) {
        const QString refusal = SystemOption::refusal(options.system, SystemOption::Use::Existing);
        if (!refusal.isEmpty()) {
            fail(refusal);
            return false;
        }
    }
    if (parser.isSet(passwordFile) && parser.isSet(passwordStdin)) {
        fail(QStringLiteral("--password-file 和 --password-stdin 只能用一个。"));
        return false;
    }
    QString error;
    if (parser.isSet(passwordFile) && !PasswordSource::fromFile(parser.value(passwordFile), options.password, error)) {
        fail(error);
        return false;
    }
    if (parser.isSet(passwordStdin))
        options.password = PasswordSource::fromStdin();
    options.silent = parser.isSet(passwordFile) || parser.isSet(passwordStdin);
    if (options.silent && (options.account.isEmpty() || options.user.isEmpty())) {
        fail(QStringLiteral("直接登录需要 --account 和 --user。"));
        return false;
    }
    return true;
}

// The silent-login line the module reads; held in memory only.
bool loginLine(const Options &options, QString &line)
{
    const QStringList fields{options.account, options.year, options.user, options.password, options.date};
    for (const QString &field : fields) {
        if (field.contains(u'\t') || field.contains(u'}')) {
            fail(QStringLiteral("登录参数中不能有制表符或“}”。"));
            return false;
        }
    }
    if (options.system.contains(u'}')) {
        fail(QStringLiteral("系统数据库的连接串中不能有“}”。"));
        return false;
    }
    line = QStringLiteral("-L{") + fields.join(u'\t') + QLatin1Char('\t') + options.system + QLatin1Char('}');
    return true;
}

// Help needs no display: it is answered before a window system is asked for.
bool asksForHelp(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--help" || arg == "-h" || arg == "--help-all" || arg == "-?")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (asksForHelp(argc, argv)) {
        QCoreApplication help(argc, argv);
        Options options;
        readOptions(help, options);   // prints the help and exits
        return 0;
    }
    ShellApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Qelmar"));
    QApplication::setApplicationName(QStringLiteral("qelmar"));
    // Qt's own dialogs (file, print, preview) speak the program's language.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    Options options;
    if (!readOptions(app, options))
        return 2;
    // The login dialog offers the system the user configured; this one wins.
    if (!options.system.isEmpty())
        qputenv("QELMAR_SYSTEM", options.system.toUtf8());

    // A second start by the same user: the running shell comes forward.
    SingleInstance instance;
    if (instance.askRunningToFront()) {
        QMessageBox::information(nullptr, QStringLiteral("Qelmar 应付款管理"),
                                 QStringLiteral("应付款管理已经在运行，已把它的窗口调到最前面。"));
        return 1;
    }
    QPointer<ShellWindow> shell;
    instance.onFront = [&shell] {
        if (shell) {
            shell->comeToFront();
        } else if (QWidget *login = QApplication::activeModalWidget()) {
            login->raise();
            login->activateWindow();
        }
    };
    instance.listen();

    ModuleLibrary library(options.module);
    if (!library.load()) {
        fail(QStringLiteral("不能装入模块：%1").arg(library.errorString()));
        return 1;
    }
    std::unique_ptr<ProductFacade> facade = library.createFacade();

    QString command;
    if (options.silent && !loginLine(options, command)) {
        PasswordSource::wipe(options.password);
        return 2;
    }
    const bool started = facade->SetCommandLine(command);
    PasswordSource::wipe(command);
    PasswordSource::wipe(options.password);
    if (!started)
        return 1;

    ShellWindow window(*facade);
    shell = &window;
    facade->SetFrmProxy(&window);
    window.show();
    return app.exec();
}
