#include "documentsui/makevouchernow.h"
#include "host/startup.h"
#include "host/toollaunchers.h"
#include "commonui/instantmessages.h"

#include "commonui/msgbox.h"
#include "common/sessioncontext.h"
#include "common/workstation.h"
#include "host/frmmain.h"
#include "host/session.h"
#include "host/tmpdb.h"
#include "kit/connectinfo.h"
#include "kit/kderror.h"
#include "platform/chineseface.h"
#include "platform/kdlogin.h"
#include "platform/modalseam.h"
#include "kit/passwordhash.h"
#include "kit/zzpubfun.h"
#include "vouchersui/makevoucherui.h"

#include <QApplication>
#include <QLockFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

QString gcCmdLine;
bool gbStartOK = false;
bool gbMainUnloaded = false;
QString gcInitStep;

namespace {

const QString kStageTmpDb = QStringLiteral("临时数据库增加/删除不成功");
const QString kStageRegister = QStringLiteral("系统注册定义不成功");
const QString kStageSession = QStringLiteral("内部参数设置不成功");
const QString kStageMainWindow = QStringLiteral("部分公共控件注册不成功");

// One running module per user and side, across processes: a lock file in
// the user's runtime folder, held from start-up to log-off.
std::unique_ptr<QLockFile> gInstanceLock;

bool acquireInstance()
{
    if (gInstanceLock)
        return false;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    auto lock = std::make_unique<QLockFile>(folder + QStringLiteral("/qelmar-") + gSession.cFlag
                                            + QStringLiteral(".lock"));
    lock->setStaleLockTime(0);   // only a dead holder makes it stale
    if (!lock->tryLock())
        return false;
    gInstanceLock = std::move(lock);
    return true;
}

void setApplicationTexts()
{
    gSession.cFlag = QStringLiteral("AP");
    gAppInfo.cTitle = QStringLiteral("应付") + QStringLiteral("Qelmar");
    gAppInfo.cVersion = QStringLiteral("V") + QStringLiteral(QELMAR_VERSION);
}

void releaseLogin()
{
    goLoginDb = nullptr;
    if (!goLogin)
        return;
    goLogin->ShutDown();
    delete goLogin;
    goLogin = nullptr;
}

void releasePubFun()
{
    if (!goPubFun)
        return;
    goPubFun->Terminate();
    delete goPubFun;
    goPubFun = nullptr;
}

// The station part of the per-session table names, usable in an identifier.
QString identifierPart(const QString &text)
{
    QString part = text;
    for (QChar &c : part) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            c = u'_';
    }
    return part;
}

// "('a','b')" and "('c')" as one list "('a','b','c')".
QString joinedList(const QString &first, const QString &second)
{
    return first.chopped(1) + QLatin1Char(',') + second.mid(1);
}

// Connection-local temporary tables need no database prefix; their names
// stay unique per station and session all the same.
void formSessionNames()
{
    gcTmpTag = identifierPart(GetMachineName()) + QLatin1Char('_') + GetTermSessionId();
    gcARTypes = joinedList(QStringLiteral("('26','27','28','29')"),
                           QStringLiteral("('R0','R1','R2','R3','R4','R5','R6','R7','R8','R9')"));
    gcAPTypes = joinedList(QStringLiteral("('01','02','03','04','05','06')"),
                           QStringLiteral("('P0','P1','P2','P3','P4','P5','P6','P7','P8','P9')"));
    gcTmpZD1 = QStringLiteral("TmpZD1_") + gSession.cFlag + gcTmpTag + gcRndNo;
    gcTmpZD2 = QStringLiteral("TmpZD2_") + gSession.cFlag + gcTmpTag + gcRndNo;
}

// The command line as the module keeps it: without the password, and the
// system connect string without its password either.
QString keptCommandLine(const QString &cmd, const LoginCommand &command)
{
    if (!command.silent)
        return cmd;
    if (!command.complete)
        return QStringLiteral("-L");
    QStringList fields = command.fields;
    fields[3].clear();
    fields[5] = ConnectInfo::parse(fields[5]).toDisplayString();
    return QStringLiteral("-L{") + fields.join(u'\t') + QLatin1Char('}');
}

// The password and the connect string (which may hold one) are overwritten
// once the login is done with them.
void wipeSecrets(LoginCommand &command)
{
    for (QString &field : command.fields)
        PasswordHash::wipe(field);
}

enum class LoginResult { LoggedIn, Refused };

// A silent line too short to log in with fails in the current stage.
LoginResult login(const LoginCommand &command)
{
    bool ok = false;
    if (command.silent) {
        if (!command.complete)
            throw KdError(QStringLiteral("命令行的登录参数不足六项"));
        const QStringList &f = command.fields;
        ok = goLogin->Login(QStringLiteral("DP"), f[0], f[1], f[2], f[3], f[4], f[5]);
    } else {
        ok = goLogin->Login(gSession.cFlag, {}, {}, {}, {}, {}, {});
    }
    if (ok)
        return LoginResult::LoggedIn;
    ShowMsg(goLogin->ErrMsg(), MsgStyle::Stop);
    goLogin->ClearErr();
    releaseLogin();
    return LoginResult::Refused;
}

// The side must have been started in system administration; a missing row
// counts as an empty date.
bool sideEnabled()
{
    const QVariant value = goLogin->AccountDb()->Scalar(
        QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = ? AND lower(cName) = lower(?)"),
        {gSession.cFlag, StartDateKey(gSession.cFlag)});
    if (!value.toString().isEmpty())
        return true;
    ModalSeam::messageBox(QApplication::activeWindow(), QStringLiteral("Tessan"),
                          QStringLiteral("[购销存]没有启用，请到系统管理进行启用！"), MsgStyle::Stop);
    return false;
}

void createMainWindow()
{
    auto *window = new frmMain;
    window->setObjectName(QStringLiteral("frmMain"));
    gfrmMain = window;
    QObject::connect(window, &QObject::destroyed, [window] {
        if (gfrmMain == window) {
            gfrmMain = nullptr;
            gbMainUnloaded = true;
        }
    });
    window->onClose = CloseProcedure;
    window->onRelogin = Relogin;
    window->formManager = [] { return goFrmMgr; };
    window->MDIForm_Load();
}

void stageFailed(const QString &description)
{
    QCoreApplication::processEvents();
    releaseLogin();
    ShowMsg(QStringLiteral("系统初始化有错误，") + gcInitStep + QStringLiteral("！(") + description
                + QStringLiteral("),退出本系统!"),
            MsgStyle::Warning);
}

bool isNamed(const QWidget *w, const char *name)
{
    return w->objectName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The module's windows: every window under the main window (forms are
// created with it as their parent; its pop-up menus are no forms), the
// desktop last.
QList<QPointer<QWidget>> moduleForms()
{
    QList<QPointer<QWidget>> forms;
    QPointer<QWidget> background;
    if (!gfrmMain)
        return forms;
    for (QWidget *w : gfrmMain->findChildren<QWidget *>()) {
        if (!w->isWindow() || w->windowType() == Qt::Popup)
            continue;
        if (isNamed(w, "frmBackground"))
            background = w;
        else
            forms.append(w);
    }
    if (background)
        forms.append(background);
    return forms;
}

// Closes the module's windows (the desktop too unless kept); false when one
// refuses (the ones closed before it stay closed).
bool closeModuleForms(bool keepBackground)
{
    gbExitOK = true;
    for (const QPointer<QWidget> &form : moduleForms()) {
        // the mail list goes with the remote link, after its own question
        if (!form || (keepBackground && isNamed(form, "frmBackground")) || isNamed(form, "farMail"))
            continue;
        if (!form->close() || !gbExitOK)
            return false;
    }
    return true;
}

void saveMainPosition()
{
    if (gfrmMain->isMinimized())
        return;
    QSettings settings(QStringLiteral("Qelmar"), gAppInfo.cTitle);
    settings.beginGroup(QStringLiteral("Settings"));
    const QRect frame = gfrmMain->geometry();
    settings.setValue(QStringLiteral("MainLeft"), QString::number(frame.x()));
    settings.setValue(QStringLiteral("MainTop"), QString::number(frame.y()));
    settings.setValue(QStringLiteral("MainWidth"), QString::number(frame.width()));
    settings.setValue(QStringLiteral("MainHeight"), QString::number(frame.height()));
}

void releaseSession()
{
    releaseLogin();
    releasePubFun();
    RemoveTmpDb();
    gSession.oDB.reset();
}

void deleteMainWindow()
{
    delete gfrmMain;   // its destroyed handler clears gfrmMain
    gfrmMain = nullptr;
}

} // namespace

frmMain *MainForm()
{
    return static_cast<frmMain *>(gfrmMain);
}

LoginCommand ParseLoginCommand(const QString &cmd)
{
    LoginCommand command;
    if (!cmd.startsWith(QLatin1String("-L")))
        return command;
    command.silent = true;
    const qsizetype open = cmd.indexOf(u'{');
    const qsizetype close = open < 0 ? -1 : cmd.indexOf(u'}', open + 1);
    if (close < 0)
        return command;
    // Blanks around the fields go; tabs separate them and stay. Each field
    // is cut out on its own, so that wiping the fields wipes every copy.
    qsizetype begin = open + 1;
    qsizetype end = close;
    while (begin < end && cmd.at(begin) == u' ')
        ++begin;
    while (end > begin && cmd.at(end - 1) == u' ')
        --end;
    QStringList fields;
    for (int i = 0; i < 5; ++i) {
        const qsizetype tab = cmd.indexOf(u'\t', begin);
        if (tab < 0 || tab >= end)
            return command;
        fields.append(cmd.mid(begin, tab - begin));
        begin = tab + 1;
    }
    fields.append(cmd.mid(begin, end - begin));
    command.fields = fields;
    command.complete = true;
    return command;
}

bool StartModule(const QString &cCmd)
{
    setApplicationTexts();
    UseChineseFace();
    if (!acquireInstance())
        return false;
    LoginCommand command = ParseLoginCommand(cCmd);
    gcCmdLine = keptCommandLine(cCmd, command);
    gbStartOK = false;
    gbMainUnloaded = false;
    try {
        gcInitStep = kStageTmpDb;
        gcRndNo = GetRandomNo();
        PrepareTmpDbPath();

        gcInitStep = kStageRegister;
        CreateTmpDb();
        goLogin = new KdLogin;
        QCoreApplication::processEvents();

        const LoginResult result = login(command);
        wipeSecrets(command);
        if (result == LoginResult::Refused || !sideEnabled()) {
            ReleaseModule();
            return false;
        }

        gcInitStep = kStageSession;
        QCoreApplication::processEvents();
        InitSession();

        gcInitStep = kStageMainWindow;
        createMainWindow();
        gbStartOK = true;

        formSessionNames();
        ShowMemoOfTheDay();
        ShowInstantMsgs();
        VoucherMaking::setMaker([](const QString &procStyle, const QString &cancelNo) {
            MakeVoucherNowUi(procStyle, cancelNo);
        });
    } catch (const std::exception &e) {
        wipeSecrets(command);
        stageFailed(ErrorDescription(e));
        // Without its login object the module cannot run: a late failure
        // refuses the start as well.
        ReleaseModule();
        gbStartOK = false;
    }
    return gbStartOK;
}

bool CloseProcedure()
{
    if (gbMainUnloaded)
        return true;
    if (!closeModuleForms(false))
        return false;
    if (MainForm()->IsRemoteOpen()) {
        if (ShowMsg(QStringLiteral("远程应用功能尚未关闭，是否退出?"), MsgStyle::Question) != ModalSeam::Yes)
            return false;
        MainForm()->ReleaseRemote();
    }
    saveMainPosition();
    releaseSession();
    gInstanceLock.reset();
    gbMainUnloaded = true;
    return true;
}

void Relogin()
{
    if (!closeModuleForms(true))
        return;
    while (!goLogin->Login(gSession.cFlag, {}, {}, {}, {}, {}, {})) {
        const bool cancelled = goLogin->ErrNo() == 100;
        const QString message = goLogin->ErrMsg();
        goLogin->ClearErr();
        if (cancelled)
            return;
        ShowMsg(message, MsgStyle::Stop);
    }
    goLoginDb = nullptr;
    releasePubFun();
    try {
        InitSession();
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("系统初始化有错误，") + kStageSession + QStringLiteral("！(") + ErrorDescription(e)
                    + QLatin1Char(')'),
                MsgStyle::Warning);
        return;
    }
    for (const QPointer<QWidget> &form : moduleForms()) {
        if (form && isNamed(form, "frmBackground"))
            form->close();
    }
    MainForm()->MDIForm_Load();
}

bool LogOffModule()
{
    if (gfrmMain && (gbMainUnloaded || gfrmMain->close()))
        deleteMainWindow();
    return gbMainUnloaded;
}

void ReleaseModule()
{
    deleteMainWindow();
    releaseSession();
    gInstanceLock.reset();
}

QString ErrorDescription(const std::exception &e)
{
    const auto *kdError = dynamic_cast<const KdError *>(&e);
    return kdError ? kdError->description() : QString::fromLocal8Bit(e.what());
}

QString GetRandomNo()
{
    return QString::number(QRandomGenerator::global()->bounded(100, 200));
}

QString GetResPath(const QString &path)
{
    return path.left(path.lastIndexOf(u'/') + 1) + QStringLiteral("Res/");
}

void ShowLoginError(int code)
{
    ShowMsg(KdLogin::errorText(code), MsgStyle::Stop);
}
