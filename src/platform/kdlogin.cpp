/*
 * Logs a user into one account year and keeps the resulting session for the caller to query. Login
 * picks the system connect string and opens the system database. It then fills a request from the
 * dialog or from its arguments and hands it to openSession, which checks password, year, side
 * rights and login date, registers the session with the task register and opens the year's
 * database. Each refusal is thrown as LoginRefused and turned by Login into an error code and text
 * through setError; database errors are folded into codes 6 or 16. Once a session stands, the
 * heartbeat runs and the accessors, Operate, OperateEx, TaskExec and the lock queries work through
 * it.
 */
#include "platform/kdlogin.h"

#include "kit/accountversion.h"
#include "kit/connectinfo.h"
#include "kit/kderror.h"
#include "platform/logindialog.h"
#include "platform/modalseam.h"
#include "kit/passwordhash.h"
#include "kit/sessionheartbeat.h"
#include "kit/taskregister.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Used both when the date text does not parse and when no period of the year holds the date.
constexpr int kBadLoginDate = 110;   // our own code: the login date lies outside the year
// Raised only after the year database has opened and its stored version has been compared.
constexpr int kOtherAccountVersion = 111;   // ours too: the year's tables are not of this program's version

// A refused login: the code of the error table and, rarely, a text of its own.
struct LoginRefused
{
    // When message is empty, setError falls back to errorText of this code.
    int code;
    QString message;
};

// Thrown rather than returned, so a refusal at any depth of the login aborts it at once; only
// Login catches LoginRefused.
[[noreturn]] void refuse(int code, const QString &message = {})
{
    throw LoginRefused{code, message};
}

// A database that fails at the login: the user reads why (a server that does
// not answer, a disk that is full) after the refusal's own words.
[[noreturn]] void refuseFailing(int code, const char *step, const KdError &e)
{
    // The step name goes only to the log; the user sees the code's standard text followed by the
    // engine's description.
    qWarning("login: %s: %s", step, qPrintable(e.description()));
    refuse(code, KdLogin::errorText(code) + e.description());
}

// "DP" is the silent login of the payables side.
QString sideOfSystemCode(const QString &sysCode)
{
    // Any other code passes through unchanged, so an empty code stays empty and Login refuses it
    // with code 1.
    return sysCode == QLatin1String("DP") ? QStringLiteral("AP") : sysCode;
}

// All fields are raw text: year and loginDate are parsed in openSession, so a malformed value is
// refused there.
struct LoginRequest
{
    QString accId;
    QString year;
    QString userId;
    QString password;
    QString loginDate;

    // The request lives on Login's stack, so the password is wiped on success and on every refusal
    // alike.
    ~LoginRequest() { PasswordHash::wipe(password); }
};

// Filled from one joined row of the account and its year by readAccount; the start and exchange
// fields are only served back through Operate.
struct AccountRow
{
    QString name;
    QString database;
    QString unitName;
    int startYear = 0;
    int startMonth = 0;
    QString localExchCode;
    QString localExchName;
};

// One logged-in session. Members are destroyed in reverse order: the
// register goes before the connection it uses.
struct Session
{
    QString side;
    QString systemConnect;
    QString accountConnect;
    std::unique_ptr<KdDatabase> systemDb;
    std::unique_ptr<KdDatabase> accountDb;
    std::unique_ptr<TaskRegister> tasks;
    QString accId;
    AccountRow account;
    int year = 0;
    QString userId;
    QString userName;
    QDate loginDate;
    // The iID of the period that holds loginDate, as found by periodOfDate.
    int loginMonth = 0;
};

// A login never makes a system database: a mistyped path would otherwise
// leave an empty one behind.
std::unique_ptr<KdDatabase> openSystem(const QString &connectString)
{
    // Checked before Open because KdDatabase::Open would create a missing SQLite file; PostgreSQL
    // and unparsable connect strings go straight to Open, whose KdError becomes refusal 6.
    const ConnectInfo info = ConnectInfo::parse(connectString);
    if (info.isValid() && info.engine() == SqlEngine::SQLite
        && !QFileInfo::exists(info.value(QStringLiteral("System")))) {
        qWarning("login: no system database at %s", qPrintable(info.value(QStringLiteral("System"))));
        refuse(6);
    }
    auto db = std::make_unique<KdDatabase>();
    try {
        db->Open(connectString);
    } catch (const KdError &e) {
        refuseFailing(6, "system database", e);
    }
    return db;
}

QList<LoginDialog::Account> loginChoices(KdDatabase &systemDb)
{
    // Ordered by account, then year, so the rows of one account arrive together and can be grouped
    // in a single pass.
    const KdRecordsetPtr rows = systemDb.OpenRecordset(
        QStringLiteral("SELECT a.cAcc_Id, a.cAcc_Name, y.iYear FROM kdsystem.Zy_Account a"
                       " JOIN kdsystem.Zy_AccYear y ON y.cAcc_Id = a.cAcc_Id"
                       " ORDER BY a.cAcc_Id, y.iYear"));
    QList<LoginDialog::Account> accounts;
    for (; !rows->IsEOF(); rows->MoveNext()) {
        const QString id = rows->Text(QStringLiteral("cAcc_Id"));
        // A new entry starts whenever the id changes: rows (01,2023), (01,2024), (02,2024) give
        // two accounts, the first with years 2023 and 2024.
        if (accounts.isEmpty() || accounts.last().id != id)
            accounts.append({id, rows->Text(QStringLiteral("cAcc_Name")), {}});
        accounts.last().years.append(rows->Int(QStringLiteral("iYear")));
    }
    return accounts;
}

// Shows the login dialog; fills `request` when the user confirms it.
void askUser(KdDatabase &systemDb, LoginRequest &request)
{
    LoginDialog dialog(loginChoices(systemDb));
    // Any result other than Accepted ends the login as refusal 100.
    if (ModalSeam::execDialog(&dialog) != QDialog::Accepted)
        refuse(100);
    request.accId = dialog.accountId();
    request.year = dialog.year();
    request.userId = dialog.userId();
    // The password moves into the request, whose destructor wipes it.
    request.password = dialog.takePassword();
    // Carried as yyyy-MM-dd text, the same form a scripted login passes, so openSession parses
    // both paths alike.
    request.loginDate = dialog.loginDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// An unknown user and a wrong password are refused alike, in the same time.
QString authenticate(KdDatabase &systemDb, const QString &userId, const QString &password)
{
    const KdRecordsetPtr user = systemDb.OpenRecordset(
        QStringLiteral("SELECT cUser_Name, cPassword FROM kdsystem.Zy_User WHERE cUser_Id = ?"), {userId});
    // With no such user, burnTime spends the time a verification would take, and both an unknown
    // id and a wrong password end as code 103.
    if (user->IsEOF()) {
        PasswordHash::burnTime(password);
        refuse(103);
    }
    if (!PasswordHash::verify(user->Text(QStringLiteral("cPassword")), password))
        refuse(103);
    return user->Text(QStringLiteral("cUser_Name"));
}

AccountRow readAccount(KdDatabase &systemDb, const QString &accId, int year)
{
    // Joined on the year, so an account that lacks the requested year also yields no row.
    const KdRecordsetPtr row = systemDb.OpenRecordset(
        QStringLiteral("SELECT a.cAcc_Name, y.cDatabase, a.cUnitName, a.iStartYear, a.iStartMonth,"
                       " a.cLocalExchCode, a.cLocalExchName FROM kdsystem.Zy_Account a"
                       " JOIN kdsystem.Zy_AccYear y ON y.cAcc_Id = a.cAcc_Id"
                       " WHERE a.cAcc_Id = ? AND y.iYear = ?"),
        {accId, year});
    // A missing account and a missing year are refused alike as 101.
    if (row->IsEOF())
        refuse(101);
    return {row->Text(QStringLiteral("cAcc_Name")),      row->Text(QStringLiteral("cDatabase")),
            row->Text(QStringLiteral("cUnitName")),      row->Int(QStringLiteral("iStartYear")),
            row->Int(QStringLiteral("iStartMonth")),     row->Text(QStringLiteral("cLocalExchCode")),
            row->Text(QStringLiteral("cLocalExchName"))};
}

// The module's rights all begin with the side ("AP0502", "AP0401", ...).
bool holdsRightOfSide(KdDatabase &systemDb, const Session &s)
{
    const KdRecordsetPtr rights = systemDb.OpenRecordset(
        QStringLiteral("SELECT cAuth_Id FROM kdsystem.Zy_HoldAuth WHERE cUser_Id = ? AND cAcc_Id = ? AND iYear = ?"),
        {s.userId, s.accId, s.year});
    for (; !rights->IsEOF(); rights->MoveNext()) {
        // A prefix test: side AP matches AP0502; the first match ends the scan.
        if (rights->Text(QStringLiteral("cAuth_Id")).startsWith(s.side))
            return true;
    }
    return false;
}

int periodOfDate(KdDatabase &systemDb, const Session &s)
{
    // Both bounds are inclusive, so a date equal to dBegin or dEnd falls in that period; Scalar
    // gives an invalid QVariant when no period matches.
    const QVariant month = systemDb.Scalar(
        QStringLiteral("SELECT iID FROM kdsystem.Zy_Period"
                       " WHERE cAcc_ID = ? AND iYear = ? AND dBegin <= ? AND dEnd >= ?"),
        {s.accId, s.year, s.loginDate, s.loginDate});
    if (!month.isValid())
        refuse(kBadLoginDate, QStringLiteral("登录日期%1不在%2年度的会计期间内，请重新选择登录日期。")
                                  .arg(s.loginDate.toString(QStringLiteral("yyyy-MM-dd")))
                                  .arg(s.year));
    return month.toInt();
}

// Opening makes a missing SQLite file or PostgreSQL schema: a year whose
// database is gone must not be given an empty one.
bool yearDatabaseExists(KdDatabase &systemDb, const QString &accountConnect)
{
    const ConnectInfo info = ConnectInfo::parse(accountConnect);
    // The schema is looked up through the system connection in lower case; on SQLite only the
    // presence of the Database file is checked.
    if (info.engine() == SqlEngine::PostgreSQL)
        return systemDb.Scalar(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"),
                               {info.value(QStringLiteral("Schema")).toLower()})
            .isValid();
    return QFileInfo::exists(info.value(QStringLiteral("Database")));
}

// A refused session leaves no row in the register.
void closeRegister(Session &s)
{
    // Errors are swallowed so that the refusal which follows is the one the user sees.
    try {
        s.tasks->close();
    } catch (const KdError &) {
        // cleared as a dead session's by the next lock taker
    }
}

// Every window would fail on tables older than the program (a column it
// reads missing): the login stops first and names the upgrade.
QString accountVersionRefusal(Session &s)
{
    const QString accountYear = QStringLiteral("账套%1（%2）%3年度").arg(s.accId, s.account.name).arg(s.year);
    // refusal gives empty text when the stored version is acceptable; openSession refuses only on
    // non-empty text.
    return AccountVersion::refusal(AccountVersion::stored(*s.accountDb), accountYear,
                                   AccountVersion::upgradeCommand(s.systemConnect, s.accId, s.year));
}

// Checks the request against the system tables and opens the year's database. The
// order matters: nothing about accounts is told before the password passed.
std::unique_ptr<Session> openSession(const QString &side, const QString &systemConnect,
                                     std::unique_ptr<KdDatabase> systemDb, const LoginRequest &request)
{
    auto s = std::make_unique<Session>();
    s->side = side;
    s->systemConnect = systemConnect;
    s->accId = request.accId;
    s->userId = request.userId;
    // Any KdError from the system tables in this block becomes refusal 6; a LoginRefused thrown
    // here passes through untouched to Login.
    try {
        s->userName = authenticate(*systemDb, request.userId, request.password);
        bool yearOk = false;
        // toInt fails on empty or non-numeric text such as "2024a", which is refused as 101 like
        // an unknown year.
        s->year = request.year.toInt(&yearOk);
        if (!yearOk)
            refuse(101);
        s->account = readAccount(*systemDb, s->accId, s->year);
        if (!holdsRightOfSide(*systemDb, *s))
            refuse(20);
        // A strict format: "2024-3-1" does not parse and is refused with the offending text
        // quoted.
        s->loginDate = QDate::fromString(request.loginDate, QStringLiteral("yyyy-MM-dd"));
        if (!s->loginDate.isValid())
            refuse(kBadLoginDate, QStringLiteral("登录日期“%1”无效，应为yyyy-MM-dd。").arg(request.loginDate));
        s->loginMonth = periodOfDate(*systemDb, *s);
    } catch (const KdError &e) {
        refuseFailing(6, "system tables", e);
    }

    // Built from the system connect string and the year's database name read from the account row.
    s->accountConnect = ConnectInfo::accountConnectString(systemConnect, s->account.database);
    try {
        if (!yearDatabaseExists(*systemDb, s->accountConnect))
            refuse(16);
    } catch (const KdError &e) {
        refuseFailing(16, "year database", e);
    }

    // Ownership of the system connection moves into the session only here, after the checks that
    // may still refuse, because the register below holds a reference to it.
    s->systemDb = std::move(systemDb);
    try {
        s->tasks = std::make_unique<TaskRegister>(*s->systemDb, TaskRegister::Owner{s->accId, s->year, s->userId});
        s->tasks->clearDeadSessions();
    } catch (const OutdatedSystem &e) {
        refuse(6, e.description());
    } catch (const KdError &e) {
        refuseFailing(6, "task register", e);
    }

    // Opened under the session's name, so that a session that finds this
    // one dead can end the work it left open on the server.
    s->accountDb = std::make_unique<KdDatabase>();
    QString versionRefusal;
    try {
        s->accountDb->Open(TaskRegister::taggedConnectString(s->accountConnect, s->tasks->sessionId()));
        // Read inside the same try, so a failure while reading the stored version also counts as
        // an unopenable year database.
        versionRefusal = accountVersionRefusal(*s);
    } catch (const KdError &e) {
        // The register row is closed before refusing; the partly built session is then destroyed
        // as the exception unwinds.
        closeRegister(*s);
        refuseFailing(16, "year database", e);
    }
    // Non-empty text means tables of another version: the register row is closed first, then code
    // 111 carries the text.
    if (!versionRefusal.isEmpty()) {
        closeRegister(*s);
        refuse(kOtherAccountVersion, versionRefusal);
    }
    return s;
}

} // namespace

struct KdLogin::Private
{
    std::unique_ptr<Session> session;
    SessionHeartbeat heartbeat;
    // Kept here so that a value set before any login reaches the next session's register in Login.
    int deadAfterSeconds = TaskRegister::kDefaultDeadAfterSeconds;
};

KdLogin::KdLogin(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
}

KdLogin::~KdLogin()
{
    // Ends the session on destruction, so the heartbeat stops and the register row is closed.
    ShutDown();
}

bool KdLogin::Login(const QString &sysCode, const QString &f1, const QString &f2, const QString &f3,
                    const QString &f4, const QString &f5, const QString &f6)
{
    // Reset at every call, so a successful login leaves code 0 and empty text.
    ClearErr();
    try {
        const QString side = sideOfSystemCode(sysCode);
        if (side.isEmpty())
            refuse(1);
        // A second login is allowed only for the same side; a different side is refused as 105 and
        // the current session stays.
        if (d->session && d->session->side != side)
            refuse(105);

        // Interactive only when every argument is empty and the code is not the silent DP; a DP
        // call with empty arguments takes the scripted path and fails the check below with code 1.
        const bool interactive = sysCode != QLatin1String("DP") && f1.isEmpty() && f2.isEmpty()
            && f3.isEmpty() && f4.isEmpty() && f5.isEmpty() && f6.isEmpty();
        // f6, when given, names the system database; otherwise defaultSystemConnectString decides.
        const QString systemConnect = interactive || f6.isEmpty() ? defaultSystemConnectString() : f6;
        std::unique_ptr<KdDatabase> systemDb = openSystem(systemConnect);
        LoginRequest request;
        if (interactive) {
            try {
                askUser(*systemDb, request);
            } catch (const KdError &e) {
                refuseFailing(6, "system tables", e);
            }
        } else {
            request.accId = f1;
            request.year = f2;
            request.userId = f3;
            request.password = f4;
            request.loginDate = f5;
        }
        // The password may be empty; the other four fields may not.
        if (request.accId.isEmpty() || request.year.isEmpty() || request.userId.isEmpty()
            || request.loginDate.isEmpty())
            refuse(1);

        std::unique_ptr<Session> session = openSession(side, systemConnect, std::move(systemDb), request);
        // Applies a dead-session time set before this login.
        session->tasks->setDeadAfterSeconds(d->deadAfterSeconds);
        // a re-login replaces the previous session only once the new one stands
        endSession();
        d->session = std::move(session);
        // Started only after the session is stored, with the new session's id and owner.
        d->heartbeat.start(d->session->systemConnect, d->session->tasks->sessionId(), d->session->tasks->owner());
        return true;
    } catch (const LoginRefused &refusal) {
        setError(refusal.code, refusal.message);
        return false;
    }
}

void KdLogin::ShutDown()
{
    endSession();
}

void KdLogin::endSession()
{
    // stopped first: a beat after the close would bring the session's row back
    d->heartbeat.stop();
    if (!d->session)
        return;
    // Close failures are logged, not thrown, so ShutDown and the destructor do not throw from
    // here.
    try {
        d->session->tasks->close();
    } catch (const KdError &e) {
        // the rows are cleared as a dead session's by the next lock taker
        qWarning("login: ending the session: %s", qPrintable(e.description()));
    }
    // Resetting destroys the register first, then the year's connection, then the system's, by
    // reverse member order.
    d->session.reset();
}

void KdLogin::ClearErr()
{
    m_errNo = 0;
    m_errMsg.clear();
}

void KdLogin::setError(int code, const QString &message)
{
    m_errNo = code;
    // A message of its own wins; an empty one falls back to the code's standard text.
    m_errMsg = message.isEmpty() ? errorText(code) : message;
}

// This and the accessors below give empty text, zero, an invalid date or null when no session
// stands.
QString KdLogin::cConnectString() const
{
    return d->session ? d->session->accountConnect : QString();
}

KdDatabase *KdLogin::AccountDb()
{
    return d->session ? d->session->accountDb.get() : nullptr;
}

KdDatabase *KdLogin::SystemDb()
{
    return d->session ? d->session->systemDb.get() : nullptr;
}

QString KdLogin::cAccId() const
{
    return d->session ? d->session->accId : QString();
}

QString KdLogin::cIYear() const
{
    return d->session ? QString::number(d->session->year) : QString();
}

int KdLogin::iLoginMonth() const
{
    return d->session ? d->session->loginMonth : 0;
}

QDate KdLogin::dLoginDate() const
{
    return d->session ? d->session->loginDate : QDate();
}

QString KdLogin::cUserId() const
{
    return d->session ? d->session->userId : QString();
}

QString KdLogin::cUserName() const
{
    return d->session ? d->session->userName : QString();
}

bool KdLogin::LoginFlag() const
{
    return bool(d->session);
}

QString KdLogin::cLoginTextA() const
{
    return d->session ? d->session->account.name : QString();
}

QString KdLogin::cLoginTextB() const
{
    // The display form of the system connect string, not the account's.
    return d->session ? ConnectInfo::parse(d->session->systemConnect).toDisplayString() : QString();
}

QString KdLogin::cLoginTextC() const
{
    return cUserId();
}

qint64 KdLogin::SessionId() const
{
    return d->session ? d->session->tasks->sessionId() : 0;
}

bool KdLogin::Operate(int service, QVariant &value)
{
    // Every service needs a session; without one it fails with code 5.
    if (!d->session) {
        setError(5);
        return false;
    }
    const Session &s = *d->session;
    try {
        switch (service) {
        // Services 100 to 105 only read fields fetched at login, with no database access.
        case 100: value = s.account.startYear; return true;
        case 101: value = s.account.startMonth; return true;
        case 102: value = s.accId; return true;
        case 103: value = s.account.localExchCode; return true;
        case 104: value = s.account.localExchName; return true;
        case 105: value = s.account.unitName; return true;
        case 120: {
            const KdRecordsetPtr users = s.systemDb->OpenRecordset(
                QStringLiteral("SELECT DISTINCT u.cUser_Id, u.cUser_Name, u.cDept FROM kdsystem.Zy_User u"
                               " JOIN kdsystem.Zy_HoldAuth h ON h.cUser_Id = u.cUser_Id"
                               " WHERE h.cAcc_Id = ? AND h.iYear = ? ORDER BY u.cUser_Id"),
                {s.accId, s.year});
            // A value that is not already a list asks only for the count; a list asks for the
            // rows, each as id, name, department and an empty fourth field.
            if (value.typeId() != QMetaType::QVariantList) {
                value = users->RecordCount();
                return true;
            }
            QVariantList rows;
            for (; !users->IsEOF(); users->MoveNext())
                rows.append(QVariant(QVariantList{users->Text(QStringLiteral("cUser_Id")),
                                                  users->Text(QStringLiteral("cUser_Name")),
                                                  users->Text(QStringLiteral("cDept")), QString()}));
            value = rows;
            return true;
        }
        case 200:
            // Accepted with no effect.
            return true;   // the general ledger's start date needs no record here
        case 202: {
            bool ok = false;
            const int month = value.toInt(&ok);
            // Months 0 to 12 are accepted; 13 or text like "x" return false without setting an
            // error code.
            if (!ok || month < 0 || month > 12)
                return false;
            // An upsert keyed on account, year and side, so a repeated call overwrites the month;
            // ON CONFLICT with excluded is understood by both SQLite and PostgreSQL.
            s.systemDb->Execute(
                QStringLiteral("INSERT INTO kdsystem.Zy_SysEndMonth (cAcc_Id, iYear, cSys_Id, iEndMonth)"
                               " VALUES (?, ?, ?, ?) ON CONFLICT (cAcc_Id, iYear, cSys_Id)"
                               " DO UPDATE SET iEndMonth = excluded.iEndMonth"),
                {s.accId, s.year, s.side, month});
            return true;
        }
        default:
            return false;
        }
    } catch (const KdError &e) {
        setError(7, e.description());
        return false;
    }
}

bool KdLogin::OperateEx(int service, const QString &side, int year)
{
    Q_UNUSED(side)   // a year is carried forward for the whole account
    if (service != 204)
        return false;
    if (!d->session) {
        setError(5);
        return false;
    }
    try {
        // True when the following year exists for the session's account: year 2024 looks for a row
        // of 2025.
        return d->session->systemDb
                   ->Scalar(QStringLiteral("SELECT COUNT(*) FROM kdsystem.Zy_AccYear WHERE cAcc_Id = ? AND iYear = ?"),
                            {d->session->accId, year + 1})
                   .toInt()
            > 0;
    } catch (const KdError &e) {
        setError(7, e.description());
        return false;
    }
}

bool KdLogin::TaskExec(const QString &taskId, int mode, int reserved, bool &granted)
{
    Q_UNUSED(reserved)
    granted = false;
    if (!d->session) {
        setError(5);
        return false;
    }
    if (taskId.trimmed().isEmpty()) {
        setError(23);
        return false;
    }
    // Only modes 1, 0 and -1 are accepted; anything else is code 1.
    if (mode != 1 && mode != 0 && mode != -1) {
        setError(1);
        return false;
    }
    try {
        granted = d->session->tasks->exec(taskId, mode);
        // A refusal still returns true, with granted false: code 22 for mode 0, 21 when the id is
        // a lock name, else 20.
        if (!granted)
            setError(mode == 0 ? 22 : TaskRegister::isLockName(taskId) ? 21 : 20);
        return true;
    } catch (const KdError &e) {
        granted = false;
        setError(7, e.description());
        return false;
    }
}

bool KdLogin::StillHolds(const QString &lock)
{
    // Unlike TaskExec it clears the error first, so a true answer leaves code 0.
    ClearErr();
    if (!d->session) {
        setError(5);
        return false;
    }
    try {
        return d->session->tasks->holdsLock(lock);
    } catch (const KdError &e) {
        // a register that cannot tell is no proof of holding the lock
        setError(7, e.description());
        return false;
    }
}

QString KdLogin::LockHolder(const QString &lock)
{
    // Without a session, or when the register fails, the holder's text is simply empty and no
    // error is set.
    if (!d->session)
        return {};
    try {
        return d->session->tasks->lockHolderText(lock);
    } catch (const KdError &) {
        return {};   // the refusal stands without the name
    }
}

quint64 KdLogin::Revivals()
{
    // Zero when no session stands.
    return d->session ? TaskRegister::revivals(d->session->tasks->sessionId()) : 0;
}

void KdLogin::setHeartbeatInterval(int milliseconds)
{
    d->heartbeat.setIntervalMs(milliseconds);
}

void KdLogin::setDeadSessionSeconds(int seconds)
{
    // Stored for later sessions and passed at once to the running heartbeat and register.
    d->deadAfterSeconds = seconds;
    d->heartbeat.setDeadAfterSeconds(seconds);
    if (d->session)
        d->session->tasks->setDeadAfterSeconds(seconds);
}

QString KdLogin::defaultSystemConnectString()
{
    // The environment variable comes first, then the user's settings, then a SQLite system file
    // under the generic data location.
    const QString fromEnvironment = qEnvironmentVariable("QELMAR_SYSTEM");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QSettings settings(QStringLiteral("Qelmar"), QStringLiteral("Qelmar"));
    const QString configured = settings.value(QStringLiteral("System/ConnectString")).toString();
    if (!configured.isEmpty())
        return configured;
    return QStringLiteral("Driver=SQLite;System=")
        + QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/qelmar/system.db");
}

QString KdLogin::errorText(int code)
{
    // Codes not listed give a generic text carrying the number, such as 42.
    switch (code) {
    case 1: return QStringLiteral("缺少参数(1)。");
    case 2: return QStringLiteral("未用(2)。");
    case 3: return QStringLiteral("已经有账套独占任务运行(3)。");
    case 4: return QStringLiteral("已经有年度独占任务运行(4)。");
    case 5: return QStringLiteral("服务对象已经卸载(5)。");
    case 6: return QStringLiteral("打不开系统数据库(6)。");
    case 7: return QStringLiteral("环境错误，可能是服务端程序的DCOM配置不正常，或网络不正常等因素(7)。");
    case 8: return QStringLiteral("子系统未安装(8)。");
    case 9: return QStringLiteral("未用(9)。");
    case 11: return QStringLiteral("未用(11)。");
    case 12: return QStringLiteral("共享路径无效(12)。");
    case 13: return QStringLiteral("不能共享路径(13)。");
    case 14: return QStringLiteral("必须设置共享方式为〖共享级访问控制〗(14)。");
    case 15: return QStringLiteral("未知的共享错误(15)。");
    case 16: return QStringLiteral("打不开年度数据库(16)。");
    case 17: return QStringLiteral("年度数据库不是当前账套的数据库(17)。");
    case 18: return QStringLiteral("任务对象中年度和账套号无效(18)。");
    case 19: return QStringLiteral("打开账套错误(19)。");
    case 20: return QStringLiteral("用户没有当前子系统的权限(20)。");
    case 21: return QStringLiteral("本年已经有其他互斥任务运行(21)。");
    case 22: return QStringLiteral("无此任务号，不能释放任务(22)。");
    case 23: return QStringLiteral("任务对象不合法，TaskId为空(23)。");
    case 100: return QStringLiteral("登录过程被取消(100)。");
    case 101: return QStringLiteral("没有账套或年度〖账套/年度没有创建或被输出〗(101)。");
    case 102: return QStringLiteral("当前子系统当前账套当前年度没有任何用户(102)。");
    case 103: return QStringLiteral("口令不对(103)。");
    case 104: return QStringLiteral("未用(104)。");
    case 105: return QStringLiteral("重新注册时，子系统号不一致(105)。");
    case 106: return QStringLiteral("未用(106)。");
    case 107:
        // The lines are joined with carriage-return characters into one text.
        return QStringList{QStringLiteral("不能执行系统管理或跟系统管理连接。可能是:"),
                           QStringLiteral("   1.[REVazUzi.EXE]没有正确安装。"),
                           QStringLiteral("   2.[REVazUzi.EXE]没有正确注册。"),
                           QStringLiteral("   3.[REVazUzi.EXE]被移动位置。"),
                           QStringLiteral("   4.[KDSystem.MDF]被损坏。"),
                           QStringLiteral("   5.如果是网络应用，也可能是网络连接不正常。"),
                           QStringLiteral("   6.如果是网络应用，服务端应用超级用户组的用户登录."),
                           QStringLiteral("   7.服务端有关配置被破坏。"),
                           QStringLiteral(" 请检查上述情况，确认后再登录(107)。")}
            .join(QChar(13));
    case 108: return QStringLiteral("未用(108)。");
    case 109: return QStringLiteral("没有设置当前程序的ProcessId或者程序意外终止(109)。");
    default: return QStringLiteral("不明错误(%1)。").arg(code);
    }
}
