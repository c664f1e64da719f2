#pragma once

#include "kit/kddatabase.h"
#include "kit/taskservice.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

// The suite's login object: checks a user against the system database,
// opens the database of the chosen account year, holds the session values,
// and keeps the task register shared by every session of the account
// (rights tasks and the named locks "SYSLOCK2", "SYSLOCK8", "SYSLOCK10").
//
// Silent login: Login("DP", account id, year, user id, password,
// login date "yyyy-MM-dd", system connect string). With any other system
// code and empty fields it shows its own login dialog. The system connect
// string, when empty, is the user's configured one (see
// defaultSystemConnectString()).
class KdLogin : public QObject, public TaskService
{
    Q_OBJECT
public:
    explicit KdLogin(QObject *parent = nullptr);
    ~KdLogin() override;

    bool Login(const QString &sysCode, const QString &f1, const QString &f2, const QString &f3,
               const QString &f4, const QString &f5, const QString &f6);
    void ShutDown();                        // ends the session, frees its tasks and locks

    int ErrNo() const { return m_errNo; }   // 100: the user cancelled the dialog
    QString ErrMsg() const override { return m_errMsg; }
    void ClearErr();

    // session values, valid after a successful login
    QString cConnectString() const;         // of the account year's database
    KdDatabase *AccountDb();                // the login's own connection to it
    KdDatabase *SystemDb();                 // the session's connection to the system database
    QString cAccId() const;
    QString cIYear() const;
    int iLoginMonth() const;
    QDate dLoginDate() const;
    QString cUserId() const;
    QString cUserName() const;
    bool LoginFlag() const;
    QString cLoginTextA() const;            // the account's name
    QString cLoginTextB() const;            // the system connect string, without password
    QString cLoginTextC() const;            // the user id
    qint64 SessionId() const;

    // Numbered services: 100 account start year, 101 account start month,
    // 102 (the account id), 103 home currency code, 104 home currency name,
    // 105 unit name (out); 120 number of operators, or with a QVariantList
    // the rows (id, name, department, "") of the operators (out);
    // 200 first start of the module with the GL start date (in);
    // 202 record the last closed month (in, 0-12).
    bool Operate(int service, QVariant &value);
    // 204: True when `year` of the side has been carried forward.
    bool OperateEx(int service, const QString &side, int year);

    // The task register. mode 1 tests a right, -1 takes a task or lock,
    // 0 frees it; `granted` says whether it was allowed. Returns False only
    // when the register itself failed (ErrMsg says why).
    bool TaskExec(const QString &taskId, int mode, int reserved, bool &granted) override;
    // True while the session still holds the named lock (see TaskService).
    bool StillHolds(const QString &lock) override;
    QString LockHolder(const QString &lock) override;
    quint64 Revivals() override;
    // Age of a heartbeat after which another session counts as dead, its
    // locks and tasks are cleared and its open work on the server is ended
    // (default 20 s; the heartbeat beats every 5 s).
    void setDeadSessionSeconds(int seconds);
    // The heartbeat beats on a thread of its own with its own system
    // connection, every 5 s unless set otherwise (tests).
    void setHeartbeatInterval(int milliseconds);

    static QString defaultSystemConnectString();
    // Error text of a login error code (the suite's table).
    static QString errorText(int code);

private:
    struct Private;
    void endSession();
    void setError(int code, const QString &message = {});

    std::unique_ptr<Private> d;
    int m_errNo = 0;
    QString m_errMsg;
};
