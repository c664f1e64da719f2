/*
 * Database tests for the note register's query and for each step on a note, on both the payables
 * and the receivables side: interest, transfer out, discount, endorsement with and without
 * offsets, return, and refusals when the balance or lock has moved. initTestCase opens both sides
 * on one store and seeds the reference rows; init empties the note and ledger tables and resets
 * each session's dates before every test. A typical test registers a note with note(), locks and
 * reads it with stepNote(), checks the Check* refusals, snapshots kBooks, posts, checks the
 * written rows, then undoes and requires booksChangedSince to report no difference. The last two
 * tests open two extra EngineSession objects on the same account, so the concurrent postings reach
 * the one database.
 */
#include "../common/enginefixture.h"
#include "../common/sessionclearing.h"
#include "../ledger/ledgerfixture.h"
#include "ledger/noteposting.h"
#include "ledger/posting.h"
#include "ledger/undo.h"
#include "notes/notecard.h"
#include "notes/noteendorse.h"
#include "notes/notequery.h"
#include "notes/noteregister.h"
#include "notes/notesteps.h"
#include "testdb.h"

#include <QApplication>

using namespace Notes;

namespace {

// Emptied by init before each test; beyond the books it also holds Ap_CancelNo and LockVouch, so
// locks taken by one test do not carry into the next.
const QStringList kTables{QStringLiteral("Ap_Detail"),  QStringLiteral("Ap_CloseBill"), QStringLiteral("Ap_Note"),
                          QStringLiteral("Ap_Note_Sub"), QStringLiteral("Ap_Vouch"),     QStringLiteral("Ap_Vouchs"),
                          QStringLiteral("Ap_CancelNo"), QStringLiteral("LockVouch")};

// Every table a step writes, compared before the step and after its undo.
const QStringList kBooks{QStringLiteral("Ap_Detail"), QStringLiteral("Ap_CloseBill"), QStringLiteral("Ap_Note"),
                         QStringLiteral("Ap_Note_Sub"), QStringLiteral("Ap_Vouch"), QStringLiteral("Ap_Vouchs")};

// Set as the login date of both sides in init. Interest and discount are counted up to it: from
// the default signing date 2026-02-25 it is 30 days, and to the default maturity 2026-07-05 it is
// 100 days.
const QDate kLogin(2026, 3, 27);

} // namespace

// The note query and the steps after the settlement on both sides: the
// figures each dialog proposes, the refusals of its OK, what its posting
// leaves and that its undo gives everything back.
class TestNoteSteps : public QObject
{
    Q_OBJECT

private:
    // The test store that holds the "notesteps" account; the two-session tests take their connect
    // strings from it.
    TestStore m_store;
    // The payables and receivables sessions on the one database, opened once in initTestCase and
    // shared by every test.
    LedgerSides m_sides;

    // Both sides reach the same database, so rows written by either side show up in these reads.
    KdDatabase &db() { return m_sides.db(); }
    EngineContext &ap() { return m_sides.ap->ctx; }
    EngineContext &ar() { return m_sides.ar->ctx; }

    // A note of the side: bank acceptance unless `commercial`, from V01 (or
    // to C01 on the receivables side), signed and received on `sign`.
    qint64 note(EngineContext &ctx, const QString &number, const char *face, const QString &rate = {},
                const QDate &sign = QDate(2026, 2, 25), const QDate &expire = QDate(2026, 7, 5),
                bool commercial = false)
    {
        // Filled as the register's card would be, with every date given as ISO text.
        NoteCard c;
        // The settlement style initTestCase inserts as code '1'.
        c.ssName = QStringLiteral("现金");
        c.kindName = commercial ? QStringLiteral("商业承兑汇票") : QStringLiteral("银行承兑汇票");
        c.number = number;
        // V01 and C01 are the vendor and customer seeded in initTestCase.
        c.dw = ctx.isReceivables() ? QStringLiteral("C01") : QStringLiteral("V01");
        c.bank = commercial ? QString() : QStringLiteral("工行");
        c.face = QString::fromLatin1(face);
        c.rate = rate;
        c.signDate = sign.toString(Qt::ISODate);
        // The receipt date equals the signing date, so the query's receipt-date order follows the
        // sign argument.
        c.receiptDate = c.signDate;
        c.expireDate = expire.toString(Qt::ISODate);
        // The card is checked as the register checks it before saving; a refusal skips the save,
        // leaves the id at 0 and passes the refusal to the warning.
        QString error = CheckCard(ctx, c, 0);
        const qint64 id = error.isEmpty() ? SaveNewNote(ctx, c, &error) : 0;
        // Returns 0 with a warning instead of failing, so a test that needs the note checks id > 0
        // itself, as the two-session tests do.
        if (!id)
            qWarning() << "note not registered:" << error;
        return id;
    }

    // Runs the query the register would run for these conditions. A refusal is only warned about,
    // and FillNoteList still runs on the statement as it stands.
    QVector<QStringList> rows(EngineContext &ctx, const NoteConditions &c = {})
    {
        NoteStatement s;
        const QString refusal = BuildNoteQuery(ctx, c, s);
        if (!refusal.isEmpty())
            qWarning() << refusal;
        return FillNoteList(ctx, s.sql, s.params).rows;
    }

    // As the register opens a step: the note locked (the lock a step's
    // dialog left freed first, as it frees it when it closes), then read.
    static StepNote stepNote(EngineContext &ctx, qint64 autoId)
    {
        // The note's voucher type is the key its lock is taken under.
        const QString type = ctx.db.Scalar(QStringLiteral("SELECT cVouchType FROM Ap_Note WHERE Auto_ID = ?"), {autoId})
                                 .toString();
        // A lock this session left on the note, from an earlier stepNote in the same test, is
        // freed first, so LockVouchID can succeed again.
        UnLockVouchID(ctx, type, autoId);
        if (!LockVouchID(ctx, type, QStringLiteral("处理"), ctx.values().cUserName, GetStationName(), autoId))
            qWarning() << "the note was not locked for its step";
        // Read after the lock, so the returned note reflects the balance as of locking.
        return StepNoteOf(ctx, autoId);
    }

    // Note numbers in query order; the ordering tests depend on that order.
    QStringList numbers(EngineContext &ctx, const NoteConditions &c)
    {
        QStringList list;
        for (const QStringList &row : rows(ctx, c))
            list << row.at(ColNumber);
        return list;
    }

    // The books as they were, or the rows that differ.
    QString booksChangedSince(const QStringList &before)
    {
        const QStringList now = tableSnapshot(db(), kBooks);
        QStringList diff;
        for (const QString &row : before)
            if (!now.contains(row))
                diff << QStringLiteral("- ") + row;
        for (const QString &row : now)
            if (!before.contains(row))
                diff << QStringLiteral("+ ") + row;
        if (!diff.isEmpty())
            qWarning().noquote() << diff.join(QLatin1Char('\n'));
        return diff.join(QLatin1Char('\n'));
    }

    // The note's iRAmount, which these tests read as its remaining balance.
    Money balanceOf(qint64 autoId)
    {
        return Money::fromVariant(db().Scalar(QStringLiteral("SELECT iRAmount FROM Ap_Note WHERE Auto_ID = ?"), {autoId}));
    }

    // Two open payables of V01 in local currency: 600 and 500.
    void payables()
    {
        // Q1, 600, is dated by the helper's default; Q2, 500, is dated 2026-03-13.
        insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("Q1"), false, "600");
        insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("Q2"), false, "500", QDate(2026, 3, 13));
        // Zeroes iAmount_s and iRAmount_s on every Ap_Vouch row before posting.
        db().Execute(QStringLiteral("UPDATE Ap_Vouch SET iAmount_s = 0, iRAmount_s = 0"));
        // Each payable is posted so it counts as open for EndorseeOpenPayables. QVERIFY2 inside a
        // helper returns from the helper only, and the calling test goes on.
        for (const char *id : {"Q1", "Q2"}) {
            QString err;
            QVERIFY2(!PostApVouch(ap(), QStringLiteral("P0"), QString::fromLatin1(id), false, &err).isEmpty(),
                     qPrintable(err));
        }
    }

private slots:
    void initTestCase()
    {
        // Both sides open on the account named "notesteps" and share its database.
        m_sides.open(m_store, QStringLiteral("notesteps"));
        // The settlement style that note() names on every card.
        db().Execute(QStringLiteral("INSERT INTO SettleStyle (cSSCode, cSSName, bSSEnd) VALUES ('1', '现金', 1)"));
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '一号供应商', '一号')"));
        db().Execute(QStringLiteral("INSERT INTO Customer (cCusCode, cCusName, cCusAbbName) VALUES ('C01', '一号客户', '客一')"));
        // Input codes 06 and 07 are deleted and inserted again, so the rows exist exactly once,
        // mapped to 2201 for AP.
        db().Execute(QStringLiteral("DELETE FROM Ap_InputCode WHERE cNum IN ('06', '07')"));
        db().Execute(QStringLiteral("INSERT INTO Ap_InputCode (cNum, cApCode, cFlag) VALUES ('06', '2201', 'AP'),"
                                    " ('07', '2201', 'AP')"));
        // P0 and R0 are the "other payable" and "other receivable" types, and 9E is endorsement.
        // Each is inserted only when missing, so a store that already has it keeps one row.
        for (const auto &[code, name, typeClass, flag] :
             {std::tuple{"P0", "其他应付单", "2", "P"}, std::tuple{"R0", "其他应收单", "2", "R"},
              std::tuple{"9E", "票据背书", "", ""}}) {
            if (!db().Scalar(QStringLiteral("SELECT 1 FROM Ap_VouchType WHERE cTypeCode = ?"), {QString::fromUtf8(code)})
                     .isValid())
                db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass, cFlag)"
                                            " VALUES (?, ?, ?, ?)"),
                             {QString::fromUtf8(code), QString::fromUtf8(name), QString::fromUtf8(typeClass),
                              QString::fromUtf8(flag)});
        }
        // 2202 is controlled by AP, 1122 by AR, and 6603 is an end account with no controller; 66
        // is a parent account (bend 0). The refusal checks pick their accounts from these.
        db().Execute(QStringLiteral("INSERT INTO code (ccode, ccode_name, cother, bend) VALUES"
                                    " ('2202', '应付账款', 'AP', 1), ('1122', '应收账款', 'AR', 1),"
                                    " ('6603', '财务费用', '', 1), ('66', '费用', '', 0)"));
    }

    // Runs before every test function and every data row.
    void init()
    {
        clearTables(db(), kTables);
        for (EngineSession *s : {m_sides.ap.get(), m_sides.ar.get()}) {
            // No period closed, so every date from the start date on can be posted.
            s->values.iLastClosedPeriod = 0;
            s->values.dLoginDate = kLogin;
            s->options.dStartDate = QDate(2026, 1, 1);
        }
        // Drops messages a previous test left, so takeMessageTexts sees only the current test's.
        m_sides.clearMessages();
    }

    // Blank conditions list every note of the side with its steps, in
    // receipt-date order; the kind alone keeps bank acceptances; the
    // query holds no typed value.
    void queryBlankAndKind()
    {
        // B2 is a bank acceptance signed 2026-03-02.
        note(ap(), QStringLiteral("B2"), "200", {}, QDate(2026, 3, 2));
        // A1 is a commercial note signed a day before B2, so it lists first despite being
        // registered second. This shows the order is by date, not by insertion.
        note(ap(), QStringLiteral("A1"), "100", {}, QDate(2026, 3, 1), QDate(2026, 7, 5), true);
        // A receivables note, which must not appear in the payables list.
        note(ar(), QStringLiteral("R1"), "300");
        QCOMPARE(numbers(ap(), {}), (QStringList{QStringLiteral("A1"), QStringLiteral("B2")}));
        QCOMPARE(numbers(ar(), {}), QStringList{QStringLiteral("R1")});
        NoteConditions bank;
        bank.kindName = QStringLiteral("银行承兑汇票");
        QCOMPARE(numbers(ap(), bank), QStringList{QStringLiteral("B2")});
        NoteConditions quoted;
        // The bank is compared as a bound value: the quote text matches no bank, so nothing is
        // listed, while the plain bank just below finds B2.
        quoted.bank = QStringLiteral("工行' OR '1'='1");
        QCOMPARE(numbers(ap(), quoted), QStringList());
        quoted.bank = QStringLiteral("工行");
        QCOMPARE(numbers(ap(), quoted), QStringList{QStringLiteral("B2")});
    }

    // Ranges: one bound alone counts like the same bound of a pair (both
    // inclusive); numbers of digits compare by value.
    void queryRanges_data()
    {
        // Each row sets one pair of bounds on the notes 99 (face 1000, rate 2, signed 03-01) and
        // 100 (face 2000, rate 3.6, signed 03-02). "listed" is the expected comma-joined numbers;
        // "message" is the expected refusal, empty when the query is built.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("message");
        QTest::newRow("rate to alone") << "rate" << "" << "3.6" << "99,100" << "";
        QTest::newRow("rate both") << "rate" << "0" << "3.6" << "99,100" << "";
        // Rate 2 falls below the lower bound 3.6, so only note 100 is listed.
        QTest::newRow("rate from alone") << "rate" << "3.6" << "" << "100" << "";
        // Face 2000 exceeds the upper bound 1000, so only note 99 is listed.
        QTest::newRow("face to alone") << "face" << "" << "1000" << "99" << "";
        QTest::newRow("face wrong way") << "face" << "2000" << "1000" << "" << "票据面值起始值应小于等于终止值";
        // Compared as text, "100" sorts before "99" and this range would be empty; by value it
        // holds both notes.
        QTest::newRow("number 99 to 100") << "number" << "99" << "100" << "99,100" << "";
        // Refused because 100 > 99 by value, even though "100" < "99" as text.
        QTest::newRow("number 100 to 99") << "number" << "100" << "99" << "" << "票据编号起始值应小于等于终止值";
        QTest::newRow("number to alone") << "number" << "" << "99" << "99" << "";
        QTest::newRow("sign wrong way") << "sign" << "2026-03-02" << "2026-03-01" << ""
                                        << "签发日期起始值应小于等于终止值";
        // A single day as both bounds still matches the note signed on it.
        QTest::newRow("sign day") << "sign" << "2026-03-02" << "2026-03-02" << "100" << "";
        // With the state set to unprocessed, the interest bound of 5 is not applied, so both notes
        // are listed.
        QTest::newRow("unprocessed ignores interest") << "unprocessed" << "5" << "" << "99,100" << "";
    }
    void queryRanges()
    {
        QFETCH(QString, field);
        QFETCH(QString, from);
        QFETCH(QString, to);
        // The same two notes for every row, registered after init has emptied the tables.
        note(ap(), QStringLiteral("99"), "1000", QStringLiteral("2"), QDate(2026, 3, 1));
        note(ap(), QStringLiteral("100"), "2000", QStringLiteral("3.6"), QDate(2026, 3, 2));
        NoteConditions c;
        // Only the bounds of the row's field are set; every other condition stays blank.
        if (field == QLatin1String("rate")) {
            c.rateFrom = from;
            c.rateTo = to;
        } else if (field == QLatin1String("face")) {
            c.faceFrom = from;
            c.faceTo = to;
        } else if (field == QLatin1String("number")) {
            c.numberFrom = from;
            c.numberTo = to;
        } else if (field == QLatin1String("sign")) {
            c.signFrom = from;
            c.signTo = to;
        } else {
            // Sets the state to unprocessed and sets only the lower interest bound.
            c.state = QStringLiteral("未处理");
            c.interestFrom = from;
        }
        NoteStatement s;
        const QString refusal = BuildNoteQuery(ap(), c, s);
        // QTEST compares the refusal with the row's "message" column. A refused query stops here
        // without listing.
        QTEST(refusal, "message");
        if (!refusal.isEmpty())
            return;
        QTEST(numbers(ap(), c).join(QLatin1Char(',')), "listed");
    }

    // Interest: face × rate × days / 360 from signing or the last interest
    // step; posted, the balance rises by it, and the undo takes it back.
    void interest()
    {
        // Face 10000 at 3.6, signed 2026-02-25 by default.
        const qint64 id = note(ap(), QStringLiteral("J1"), "10000", QStringLiteral("3.6"));
        // 10000 × 3.6% × 30 days / 360 = 30, with 30 days from signing to kLogin.
        QCOMPARE(SuggestInterest(ap(), id, kLogin), m("30"));
        // A date before signing gives a zero amount.
        QCOMPARE(SuggestInterest(ap(), id, QDate(2026, 2, 24)), Money());
        const StepNote n = stepNote(ap(), id);
        // Each refusal is checked on the locked note before anything is posted.
        QCOMPARE(CheckInterest(ap(), n, {QStringLiteral("2026-03-27"), QStringLiteral("0")}).message,
                 QStringLiteral("计息金额应大于0"));
        QCOMPARE(CheckInterest(ap(), n, {QStringLiteral("2026-02-24"), QStringLiteral("5")}).message,
                 QStringLiteral("处理日期应大于等于签发日期"));
        const QStringList before = tableSnapshot(db(), kBooks);
        QString error;
        // Books 20 on 2026-03-17; the suggestion there would have been 20 days, or 20.00, of
        // interest.
        const QString no = PostInterest(ap(), n, {QStringLiteral("2026-03-17"), QStringLiteral("20")}, &error);
        QVERIFY2(!no.isEmpty(), qPrintable(error));
        // The balance rises by the interest booked: 10000 + 20.
        QCOMPARE(balanceOf(id), m("10020"));
        // Counted from the last interest step, 03-17 to 03-27 is 10 days on the face, not the
        // raised balance: 10000 × 3.6% × 10 / 360 = 10.
        QCOMPARE(SuggestInterest(ap(), id, kLogin), m("10"));
        // Days before the last interest step are charged already: nothing
        // is suggested and such a date is refused.
        QCOMPARE(SuggestInterest(ap(), id, QDate(2026, 3, 7)), Money());
        QCOMPARE(CheckInterest(ap(), n, {QStringLiteral("2026-03-16"), QStringLiteral("5")}).message,
                 QStringLiteral("计息日期应大于等于上次计息日期"));
        // The same day as the last interest step is still accepted.
        QVERIFY(CheckInterest(ap(), n, {QStringLiteral("2026-03-17"), QStringLiteral("5")}).ok());
        // The note can be locked and read again after the posting.
        QCOMPARE(stepNote(ap(), id).number, QStringLiteral("J1"));
        // The last listed row is the interest step, which shows the raised balance.
        QCOMPARE(rows(ap()).constLast().at(ColBalance), QStringLiteral("10,020.00"));
        // The undo is addressed by the step type and the number the posting returned.
        QVERIFY(UndoProcess(ap(), QStringLiteral("9B"), no));
        QCOMPARE(booksChangedSince(before), QString());
    }

    // Transfer out: the amount splits into interest or expense against the
    // balance; the new payable holds balance + interest − expense.
    void transferOut()
    {
        // SplitOf takes the balance then the amount. 950 against 1000 leaves 50 as expense and no
        // interest; 1020 gives 20 of interest and no expense.
        QCOMPARE(SplitOf(m("1000"), m("950")).expense, m("50"));
        QCOMPARE(SplitOf(m("1000"), m("950")).interest, Money());
        QCOMPARE(SplitOf(m("1000"), m("1020")).interest, m("20"));
        QCOMPARE(SplitOf(m("1000"), m("1020")).expense, Money());

        const qint64 id = note(ap(), QStringLiteral("Z1"), "1000");
        const StepNote n = stepNote(ap(), id);
        // The note matures 2026-07-05, after the login date.
        QVERIFY(NotDueYet(ap(), id));
        QCOMPARE(TransferTypes(ap()).value(1), QStringLiteral("其他应付单"));
        // Date, amount 950, interest 0, expense 50, account 6603, and an empty last field.
        TransferInput in{QStringLiteral("2026-03-20"), QStringLiteral("950"), QStringLiteral("0"),
                         QStringLiteral("50"), QStringLiteral("6603"), QString()};
        // 6603 is not AP-controlled, so the new payable cannot be booked to it.
        QCOMPARE(CheckTransferOut(ap(), n, in).message, QStringLiteral("应付单科目应为应付受控科目"));
        in.account = QStringLiteral("2202");
        const QStringList before = tableSnapshot(db(), kBooks);
        QString error;
        const QString no = PostTransferOut(ap(), n, in, &error);
        QVERIFY2(!no.isEmpty(), qPrintable(error));
        // The transfer uses the note up entirely.
        QCOMPARE(balanceOf(id), Money());
        {
            // One new payable of type P0 for V01: balance 1000 + interest 0 − expense 50 = 950,
            // all still open and booked to the account typed.
            KdReader r = db().Query(QStringLiteral("SELECT cVouchType, cDwCode, iAmount, iRAmount, cCode FROM Ap_Vouch"));
            QVERIFY(r.Next());
            QCOMPARE(r.Text(QStringLiteral("cVouchType")), QStringLiteral("P0"));
            QCOMPARE(r.Text(QStringLiteral("cDwCode")), QStringLiteral("V01"));
            QCOMPARE(r.Amount(QStringLiteral("iAmount")), m("950"));
            QCOMPARE(r.Amount(QStringLiteral("iRAmount")), m("950"));
            QCOMPARE(r.Text(QStringLiteral("cCode")), QStringLiteral("2202"));
        }
        // The only note, now listed with a zero balance.
        QCOMPARE(rows(ap()).constFirst().at(ColBalance), QStringLiteral("0.00"));
        QVERIFY(UndoProcess(ap(), QStringLiteral("9C"), no));
        QCOMPARE(booksChangedSince(before), QString());

        // After the undo, the note is again at 1000. It is posted once more with 20 of interest,
        // giving a payable of 1000 + 20 = 1020; this posting is not undone.
        in.amount = QStringLiteral("1020");
        in.interest = QStringLiteral("20");
        in.expense = QStringLiteral("0");
        QVERIFY(!PostTransferOut(ap(), n, in, &error).isEmpty());
        QCOMPARE(Money::fromVariant(db().Scalar(QStringLiteral("SELECT iAmount FROM Ap_Vouch"))), m("1020"));
    }

    // Discount: the value at maturity less the discount from the discount
    // date to maturity on a 360-day year; a discount date after maturity
    // takes nothing off.
    void discountNet_data()
    {
        // Face 10000 signed 2026-02-25 on the receivables side, discounted at 3.6. "noteRate" is
        // the note's own rate and "net" the expected proceeds.
        QTest::addColumn<QString>("noteRate");
        QTest::addColumn<QDate>("expire");
        QTest::addColumn<QDate>("discountDate");
        QTest::addColumn<QString>("net");
        // Signed 2026-02-25; 100 days from the login date to 2026-07-05.
        QTest::newRow("no note rate") << "" << QDate(2026, 7, 5) << kLogin << "9900";
        // Signed to maturity is 200 days, so the value at maturity is 10000 + 10000 × 3.6% × 200 /
        // 360 = 10200. From 06-05 to 09-13 is 100 days, so the discount is 10200 × 3.6% × 100 /
        // 360 = 102, and the net is 10098.
        QTest::newRow("note rate, 200 days") << "3.6" << QDate(2026, 9, 13) << QDate(2026, 6, 5) << "10098";
        // 04-26 to 07-05 is 70 days: 10000 × 3.6% × 70 / 360 = 70, leaving 9930.
        QTest::newRow("from the discount date") << "" << QDate(2026, 7, 5) << QDate(2026, 4, 26) << "9930";
        // Maturity on 03-20 falls before the discount date, so the face comes back whole.
        QTest::newRow("after maturity") << "" << QDate(2026, 3, 20) << kLogin << "10000";
    }
    void discountNet()
    {
        QFETCH(QString, noteRate);
        QFETCH(QDate, expire);
        QFETCH(QDate, discountDate);
        QFETCH(QString, net);
        const qint64 id = note(ar(), QStringLiteral("T1"), "10000", noteRate, QDate(2026, 2, 25), expire);
        // 3.6 is the discount rate; m() turns the expected text into Money.
        QCOMPARE(DiscountNet(ar(), stepNote(ar(), id), 3.6, discountDate), m(qPrintable(net)));
    }

    // The discount booked: the note is used up, the step keeps bank, rate,
    // interest and expense, and points to no document.
    void discount()
    {
        const qint64 id = note(ar(), QStringLiteral("T1"), "10000");
        const StepNote n = stepNote(ar(), id);
        // Bank left empty, then date, rate, net, interest and expense, with amounts typed in
        // grouped form as the dialog shows them, and account 6603.
        DiscountInput in{QString(), QStringLiteral("2026-03-27"), QStringLiteral("3.6"), QStringLiteral("9,900.00"),
                         QStringLiteral("0.00"), QStringLiteral("100.00"), QStringLiteral("6603")};
        QCOMPARE(CheckDiscount(ar(), n, in).message, QStringLiteral("请您输入贴现银行"));
        in.bank = QStringLiteral("工行");
        in.account = QStringLiteral("1122");
        // 1122 is AR-controlled, which the discount's account must not be.
        QCOMPARE(CheckDiscount(ar(), n, in).message, QStringLiteral("本科目不应是应收受控类型"));
        in.account = QStringLiteral("6603");
        const QStringList before = tableSnapshot(db(), kBooks);
        QString error;
        const QString no = PostDiscount(ar(), n, in, &error);
        QVERIFY2(!no.isEmpty(), qPrintable(error));
        {
            // The step row keeps the net as iAmount, the expense, the bank and the rate.
            KdReader r = db().Query(QStringLiteral("SELECT iAmount, iExpense, cBank, cCoVouchID, iDisctIntrest"
                                                   " FROM Ap_Note_Sub"));
            QVERIFY(r.Next());
            QCOMPARE(r.Amount(QStringLiteral("iAmount")), m("9900"));
            QCOMPARE(r.Amount(QStringLiteral("iExpense")), m("100"));
            QCOMPARE(r.Text(QStringLiteral("cBank")), QStringLiteral("工行"));
            QCOMPARE(r.Text(QStringLiteral("cCoVouchID")), QString());
            QCOMPARE(r.Double(QStringLiteral("iDisctIntrest")), 3.6);
        }
        QCOMPARE(balanceOf(id), Money());
        QVERIFY(UndoProcess(ar(), QStringLiteral("9D"), no));
        QCOMPARE(booksChangedSince(before), QString());
    }

    // Endorsement to anybody: the amount splits against the balance; an
    // endorsee who is no vendor is kept by name; a date that is no date is
    // refused, not replaced.
    void endorseOther()
    {
        // Against a balance of 12345: endorsing 12000 leaves 345 as expense, and endorsing 13000
        // gives 655 as interest.
        QCOMPARE(SplitOf(m("12345"), m("12000")).expense, m("345"));
        QCOMPARE(SplitOf(m("12345"), m("13000")).interest, m("655"));
        const qint64 id = note(ar(), QStringLiteral("E1"), "12345");
        const StepNote n = stepNote(ar(), id);
        // Month 13 makes the date invalid; it is refused rather than replaced by another date.
        EndorseInput in{QStringLiteral("2026-13-45"), QStringLiteral("12000"), QStringLiteral("某公司"),
                        QStringLiteral("0"), QStringLiteral("345"), QStringLiteral("6603")};
        QCOMPARE(CheckEndorsement(ar(), n, in).message, QStringLiteral("背书日期输入不合法"));
        in.date = QStringLiteral("2026-03-20");
        in.account = QStringLiteral("1122");
        // An endorsement's account may not be AR-controlled.
        QCOMPARE(CheckEndorsement(ar(), n, in).message, QStringLiteral("对应科目不应是应收受控科目"));
        in.account = QStringLiteral("6603");
        const QStringList before = tableSnapshot(db(), kBooks);
        QString error;
        const QString no = PostEndorsement(ar(), n, in, &error);
        QVERIFY2(!no.isEmpty(), qPrintable(error));
        // The endorsee's name is stored in cBank as typed, since it matches no vendor.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT cBank FROM Ap_Note_Sub")).toString(), QStringLiteral("某公司"));
        QCOMPARE(rows(ar()).constFirst().at(ColEndorsee), QStringLiteral("某公司"));
        QCOMPARE(balanceOf(id), Money());
        QVERIFY(UndoProcess(ar(), QStringLiteral("9E"), no));
        QCOMPARE(booksChangedSince(before), QString());
    }

    // Offsets of 1,000.00 endorsed against payables of 600 and 500.
    void endorseOffsets_data()
    {
        // Typed offsets on the two payables of 600 and 500 from payables(). "verdict" is the
        // expected EndorseOffsets::Verdict as an int, and "message" the text check() returns.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("message");
        // 600 + 400 = 1000 uses the endorsement exactly.
        QTest::newRow("600 + 400") << "600" << "400" << int(EndorseOffsets::Verdict::Post) << "";
        // 1100 exceeds the 1000 endorsed.
        QTest::newRow("600 + 500") << "600" << "500" << int(EndorseOffsets::Verdict::Refused)
                                   << "冲销金额应小于等于背书金额";
        // 400 is left over, and the dialog asks whether it goes to prepayment.
        QTest::newRow("600 alone") << "600" << "" << int(EndorseOffsets::Verdict::AskPrepay)
                                   << "是否将剩余金额作为预付款处理";
        // With nothing offset, all 1000 is left for the same question.
        QTest::newRow("nothing") << "" << "" << int(EndorseOffsets::Verdict::AskPrepay) << "是否将剩余金额作为预付款处理";
    }
    void endorseOffsets()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        payables();
        // The open payables of V01 as of the endorsement date.
        EndorseOffsets offsets(EndorseeOpenPayables(ap(), QStringLiteral("V01"), QDate(2026, 3, 20), false));
        QCOMPARE(offsets.rows().size(), 2);
        // Q1's 600 comes first.
        QCOMPARE(offsets.rows().at(0).balance, m("600"));
        // An empty text is accepted as no offset on that row.
        QCOMPARE(offsets.enter(0, first), QString());
        QCOMPARE(offsets.enter(1, second), QString());
        QFETCH(int, verdict);
        QString message;
        QCOMPARE(int(offsets.check(m("1000"), &message)), verdict);
        QTEST(message, "message");
        // A refused offset set is never posted.
        if (QTest::currentDataTag() == QLatin1String("600 + 500"))
            return;
        const qint64 id = note(ar(), QStringLiteral("E2"), "1000");
        const QStringList before = tableSnapshot(db(), kBooks);
        // Endorsed in full to V01, with interest, expense and account left empty.
        EndorseInput in{QStringLiteral("2026-03-20"), QStringLiteral("1000"), QStringLiteral("V01"), {}, {}, {}, true};
        QString error;
        const QString no = PostEndorsementOffset(ar(), stepNote(ar(), id), in, offsets, &error);
        QVERIFY2(!no.isEmpty(), qPrintable(error));
        // What was offset, which the checks below subtract from 1000 and from 1100.
        const Money offset = offsets.total();
        Money prepaid;
        for (KdReader r = db().Query(QStringLiteral("SELECT iAmount FROM Ap_CloseBill WHERE bPrepay = 1 AND cFlag = 'AP'"));
             r.Next();)
            prepaid += r.Amount(QStringLiteral("iAmount"));
        // The rest goes to prepayment on the payables side. For example, 600 alone leaves 400
        // prepaid, and 600 + 400 leaves none.
        QCOMPARE(prepaid, m("1000") - offset);
        Money open;
        for (const OffsetRow &r : EndorseeOpenPayables(ap(), QStringLiteral("V01"), QDate(2026, 3, 20), false))
            open += r.balance;
        // Offsets reduce the open payables: with 600 + 400, only 100 of Q2 stays open.
        QCOMPARE(open, m("1100") - offset);
        // The undo runs on the receivables side, where the endorsement was posted, and gives back
        // both sides' rows.
        QVERIFY(UndoProcess(ar(), QStringLiteral("9E"), no));
        QCOMPARE(booksChangedSince(before), QString());
    }

    // The offset grid: a typed amount above the balance or below 0 is
    // refused; a red line follows its document's blue lines; a red row is
    // not filled by a double click.
    void offsetEntries()
    {
        // Builds a grid row of one document with only its type, name, number and balance set.
        const auto row = [](const char *number, const char *balance) {
            OffsetRow r;
            r.type = QStringLiteral("01");
            r.typeName = QStringLiteral("专用发票");
            r.number = QString::fromLatin1(number);
            r.balance = m(balance);
            return r;
        };
        // F1's blue line of 800 followed by its red line of −100, then F2 with 300.
        EndorseOffsets offsets({row("F1", "800"), row("F1", "-100"), row("F2", "300")});
        // Row 2's balance is 300, so 301 is refused and the amount stays empty.
        QCOMPARE(offsets.enter(2, QStringLiteral("301")), Text::OffsetAboveBalance);
        QCOMPARE(offsets.enter(2, QStringLiteral("-1")), Text::OffsetNotPositive);
        QVERIFY(!offsets.amount(2));
        // Entering the blue line fills the document's red line with as much of it as the blue
        // amount covers: all −100 here, so the total is 800 − 100 = 700.
        QCOMPARE(offsets.enter(0, QStringLiteral("800")), QString());
        QVERIFY(offsets.amount(1) == m("-100"));
        QCOMPARE(offsets.total(), m("700"));
        // With only 50 on the blue line, the red line takes −50 and the total is 0.
        QCOMPARE(offsets.enter(0, QStringLiteral("50")), QString());
        QVERIFY(offsets.amount(1) == m("-50"));
        QCOMPARE(offsets.total(), Money());
        // Clearing the blue line clears its red line.
        QCOMPARE(offsets.enter(0, QString()), QString());
        QVERIFY(!offsets.amount(1));
        // A double click on a red row is refused and fills nothing.
        QCOMPARE(offsets.toggle(1), Text::OffsetNotPositive);
        QVERIFY(!offsets.amount(1));
        QCOMPARE(offsets.total(), Money());
        // A double click on a blue row fills its whole balance; a second one clears it.
        QCOMPARE(offsets.toggle(2), QString());
        QCOMPARE(offsets.total(), m("300"));
        QCOMPARE(offsets.toggle(2), QString());
        QCOMPARE(offsets.total(), Money());
    }

    // Return of an endorsed note: the endorsee is proposed; 5,000.00 comes
    // back as the vendor's payable and as the note's balance; a party that
    // is no vendor, or no amount, is refused.
    void returnNote()
    {
        const qint64 id = note(ar(), QStringLiteral("TP1"), "5000");
        // Before any endorsement there is no party to propose.
        QCOMPARE(ReturnPartyOf(ar(), id), QString());
        EndorseInput e{QStringLiteral("2026-03-10"), QStringLiteral("5000"), QStringLiteral("V01"), {}, {}, {}};
        // Endorsed in full to the vendor, so the note's balance is used up.
        QVERIFY(!PostEndorsement(ar(), stepNote(ar(), id), e).isEmpty());
        // The endorsee's code V01 is proposed as the vendor's name.
        QCOMPARE(ReturnPartyOf(ar(), id), QStringLiteral("一号供应商"));
        const StepNote n = stepNote(ar(), id);
        // Date, a party that is no vendor, the amount in grouped form, and an empty account and
        // last field.
        ReturnInput in{QStringLiteral("2026-03-20"), QStringLiteral("某人"), QStringLiteral("5,000.00"), QString(),
                       QString()};
        QCOMPARE(CheckReturn(ar(), n, in).message, Text::NoVendor);
        in.party = QStringLiteral("一号供应商");
        in.amount = QStringLiteral("0");
        QCOMPARE(CheckReturn(ar(), n, in).message, QStringLiteral("请您输入退票金额"));
        in.amount = QStringLiteral("5,000.00");
        in.account = QStringLiteral("1122");
        // A return's account must be AP-controlled, and 1122 is not.
        QCOMPARE(CheckReturn(ar(), n, in).message, QStringLiteral("本科目应是应付受控类型"));
        in.account = QStringLiteral("2202");
        const QStringList before = tableSnapshot(db(), kBooks);
        QString error;
        const QString no = PostReturn(ar(), n, in, &error);
        QVERIFY2(!no.isEmpty(), qPrintable(error));
        // The note's balance comes back to the returned 5000.
        QCOMPARE(balanceOf(id), m("5000"));
        {
            // Though posted on the receivables side, the return books a payable of type P0 flagged
            // AP for the vendor.
            KdReader r = db().Query(QStringLiteral("SELECT cVouchType, cDwCode, iAmount, cFlag FROM Ap_Vouch"));
            QVERIFY(r.Next());
            QCOMPARE(r.Text(QStringLiteral("cVouchType")), QStringLiteral("P0"));
            QCOMPARE(r.Text(QStringLiteral("cDwCode")), QStringLiteral("V01"));
            QCOMPARE(r.Amount(QStringLiteral("iAmount")), m("5000"));
            QCOMPARE(r.Text(QStringLiteral("cFlag")), QStringLiteral("AP"));
        }
        // The last listed row is the return step, showing the restored balance.
        QCOMPARE(rows(ar()).constLast().at(ColBalance), QStringLiteral("5,000.00"));
        QVERIFY(UndoProcess(ar(), QStringLiteral("TP"), no));
        QCOMPARE(booksChangedSince(before), QString());
    }

    // Two clerks, both sessions healthy. The register listed a note of
    // 1,000.00; B settles 200.00 of it; A, working from the note as listed,
    // types 900.00 received for a transfer out or a discount, split against
    // 1,000.00 as 100.00 expense. Refused: 700.00 would be booked, an amount
    // nobody typed; nothing is written and B's settlement stands. Worked out
    // on the note as stored (800.00), the same 900.00 books 900.00, 100.00
    // of it interest.
    void stepOnTheBalanceItWasWorkedOn_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("step");
        QTest::newRow("AP transfer out") << "AP" << "9C";
        QTest::newRow("AR transfer out") << "AR" << "9C";
        QTest::newRow("AR discount") << "AR" << "9D";
    }
    void stepOnTheBalanceItWasWorkedOn()
    {
        QFETCH(QString, side);
        QFETCH(QString, step);
        // Both clerks connect to the same account as the fixture, so db() sees their rows.
        const QString account = m_store.accountConnectString(QStringLiteral("notesteps"));
        EngineSession a(m_store.systemConnectString(), account, QStringLiteral("赵六"), side);
        EngineSession b(m_store.systemConnectString(), account, QStringLiteral("钱七"), side);
        // Only the start date is set; the clerks keep the login dates their sessions open with.
        for (EngineSession *s : {&a, &b})
            s->options.dStartDate = QDate(2026, 1, 1);
        const qint64 id = note(a.ctx, QStringLiteral("K1"), "1000");
        QVERIFY(id > 0);
        // Read without a lock, as the register's list shows it: balance 1000.
        StepNote listed = StepNoteOf(a.ctx, id);

        // B takes the lock, settles 200 and leaves 800.
        const StepNote theirs = stepNote(b.ctx, id);
        QString error;
        QVERIFY2(!PostSettlement(b.ctx, theirs, {QStringLiteral("2026-03-20"), QStringLiteral("200"), {}, {}, {}}, &error)
                      .isEmpty(),
                 qPrintable(error));
        // B frees the lock, so A's stepNote below can take it.
        UnLockVouchID(b.ctx, theirs.type, id);

        // A's lock taken now, the amounts split against the balance listed
        const StepNote now = stepNote(a.ctx, id);
        // The listed note gets A's current lock, so only its balance is stale.
        listed.held = now.held;
        const auto post = [&](const StepNote &n, const Split &split) {
            // The split goes into the input as text with two decimals, as the dialog fills it.
            const QString interest = split.interest.toString(2), expense = split.expense.toString(2);
            if (step == QLatin1String("9C"))
                return PostTransferOut(a.ctx, n,
                                       {QStringLiteral("2026-03-25"), QStringLiteral("900"), interest, expense,
                                        side == QLatin1String("AR") ? QStringLiteral("1122") : QStringLiteral("2202"),
                                        QString()},
                                       &error);
            return PostDiscount(a.ctx, n,
                                {QStringLiteral("工行"), QStringLiteral("2026-03-25"), QString(), QStringLiteral("900"),
                                 interest, expense, QStringLiteral("6603")},
                                &error);
        };
        const QStringList before = tableSnapshot(db(), kBooks);
        // Split against 1000, the 900 typed gives 100 of expense.
        QVERIFY(post(listed, SplitOf(m("1000"), m("900"))).isEmpty());
        QCOMPARE(error, Text::PostFailed);
        // The message says why: the balance the step was worked on has changed.
        QCOMPARE(takeMessageTexts(a.ctx), QStringList{NoteText::BalanceChanged});
        QCOMPARE(booksChangedSince(before), QString());
        QCOMPARE(balanceOf(id), m("800"));

        // A's freshly locked read already holds B's 800.
        QCOMPARE(*now.balance, m("800"));
        // Split against 800, the same 900 gives 100 of interest and no expense.
        const QString no = post(now, SplitOf(*now.balance, m("900")));
        QVERIFY2(!no.isEmpty(), qPrintable(error + takeMessageTexts(a.ctx).join(u'|')));
        KdReader r = db().Query(QStringLiteral("SELECT iAmount, iIntrest, iExpense FROM Ap_Note_Sub WHERE cCancelNo = ?"),
                                {no});
        QVERIFY(r.Next());
        QCOMPARE(r.Amount(QStringLiteral("iAmount")), m("900"));
        QCOMPARE(r.Amount(QStringLiteral("iIntrest")), m("100"));
        QCOMPARE(r.Amount(QStringLiteral("iExpense")), Money());
        // The reader is let go before the next query.
        r = KdReader();
        QCOMPARE(balanceOf(id), Money());
        // Frees A's lock once the step is posted.
        UnLockVouchID(a.ctx, now.type, id);
    }

    // A step's dialog holds the note from the moment it opened. The
    // clerk's session is cleared as dead meanwhile and another clerk
    // settles 400.00 of the note under its own lock: the first clerk's step
    // is refused and books nothing, though the balance would still cover it.
    void stepAfterLockLost_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("step");
        QTest::newRow("AP interest") << "AP" << "interest";
        QTest::newRow("AR interest") << "AR" << "interest";
        QTest::newRow("AP settlement") << "AP" << "settle";
    }
    void stepAfterLockLost()
    {
        QFETCH(QString, side);
        QFETCH(QString, step);
        const QString account = m_store.accountConnectString(QStringLiteral("notesteps"));
        EngineSession a(m_store.systemConnectString(), account, QStringLiteral("赵六"), side);
        EngineSession b(m_store.systemConnectString(), account, QStringLiteral("钱七"), side);
        for (EngineSession *s : {&a, &b})
            s->options.dStartDate = QDate(2026, 1, 1);
        // Rate 3.6, so the interest step has something to charge.
        const qint64 id = note(a.ctx, QStringLiteral("H1"), "1000", QStringLiteral("3.6"));
        QVERIFY(id > 0);
        // as the register opens a step: the note locked, then the dialog reads it
        const StepNote mine = stepNote(a.ctx, id);
        // B clears A's session as dead, which frees A's lock on the note.
        clearAsDead(a, b);
        // B now takes its own lock and settles 400, leaving 600.
        const StepNote theirs = stepNote(b.ctx, id);
        QString error;
        QVERIFY2(!PostSettlement(b.ctx, theirs, {QStringLiteral("2026-03-20"), QStringLiteral("400"), {}, {}, {}}, &error)
                      .isEmpty(),
                 qPrintable(error));
        // B's lock is freed; the lock A took earlier is not restored.
        UnLockVouchID(b.ctx, theirs.type, id);
        beatAgain(a);

        const QStringList before = tableSnapshot(db(), kBooks);
        // Interest of 5, or a settlement of 300 that the 600 left would still cover.
        const QString no = step == QLatin1String("interest")
                               ? PostInterest(a.ctx, mine, {QStringLiteral("2026-03-25"), QStringLiteral("5")}, &error)
                               : PostSettlement(a.ctx, mine, {QStringLiteral("2026-03-25"), QStringLiteral("300"), {}, {}, {}},
                                                &error);
        QVERIFY(no.isEmpty());
        QCOMPARE(error, Text::PostFailed);
        // The refusal names the lost lock, not the balance.
        QCOMPARE(takeMessageTexts(a.ctx), QStringList{kLockLostText});
        QCOMPARE(booksChangedSince(before), QString());
        // Only B's settlement stands: 1000 − 400.
        QCOMPARE(balanceOf(id), m("600"));
    }
};

// The generated meta-object code for this Q_OBJECT class comes from the .moc file included below
// it.
QELMAR_TEST_MAIN(TestNoteSteps)
#include "tst_db_notesteps.moc"
