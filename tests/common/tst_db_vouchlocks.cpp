#include "common/vouchlocks.h"
#include "enginefixture.h"
#include "helperprocesses.h"
#include "testdb.h"

#include <QApplication>
#include <QScopeGuard>
#include <signal.h>

namespace {

// Counts the frees a lock user asks of the register.
class CountingTasks : public TaskService
{
public:
    explicit CountingTasks(TaskService &inner) : m_inner(inner) {}
    bool TaskExec(const QString &taskId, int mode, int reserved, bool &granted) override
    {
        if (mode == 0)
            ++frees;
        return m_inner.TaskExec(taskId, mode, reserved, granted);
    }
    QString ErrMsg() const override { return m_inner.ErrMsg(); }
    bool StillHolds(const QString &lock) override { return m_inner.StillHolds(lock); }
    int frees = 0;

private:
    TaskService &m_inner;
};

} // namespace

// Row locks of documents between sessions of one account, and the named
// task locks around them.
class TestVouchLocks : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    QString m_account;
    std::unique_ptr<EngineSession> m_a;
    std::unique_ptr<EngineSession> m_b;

    EngineContext &a() { return m_a->ctx; }
    EngineContext &b() { return m_b->ctx; }
    KdDatabase &db() { return m_a->account; }

    int rows(const QString &type, const QString &id)
    {
        return db().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch WHERE cVouchType = ? AND ID = ?"), {type, id})
            .toInt();
    }
    bool lock(EngineContext &ctx, const QString &type, const QVariant &id, const QString &task = QStringLiteral("修改"))
    {
        return LockVouchID(ctx, type, task, ctx.values().cUserName, GetStationName(), id);
    }

private slots:
    void initTestCase()
    {
        m_account = m_store.accountConnectString(QStringLiteral("locks"));
        createEngineStore(m_store.systemConnectString(), m_account);
        m_a = std::make_unique<EngineSession>(m_store.systemConnectString(), m_account, QStringLiteral("张三"));
        m_b = std::make_unique<EngineSession>(m_store.systemConnectString(), m_account, QStringLiteral("李四"));
    }

    void init()
    {
        db().Execute(QStringLiteral("DELETE FROM LockVouch"));
        a().messages.takeAll();
        b().messages.takeAll();
    }

    void cutByBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fits") << "abc" << 3 << "abc";
        QTest::newRow("whole characters") << "中文ab" << 4 << "中文";
        QTest::newRow("half a character is dropped") << "中文ab" << 3 << "中";
        QTest::newRow("after a single byte") << "a中" << 2 << "a";
        QTest::newRow("empty") << "" << 0 << "";
    }
    void cutByBytes()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        QCOMPARE(CutByBytes(text, limit), expected);
    }

    // "03" and "05" are both purchase invoices: one lock type "25"; the
    // holder itself is refused a second time (two windows).
    void purchaseInvoicesShareOneLock()
    {
        QVERIFY(lock(a(), QStringLiteral("03"), 1001));
        QCOMPARE(rows(QStringLiteral("25"), QStringLiteral("1001")), 1);
        QVERIFY(!lock(a(), QStringLiteral("05"), QStringLiteral("1001")));
        QVERIFY(!lock(a(), QStringLiteral("03"), 1001));
        QVERIFY(a().messages.isEmpty());
        QVERIFY(lock(a(), QStringLiteral("07"), 1001));     // not a purchase invoice
        QVERIFY(UnLockVouchID(a(), QStringLiteral("06"), 1001));
        QCOMPARE(rows(QStringLiteral("25"), QStringLiteral("1001")), 0);
    }

    void emptyIdsLockNothing_data()
    {
        QTest::addColumn<QVariant>("id");
        QTest::newRow("missing") << QVariant();
        QTest::newRow("empty") << QVariant(QString());
        QTest::newRow("zero text") << QVariant(QStringLiteral("0"));
        QTest::newRow("zero number") << QVariant(0);
    }
    void emptyIdsLockNothing()
    {
        QFETCH(QVariant, id);
        QVERIFY(lock(a(), QStringLiteral("P0"), id));
        QVERIFY(lock(b(), QStringLiteral("P0"), id));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(), 0);
        QVERIFY(UnLockVouchID(a(), QStringLiteral("P0"), id));
        QVERIFY(UnLockVouchID(a(), QStringLiteral("P0"), QStringLiteral("nobody-holds-this")));
    }

    // Texts are cut to their widths by whole characters; the row names its
    // session; an id with a quote is a value like any other.
    void storedRow()
    {
        const QString task = QStringLiteral("一二三四五六七八九十甲乙");   // 12 characters, 24 bytes
        const QString user = QStringLiteral("a") + QString(12, QChar(0x4E00));
        QVERIFY(LockVouchID(a(), QStringLiteral("91"), task, user, QString(40, QLatin1Char('w')),
                            QStringLiteral("V'01")));
        const KdRecordsetPtr rs = db().OpenRecordset(QStringLiteral("SELECT * FROM LockVouch WHERE ID = ?"),
                                                     {QStringLiteral("V'01")});
        QVERIFY(!rs->IsEOF());
        QCOMPARE(rs->Text(QStringLiteral("cVouchType")), QStringLiteral("91"));
        QCOMPARE(rs->Text(QStringLiteral("cauth")), QStringLiteral("AP一二三四五六七八九"));
        QCOMPARE(rs->Text(QStringLiteral("cUser")), QStringLiteral("a") + QString(9, QChar(0x4E00)));
        QCOMPARE(rs->Text(QStringLiteral("cWorkStation")), QString(30, QLatin1Char('w')));
        QCOMPARE(rs->Long(QStringLiteral("iSession_Id")), a().values().iSessionId);
    }

    // Two sessions with connections of their own: one holds, the other is
    // refused and cannot free the holder's lock; once freed it is the
    // other's turn.
    void twoSessionsExcludeEachOther()
    {
        QVERIFY(!a().db.SharesConnectionWith(b().db));
        QVERIFY(lock(a(), QStringLiteral("48"), QStringLiteral("0000000007")));
        QVERIFY(!lock(b(), QStringLiteral("48"), QStringLiteral("0000000007")));
        QVERIFY(UnLockVouchID(b(), QStringLiteral("48"), QStringLiteral("0000000007")));
        QCOMPARE(rows(QStringLiteral("48"), QStringLiteral("0000000007")), 1);
        QVERIFY(!lock(b(), QStringLiteral("48"), QStringLiteral("0000000007")));
        QVERIFY(UnLockVouchID(a(), QStringLiteral("48"), QStringLiteral("0000000007")));
        QVERIFY(lock(b(), QStringLiteral("48"), QStringLiteral("0000000007")));
        QVERIFY(!lock(a(), QStringLiteral("48"), QStringLiteral("0000000007")));
    }

    // Several processes ask for one counterparty at the same moment:
    // exactly one gets it. When the winner dies, its row is stale and the
    // next taker clears it, once the register has found the session dead.
    void racingProcessesAndADeadHolder()
    {
        const QString vendor = QStringLiteral("V-RACE");
        HelperProcesses helpers;
        QVERIFY(helpers.start(4, {m_store.systemConnectString(), m_account, QStringLiteral("lock"),
                                  QStringLiteral("91"), vendor}));
        helpers.go();
        int winner = -1;
        QStringList results;
        for (int i = 0; i < helpers.size(); ++i) {
            const QString line = HelperProcesses::readLine(helpers.at(i));
            results << line;
            if (line.startsWith(QLatin1String("won"))) {
                QCOMPARE(winner, -1);
                winner = i;
            } else {
                QCOMPARE(line, QStringLiteral("lost"));
            }
        }
        QVERIFY2(winner >= 0, qPrintable(results.join(QLatin1Char(','))));
        QCOMPARE(rows(QStringLiteral("91"), vendor), 1);

        // alive: the row stands, whoever asks
        QCOMPARE(ClearDeadVouchLocks(a()), 0);
        QVERIFY(!lock(a(), QStringLiteral("91"), vendor));

        QProcess &holder = helpers.at(winner);
        ::kill(pid_t(holder.processId()), SIGKILL);
        QVERIFY(holder.waitForFinished(10000));
        // the register learns of the death when a session next takes a lock
        m_a->tasks->clearDeadSessions();
        QVERIFY(lock(a(), QStringLiteral("91"), vendor));
        QCOMPARE(rows(QStringLiteral("91"), vendor), 1);
        const QVariant owner = db().Scalar(QStringLiteral("SELECT iSession_Id FROM LockVouch WHERE ID = ?"), {vendor});
        QCOMPARE(owner.toLongLong(), a().values().iSessionId);
    }

    // Rows whose session ended without freeing them go; rows of live
    // sessions and rows that name no session stay.
    void onlyRowsOfEndedSessionsAreCleared()
    {
        auto ended = std::make_unique<EngineSession>(m_store.systemConnectString(), m_account, QStringLiteral("王五"));
        QVERIFY(lock(ended->ctx, QStringLiteral("R0"), QStringLiteral("R-1")));
        QVERIFY(lock(a(), QStringLiteral("R0"), QStringLiteral("R-2")));
        db().Execute(QStringLiteral("INSERT INTO LockVouch (cVouchType, ID, cauth, cUser, cWorkStation)"
                                    " VALUES ('R0', 'R-3', 'AR修改', 'other', 'host')"));
        ended->tasks->close();
        ended.reset();

        QCOMPARE(ClearDeadVouchLocks(b()), 1);
        QCOMPARE(rows(QStringLiteral("R0"), QStringLiteral("R-1")), 0);
        QCOMPARE(rows(QStringLiteral("R0"), QStringLiteral("R-2")), 1);
        QCOMPARE(rows(QStringLiteral("R0"), QStringLiteral("R-3")), 1);
        QVERIFY(!lock(b(), QStringLiteral("R0"), QStringLiteral("R-3")));
    }

    void databaseFailuresAreReported()
    {
        EngineSession bare(m_store.systemConnectString(), m_store.accountConnectString(QStringLiteral("bare")),
                           QStringLiteral("张三"));
        QVERIFY(!lock(bare.ctx, QStringLiteral("91"), QStringLiteral("V1")));
        QCOMPARE(bare.ctx.messages.all().size(), 1);
        QVERIFY(bare.ctx.messages.lastText().startsWith(QStringLiteral("单据加锁失败")));
        QVERIFY(bare.ctx.messages.lastText().size() > QStringLiteral("单据加锁失败").size());
        QVERIFY(!UnLockVouchID(bare.ctx, QStringLiteral("91"), QStringLiteral("V1")));
        QVERIFY(bare.ctx.messages.lastText().startsWith(QStringLiteral("解除单据加锁失败")));
    }

    // A refused task lock is never freed (it would free the holder's).
    void namedTaskLocks()
    {
        CountingTasks counting(*b().tasks);
        EngineContext ctxB = b();
        ctxB.tasks = &counting;
        {
            NamedTaskLock held(a(), TaskLock::Posting);
            QVERIFY(held.granted());
            {
                NamedTaskLock refused(ctxB, TaskLock::Posting);
                QVERIFY(!refused.granted());
            }
            QCOMPARE(counting.frees, 0);
            QVERIFY(!m_b->tasks->isLockFree(TaskLock::Posting));
        }
        NamedTaskLock after(ctxB, TaskLock::Posting);
        QVERIFY(after.granted());
        after.release();
        QCOMPARE(counting.frees, 1);

        EngineContext noRegister = a();
        noRegister.tasks = nullptr;
        QVERIFY(!NamedTaskLock(noRegister, TaskLock::Posting).granted());
    }

    // A busy lock's refusal names who holds it and what they are doing, by
    // the names of the tasks the holder's session runs; a register that
    // failed is told in its own words.
    void busyRefusalNamesTheHolder()
    {
        m_a->system.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_Auth (cAuth_ID, cAuth_Name) VALUES ('AP010302', '远程接收')"
                                    " ON CONFLICT DO NOTHING"));
        NamedTaskLock held(a(), TaskLock::Posting);
        QVERIFY(held.granted());
        NamedTaskLock plain(b(), TaskLock::Posting);
        QCOMPARE(plain.refusal(QStringLiteral("忙")), QStringLiteral("忙（张三）"));
        m_a->tasks->beginTask(QStringLiteral("AP010302"));
        m_a->tasks->beginTask(QStringLiteral("AP0502"));
        auto endTasks = qScopeGuard([this] {
            m_a->tasks->endTask(QStringLiteral("AP010302"));
            m_a->tasks->endTask(QStringLiteral("AP0502"));
        });
        NamedTaskLock busy(b(), TaskLock::Posting);
        QVERIFY(!busy.granted());
        // a task without a name in the register shows its id
        QCOMPARE(busy.refusal(QStringLiteral("网络上有其他人正在记账或保存单据，请稍候再试！")),
                 QStringLiteral("网络上有其他人正在记账或保存单据，请稍候再试！（张三：远程接收、AP0502）"));
        // the holder itself is never named
        NamedTaskLock again(a(), TaskLock::Posting);
        QVERIFY(again.granted());

        EngineContext noRegister = b();
        noRegister.tasks = nullptr;
        NamedTaskLock failed(noRegister, TaskLock::Posting);
        QCOMPARE(failed.refusal(QStringLiteral("忙")), failed.error());
    }

    // A document's refusal names the clerk who holds its row lock and what
    // for, the side flag left out; purchase invoices under their group.
    void documentRefusalNamesTheHolder_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("settlement") << "49" << "修改" << "49" << "忙（李四：修改）";
        QTest::newRow("invoice under its group") << "01" << "删除" << "03" << "忙（李四：删除）";
        QTest::newRow("another document") << "49" << "修改" << "48" << "忙";
    }
    void documentRefusalNamesTheHolder()
    {
        QFETCH(QString, type);
        QFETCH(QString, task);
        QFETCH(QString, asked);
        QFETCH(QString, refusal);
        QVERIFY(LockVouchID(b(), type, task, m_b->values.cUserName, QStringLiteral("pc2"), QStringLiteral("7")));
        const auto unlock = qScopeGuard([&] { UnLockVouchID(b(), type, QStringLiteral("7")); });
        QCOMPARE(VouchLockRefusal(a(), QStringLiteral("忙"), asked, QStringLiteral("7")), refusal);
    }

    void openingDocumentLockUnderTaskLock()
    {
        {
            NamedTaskLock busy(a(), TaskLock::VouchLocking);
            QVERIFY(busy.granted());
            QCOMPARE(LockVouchIDUnderTaskLock(b(), QStringLiteral("P0"), QStringLiteral("修改"), QStringLiteral("李四"),
                                              GetStationName(), QStringLiteral("B-1")),
                     VouchLockResult::TaskLockBusy);
            QCOMPARE(b().messages.lastText(), QStringLiteral("网络上有其他人正在锁定单据，请稍侯再试！（张三）"));
            QCOMPARE(rows(QStringLiteral("P0"), QStringLiteral("B-1")), 0);
        }
        QCOMPARE(LockVouchIDUnderTaskLock(b(), QStringLiteral("P0"), QStringLiteral("修改"), QStringLiteral("李四"),
                                          GetStationName(), QStringLiteral("B-1")),
                 VouchLockResult::Locked);
        QCOMPARE(LockVouchIDUnderTaskLock(a(), QStringLiteral("P0"), QStringLiteral("修改"), QStringLiteral("张三"),
                                          GetStationName(), QStringLiteral("B-1")),
                 VouchLockResult::Held);
        // the task lock is free again
        QVERIFY(m_a->tasks->isLockFree(TaskLock::VouchLocking));
    }
};

QELMAR_TEST_MAIN(TestVouchLocks)
#include "tst_db_vouchlocks.moc"
