/*
 * Checks process numbers drawn from the Ap_CancelNo counters and document numbers from the
 * numbering service against one account database that keeps its rows from test to test. Rules
 * added by addRule stay, and the 0000000050 that defaultRuleNumbers records on card PP is why
 * setVouchNumber later expects 0000000051, so the slots depend on running in declared order.
 * FakeVoucher records what SetVouchNumber writes to a card and locks on it. Concurrency is checked
 * through helper processes whose output lines must be unique and form an exact set.
 */
#include "common/processnumbers.h"
#include "enginefixture.h"
#include "helperprocesses.h"
#include "kit/kdbillno.h"
#include "kit/kderror.h"
#include "testdb.h"

#include <QApplication>
#include <QSet>

namespace {

// The number field of a document card, as the document control will offer it.
class FakeVoucher : public VouchNumberControl
{
public:
    int EditState() const override { return state; }
    QString ItemText(const QString &field) const override { return items.value(field); }
    void SetItemText(const QString &field, const QString &text) override
    {
        items.insert(field, text);
        ++writes;
    }
    void SetItemLocked(const QString &field, bool locked) override { this->locked.insert(field, locked); }
    QString ElementValue(const QString &element) const override { return elements.value(element); }

    // Edit state the code under test reads. The default 2 is left for the new cards, while the
    // tests set 0 for browsing and 1 for changing a stored document.
    int state = 2;
    QHash<QString, QString> items;
    // Last lock state per field; a card never locked keeps this empty.
    QHash<QString, bool> locked;
    QHash<QString, QString> elements;
    // Counts every SetItemText call, so a test can tell a card left alone (0 writes) from one
    // numbered automatically (2 writes).
    int writes = 0;
};

} // namespace

// Process numbers from Ap_CancelNo and document numbers from the numbering
// service, for one session and for several drawing at the same time.
class TestProcessNumbers : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    QString m_account;
    std::unique_ptr<EngineSession> m_session;

    EngineContext &ctx() { return m_session->ctx; }
    KdDatabase &db() { return m_session->account; }

    // Reads one counter; an invalid variant means no row exists for that kind and side.
    QVariant counter(const QString &kind, const QString &flag)
    {
        return db().Scalar(QStringLiteral("SELECT iCancelNo FROM Ap_CancelNo WHERE cType = ? AND cFlag = ?"), {kind, flag});
    }
    void addRule(const QString &card, int mode, const QString &prefix, const QString &element,
                 const QString &dateElement, const QString &format, int length)
    {
        db().Execute(QStringLiteral("INSERT INTO NumberRule (cCardNum, iNumMode, cPrefix, cElement, cDateElement,"
                                    " cDateFormat, iSerialLen) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     {card, mode, prefix, element, dateElement, format, length});
    }
    // Lines of every helper, checked to be unique numbers.
    QSet<QString> drawnTogether(const QString &mode, const QString &key, int helpers, int each)
    {
        // Starts `helpers` processes, each given both connection strings, the mode, the key and
        // how many numbers to draw, and calls go() only after start succeeds. A failed start or
        // any duplicate line gives the empty set, so the caller's comparison fails; duplicates are
        // logged first.
        HelperProcesses run;
        if (!run.start(helpers, {m_store.systemConnectString(), m_account, mode, key, QString::number(each)}))
            return {};
        run.go();
        const QStringList lines = run.collectAll();
        QSet<QString> unique(lines.cbegin(), lines.cend());
        if (unique.size() != lines.size())
            qWarning("duplicate numbers: %s", qPrintable(lines.join(QLatin1Char(' '))));
        return unique.size() == lines.size() ? unique : QSet<QString>();
    }
    // Numbers 1 to count, zero-padded to width after the prefix: serials("PZ", 100, 10) runs from
    // PZ0000000001 to PZ0000000100.
    static QSet<QString> serials(const QString &prefix, int count, int width)
    {
        QSet<QString> numbers;
        for (int i = 1; i <= count; ++i)
            numbers.insert(prefix + QStringLiteral("%1").arg(i, width, 10, QLatin1Char('0')));
        return numbers;
    }

private slots:
    void initTestCase()
    {
        m_account = m_store.accountConnectString(QStringLiteral("numbers"));
        createEngineStore(m_store.systemConnectString(), m_account);
        m_session = std::make_unique<EngineSession>(m_store.systemConnectString(), m_account, QStringLiteral("张三"));
    }

    // Each kind and side counts on its own; a kind drawn for the other side
    // by the transfers counts there; the station's remote id goes in.
    void cancelNumbersPerKindAndSide()
    {
        // A process number is the kind followed by a ten-digit serial, counted per kind and side:
        // HX on AR starts at 1 while HX on AP is already at 2.
        QCOMPARE(GetCancelNo(ctx(), QStringLiteral("HX")), QStringLiteral("HX0000000001"));
        QCOMPARE(GetCancelNo(ctx(), QStringLiteral("HX")), QStringLiteral("HX0000000002"));
        QCOMPARE(GetCancelNo(ctx(), QStringLiteral("HX"), QStringLiteral("AR")), QStringLiteral("HX0000000001"));
        // a block of numbers moves the counter on by its size, a new kind starts at 1
        QCOMPARE(GetCancelNos(ctx(), QStringLiteral("HX"), 2),
                 (QStringList{QStringLiteral("HX0000000003"), QStringLiteral("HX0000000004")}));
        QCOMPARE(GetCancelNo(ctx(), QStringLiteral("HX")), QStringLiteral("HX0000000005"));
        QCOMPARE(GetCancelNos(ctx(), QStringLiteral("QQ"), 2),
                 (QStringList{QStringLiteral("QQ0000000001"), QStringLiteral("QQ0000000002")}));

        // With the session on AR, an explicit AP still counts on the AP row: that row reaches 1
        // and no AR row for YCF is made. The side is restored afterwards.
        m_session->values.cFlag = QStringLiteral("AR");
        QCOMPARE(GetCancelNo(ctx(), QStringLiteral("YCF"), QStringLiteral("AP")), QStringLiteral("YCF0000000001"));
        QCOMPARE(counter(QStringLiteral("YCF"), QStringLiteral("AP")).toLongLong(), 1);
        QVERIFY(!counter(QStringLiteral("YCF"), QStringLiteral("AR")).isValid());
        m_session->values.cFlag = QStringLiteral("AP");

        // The remote id sits between kind and serial, 80 + S2 + 0000000001. It is cleared again so
        // later numbers lack it.
        m_session->values.cRemoteID = QStringLiteral("S2");
        QCOMPARE(GetCancelNo(ctx(), QStringLiteral("80")), QStringLiteral("80S20000000001"));
        m_session->values.cRemoteID.clear();

        // drawn inside the caller's transaction, the number goes with it
        {
            // The transaction ends without a commit and rolls the counter back, so BZ is drawn as
            // 1 a second time.
            KdTransaction transaction(db());
            QCOMPARE(GetCancelNo(ctx(), QStringLiteral("BZ")), QStringLiteral("BZ0000000001"));
        }
        QCOMPARE(GetCancelNo(ctx(), QStringLiteral("BZ")), QStringLiteral("BZ0000000001"));
    }

    // No endless loop: a drawing that cannot succeed ends with a clear
    // error, at once inside a transaction.
    void failedDrawingEnds()
    {
        // The bare account is made without createEngineStore, so there is no counter to draw from.
        // Both outside and inside a transaction the call must throw a KdError whose description
        // starts with the given text. Each pass's transaction is dropped uncommitted.
        EngineSession bare(m_store.systemConnectString(), m_store.accountConnectString(QStringLiteral("bare")),
                           QStringLiteral("张三"));
        for (const bool inTransaction : {false, true}) {
            std::unique_ptr<KdTransaction> transaction;
            if (inTransaction)
                transaction = std::make_unique<KdTransaction>(bare.account);
            try {
                GetCancelNo(bare.ctx, QStringLiteral("HX"));
                QFAIL("a number without a counter table");
            } catch (const KdError &e) {
                QVERIFY2(e.description().startsWith(QStringLiteral("取不到“HX”类的处理号，请稍候再试。")),
                         qPrintable(e.description()));
            }
        }
    }

    void concurrentCallersGetUniqueNumbers()
    {
        // Four helpers draw 25 each: the 100 numbers must be exactly PZ 1 to 100 in ten digits,
        // with no gap and no repeat.
        const QSet<QString> numbers = drawnTogether(QStringLiteral("cancelno"), QStringLiteral("PZ"), 4, 25);
        QCOMPARE(numbers, serials(QStringLiteral("PZ"), 100, 10));
    }

    void saveCancelNo()
    {
        struct Step
        {
            const char *number;
            qint64 expected;
        };
        // The P7 counter only rises to a recorded ten-digit number. 123 sets it, 100 leaves it at
        // 123 and 200 raises it. A nine-digit text, one with a letter and one with a dot all leave
        // it at 200, and the next drawing gives 201.
        const Step steps[] = {{"0000000123", 123}, {"0000000100", 123}, {"0000000200", 200},
                              {"000000300", 200},  {"00000004a0", 200}, {"00000005.0", 200}};
        for (const Step &step : steps) {
            QString flag;
            SaveCancelNo(ctx(), QString::fromLatin1(step.number), QStringLiteral("P7"), flag);
            QCOMPARE(counter(QStringLiteral("P7"), QStringLiteral("AP")).toLongLong(), step.expected);
        }
        // An empty flag comes back as the session side, AP, while a given AR counts on the AR row.
        QString flag;
        SaveCancelNo(ctx(), QStringLiteral("0000000001"), QStringLiteral("P8"), flag);
        QCOMPARE(flag, QStringLiteral("AP"));
        QString other = QStringLiteral("AR");
        SaveCancelNo(ctx(), QStringLiteral("0000000009"), QStringLiteral("P8"), other);
        QCOMPARE(counter(QStringLiteral("P8"), QStringLiteral("AR")).toLongLong(), 9);
        // a recorded document number is never drawn again
        QCOMPARE(GetCancelNo(ctx(), QStringLiteral("P7")), QStringLiteral("P70000000201"));
    }

    // The default rule: ten-digit serials, proposed in mode 2, taken once.
    void defaultRuleNumbers()
    {
        // No rule row is added for PP, so defaults apply: field cVouchID, changeable mode,
        // ten-digit serials. A preview does not consume 1; GetNextNumber takes it and GetNumber
        // continues with 2. CheckNumber with true records a number, after which recording it again
        // or checking it with false fails, while an empty text passes.
        KdBillNoDb numbering(db());
        QCOMPARE(numbering.NumberField(QStringLiteral("PP")), QStringLiteral("cVouchID"));
        QCOMPARE(numbering.GetNumMode(QStringLiteral("PP")), int(NumMode::Changeable));
        QCOMPARE(numbering.PreviewNumber(QStringLiteral("PP")), QStringLiteral("0000000001"));
        QCOMPARE(numbering.GetNextNumber(QStringLiteral("PP"), true), QStringLiteral("0000000001"));
        QCOMPARE(numbering.GetNumber(), QStringLiteral("0000000002"));
        QVERIFY(numbering.CheckNumber(QStringLiteral("0000000002"), true));
        QVERIFY(!numbering.CheckNumber(QStringLiteral("0000000002"), true));
        QCOMPARE(numbering.ErrText(), QStringLiteral("单据号“0000000002”已经使用。"));
        QVERIFY(!numbering.CheckNumber(QStringLiteral("0000000002"), false));
        QVERIFY(numbering.CheckNumber(QStringLiteral(""), true));
        // a typed number moves the serial past it; other texts do not
        QVERIFY(numbering.CheckNumber(QStringLiteral("0000000050"), true));
        // The quote in this text must reach SQL as a value; the check still succeeds.
        QVERIFY(numbering.CheckNumber(QStringLiteral("付款'01"), true));
        QCOMPARE(numbering.PreviewNumber(QStringLiteral("PP")), QStringLiteral("0000000051"));
        // numbers are per card
        QCOMPARE(numbering.PreviewNumber(QStringLiteral("PR")), QStringLiteral("0000000001"));
    }

    void ruleWithElements()
    {
        // Card R9: prefix QT, element dep, date element vdate as yyyyMM, four-digit serial. Until
        // the date element is set, GetNumber gives nothing and an error naming the date.
        addRule(QStringLiteral("R9"), NumMode::Automatic, QStringLiteral("QT"), QStringLiteral("dep"),
                QStringLiteral("vdate"), QStringLiteral("yyyyMM"), 4);
        KdBillNoDb numbering(db());
        QCOMPARE(numbering.GetNumMode(QStringLiteral("R9")), int(NumMode::Automatic));
        QCOMPARE(numbering.GetNumber(), QString());
        QVERIFY(numbering.ErrText().contains(QStringLiteral("日期")));
        // Element names match without regard to case, so VDATE sets vdate. 2026/3/15 as yyyyMM is
        // 202603, so the number is QT + 01 + 202603 + 0001. A new month, 202604, restarts the
        // serial at 0001.
        numbering.SetElement(QStringLiteral("dep"), QStringLiteral("01"));
        numbering.SetElement(QStringLiteral("VDATE"), QStringLiteral("2026/3/15"));
        QCOMPARE(numbering.GetNextNumber(QStringLiteral("R9"), true), QStringLiteral("QT012026030001"));
        QCOMPARE(numbering.GetNumber(), QStringLiteral("QT012026030002"));
        numbering.SetElement(QStringLiteral("vdate"), QStringLiteral("2026-04-01"));
        QCOMPARE(numbering.GetNumber(), QStringLiteral("QT012026040001"));
        // a serial of four digits ends at 9999
        QVERIFY(numbering.CheckNumber(QStringLiteral("QT012026049999"), true));
        // Once 9999 is recorded for 202604 no four-digit serial is left, so GetNumber returns an
        // empty text with an error.
        QCOMPARE(numbering.GetNumber(), QString());
        QVERIFY(!numbering.ErrText().isEmpty());
    }

    void manualMode()
    {
        // Manual mode proposes nothing, its preview being empty with an error, yet GetNextNumber
        // still draws; a serial length of 0 still yields ten digits.
        addRule(QStringLiteral("P9"), NumMode::Manual, {}, {}, {}, {}, 0);
        KdBillNoDb numbering(db());
        QCOMPARE(numbering.PreviewNumber(QStringLiteral("P9")), QString());
        QVERIFY(!numbering.ErrText().isEmpty());
        QCOMPARE(numbering.GetNextNumber(QStringLiteral("P9"), true), QStringLiteral("0000000001"));
    }

    void concurrentNumberingIsUniquePerCard()
    {
        // billno: four helpers draw 25 numbers each on RR, which must be exactly 0000000001 to
        // 0000000100. confirm: 40 confirmed numbers on RP, all distinct because drawnTogether
        // returns empty on a repeat, and 40 NumberUsed rows.
        QCOMPARE(drawnTogether(QStringLiteral("billno"), QStringLiteral("RR"), 4, 25),
                 serials(QString(), 100, 10));
        // previews raced for: each number is confirmed for one session only
        const QSet<QString> confirmed = drawnTogether(QStringLiteral("confirm"), QStringLiteral("RP"), 4, 10);
        QCOMPARE(confirmed.size(), 40);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM NumberUsed WHERE cCardNum = 'RP'")).toInt(), 40);
    }

    void setVouchNumber()
    {
        // Card A3: automatic, prefix F, date element rdate as yyMM, three-digit serial, so numbers
        // take the form F + yyMM + 001.
        addRule(QStringLiteral("A3"), NumMode::Automatic, QStringLiteral("F"), QString(), QStringLiteral("rdate"),
                QStringLiteral("yyMM"), 3);
        KdBillNo service(db());
        const QString field = QStringLiteral("cVouchIDT");

        FakeVoucher browsing;
        // A card in state 0 only reports its number: nothing is written and nothing locked.
        browsing.state = 0;
        browsing.items.insert(field, QStringLiteral("F2603009"));
        QCOMPARE(SetVouchNumber(ctx(), service, QStringLiteral("A3"), browsing, 1), QStringLiteral("F2603009"));
        QCOMPARE(browsing.writes, 0);
        QVERIFY(browsing.locked.isEmpty());

        // automatic: locked, numbered from the login date
        FakeVoucher adding;
        QCOMPARE(SetVouchNumber(ctx(), service, QStringLiteral("A3"), adding, 1), QStringLiteral("F2603001"));
        QCOMPARE(adding.locked.value(field), true);
        QCOMPARE(adding.writes, 2);

        // proposed and changeable: what the user types stays
        FakeVoucher changeable;
        // 0000000051 follows the 0000000050 that defaultRuleNumbers recorded on PP in this shared
        // database. The field stays unlocked, and a call with 0 returns a number the user typed
        // unchanged.
        QCOMPARE(SetVouchNumber(ctx(), service, QStringLiteral("PP"), changeable, 1), QStringLiteral("0000000051"));
        QCOMPARE(changeable.locked.value(field), false);
        changeable.items.insert(field, QStringLiteral("MY-9"));
        QCOMPARE(SetVouchNumber(ctx(), service, QStringLiteral("PP"), changeable, 0), QStringLiteral("MY-9"));

        // a stored document keeps its number while it is changed
        FakeVoucher changing;
        changing.state = 1;
        changing.items.insert(field, QStringLiteral("F2601004"));
        QCOMPARE(SetVouchNumber(ctx(), service, QStringLiteral("A3"), changing, 0), QStringLiteral("F2601004"));
        QCOMPARE(changing.locked.value(field), true);
    }

    // A changed document may take another number only where its card lets
    // the user type, and only one nobody holds.
    void changeNumber_data()
    {
        // Automatic cards keep their own number only, while changeable and manual cards may take
        // another. Any mode refuses a number another document holds and an empty one, each with
        // its own error text.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("error");
        QTest::newRow("own number, automatic") << int(NumMode::Automatic) << "K-1" << true << QString();
        QTest::newRow("another, automatic") << int(NumMode::Automatic) << "K-2" << false
                                            << QStringLiteral("单据号由系统编号，不能修改。");
        QTest::newRow("another, changeable") << int(NumMode::Changeable) << "K-3" << true << QString();
        QTest::newRow("another, manual") << int(NumMode::Manual) << "K-4" << true << QString();
        QTest::newRow("held by another") << int(NumMode::Changeable) << "K-USED" << false
                                         << QStringLiteral("单据号“K-USED”已经使用。");
        QTest::newRow("emptied") << int(NumMode::Manual) << "" << false << QStringLiteral("单据号不能为空。");
    }

    void changeNumber()
    {
        QFETCH(int, mode);
        QFETCH(QString, typed);
        QFETCH(bool, allowed);
        QFETCH(QString, error);
        // Each mode gets its own card E<mode>, whose rule is added on the first data row only
        // because the database is shared. K-USED is recorded as another document's before each
        // row, and K-1 passed to ChangeNumber is the document's own.
        const QString card = QStringLiteral("E%1").arg(mode);
        if (!db().Scalar(QStringLiteral("SELECT 1 FROM NumberRule WHERE cCardNum = ?"), {card}).isValid())
            addRule(card, mode, {}, {}, {}, {}, 0);
        KdBillNo service(db());
        service.CheckNumber(card, QStringLiteral("K-USED"), true);   // another document's
        QCOMPARE(service.ChangeNumber(card, QStringLiteral("K-1"), typed, true), allowed);
        QCOMPARE(service.ErrText(), error);
        // Only a change to a new number records it. K-3 under changeable is recorded; K-1 is not,
        // being the document's own; refused numbers are not; and K-USED is present anyway from the
        // earlier check.
        const bool recorded = db().Scalar(QStringLiteral("SELECT 1 FROM NumberUsed WHERE cCardNum = ? AND cNumber = ?"),
                                          {card, typed})
                                  .isValid();
        QCOMPARE(recorded, (allowed && typed != QStringLiteral("K-1")) || typed == QStringLiteral("K-USED"));
    }

    // While a stored document is changed an emptied number field gets its
    // own number back, not a new one; a new document numbers again.
    void prepareEditKeepsTheNumber()
    {
        KdBillNo service(db());
        const QString field = QStringLiteral("cVouchIDT");
        FakeVoucher changing;
        changing.state = 1;
        changing.items.insert(field, QStringLiteral("0000000007"));
        QCOMPARE(service.EditNumber(QStringLiteral("PQ"), changing), QStringLiteral("0000000007"));
        changing.items.insert(field, QString());
        QCOMPARE(SetVouchNumber(ctx(), service, QStringLiteral("PQ"), changing, 0), QStringLiteral("0000000007"));
        // The kept number does not move the PQ serial: a new card still starts at 0000000001.
        FakeVoucher adding;
        QCOMPARE(SetVouchNumber(ctx(), service, QStringLiteral("PQ"), adding, 0), QStringLiteral("0000000001"));
    }
};

QELMAR_TEST_MAIN(TestProcessNumbers)
#include "tst_db_processnumbers.moc"
