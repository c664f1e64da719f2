#pragma once

#include "db/accountschema.h"
#include "db/accountsetup.h"
#include "db/demoaccount.h"
#include "db/systemadmin.h"
#include "kit/kddatabase.h"
#include "testdb.h"

#include <QDir>
#include <QFile>

// A system with one account "001", year 2026 (natural months), the
// payables side started on 2026-01-01 and the user "u1" holding every right
// of the module. The user's folders (data, settings, runtime) are moved
// into the test's own folder, so the module's files stay private to it.
class HostAccount
{
public:
    static constexpr int Year = 2026;

    HostAccount()
    {
        const QString home = m_store.folder();
        for (const char *name : {"data", "config", "runtime"}) {
            QDir(home).mkpath(QLatin1String(name));
            QFile::setPermissions(home + QLatin1Char('/') + QLatin1String(name),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", (home + QStringLiteral("/runtime")).toUtf8());
        qputenv("QELMAR_SYSTEM", m_store.systemConnectString().toUtf8());

        m_system.Open(m_store.systemConnectString());
        SystemAdmin admin(m_system);
        admin.createSystem();
        const QString database = TestStore::engine() == SqlEngine::PostgreSQL
                                     ? QStringLiteral("acc001")
                                     : home + QStringLiteral("/acc001.db");
        const QString connectString =
            admin.addAccount(QStringLiteral("001"), QStringLiteral("测试账套"), database, QStringLiteral("测试单位"),
                             QStringLiteral("RMB"), QStringLiteral("人民币"), Year, 1);
        admin.addUser(QStringLiteral("u1"), QStringLiteral("张三"), password());
        AccountSetup::defineRights(admin, QStringLiteral("AP"));
        admin.grant(QStringLiteral("u1"), QStringLiteral("001"), Year, AccountSetup::rightIds(QStringLiteral("AP")));

        m_account.Open(connectString);
        AccountSchema::create(m_account);
        resetOptions();
    }

    static QString password() { return QStringLiteral("pw-口令;1"); }

    // The options as a freshly started side has them; the months before
    // the start count as closed.
    void resetOptions(const QDate &start = QDate(Year, 1, 1))
    {
        m_account.Execute(QStringLiteral("DELETE FROM AccInformation"));
        m_account.Execute(QStringLiteral("DELETE FROM GL_mend"));
        AccountSetup::enable(m_account, QStringLiteral("AP"), Year, start);
    }

    void setOption(const QString &sysId, const QString &name, const QVariant &value)
    {
        m_account.Execute(QStringLiteral("UPDATE AccInformation SET cValue = ? WHERE cSysID = ? AND cName = ?"),
                          {value, sysId, name});
    }

    void addOption(const QString &sysId, const QString &id, const QString &name, const QString &value)
    {
        m_account.Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cID, cName, cValue, cDefault) "
                                         "VALUES (?, ?, ?, ?, '')"),
                          {sysId, id, name, value});
    }

    // "-L{...}" with the user's password unless another is given.
    QString loginLine(const QString &pass = password(), const QString &date = QStringLiteral("2026-03-15")) const
    {
        return QStringLiteral("-L{001\t2026\tu1\t") + pass + QLatin1Char('\t') + date + QLatin1Char('\t')
               + m_store.systemConnectString() + QLatin1Char('}');
    }

    // Takes a right of the module from the user "u1", or gives it back.
    void setRight(const QString &authId, bool held)
    {
        if (held)
            SystemAdmin(m_system).grant(QStringLiteral("u1"), QStringLiteral("001"), Year, {authId});
        else
            m_system.Execute(QStringLiteral("DELETE FROM kdsystem.Zy_HoldAuth WHERE cUser_Id = ? AND cAuth_Id = ?"),
                             {QStringLiteral("u1"), authId});
    }

    // The demo account made in this system, its user "demo" with `password`:
    // the connect string of its year.
    QString createDemo(const QString &password)
    {
        const QString database = TestStore::engine() == SqlEngine::PostgreSQL
                                     ? QStringLiteral("demo_acc")
                                     : m_store.folder() + QStringLiteral("/demo.db");
        if (!DemoAccount::create(m_system, database, password, Year))
            return {};
        return SystemAdmin(m_system).accountConnectString(DemoAccount::AccountId, Year);
    }

    // "-L{...}" of the demo user on `date`.
    QString demoLoginLine(const QString &password, const QString &date) const
    {
        return QStringLiteral("-L{") + DemoAccount::AccountId + QStringLiteral("\t%1\t").arg(Year)
               + DemoAccount::UserId + QLatin1Char('\t') + password + QLatin1Char('\t') + date + QLatin1Char('\t')
               + m_store.systemConnectString() + QLatin1Char('}');
    }

    KdDatabase &account() { return m_account; }
    KdDatabase &system() { return m_system; }
    // For another session of the account (EngineSession).
    QString systemConnectString() const { return m_store.systemConnectString(); }
    QString accountConnectString() { return SystemAdmin(m_system).accountConnectString(QStringLiteral("001"), Year); }
    QString folder() const { return m_store.folder(); }

private:
    TestStore m_store;
    KdDatabase m_system;
    KdDatabase m_account;
};
