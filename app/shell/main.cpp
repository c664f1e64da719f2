// qelmar: the host shell of the payables module.
#include "commandline.h"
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

// What the command line asked for. readOptions fills it, and main turns it into the module's login
// line. main wipes password once it has been handed on or refused.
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

// Prefixes the program name and writes in the local 8-bit encoding, so the text reads correctly in
// the user's terminal.
void fail(const QString &message)
{
    std::fprintf(stderr, "qelmar: %s\n", message.toLocal8Bit().constData());
}

// Options the application object takes for itself (the window system's);
// the first ones carry a value.
const QStringList qtValueOptions{QStringLiteral("platform"),     QStringLiteral("platformpluginpath"),
                                 QStringLiteral("platformtheme"), QStringLiteral("plugin"),
                                 QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
                                 QStringLiteral("qwindowtitle"),  QStringLiteral("display"),
                                 QStringLiteral("geometry"),      QStringLiteral("style"),
                                 QStringLiteral("stylesheet"),    QStringLiteral("session"),
                                 QStringLiteral("name"),          QStringLiteral("title"),
                                 QStringLiteral("visual"),        QStringLiteral("ncols")};
// Options of the application object that take no value; ownArguments drops just the argument
// itself. An option in qtValueOptions also takes the next argument, unless its value follows an
// equals sign.
const QStringList qtFlags{QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                          QStringLiteral("dograb"),  QStringLiteral("sync"),        QStringLiteral("cmap")};

// The program's own arguments, Qt's left to the application object.
QStringList ownArguments(int argc, char *argv[])
{
    QStringList own;
    // Example: "qelmar -platform offscreen --account 001" keeps "qelmar", "--account" and "001".
    // With its dashes and any "=value" removed, the name is "platform", so the next argument is
    // skipped too. "--platform=offscreen" is skipped alone. argv[0] is always kept, because the
    // parser takes the first entry as the program name.
    for (int i = 0; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        QString name = arg;
        while (name.startsWith(QLatin1Char('-')))
            name.remove(0, 1);
        name = name.section(QLatin1Char('='), 0, 0);
        if (i > 0 && arg.startsWith(QLatin1Char('-')) && qtValueOptions.contains(name)) {
            if (!arg.contains(QLatin1Char('=')))
                ++i;
            continue;
        }
        if (i > 0 && arg.startsWith(QLatin1Char('-')) && qtFlags.contains(name))
            continue;
        own << arg;
    }
    return own;
}

// main ends Helped with exit status 0 and Refused with status 2.
enum class Parsed { Run, Helped, Refused };

// Reads the options, in Chinese and before anything asks for a display:
// Parsed::Refused (after saying why) when they cannot be used.
Parsed readOptions(const QStringList &arguments, Options &options)
{
    const QCommandLineOption system(QStringLiteral("system"), QStringLiteral("系统数据库的连接串"), QStringLiteral("CONN"));
    const QCommandLineOption account(QStringLiteral("account"), QStringLiteral("账套号"), QStringLiteral("ID"));
    const QCommandLineOption year(QStringLiteral("year"), QStringLiteral("会计年度（缺省为登录日期的年份）"), QStringLiteral("YEAR"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("操作员编号"), QStringLiteral("USER"));
    const QCommandLineOption date(QStringLiteral("date"), QStringLiteral("登录日期 yyyy-MM-dd（缺省为今天）"), QStringLiteral("DATE"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
                                          QStringLiteral("从文件读口令（文件只能由所有者读写）"), QStringLiteral("FILE"));
    const QCommandLineOption passwordStdin(QStringLiteral("password-stdin"), QStringLiteral("从标准输入读口令"));
    const QCommandLineOption module(QStringLiteral("module"), QStringLiteral("模块库文件"), QStringLiteral("PATH"));
    const QList<QCommandLineOption> all{system, account, year, user, date, passwordFile, passwordStdin, module};
    QCommandLineParser parser;
    const QCommandLineOption help = CommandLine::helpOption();
    parser.addOption(help);
    parser.addOptions(all);
    // parse() is used rather than process(), so a bad line gets refusal's Chinese text instead of
    // Qt's English message and exit.
    if (!parser.parse(arguments)) {
        fail(CommandLine::refusal(parser));
        return Parsed::Refused;
    }
    // Checked before the positional arguments, so --help with extra words still prints the help.
    if (parser.isSet(help)) {
        std::fputs(QStringLiteral("用法：qelmar [选项]\nQelmar 应付款管理\n选项：\n%1"
                                  "不带 --password-file 或 --password-stdin 时显示登录对话框。\n")
                       .arg(CommandLine::optionLines(all))
                       .toLocal8Bit()
                       .constData(),
                   stdout);
        return Parsed::Helped;
    }
    if (!parser.positionalArguments().isEmpty()) {
        fail(QStringLiteral("多余的参数：%1（见 --help）").arg(parser.positionalArguments().join(QLatin1Char(' '))));
        return Parsed::Refused;
    }

    options.system = parser.value(system);
    options.account = parser.value(account);
    options.user = parser.value(user);
    options.module = parser.value(module);
    // An unparsable --date gives an invalid QDate, which is refused just below.
    const QDate loginDate = parser.isSet(date) ? QDate::fromString(parser.value(date), Qt::ISODate)
                                               : QDate::currentDate();
    if (!loginDate.isValid()) {
        fail(QStringLiteral("登录日期应写成 yyyy-MM-dd。"));
        return Parsed::Refused;
    }
    options.date = loginDate.toString(Qt::ISODate);
    // The year defaults to the login date's year, so --date alone also picks the account year. An
    // explicit --year is passed on as written.
    options.year = parser.isSet(year) ? parser.value(year) : QString::number(loginDate.year());

    // the module's login would make an empty system database at a mistyped path
    if (!options.system.isEmpty()) {
        const QString refusal = SystemOption::refusal(options.system, SystemOption::Use::Existing);
        if (!refusal.isEmpty()) {
            fail(refusal);
            return Parsed::Refused;
        }
    }
    // Refused before either source is read, so no password is in memory on this path.
    if (parser.isSet(passwordFile) && parser.isSet(passwordStdin)) {
        fail(QStringLiteral("--password-file 和 --password-stdin 只能用一个。"));
        return Parsed::Refused;
    }
    QString error;
    if (parser.isSet(passwordFile) && !PasswordSource::fromFile(parser.value(passwordFile), options.password, error)) {
        fail(error);
        return Parsed::Refused;
    }
    // This may wait for a line or for end of input. An empty result is not refused here and is
    // passed on to the module as it is.
    if (parser.isSet(passwordStdin))
        options.password = PasswordSource::fromStdin();
    options.silent = parser.isSet(passwordFile) || parser.isSet(passwordStdin);
    // A silent login cannot ask for anything, so the account and the user must come from the
    // command line. The password already read is wiped by main on this refusal.
    if (options.silent && (options.account.isEmpty() || options.user.isEmpty())) {
        fail(QStringLiteral("直接登录需要 --account 和 --user。"));
        return Parsed::Refused;
    }
    return Parsed::Run;
}

// The silent-login line the module reads; held in memory only.
bool loginLine(const Options &options, QString &line)
{
    // A tab separates the fields and "}" closes the line, so either one inside a value would shift
    // or cut off the fields the module reads.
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
    // The shape is -L{account<TAB>year<TAB>user<TAB>password<TAB>date<TAB>system}. An empty system
    // string still leaves its tab before the closing brace.
    line = QStringLiteral("-L{") + fields.join(u'\t') + QLatin1Char('\t') + options.system + QLatin1Char('}');
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // A mistyped option or a request for help needs no display.
    Options options;
    switch (readOptions(ownArguments(argc, argv), options)) {
    case Parsed::Helped:
        return 0;
    case Parsed::Refused:
        // A refusal may come after --password-stdin has already read the password, so it is wiped
        // before the exit with status 2.
        PasswordSource::wipe(options.password);
        return 2;
    case Parsed::Run:
        break;
    }
    // Built from the full argv, so the window-system options that ownArguments left out still take
    // effect here.
    ShellApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Qelmar"));
    QApplication::setApplicationName(QStringLiteral("qelmar"));
    // Qt's own dialogs (file, print, preview) speak the program's language.
    QTranslator qtTexts;
    // Looks for a file such as qtbase_zh_CN in Qt's translation directory. When none is found,
    // Qt's dialogs stay in English and nothing else changes.
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    // The login dialog offers the system the user configured; this one wins.
    if (!options.system.isEmpty())
        qputenv("QELMAR_SYSTEM", options.system.toUtf8());

    // A second start by the same user: the running shell comes forward.
    SingleInstance instance;
    // Exit status 1 without loading the module, after the running shell has been asked to come
    // forward.
    if (instance.askRunningToFront()) {
        QMessageBox::information(nullptr, QStringLiteral("Qelmar 应付款管理"),
                                 QStringLiteral("应付款管理已经在运行，已把它的窗口调到最前面。"));
        return 1;
    }
    QPointer<ShellWindow> shell;
    // shell is a QPointer and stays null until the window exists. So while the module's login is
    // up, a second start raises the modal login dialog instead. The lambda captures shell by
    // reference and therefore sees the assignment made later.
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
    // The facade is owned here. The window, which holds a reference to it, is declared later, so
    // it is destroyed first.
    std::unique_ptr<ProductFacade> facade = library.createFacade();

    // Stays empty without a silent login. The module then shows its own login dialog, as the help
    // text says.
    QString command;
    if (options.silent && !loginLine(options, command)) {
        PasswordSource::wipe(options.password);
        return 2;
    }
    // The line given here carries the password. It and the password are wiped right after,
    // whatever the result. A false result ends with status 1 before any window is shown.
    const bool started = facade->SetCommandLine(command);
    PasswordSource::wipe(command);
    PasswordSource::wipe(options.password);
    if (!started)
        return 1;

    ShellWindow window(*facade);
    // Set before SetFrmProxy and show(), so from now on a second start brings this window forward.
    shell = &window;
    facade->SetFrmProxy(&window);
    window.show();
    return app.exec();
}
