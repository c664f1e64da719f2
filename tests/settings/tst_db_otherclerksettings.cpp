// Two clerks on the settings, both sessions healthy: B saves a change
// while A holds the rows as A's window read them before; A's save writes
// only what A changed, and a row or option B changed since is refused,
// named, with nothing written.
#include "../common/heldchange.h"
#include "../vouchers/voucherfixture.h"
#include "kit/shownrows.h"
#include "db/accountsetup.h"
#include "settings/accoptions.h"
#include "settings/baddebtparams.h"
#include "settings/intervalsettings.h"
#include "settings/settlestylesubjects.h"
#include "settings/subjectsettings.h"
#include "settings/vouchtypes.h"
#include "testdb.h"

#include <QApplication>

using namespace Qt::StringLiterals;

class TestOtherClerkSettings : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    std::unique_ptr<EngineSession> m_a;
    std::unique_ptr<EngineSession> m_b;
    ZzPubFun m_pubA;
    ZzPubFun m_pubB;

    QString m_account;

    KdDatabase &db() { return m_a->account; }
    EngineContext &a() { return m_a->ctx; }
    EngineContext &b() { return m_b->ctx; }
    QString rows(const QString &sql) { return db().OpenRecordset(sql)->GetString(u"|"_s, u";"_s); }

    // Both subject grids by vendor and by inventory as stored, no subject row.
    void subjectGridsByItem()
    {
        storeOption(db(), u"AP"_s, u"iSetDealBasis"_s, u"2"_s);
        storeOption(db(), u"AP"_s, u"iSetPurBasis"_s, u"2"_s);
        db().Execute(u"DELETE FROM Ap_CtrlCode"_s);
        db().Execute(u"DELETE FROM Ap_InvCode"_s);
    }

private slots:
    void initTestCase()
    {
        const QString account = m_account = createVoucherAccount(m_store, u"clerks"_s);
        KdDatabase setup;
        setup.Open(account);
        AccountSetup::enable(setup, u"AP"_s, 2026, QDate(2026, 1, 1));
        setup.Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V02', '华北机械厂', '华北')"_s);
        setup.Execute(u"INSERT INTO Inventory (cInvCode, cInvName) VALUES ('I01', '钢板'), ('I02', '螺栓')"_s);
        setup.Execute(u"INSERT INTO Code (ccode, ccode_name, bend, bsup, cother) VALUES ('112301', '预付甲', 1, 1, 'AP')"_s);
        setup.Execute(u"INSERT INTO SettleStyle (cSSCode, cSSName, bSSEnd) VALUES ('1', '现金', 1)"_s);
        m_a = openVoucherSession(m_store, account, u"张三"_s);
        m_b = openVoucherSession(m_store, account, u"李四"_s);
        attachPubFun(*m_a, m_pubA);
        attachPubFun(*m_b, m_pubB);
    }

    // 选项: B sets 非受控科目制单方式 from 2 to 1 while A's dialog shows 2.
    void options_data()
    {
        QTest::addColumn<int>("aMake");     // A's 非受控科目制单方式; 0: left as shown
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("stored"); // 非受控科目制单方式|汇兑损益方式 after A's save
        QTest::newRow("A changes another option") << 0 << true << u"1|1"_s;
        QTest::newRow("A changes B's option too") << 3 << false << u"1|2"_s;
    }
    void options()
    {
        QFETCH(int, aMake);
        QFETCH(bool, saved);
        QFETCH(QString, stored);
        db().Execute(u"UPDATE AccInformation SET cValue = '2' WHERE cSysID = 'AP' AND cName IN ('iMakShtStyle', 'iExchgeStyle')"_s);
        // Both dialogs show the defaults: 非受控科目制单方式 2, 汇兑损益方式 2.
        const AccOptionsShown aShown{AccOptionsInput{}, ReadAccOptionsView(a()).rows};
        AccOptionsInput bInput;
        bInput.makeShtStyle = 1;
        QCOMPARE(SaveAccOptions(b(), bInput, {AccOptionsInput{}, ReadAccOptionsView(b()).rows}, false),
                 AccOptionsSaved::Saved);
        // A dialog opened now shows the stored option, not A's login copy.
        QCOMPARE(m_a->options.iMakeShtStyle, 2);
        QCOMPARE(ReadAccOptionsView(a()).options.iMakeShtStyle, 1);

        AccOptionsInput aInput = aShown.input;
        aInput.exchgeStyle = 1;
        if (aMake)
            aInput.makeShtStyle = aMake;
        QCOMPARE(SaveAccOptions(a(), aInput, aShown, false) == AccOptionsSaved::Saved, saved);
        if (!saved)
            QCOMPARE(a().messages.lastText(), ShownRows::changedText(u"非受控科目制单方式"_s));
        QCOMPARE(rows(u"SELECT cValue FROM AccInformation WHERE cSysID = 'AP' AND cName = 'iMakShtStyle'"_s) + u'|'
                     + rows(u"SELECT cValue FROM AccInformation WHERE cSysID = 'AP' AND cName = 'iExchgeStyle'"_s),
                 stored);
    }

    // Options the dialog could not read from the database are never saved:
    // nothing could tell what another user changed since.
    void optionsNotReadAreNotSaved()
    {
        db().Execute(u"UPDATE AccInformation SET cValue = '2' WHERE cSysID = 'AP' AND cName = 'iExchgeStyle'"_s);
        AccOptionsInput aInput;
        aInput.exchgeStyle = 1;
        QCOMPARE(SaveAccOptions(a(), aInput, AccOptionsShown{}, false), AccOptionsSaved::Failed);
        QCOMPARE(a().messages.lastText(), AccOptionText::NotRead);
        QCOMPARE(rows(u"SELECT cValue FROM AccInformation WHERE cSysID = 'AP' AND cName = 'iExchgeStyle'"_s), u"2"_s);
    }

    // The bands of each interval table are one ordered set: B sets band 02
    // to 90; A, whose grid read 60, changes band 01 and is refused.
    void bands_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("setting");
        QTest::newRow("aging intervals") << int(IntervalKind::Aging) << u"Ap_BillAge"_s << u"账龄区间"_s;
        QTest::newRow("alarm levels") << int(IntervalKind::Alarm) << u"Ap_AlarmSet"_s << u"报警级别"_s;
        QTest::newRow("bad-debt bands") << int(IntervalKind::BadDebt) << u"Ar_BadAge"_s << u"坏账准备的账龄区间"_s;
    }
    void bands()
    {
        QFETCH(int, kind);
        QFETCH(QString, table);
        QFETCH(QString, setting);
        const auto k = IntervalKind(kind);
        const QStringList extras = k == IntervalKind::Alarm     ? QStringList{u"一级"_s, u"二级"_s, u"三级"_s}
                                   : k == IntervalKind::BadDebt ? QStringList{u"5"_s, u"10"_s, u"20"_s}
                                                                : QStringList{{}, {}, {}};
        ShownRows setup;
        IntervalSettings::Load(b(), k, setup);
        QCOMPARE(IntervalSettings::FillAlarmGrid(b(), k,
                                                 {{u"01"_s, u"1-30"_s, u"30"_s, extras[0]},
                                                  {u"02"_s, u"31-60"_s, u"60"_s, extras[1]},
                                                  {u"03"_s, u"61以上"_s, {}, extras[2]}},
                                                 setup),
                 QString());
        const QString bounds = u"SELECT iCount FROM %1 ORDER BY cNum"_s.arg(table);

        ShownRows aShown, bShown;
        QVector<IntervalRow> aRows = IntervalSettings::Load(a(), k, aShown);
        QVector<IntervalRow> bRows = IntervalSettings::Load(b(), k, bShown);
        bRows[1].bound = u"90"_s;
        QCOMPARE(IntervalSettings::FillAlarmGrid(b(), k, bRows, bShown), QString());
        aRows[0].bound = u"20"_s;
        QCOMPARE(IntervalSettings::FillAlarmGrid(a(), k, aRows, aShown), ShownRows::changedText(setting));
        QCOMPARE(rows(bounds), u"30;90;0"_s);

        // Read again, A's change goes in, and so does A's next one.
        aRows = IntervalSettings::Load(a(), k, aShown);
        aRows[0].bound = u"20"_s;
        QCOMPARE(IntervalSettings::FillAlarmGrid(a(), k, aRows, aShown), QString());
        aRows[0].bound = u"25"_s;
        QCOMPARE(IntervalSettings::FillAlarmGrid(a(), k, aRows, aShown), QString());
        QCOMPARE(rows(bounds), u"25;90;0"_s);
    }

    // B sets the counter subject to 6603; A, whose page read 6701, types
    // another opening balance and is refused.
    void badDebtParameters()
    {
        storeOption(db(), u"AP"_s, u"iBadAccDeal"_s, u"1"_s);
        db().Execute(u"DELETE FROM Ar_BadPara"_s);
        BadDebtParams first = BadDebt::Load(b());
        QVERIFY(BadDebt::Confirm(b(), {u"5"_s, u"1000.00"_s, u"1231"_s, u"6701"_s, 0}, first).saved);

        BadDebtParams aShown = BadDebt::Load(a());
        BadDebtParams bShown = BadDebt::Load(b());
        QVERIFY(BadDebt::Confirm(b(), {bShown.rate, bShown.opening, bShown.provisionCode, u"6603"_s, 0}, bShown).saved);
        const BadDebtVerdict v =
            BadDebt::Confirm(a(), {aShown.rate, u"2000.00"_s, aShown.provisionCode, aShown.counterCode, 0}, aShown);
        QVERIFY(!v.saved);
        QCOMPARE(v.message, ShownRows::changedText(u"坏账准备参数"_s));
        QCOMPARE(rows(u"SELECT nQcYe, cDyCode FROM Ar_BadPara"_s), u"1000.0000|6603"_s);
        // B's next confirmation compares with B's own write.
        QVERIFY(BadDebt::Confirm(b(), {bShown.rate, u"1500.00"_s, bShown.provisionCode, u"6603"_s, 0}, bShown).saved);
        QCOMPARE(rows(u"SELECT nQcYe, iRemainAmount, cDyCode FROM Ar_BadPara"_s), u"1500.0000|1500.0000|6603"_s);
    }

    // Two first saves of the bad-debt parameters find no row to take: the
    // method's option row keeps them apart, taken for update, so a save
    // waits while another holds it even shared. PostgreSQL.
    void badDebtFirstSavesOneAfterTheOther()
    {
        if (db().Engine() != SqlEngine::PostgreSQL)
            QSKIP("SQLite has one writer");
        storeOption(db(), u"AP"_s, u"iBadAccDeal"_s, u"1"_s);
        db().Execute(u"DELETE FROM Ar_BadPara"_s);
        BadDebtParams aShown = BadDebt::Load(a());
        BadDebtParams bShown = BadDebt::Load(b());
        KdTransaction held(m_b->account);
        QVERIFY(!bShown.options.changedSince(b(), {ShownOptionNames::badDebtMethod}, KdRowLock::Share));

        db().Execute(u"SET lock_timeout = '300ms'"_s);
        bool saved = false;
        try {
            saved = BadDebt::Confirm(a(), {u"5"_s, u"1000.00"_s, u"1231"_s, u"6701"_s, 0}, aShown).saved;
        } catch (const KdError &) {
        }
        db().Execute(u"RESET lock_timeout"_s);
        QVERIFY(!saved);
        held.rollback();
        QCOMPARE(rows(u"SELECT COUNT(*) FROM Ar_BadPara"_s), u"0"_s);
        QVERIFY(BadDebt::Confirm(a(), {u"5"_s, u"1000.00"_s, u"1231"_s, u"6701"_s, 0}, aShown).saved);
    }

    // A subject row of 科目设置: B sets the second subject of the first
    // row (a vendor's prepayment 1123 -> 112301); A, whose grid read 1123,
    // changes the first subject of that row and is refused. The next row,
    // unchanged by B, is written, and again after A's own write.
    void subjectRows_data()
    {
        QTest::addColumn<bool>("control");
        QTest::addColumn<QString>("stored");
        QTest::newRow("a vendor's control subjects") << true << u"SELECT cKeyCode, cCtrlCode, cPreCode FROM Ap_CtrlCode ORDER BY cKeyCode"_s;
        QTest::newRow("an inventory's product subjects") << false << u"SELECT cKeyCode, cInpCode1, cInpCode2 FROM Ap_InvCode ORDER BY cKeyCode"_s;
    }
    void subjectRows()
    {
        QFETCH(bool, control);
        QFETCH(QString, stored);
        subjectGridsByItem();
        db().Execute(u"INSERT INTO Ap_CtrlCode (iTag, cKeyCode, cFlag, cCtrlCode, cCtrlCode_f, cPreCode, cPreCode_f)"
                     " VALUES (2, 'V01', 'AP', '2202', '人民币', '1123', '人民币')"_s);
        db().Execute(u"INSERT INTO Ap_InvCode (iTag, cKeyCode, cFlag, cInpCode1, cInpCode2) VALUES (2, 'I01', 'AP', '2202', '1123')"_s);
        const auto load = [control](EngineContext &ctx) {
            return control ? LoadControlSubjects(ctx) : LoadProductSubjects(ctx);
        };
        const auto write = [control](EngineContext &ctx, SubjectPage &page, const SubjectRow &row) {
            return control ? WriteControlRow(ctx, page, row)
                           : WriteProductRow(ctx, page, row);
        };
        SubjectPage aPage = load(a());
        SubjectPage bPage = load(b());
        SubjectRow bRow = bPage.rows.at(0);
        bRow.codes[1] = u"112301"_s;
        QCOMPARE(write(b(), bPage, bRow), QString());

        SubjectRow aRow = aPage.rows.at(0);
        aRow.codes[0] = u"2201"_s;
        QCOMPARE(write(a(), aPage, aRow), ShownRows::changedText(aRow.key + u' ' + aRow.name + u"的科目"_s));
        const QString firstKey = aRow.key;
        QCOMPARE(rows(stored), firstKey + u"|2202|112301"_s);

        SubjectRow next = aPage.rows.at(1);
        next.codes[0] = u"2201"_s;
        QCOMPARE(write(a(), aPage, next), QString());
        next.codes[1] = u"1123"_s;
        QCOMPARE(write(a(), aPage, next), QString());
        QCOMPARE(rows(stored), firstKey + u"|2202|112301;"_s + next.key + u"|2201|1123"_s);
    }

    // Two first saves of one key: B's row inserted and not yet committed
    // when A's save compares. One row, B's, and A is told the row was saved
    // by another user.
    void firstSaveOfOneKey()
    {
        QFETCH(bool, control);
        QFETCH(QString, stored);
        subjectGridsByItem();
        SubjectPage page = control ? LoadControlSubjects(a()) : LoadProductSubjects(a());
        QVERIFY2(!page.rows.isEmpty(), qPrintable(page.refusal));
        SubjectRow row = page.rows.at(0);
        row.codes[0] = u"2201"_s;
        QString refusal;
        {
            KdTransaction bSave(m_b->account);
            m_b->account.Execute(u"INSERT INTO %1 (iTag, cKeyCode, cFlag, %2) VALUES (2, ?, 'AP', '2202')"_s
                                     .arg(control ? u"Ap_CtrlCode"_s : u"Ap_InvCode"_s,
                                          control ? u"cCtrlCode"_s : u"cInpCode1"_s),
                                 {row.key});
            commitOnceWaited(m_account, bSave, [&] {
                refusal = control ? WriteControlRow(a(), page, row) : WriteProductRow(a(), page, row);
            });
        }
        QCOMPARE(refusal, ShownRows::changedText(row.key + u' ' + row.name + u"的科目"_s));
        QCOMPARE(rows(stored), row.key + u"|2202|"_s);
    }
    void firstSaveOfOneKey_data() { subjectRows_data(); }

    // B's change of the row, or of the basis the page was filled by, is
    // held uncommitted while A saves the row: A's save waits for it and
    // then compares with what B committed, not with the row before it.
    void changeCommittedWhileASaveWaits_data()
    {
        QTest::addColumn<bool>("control");
        QTest::addColumn<bool>("basis");
        QTest::newRow("a vendor's row") << true << false;
        QTest::newRow("an inventory's row") << false << false;
        QTest::newRow("the control basis") << true << true;
        QTest::newRow("the product basis") << false << true;
    }
    void changeCommittedWhileASaveWaits()
    {
        QFETCH(bool, control);
        QFETCH(bool, basis);
        subjectGridsByItem();
        const QString table = control ? u"Ap_CtrlCode"_s : u"Ap_InvCode"_s;
        const QString first = control ? u"cCtrlCode"_s : u"cInpCode1"_s;
        const QString second = control ? u"cPreCode"_s : u"cInpCode2"_s;
        const QString option = control ? u"iSetDealBasis"_s : u"iSetPurBasis"_s;
        SubjectPage page = control ? LoadControlSubjects(a()) : LoadProductSubjects(a());
        QVERIFY2(!page.rows.isEmpty(), qPrintable(page.refusal));
        const SubjectRow shown = page.rows.at(0);
        db().Execute(u"INSERT INTO %1 (iTag, cKeyCode, cFlag, %2, %3) VALUES (2, ?, 'AP', '2202', '1123')"_s.arg(
                         table, first, second),
                     {shown.key});
        page = control ? LoadControlSubjects(a()) : LoadProductSubjects(a());
        SubjectRow row = page.rows.at(0);
        row.codes[0] = u"2201"_s;
        QString refusal;
        {
            KdTransaction bChange(m_b->account);
            if (basis)
                storeOption(m_b->account, u"AP"_s, option, u"1"_s);
            else
                m_b->account.Execute(u"UPDATE %1 SET %2 = '112301' WHERE cKeyCode = ?"_s.arg(table, second), {row.key});
            commitOnceWaited(m_account, bChange, [&] {
                refusal = control ? WriteControlRow(a(), page, row) : WriteProductRow(a(), page, row);
            });
        }
        const QString what = basis ? (control ? AccOptionCaption::SetBasis : AccOptionCaption::SetProdBasis)
                                   : row.key + u' ' + row.name + u"的科目"_s;
        QCOMPARE(refusal, ShownRows::changedText(what));
        QCOMPARE(rows(u"SELECT %1, %2 FROM %3"_s.arg(first, second, table)),
                 basis ? u"2202|1123"_s : u"2202|112301"_s);
        subjectGridsByItem();
    }

    // The manager changes the bad-debt method after the clerks logged in:
    // the page shows the stored method, and a page read before the change
    // writes nothing.
    void badDebtMethodAsStored()
    {
        storeOption(db(), u"AP"_s, u"iBadAccDeal"_s, u"1"_s);
        m_a->options.iBadAccDeal = 2;   // A's copy of its login
        db().Execute(u"DELETE FROM Ar_BadPara"_s);
        BadDebtParams aShown = BadDebt::Load(a());
        QCOMPARE(aShown.method, 1);
        storeOption(m_b->account, u"AP"_s, u"iBadAccDeal"_s, u"3"_s);
        const BadDebtVerdict v = BadDebt::Confirm(a(), {u"5"_s, u"1000.00"_s, u"1231"_s, u"6701"_s, 2}, aShown);
        QVERIFY(!v.saved);
        QCOMPARE(v.message, ShownRows::changedText(u"坏账处理方式"_s));
        QCOMPARE(rows(u"SELECT COUNT(*) FROM Ar_BadPara"_s), u"0"_s);
        QCOMPARE(BadDebt::Load(a()).method, 3);
        storeOption(db(), u"AP"_s, u"iBadAccDeal"_s, u"1"_s);
        m_a->options.iBadAccDeal = 1;
    }

    // The manager changes a grid's basis after the clerks logged in: the
    // grid fills by the stored basis, and a grid read before the change
    // writes nothing.
    void subjectBasisAsStored_data()
    {
        QTest::addColumn<bool>("control");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("caption");
        QTest::newRow("control subjects") << true << u"iSetDealBasis"_s << u"控制科目依据"_s;
        QTest::newRow("product subjects") << false << u"iSetPurBasis"_s << u"产品采购科目的依据"_s;
    }
    void subjectBasisAsStored()
    {
        QFETCH(bool, control);
        QFETCH(QString, option);
        QFETCH(QString, caption);
        subjectGridsByItem();
        m_a->options.iSetBasis = m_a->options.iSetProdBasis = 1;   // A's copy of its login
        SubjectPage page = control ? LoadControlSubjects(a()) : LoadProductSubjects(a());
        QCOMPARE(page.tag, 2);
        QVERIFY2(!page.rows.isEmpty(), qPrintable(page.refusal));
        storeOption(m_b->account, u"AP"_s, option, u"1"_s);
        SubjectRow row = page.rows.at(0);
        row.codes[0] = u"2201"_s;
        QCOMPARE(control ? WriteControlRow(a(), page, row) : WriteProductRow(a(), page, row),
                 ShownRows::changedText(caption));
        QCOMPARE(rows(u"SELECT (SELECT COUNT(*) FROM Ap_CtrlCode) + (SELECT COUNT(*) FROM Ap_InvCode)"_s), u"0"_s);
        QCOMPARE((control ? LoadControlSubjects(a()) : LoadProductSubjects(a())).tag, 1);
        storeOption(db(), u"AP"_s, option, u"2"_s);
    }

    // A row's save holds the basis it compares until it commits, shared: the
    // manager's change of the basis waits for it, another clerk's save of
    // another row does not. PostgreSQL; SQLite's writer holds the file.
    void basisHeldWhileARowIsSaved()
    {
        if (db().Engine() != SqlEngine::PostgreSQL)
            QSKIP("SQLite has one writer");
        subjectGridsByItem();
        SubjectPage aPage = LoadControlSubjects(a());
        SubjectPage bPage = LoadControlSubjects(b());
        QVERIFY(aPage.rows.size() >= 2);
        KdTransaction held(db());
        QVERIFY(!aPage.options.changedSince(a(), {ShownOptionNames::controlBasis(a())}, KdRowLock::Share));

        m_b->account.Execute(u"SET lock_timeout = '300ms'"_s);
        SubjectRow other = bPage.rows.at(1);
        other.codes[0] = u"2202"_s;
        QCOMPARE(WriteControlRow(b(), bPage, other), QString());
        QVERIFY_THROWS_EXCEPTION(KdError, storeOption(m_b->account, u"AP"_s, u"iSetDealBasis"_s, u"1"_s));
        held.rollback();
        storeOption(m_b->account, u"AP"_s, u"iSetDealBasis"_s, u"2"_s);
        m_b->account.Execute(u"RESET lock_timeout"_s);
    }

    // 结算方式科目: B changes a row's subject; A's change and A's delete of
    // that row, as A's grid read it, are refused.
    void settleStyleRow()
    {
        db().Execute(u"DELETE FROM Ap_SStyleCode"_s);
        ShownRows setup;
        SettleStyleSubjects::Load(b(), setup);
        const QString id = SettleStyleSubjects::Write(b(), {{}, u"现金"_s, u"人民币"_s, u"1002"_s}, setup).id;
        QVERIFY(!id.isEmpty());

        ShownRows aShown, bShown;
        SettleStyleSubjects::Load(a(), aShown);
        SettleStyleSubjects::Load(b(), bShown);
        QCOMPARE(SettleStyleSubjects::Write(b(), {id, u"现金"_s, u"人民币"_s, u"6603"_s}, bShown).refusal, QString());
        const SettleStyleRow aRow{id, u"现金"_s, u"人民币"_s, u"1231"_s};
        const SettleStyleWrite refused = SettleStyleSubjects::Write(a(), aRow, aShown);
        QCOMPARE(refused.refusal, ShownRows::changedText(u"现金 人民币的科目"_s));
        QVERIFY(refused.changedSince);
        QCOMPARE(SettleStyleSubjects::Remove(a(), aRow, aShown), refused.refusal);
        QCOMPARE(rows(u"SELECT cCode FROM Ap_SStyleCode"_s), u"6603"_s);
        // B's delete follows B's own write.
        QCOMPARE(SettleStyleSubjects::Remove(b(), aRow, bShown), QString());
        QCOMPARE(rows(u"SELECT COUNT(*) FROM Ap_SStyleCode"_s), u"0"_s);
    }

    // 单据类型: B renames an own type; A's rename and A's delete of it, as
    // A's grid read it, are refused.
    void documentTypeName()
    {
        ShownRows setup;
        VouchTypes::Load(b(), setup);
        const QString code = VouchTypes::Add(b(), u"押金单"_s, setup);
        ShownRows aShown, bShown;
        VouchTypes::Load(a(), aShown);
        VouchTypes::Load(b(), bShown);
        QCOMPARE(VouchTypes::Rename(b(), code, u"保证金单"_s, bShown), QString());
        const QString refusal = ShownRows::changedText(u"单据类型押金单"_s);
        QCOMPARE(VouchTypes::Rename(a(), code, u"押金单据"_s, aShown), refusal);
        QCOMPARE(VouchTypes::Remove(a(), code, aShown), refusal);
        QCOMPARE(rows(u"SELECT cTypeName FROM Ap_VouchType WHERE cTypeCode = '%1'"_s.arg(code)), u"保证金单"_s);
        QCOMPARE(VouchTypes::Remove(b(), code, bShown), QString());
    }

    // 基本科目设置: B sets the local prepayment subject to 112301; A's field
    // left as shown (1123) writes nothing, A's change of it is refused.
    void basicSubject()
    {
        QHash<int, QString> codes;
        ShownRows aShown, bShown;
        QVERIFY(LoadBasicSubjects(a(), codes, aShown));
        QCOMPARE(codes.value(10), u"1123"_s);
        LoadBasicSubjects(b(), codes, bShown);
        const QString caption = u"预付科目(本币)"_s;
        QCOMPARE(WriteBasicSubject(b(), 10, u"112301"_s, bShown, caption), QString());
        QCOMPARE(WriteBasicSubject(a(), 10, u"1123"_s, aShown, caption), QString());
        QCOMPARE(rows(u"SELECT cApCode FROM Ap_InputCode WHERE cNum = '41'"_s), u"112301"_s);
        QCOMPARE(WriteBasicSubject(a(), 10, u"2202"_s, aShown, caption), ShownRows::changedText(caption));
        QCOMPARE(rows(u"SELECT cApCode FROM Ap_InputCode WHERE cNum = '41'"_s), u"112301"_s);
        // B's next change follows B's own write.
        QCOMPARE(WriteBasicSubject(b(), 10, u"1123"_s, bShown, caption), QString());
        QCOMPARE(rows(u"SELECT cApCode FROM Ap_InputCode WHERE cNum = '41'"_s), u"1123"_s);
    }
};

QELMAR_TEST_MAIN(TestOtherClerkSettings)
#include "tst_db_otherclerksettings.moc"
