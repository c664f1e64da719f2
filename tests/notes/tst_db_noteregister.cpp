/*
 * Exercises payables notes against a store set up in initTestCase: a note is registered together
 * with the payment row it makes in Ap_CloseBill, listed through NoteQuery and FillNoteList,
 * settled and the settlement undone, changed and deleted, and each check's refusal text is
 * compared. Two engine sessions on one account play two users. init empties the note, payment and
 * lock tables, reopens every month and resets both sessions to a 27 March 2026 login date. Changes
 * and settlement steps are made under holds (HeldNote, HeldDocument) taken through LockVouchID
 * before the write. Several tests show that a write without its hold, or after another user acted
 * meanwhile, is refused and leaves the tables as they were.
 */
#include "../common/closerace.h"
#include "../common/enginefixture.h"
#include "../common/sessionclearing.h"
#include "../ledger/ledgerfixture.h"
#include "ledger/undo.h"
#include "notes/notecard.h"
#include "notes/notequery.h"
#include "notes/noteregister.h"
#include "notes/notesettle.h"
#include "testdb.h"

#include <QApplication>
#include <QUuid>

using namespace Notes;
using namespace Qt::StringLiterals;

namespace {

// The tables init clears and that tableSnapshot compares. LockVouch is among them, so locks left
// by one test cannot block the next.
const QStringList kTables{QStringLiteral("Ap_Detail"),  QStringLiteral("Ap_CloseBill"), QStringLiteral("Ap_Note"),
                          QStringLiteral("Ap_Note_Sub"), QStringLiteral("Ap_CancelNo"), QStringLiteral("LockVouch")};

} // namespace

// Payables notes: registered with the payment they make, listed with
// their steps, settled and the settlement undone, changed, deleted, and
// every refusal with its message.
class TestNoteRegister : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    QString m_account;
    // The main session, and the one ctx() and db() refer to.
    std::unique_ptr<EngineSession> m_ap;
    // A second user on the same account, used to change, lock or close things while the main
    // session has a card open.
    std::unique_ptr<EngineSession> m_other;

    KdDatabase &db() { return m_ap->account; }
    EngineContext &ctx() { return m_ap->ctx; }

    // A card that passes every check under init's dates. It is a bank acceptance note for V01,
    // signed 10 March and expiring 10 June 2026, with a face typed with a thousands separator.
    static NoteCard card(const QString &number = QStringLiteral("N1"))
    {
        NoteCard c;
        c.ssName = QStringLiteral("现金");
        c.kindName = QStringLiteral("银行承兑汇票");
        c.number = number;
        c.dw = QStringLiteral("V01");
        c.bank = QStringLiteral("工行");
        c.face = QStringLiteral("1,000.00");
        c.rate = QStringLiteral("3.6");
        c.signDate = QStringLiteral("2026-03-10");
        c.expireDate = QStringLiteral("2026-06-10");
        return c;
    }

    // The card's field a test row names.
    static QString *fieldOf(NoteCard &c, const QString &field)
    {
        const QHash<QString, QString *> fields{{u"number"_s, &c.number},   {u"dw"_s, &c.dw},
                                               {u"bank"_s, &c.bank},       {u"kind"_s, &c.kindName},
                                               {u"face"_s, &c.face},       {u"sign"_s, &c.signDate},
                                               {u"expire"_s, &c.expireDate}, {u"digest"_s, &c.digest},
                                               {u"rate"_s, &c.rate},       {u"dept"_s, &c.dept},
                                               {u"style"_s, &c.ssName}};
        // value() gives nullptr for a name not in the map. cardRefusals therefore handles its
        // "closed" row before it would dereference one.
        return fields.value(field);
    }

    // The card of a side: a receivables note comes from C01 and is received
    // on its sign date.
    static NoteCard card(const QString &side, const QString &number)
    {
        // A receivables note comes from C01 and is received on its sign date; any other side keeps
        // V01.
        NoteCard c = card(number);
        if (side == QLatin1String("AR")) {
            c.dw = QStringLiteral("C01");
            c.receiptDate = c.signDate;
        }
        return c;
    }

    qint64 registerNote(const QString &number = QStringLiteral("N1"))
    {
        return registerNote(ctx(), card(number));
    }
    static qint64 registerNote(EngineContext &c, NoteCard card)
    {
        // An id of 0 checks the card as a new note. The save runs only when the check passes, and
        // 0 is returned, with the reason logged, when either step refuses.
        QString error = CheckCard(c, card, 0);
        const qint64 id = error.isEmpty() ? SaveNewNote(c, card, &error) : 0;
        if (!id)
            qWarning() << "note not registered:" << error;
        return id;
    }

    // The locks a change takes, as the register takes them (the note, then
    // its payment), and the hold of both.
    static HeldNote lockForChange(EngineContext &c, qint64 id)
    {
        // The payment is found by joining the note's co-document type, id and flag to the payment
        // row. Its Auto_ID is the second lock's key.
        const QString type = c.db.Scalar(u"SELECT cVouchType FROM Ap_Note WHERE Auto_ID = ?"_s, {id}).toString();
        const QVariant settleId =
            c.db.Scalar(u"SELECT b.Auto_ID FROM Ap_CloseBill b JOIN Ap_Note n ON n.cCoVouchID = b.cVouchID"
                        " AND n.cCoVouchType = b.cVouchType AND n.cFlag = b.cFlag WHERE n.Auto_ID = ?"_s,
                        {id});
        // The note is locked first, then its payment. A failure only logs, so the HoldNote is
        // still returned and a later save under it shows the refusal.
        if (!LockVouchID(c, type, u"修改"_s, c.values().cUserName, GetStationName(), id)
            || !LockVouchID(c, SettleType(c), u"修改"_s, c.values().cUserName, GetStationName(), settleId))
            qWarning() << "note not locked for a change";
        return HoldNote(c, type, id, settleId);
    }
    static void releaseChange(EngineContext &c, const HeldNote &held)
    {
        // Both locks of the hold are released. lockLostMeanwhile passes holds in which only the
        // settlement was set.
        UnLockVouchID(c, held.note.type(), held.note.id());
        UnLockVouchID(c, held.settlement.type(), held.settlement.id());
    }

    QStringList rowOf(qint64 autoId)
    {
        QVariantList params;
        // Lists every note with empty conditions and returns the row whose ColAutoId matches, or
        // an empty list when the note is not listed.
        const Fill fill = FillNoteList(ctx(), NoteQuery(ctx(), {}, params), params);
        for (const QStringList &row : fill.rows)
            if (row.at(ColAutoId).toLongLong() == autoId)
                return row;
        return {};
    }

private slots:
    void initTestCase()
    {
        m_account = m_store.accountConnectString(QStringLiteral("notes"));
        createEngineStore(m_store.systemConnectString(), m_account);
        m_ap = std::make_unique<EngineSession>(m_store.systemConnectString(), m_account, QStringLiteral("张三"));
        m_other = std::make_unique<EngineSession>(m_store.systemConnectString(), m_account, QStringLiteral("李四"));
        // Both sessions work in 2026, the year the dates in the cards fall in.
        for (EngineSession *s : {m_ap.get(), m_other.get()})
            s->values.iYear = 2026;
        // Settle style 1 is what a card's settle-style name resolves to, and it shows up as
        // cSSCode on the payment.
        db().Execute(QStringLiteral("INSERT INTO SettleStyle (cSSCode, cSSName, bSSEnd) VALUES ('1', '现金', 1)"));
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '一号供应商', '一号')"));
        db().Execute(QStringLiteral("INSERT INTO Customer (cCusCode, cCusName, cCusAbbName) VALUES ('C01', '一号客户', '客一')"));
        db().Execute(QStringLiteral("DELETE FROM Ap_InputCode WHERE cNum = '06' AND cFlag = 'AP'"));
        // Input code 06 for AP maps to account 2201, which the new payment carries as cCode.
        db().Execute(QStringLiteral("INSERT INTO Ap_InputCode (cNum, cApCode, cFlag) VALUES ('06', '2201', 'AP')"));
        // Three settlement accounts: 100291 has no currency, 100292 names the local one and 100293
        // a foreign one. settleAccountCurrency uses them.
        db().Execute(QStringLiteral("INSERT INTO code (ccode, ccode_name, cother, bend, cexch_name) VALUES"
                                    " ('100291', '基本户', '', 1, NULL), ('100292', '人民币户', '', 1, '人民币'),"
                                    " ('100293', '美元户', '', 1, '美元')"));
    }

    void init()
    {
        clearTables(db(), kTables);
        // Reopens every month in the account. The sessions' own last-closed values are reset
        // separately below.
        closeMonthsThrough(db(), 0);
        for (EngineSession *s : {m_ap.get(), m_other.get()}) {
            s->values.iLastClosedPeriod = 0;
            s->values.dLoginDate = QDate(2026, 3, 27);
            s->options.dStartDate = QDate(2026, 1, 1);
        }
        // Drains the messages left by earlier tests, so takeMessageTexts sees only this test's.
        ctx().messages.takeAll();
    }

    // A new note writes its payment first, then the note, both on the
    // sign date; the register lists it once with its totals.
    void registerNew()
    {
        // The padded number checks that it is trimmed before it is stored.
        const qint64 id = registerNote(QStringLiteral(" N1 "));
        QVERIFY(id > 0);
        KdReader r = db().Query(QStringLiteral("SELECT cVouchType, cVouchID, dVouchDate, iPeriod, cDwCode, cRPMan,"
                                               " cCoVouchType, cCoVouchID, cNoteNo, iAmount, cSrcFlag, cCode, cSSCode"
                                               " FROM Ap_CloseBill"));
        QVERIFY(r.Next());
        const QString settleId = r.Text(QStringLiteral("cVouchID"));
        // The payment is type 49 and the note type 50. Each names the other through cCoVouchType
        // and cCoVouchID.
        QCOMPARE(r.Text(QStringLiteral("cVouchType")), QStringLiteral("49"));
        QVERIFY(settleId.startsWith(QLatin1Char('P')));
        QCOMPARE(r.Date(QStringLiteral("dVouchDate")), QDate(2026, 3, 10));
        // The sign date, 10 March, falls in period 3.
        QCOMPARE(r.Int(QStringLiteral("iPeriod")), 3);
        QCOMPARE(r.Text(QStringLiteral("cDwCode")), QStringLiteral("V01"));
        QCOMPARE(r.Text(QStringLiteral("cCoVouchType")), QStringLiteral("50"));
        // The number trimmed on both, so that each finds the other.
        QCOMPARE(r.Text(QStringLiteral("cCoVouchID")), QStringLiteral("N1"));
        QCOMPARE(r.Text(QStringLiteral("cNoteNo")), QStringLiteral("N1"));
        // The face "1,000.00" read as 1000.
        QCOMPARE(r.Amount(QStringLiteral("iAmount")), m("1000"));
        QCOMPARE(r.Text(QStringLiteral("cSrcFlag")), QStringLiteral("C"));
        QCOMPARE(r.Text(QStringLiteral("cCode")), QStringLiteral("2201"));
        QCOMPARE(r.Text(QStringLiteral("cSSCode")), QStringLiteral("1"));
        r = db().Query(QStringLiteral("SELECT cLink, cVouchID, dReceiptDate, iRAmount, cCoVouchType, cCoVouchID"
                                      " FROM Ap_Note WHERE Auto_ID = ?"),
                       {id});
        QVERIFY(r.Next());
        // The note's link is the flag, the type and the trimmed number: AP, 50 and N1.
        QCOMPARE(r.Text(QStringLiteral("cLink")), QStringLiteral("AP50N1"));
        QCOMPARE(r.Date(QStringLiteral("dReceiptDate")), QDate(2026, 3, 10));
        QCOMPARE(r.Amount(QStringLiteral("iRAmount")), m("1000"));
        QCOMPARE(r.Text(QStringLiteral("cCoVouchType")), QStringLiteral("49"));
        QCOMPARE(r.Text(QStringLiteral("cCoVouchID")), settleId);

        QVERIFY(registerNote(QStringLiteral("N2")) > 0);
        QVariantList params;
        const Fill fill = FillNoteList(ctx(), NoteQuery(ctx(), {}, params), params);
        QCOMPARE(fill.rows.size(), 2);
        QCOMPARE(fill.count, 2);
        // The face total of both notes, 1,000 each.
        QCOMPARE(fill.face, m("2000"));
        QCOMPARE(fill.rows.first().at(ColBalance), QStringLiteral("1,000.00"));
        QCOMPARE(fill.rows.first().at(ColRate), QStringLiteral("3.60%"));
        // The amount column stays empty until a step has been booked.
        QCOMPARE(fill.rows.first().at(ColAmount), QString());
        const RowState state = StateOfRow(ctx(), fill.rows.first());
        QVERIFY(state.changeable);
        // A note with no steps may be settled, accrue interest or be transferred, but not
        // returned.
        QVERIFY(state.op.bSettle && state.op.bInterest && state.op.bTransfer && !state.op.bReturn);
    }

    // The register keeps each note as its query read it, a note with steps
    // as all its rows, unfiltered and filtered: it reads as shown until a
    // second clerk changes the note or books a step; a note that left a
    // filter is changed, one deleted is gone.
    void registerWatchesEachNoteAsRead_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("every note") << QString();
        QTest::newRow("unprocessed") << QStringLiteral("未处理");
        QTest::newRow("interest") << QStringLiteral("计息");
    }
    void registerWatchesEachNoteAsRead()
    {
        QFETCH(QString, state);
        const qint64 id = registerNote(QStringLiteral("N1"));
        const qint64 other = registerNote(QStringLiteral("N2"));
        const QString link = db().Scalar(QStringLiteral("SELECT cLink FROM Ap_Note WHERE Auto_ID = ?"), {id}).toString();
        // Two interest steps (9B) make N1 match the interest filter. Each needs its own cancel
        // number, so random UUIDs are used.
        if (state == QStringLiteral("计息"))
            for (const char *step : {"9B", "9B"})
                db().Execute(QStringLiteral("INSERT INTO Ap_Note_Sub (cLink, cProcStyle, cCancelNo, iAmount, cFlag)"
                                            " VALUES (?, ?, ?, 0, 'AP')"),
                             {link, QLatin1String(step), QUuid::createUuid().toString()});
        NoteConditions c;
        c.state = state;
        NoteStatement s;
        // An empty string means the conditions were accepted. s then holds the SQL and its
        // parameters.
        QCOMPARE(BuildNoteQuery(ctx(), c, s), QString());
        // shown maps each listed note's Auto_ID to the HeldDocument recording how the query read
        // it.
        const auto listed = [&] { return FillNoteList(ctx(), s.sql, s.params).shown; };
        QHash<qint64, HeldDocument> shown = listed();
        QVERIFY(shown.contains(id));
        QCOMPARE(shown.value(id).sinceShown(ctx()), HeldDocument::Since::Unchanged);

        EngineContext &b = m_other->ctx;
        // The second user books a step on N1 after the list was read.
        b.db.Execute(QStringLiteral("INSERT INTO Ap_Note_Sub (cLink, cProcStyle, cCancelNo, iAmount, cFlag)"
                                    " VALUES (?, '9B', 'B1', 0, 'AP')"),
                     {link});
        QCOMPARE(shown.value(id).sinceShown(ctx()), HeldDocument::Since::Changed);
        // Reads the list again. Under the unprocessed filter, the step just booked has taken N1
        // out of it, so shown no longer has an entry for N1.
        shown = listed();
        b.db.Execute(QStringLiteral("UPDATE Ap_Note SET iRAmount = ? WHERE Auto_ID = ?"), {mv("400"), id});
        const bool leftFilter = state == QStringLiteral("未处理");
        // The test expects the missing entry to read as Gone, and a note still listed but changed
        // since the second read to read as Changed.
        QCOMPARE(shown.value(id).sinceShown(ctx()), leftFilter ? HeldDocument::Since::Gone : HeldDocument::Since::Changed);
        const HeldDocument note = shown.value(id);
        QVERIFY(LockVouchID(ctx(), note.type(), u"修改"_s, ctx().values().cUserName, GetStationName(), id));
        // With the note locked, a hold whose note was read before the change is refused with the
        // changed text.
        QCOMPARE(HeldNoteRefusal(ctx(), {note, {}}), NoteHeldTexts().changed);
        UnLockVouchID(ctx(), note.type(), note.id());
        // N2 is listed only where it matches the filter. The interest filter leaves it out, since
        // only N1 has steps.
        if (shown.contains(other)) {
            b.db.Execute(QStringLiteral("DELETE FROM Ap_Note WHERE Auto_ID = ?"), {other});
            QCOMPARE(shown.value(other).sinceShown(ctx()), HeldDocument::Since::Gone);
        }
    }

    // Settled at maturity: 1,000 less 990 plus interest 5 less expense 15
    // leaves 0; the register shows the step on the note's row, the note can
    // no longer be changed or deleted; the undo gives the balance back.
    void settleThenUndo()
    {
        const qint64 id = registerNote();
        // The note is locked for settlement, as the settlement window would lock it.
        QVERIFY(LockVouchID(ctx(), u"50"_s, u"结算"_s, ctx().values().cUserName, GetStationName(), id));
        const StepNote note = StepNoteOf(ctx(), id);
        QCOMPARE(note.type, QStringLiteral("50"));
        QCOMPARE(note.signDate, QDate(2026, 3, 10));
        QString error;
        // Settled 20 March for 990 with interest 5, expense 15 and no account. 1000 − 990 + 5 − 15
        // leaves a balance of 0.
        const QString no = PostSettlement(ctx(), note, {QStringLiteral("2026-03-20"), QStringLiteral("990"),
                                                        QStringLiteral("5"), QStringLiteral("15"), QString()},
                                          &error);
        QVERIFY2(!no.isEmpty(), qPrintable(error));
        UnLockVouchID(ctx(), u"50"_s, id);
        // 9A is the style the settlement step is stored under. UndoProcess takes the same style
        // together with the number PostSettlement returned.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT cProcStyle FROM Ap_Note_Sub")).toString(), QStringLiteral("9A"));
        const QStringList row = rowOf(id);
        QCOMPARE(row.at(ColBalance), QStringLiteral("0.00"));
        QCOMPARE(row.at(ColAmount), QStringLiteral("990.00"));
        QCOMPARE(row.at(ColProcDate), QStringLiteral("2026-03-20"));
        const RowState state = StateOfRow(ctx(), row);
        QVERIFY(!state.changeable);
        QVERIFY(!state.op.bSettle && !state.op.bInterest);
        QString message;
        QCOMPARE(DeleteNote(ctx(), id, {}, &message), DeleteOutcome::Refused);
        // The refusal leaves no lock behind, since the settlement's lock was released above and
        // the refused delete keeps none.
        QCOMPARE(message, Text::Processed);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(), 0);

        QVERIFY(UndoProcess(ctx(), QStringLiteral("9A"), no));
        QCOMPARE(rowOf(id).at(ColBalance), QStringLiteral("1,000.00"));
        QVERIFY(StateOfRow(ctx(), rowOf(id)).changeable);
    }

    // The settlement's refusals in their order, with their messages.
    void settleRefusals_data()
    {
        QTest::addColumn<int>("lastClosed");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("expense");
        QTest::addColumn<QString>("message");
        // Each row gives the session's last closed period, the date, the amount, the expense and
        // the expected message; an empty message means accepted. Interest is always 10 here, so
        // 1010 − 10 + 0 uses up the 1,000 balance exactly.
        QTest::newRow("balance exactly used") << 0 << "" << "1010" << "0" << "";
        QTest::newRow("closed month") << 3 << "2026-03-20" << "100" << "" << "结算日期所在月已结账，请重新输入日期";
        QTest::newRow("outside the year") << 0 << "2027-01-02" << "100" << "" << "结算日期应在本会计年内";
        // Login date is 27 March, so the 28th is refused. The 9th is before the 10 March sign
        // date.
        QTest::newRow("after the login date") << 0 << "2026-03-28" << "100" << "" << "结算日期大于本会计日";
        QTest::newRow("before the sign date") << 0 << "2026-03-09" << "100" << "" << "处理日期应大于等于签发日期";
        QTest::newRow("no amount") << 0 << "2026-03-20" << "" << "" << "请您输入结算金额";
        QTest::newRow("amount 0") << 0 << "2026-03-20" << "0" << "" << "结算金额应大于0";
        QTest::newRow("amount not a number") << 0 << "2026-03-20" << "44a0" << "" << "结算金额必须是数字，请重新输入。";
        QTest::newRow("expense not a number") << 0 << "2026-03-20" << "100" << "5元" << "费用必须是数字，请重新输入。";
        // Full-width digits are read as the number 100.
        QTest::newRow("full-width amount") << 0 << "2026-03-20" << "１００" << "" << "";
        QTest::newRow("over the balance")
            << 0 << "2026-03-20" << "1000" << "10.01" << "结算金额-利息+费用应小于等于余额1,000.00";
    }
    void settleRefusals()
    {
        QFETCH(int, lastClosed);
        QFETCH(QString, date);
        QFETCH(QString, amount);
        QFETCH(QString, expense);
        const qint64 id = registerNote();
        // The check reads the closed period from the session's values, not from the months table.
        m_ap->values.iLastClosedPeriod = lastClosed;
        const Settlement s{date, amount, QStringLiteral("10"), expense, QString()};
        // QTEST compares the result with the row's message column.
        QTEST(CheckSettlement(ctx(), StepNoteOf(ctx(), id), s, nullptr), "message");
    }

    // A settlement account kept in any currency, its name the local one's
    // included, is refused.
    void settleAccountCurrency_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("message");
        QTest::newRow("no currency") << "100291" << "";
        QTest::newRow("local currency named") << "100292" << "结算科目应为本币科目";
        QTest::newRow("foreign currency") << "100293" << "结算科目应为本币科目";
    }
    void settleAccountCurrency()
    {
        QFETCH(QString, account);
        const qint64 id = registerNote();
        // Amount 100, no interest and no expense. Only the account varies, and only the one with
        // no currency passes.
        const Settlement s{QStringLiteral("2026-03-20"), QStringLiteral("100"), QString(), QString(), account};
        QTEST(CheckSettlement(ctx(), StepNoteOf(ctx(), id), s, nullptr), "message");
    }

    // The card's refusals, each with its message; the duplicate is refused
    // for another note but not for the note itself.
    void cardRefusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("no number") << "number" << "" << "请您输入票据编号";
        QTest::newRow("no payee") << "dw" << "" << "请您输入收票单位";
        QTest::newRow("unknown payee") << "dw" << "X9" << "单位X9不存在";
        QTest::newRow("bank note without bank") << "bank" << "" << "请您选择承兑银行";
        QTest::newRow("commercial note with bank") << "kind" << "商业承兑汇票" << "商业承兑汇票不能有承兑银行";
        QTest::newRow("face 0") << "face" << "0" << "票据面值应大于0";
        // 0.004 is below a cent, so it counts as no face at all.
        QTest::newRow("face below a cent") << "face" << "0.004" << "票据面值应大于0";
        QTest::newRow("unknown settle style") << "style" << "支票" << "此结算方式不合法，请重新输入。";
        QTest::newRow("sign date in a closed month") << "closed" << "" << "签发日期所在月已结账，请重新输入日期";
        QTest::newRow("sign date after login") << "sign" << "2026-03-28" << "签发日期应小于等于本会计日";
        QTest::newRow("expiry before sign") << "expire" << "2026-03-01" << "到期日应大于等于签发日期";
        QTest::newRow("duplicate number") << "number" << "N1" << "票据编号重复";
        // Blanks are trimmed away, so the number is taken as empty.
        QTest::newRow("number of blanks") << "number" << "   " << "请您输入票据编号";
        // The limit is 30 characters for the number and 255 for the digest; one more is refused.
        QTest::newRow("number too long") << "number" << QString(31, u'9') << "票据编号不能超过30个字符，请重新输入。";
        QTest::newRow("digest too long") << "digest" << QString(256, u'摘') << "摘要不能超过255个字符，请重新输入。";
        QTest::newRow("negative rate") << "rate" << "-100" << "票面利率不能为负数，请重新输入。";
        QTest::newRow("rate beyond 100%") << "rate" << "1e20" << "票面利率不能大于100%，请重新输入。";
        QTest::newRow("rate NaN") << "rate" << "NaN" << "票面利率必须是数字，请重新输入。";
        QTest::newRow("rate of letters") << "rate" << "abc%" << "票面利率必须是数字，请重新输入。";
        QTest::newRow("unknown department") << "dept" << "D99" << "此部门不合法，请重新输入。";
        QTest::newRow("31 February") << "sign" << "2026-02-31" << "签发日期不是有效的日期，请重新输入。";
    }
    void cardRefusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        // N1 is registered first, so the duplicate row has a number to clash with. The card under
        // test is N2 and is otherwise valid.
        const qint64 first = registerNote();
        NoteCard c = card(QStringLiteral("N2"));
        if (field == QLatin1String("closed"))
            closeMonthsThrough(db(), 3);   // by another user: this session's own values still say open
        else
            *fieldOf(c, field) = value;
        QTEST(CheckCard(ctx(), c, 0), "message");
        if (value == QLatin1String("N1"))
            QCOMPARE(CheckCard(ctx(), c, first), QString());
    }

    // Saving checks the card it is handed as the card does, whoever calls:
    // the card's message, and nothing written.
    void saveChecksTheCard_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("negative face") << "face" << "-5" << "票据面值应大于0";
        QTest::newRow("face below a cent") << "face" << "0.004" << "票据面值应大于0";
        QTest::newRow("face a text") << "face" << "abc" << "票据面值应大于0";
        // A face too large for the money type is also refused with the face message.
        QTest::newRow("face beyond money") << "face" << "900000000000000" << "票据面值应大于0";
        QTest::newRow("sign date of another year") << "sign" << "2025-12-01" << "签发日期应在本会计年内";
        QTest::newRow("unreadable sign date") << "sign" << "2026-13-45" << "签发日期不是有效的日期，请重新输入。";
        QTest::newRow("unknown payee") << "dw" << "X9" << "单位X9不存在";
        QTest::newRow("unknown settle style") << "style" << "支票" << "此结算方式不合法，请重新输入。";
        QTest::newRow("expiring before it is signed") << "expire" << "2026-03-01" << "到期日应大于等于签发日期";
    }
    void saveChecksTheCard()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        NoteCard c = card();
        *fieldOf(c, field) = value;
        QString error;
        // SaveNewNote repeats the card's checks itself. It returns 0 with the same message, and
        // neither table gets a row.
        QCOMPARE(SaveNewNote(ctx(), c, &error), 0);
        QTEST(error, "message");
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Note")).toInt(), 0);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill")).toInt(), 0);
    }

    // Two clerks type one note number: the second save is refused by name.
    void twoClerksOneNumber()
    {
        QVERIFY(registerNote() > 0);
        NoteCard c = card();
        QString error;
        // The second session saves the same number without running CheckCard first. The save
        // itself refuses it as a duplicate, and only one note exists.
        QCOMPARE(SaveNewNote(m_other->ctx, c, &error), 0);
        QCOMPARE(error, QStringLiteral("票据编号重复"));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Note")).toInt(), 1);
    }

    // A text too long for its column is refused alike on both engines when
    // the card is saved without its checks, and nothing is written, as is a
    // text the engine refuses, with its reason; a rate in percent is stored
    // as typed.
    void saveChecksWidths()
    {
        NoteCard c = card();
        // Far over the 255-character limit for the digest. The save refuses it with the width
        // message before writing either row.
        c.digest = QString(100000, u'x');
        QString error;
        QCOMPARE(SaveNewNote(ctx(), c, &error), 0);
        QCOMPARE(error, QStringLiteral("摘要不能超过255个字符，请重新输入。"));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Note")).toInt(), 0);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill")).toInt(), 0);
        // what the engine refused is said, not "try later"
        c.digest = QStringLiteral("甲") + QChar(u'\0') + QStringLiteral("乙");
        QCOMPARE(SaveNewNote(ctx(), c, &error), 0);
        QVERIFY2(error.contains(QStringLiteral("空字符")), qPrintable(error));
        const qint64 id = registerNote();
        const HeldNote held = lockForChange(ctx(), id);
        c = card();
        // The percent sign is dropped and 4.25 is stored.
        c.rate = QStringLiteral("4.25%");
        // One character over the 60-character limit for the bank.
        c.bank = QString(61, u'行');
        QVERIFY(!SaveNoteChange(ctx(), c, id, held, &error));
        QCOMPARE(error, QStringLiteral("承兑银行不能超过60个字符，请重新输入。"));
        c.bank = QStringLiteral("工行");
        QVERIFY2(SaveNoteChange(ctx(), c, id, held, &error), qPrintable(error));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT iRate FROM Ap_Note WHERE Auto_ID = ?"), {id}).toDouble(), 4.25);
    }

    // Another user closes March while this user saves a note signed in it:
    // the close falls after the card's checks and before the save takes
    // its lock. The save is refused with the card's words and March keeps
    // its payments as they were; a lock held by another names the holder.
    void closedWhileSaving_data()
    {
        QTest::addColumn<bool>("change");
        QTest::newRow("new note") << false;
        QTest::newRow("change") << true;
    }
    void closedWhileSaving()
    {
        QFETCH(bool, change);
        // A change needs an existing note and its hold. A new note uses N2, so the number is no
        // duplicate.
        const qint64 id = change ? registerNote() : 0;
        const HeldNote held = change ? lockForChange(ctx(), id) : HeldNote();
        NoteCard c = card(change ? QStringLiteral("N1") : QStringLiteral("N2"));
        // Face 9999 and sign date 16 March. The count at the end shows that the 1000 payment was
        // not rewritten.
        c.face = QStringLiteral("9999");
        c.signDate = QStringLiteral("2026-03-16");
        // The card passes its checks before the month is closed.
        QVERIFY(CheckCard(ctx(), c, id).isEmpty());
        QString error;
        bool saved = false;
        closeWhileSaving(m_other->ctx, ctx(), u"AP"_s, 3, [&] {
            saved = change ? SaveNoteChange(ctx(), c, id, held, &error) : SaveNewNote(ctx(), c, &error) != 0;
        });
        QVERIFY(!saved);
        QCOMPARE(error, QStringLiteral("签发日期所在月已结账，请重新输入日期"));
        // For a change, the original 1000 payment is still the only payment row. For a new note,
        // no payment was written.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill")).toInt(), change ? 1 : 0);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill WHERE iAmount = ?"), {mv("1000")}).toInt(),
                 change ? 1 : 0);

        // Reopens March, so the next refusal can only come from the busy lock.
        closeMonthsThrough(db(), 0);
        // The other session holds the settle-saving task lock. The save is refused, naming that
        // session's user.
        const NamedTaskLock busy(m_other->ctx, TaskLock::SettleSaving);
        QVERIFY(busy.granted());
        saved = change ? SaveNoteChange(ctx(), c, id, held, &error) : SaveNewNote(ctx(), c, &error) != 0;
        QVERIFY(!saved);
        QCOMPARE(error, BusyRefusal(Text::SaveFailed, QStringLiteral("李四")));
    }

    // February closed by another user while the card of a note signed in it
    // was open: moving it into March, or deleting it, would take a payment
    // out of a closed month. Both refused with the month's words.
    void storedMonthClosedSinceOpened()
    {
        NoteCard feb = card(QStringLiteral("N3"));
        // Signed in February, so the payment is stored in period 2.
        feb.signDate = QStringLiteral("2026-02-10");
        const qint64 id = registerNote(ctx(), feb);
        QVERIFY(id > 0);
        const HeldNote held = lockForChange(ctx(), id);
        // February is closed after the hold was taken, as another user would close it.
        closeMonthsThrough(db(), 2);
        NoteCard march = feb;
        march.signDate = QStringLiteral("2026-03-10");
        QString error;
        // Moving the note to March would take its payment out of the closed February, so the
        // change is refused.
        QVERIFY(!SaveNoteChange(ctx(), march, id, held, &error));
        QCOMPARE(error, QStringLiteral("应付系统2月已结账,不能执行此操作"));
        releaseChange(ctx(), held);
        // The confirmation answers yes, so the refusal comes from the closed month and not from
        // the question.
        QCOMPARE(DeleteNote(ctx(), id, [] { return true; }, &error), DeleteOutcome::Refused);
        QCOMPARE(error, QStringLiteral("应付系统2月已结账,不能执行此操作"));
        // The payment still sits in period 2.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT iPeriod FROM Ap_CloseBill")).toInt(), 2);
        closeMonthsThrough(db(), 0);
    }

    // A change rewrites the note and its payment; a delete removes both
    // under their locks, refused while another user holds the note.
    void changeThenDelete()
    {
        const qint64 id = registerNote();
        NoteCard c = card();
        c.face = QStringLiteral("1200");
        QVERIFY(CheckCard(ctx(), c, id).isEmpty());
        const HeldNote held = lockForChange(ctx(), id);
        // The change rewrites the payment as well: its remaining amount follows the new face of
        // 1200.
        QVERIFY(SaveNoteChange(ctx(), c, id, held));
        releaseChange(ctx(), held);
        KdReader r = db().Query(QStringLiteral("SELECT iRAmount FROM Ap_CloseBill"));
        QVERIFY(r.Next());
        QCOMPARE(r.Amount(QStringLiteral("iRAmount")), m("1200"));
        r = KdReader();
        QCOMPARE(rowOf(id).at(ColBalance), QStringLiteral("1,200.00"));

        // The other session locks the note for settlement. The delete refusal then names that user
        // and what the lock is for.
        QVERIFY(LockVouchID(m_other->ctx, QStringLiteral("50"), QStringLiteral("结算"), QStringLiteral("李四"),
                            QStringLiteral("B"), id));
        QString message;
        QCOMPARE(DeleteNote(ctx(), id, {}, &message), DeleteOutcome::Refused);
        QCOMPARE(message, QStringLiteral("此票据被锁定,不能删除！（李四：结算）"));
        UnLockVouchID(m_other->ctx, QStringLiteral("50"), id);
        // The confirmation callback answering no cancels the delete and leaves everything in
        // place; answering yes deletes.
        QCOMPARE(DeleteNote(ctx(), id, [] { return false; }, &message), DeleteOutcome::Cancelled);
        QCOMPARE(DeleteNote(ctx(), id, [] { return true; }, &message), DeleteOutcome::Deleted);
        // The note, its payment and the delete's locks are all gone.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Note")).toInt(), 0);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill")).toInt(), 0);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(), 0);
        // Deleting again is refused with the deleted text.
        QCOMPARE(DeleteNote(ctx(), id, {}, &message), DeleteOutcome::Refused);
        QCOMPARE(message, QStringLiteral("此票据已删除"));
    }

    // A change or a step comes with the hold its window took on this note
    // (and for a change on its payment), or it writes nothing: no hold,
    // the note's hold without the payment's, another note's hold.
    void withoutItsHoldRefused_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("hold");
        QTest::newRow("change without a hold") << "change" << "none";
        QTest::newRow("change without the payment's hold") << "change" << "note only";
        QTest::newRow("change under another note's hold") << "change" << "other note";
        QTest::newRow("settlement without a hold") << "settle" << "none";
        QTest::newRow("settlement under another note's hold") << "settle" << "other note";
    }
    void withoutItsHoldRefused()
    {
        QFETCH(QString, road);
        QFETCH(QString, hold);
        const qint64 id = registerNote();
        const qint64 other = registerNote(u"N2"_s);
        // Before any hold is taken. Every refused write must leave these tables exactly like this.
        const QStringList before = tableSnapshot(db(), kTables);
        HeldNote held;
        if (hold == u"note only"_s)
            held.note = lockForChange(ctx(), id).note;
        else if (hold == u"other note"_s)
            held = lockForChange(ctx(), other);
        QString error;
        if (road == u"change"_s) {
            NoteCard c = card();
            c.face = u"500"_s;
            QVERIFY(!SaveNoteChange(ctx(), c, id, held, &error));
            QCOMPARE(error, kLockLostText);
        } else {
            StepNote n = StepNoteOf(ctx(), id);
            n.held = held.note;
            // The settlement returns an empty number and the general post-failed error. The
            // lost-lock text is reported as a message of the context.
            QCOMPARE(PostSettlement(ctx(), n, {u"2026-03-20"_s, u"300"_s, {}, {}, {}}, &error), QString());
            QCOMPARE(error, Text::PostFailed);
            QCOMPARE(takeMessageTexts(ctx()), QStringList{kLockLostText});
        }
        if (!held.note.isNull())
            UnLockVouchID(ctx(), held.note.type(), held.note.id());
        if (!held.settlement.isNull())
            UnLockVouchID(ctx(), held.settlement.type(), held.settlement.id());
        // Releases N1's payment lock, which the "note only" case took but did not keep in held.
        UnLockVouchID(ctx(), SettleType(ctx()), db().Scalar(u"SELECT Auto_ID FROM Ap_CloseBill WHERE cCoVouchID = 'N1'"_s));
        QCOMPARE(tableSnapshot(db(), kTables), before);
    }

    // A clerk's session is cleared as dead while the note's card is open
    // for a change; another clerk takes the locks and changes the note
    // (800.00) or writes its payment off. A delete's question waits with no
    // lock held: the other clerk, both sessions healthy, changes the note
    // (and may keep its locks) or writes its payment off meanwhile. The
    // first clerk's save (500.00) or delete is refused, writes nothing, and
    // the other's work stands. A write-off needs neither of the card's
    // locks: it is refused as well while the first clerk's session lives.
    void lockLostMeanwhile_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("road");        // change, delete
        QTest::addColumn<QString>("meanwhile");   // change, writeoff
        QTest::addColumn<bool>("cleared");        // the first clerk's session cleared as dead first
        QTest::addColumn<bool>("stillHeld");      // the other clerk still holds what he locked
        QTest::newRow("AP change, payment written off") << "AP" << "change" << "writeoff" << true << false;
        QTest::newRow("AP change, note changed, lock held") << "AP" << "change" << "change" << true << true;
        QTest::newRow("AR change, receipt written off") << "AR" << "change" << "writeoff" << true << false;
        QTest::newRow("AP change, payment written off, session alive") << "AP" << "change" << "writeoff" << false << false;
        // a delete asks before its locks: the other clerk, healthy, works on while it waits
        QTest::newRow("AP delete, payment written off while asked") << "AP" << "delete" << "writeoff" << false << false;
        QTest::newRow("AR delete, note changed and locked while asked") << "AR" << "delete" << "change" << false << true;
        QTest::newRow("AR delete, note changed while asked") << "AR" << "delete" << "change" << false << false;
        QTest::newRow("AP delete, note changed while asked") << "AP" << "delete" << "change" << false << false;
    }
    void lockLostMeanwhile()
    {
        QFETCH(QString, side);
        QFETCH(QString, road);
        QFETCH(QString, meanwhile);
        QFETCH(bool, cleared);
        QFETCH(bool, stillHeld);
        // Fresh sessions on the requested side (AP or AR), so the side's note type and payment
        // type apply.
        EngineSession a(m_store.systemConnectString(), m_account, u"赵六"_s, side);
        EngineSession b(m_store.systemConnectString(), m_account, u"钱七"_s, side);
        for (EngineSession *s : {&a, &b})
            s->options.dStartDate = QDate(2026, 1, 1);
        // The note is registered through the first clerk's session; its payment row is the only
        // one.
        const qint64 id = registerNote(a.ctx, card(side, u"N1"_s));
        QVERIFY(id > 0);
        const QVariant settleId = db().Scalar(u"SELECT Auto_ID FROM Ap_CloseBill"_s);
        HeldNote taken;
        bool theirsSaved = false;
        const auto otherClerksWork = [&] {
            // Per the data rows, this clears the first clerk's session as dead before the second
            // clerk works.
            if (cleared)
                clearAsDead(a, b);
            if (meanwhile == QLatin1String("change")) {
                // The second clerk takes the change locks and saves the note with a face of 800.
                taken = lockForChange(b.ctx, id);
                NoteCard c = card(side, u"N1"_s);
                c.face = u"800"_s;
                QString error;
                theirsSaved = SaveNoteChange(b.ctx, c, id, taken, &error);
                if (!theirsSaved)
                    qWarning() << "the other clerk's change failed:" << error;
            } else if (cleared) {
                // the payment's lock as a settlement card takes it
                taken.settlement = HeldDocument(SettleType(b.ctx), settleId);
                if (!LockVouchID(b.ctx, SettleType(b.ctx), u"核销"_s, u"钱七"_s, GetStationName(), settleId))
                    qWarning() << "the other clerk did not get the payment";
            }
            if (meanwhile == QLatin1String("writeoff")) {
                // A write-off done directly on the row: the canceller is set and the remaining
                // amounts drop to 0.
                b.account.Execute(u"UPDATE Ap_CloseBill SET cCancelMan = '钱七', iRAmount = 0, iRAmount_f = 0"
                                  " WHERE Auto_ID = ?"_s,
                                  {settleId});
            }
            // When stillHeld is set, the second clerk keeps the locks until the end of the test.
            if (!stillHeld)
                releaseChange(b.ctx, taken);
            if (cleared)
                beatAgain(a);
        };
        QString refusal;
        if (road == QLatin1String("change")) {
            const HeldNote held = lockForChange(a.ctx, id);
            otherClerksWork();
            NoteCard c = card(side, u"N1"_s);
            c.face = u"500"_s;
            QVERIFY(!SaveNoteChange(a.ctx, c, id, held, &refusal));
        } else {
            // The second clerk's work runs inside the confirmation callback, that is, after the
            // delete asked and before it locked anything. The callback then answers yes.
            QCOMPARE(DeleteNote(a.ctx, id, [&] { otherClerksWork(); return true; }, &refusal), DeleteOutcome::Refused);
        }
        const bool changed = meanwhile == QLatin1String("change");
        QCOMPARE(theirsSaved, changed);
        const bool deleting = road == QLatin1String("delete");
        // The cases in order. A delete after a write-off gives the written-off text. A delete
        // while the second clerk still holds the note names that clerk and the change. Otherwise a
        // live first session gives the changed text, a cleared one still locked by the other gives
        // the busy text, and a cleared one no longer locked gives the lock-lost text. For example,
        // "AP change, payment written off, session alive" has cleared false, so it gives the
        // changed text.
        const QString expected = deleting && !changed ? u"此票据已核销，不能删除"_s
                                 : deleting && stillHeld ? BusyRefusal(u"此票据被锁定,不能删除！"_s, u"钱七：修改"_s)
                                 : !cleared              ? NoteHeldTexts().changed
                                 : stillHeld ? BusyRefusal(NoteHeldTexts().busy, u"钱七：修改"_s)
                                             : kLockLostText;
        QCOMPARE(refusal, expected);
        // Only the second clerk's change shows: 800 on the note and payment when it changed, 1000
        // with a written-off payment otherwise. The first clerk's 500 never appears.
        QCOMPARE(Money::fromVariant(db().Scalar(u"SELECT iAmount FROM Ap_Note"_s)), m(changed ? "800" : "1000"));
        KdReader r = db().Query(u"SELECT iAmount, iRAmount, cCancelMan FROM Ap_CloseBill"_s);
        QVERIFY(r.Next());
        QCOMPARE(r.Amount(u"iAmount"_s), m(changed ? "800" : "1000"));
        QCOMPARE(r.Amount(u"iRAmount"_s), m(changed ? "800" : "0"));
        QCOMPARE(r.Text(u"cCancelMan"_s).trimmed(), changed ? QString() : u"钱七"_s);
        // Exactly one payment row: the refused save wrote no second one.
        QVERIFY(!r.Next());
        r = KdReader();
        // Releases the locks the second clerk kept, so init's next run starts without them.
        if (stillHeld)
            releaseChange(b.ctx, taken);
    }
};

QELMAR_TEST_MAIN(TestNoteRegister)
#include "tst_db_noteregister.moc"
