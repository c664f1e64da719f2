/*
 * Tests the transfer of payable payments between two account databases. On the sending side,
 * ExportBills copies the chosen Ap_CloseBill rows and the ticked kinds of base data into a SQLite
 * transfer file and marks those rows sent. On the receiving side, ImportBills compares options,
 * merges base data through MergeBaseData, then checks each ticked file row and writes or refuses
 * it, recording iImported and cMsg on that file row. initTestCase builds both accounts once with
 * identical coding options and shared base data. init empties both payment tables and message
 * queues, so each test sees only the payments it adds. The tests that reopen a crafted file
 * through TransferFile::openReceived get a copy that a scope guard must close and remove.
 */
#include "../common/closerace.h"
#include "../common/enginefixture.h"
#include "../common/heldchange.h"
#include "../common/testmoney.h"
#include "common/values.h"
#include "common/vouchlocks.h"
#include "ledger/posting.h"
#include "kit/kdbillno.h"
#include "kit/kdvalues.h"
#include "remote/basedatamerge.h"
#include "remote/closebills.h"
#include "remote/remoteexport.h"
#include "remote/remoteimport.h"
#include "remote/transferfile.h"
#include "settlement/jsdstore.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

// Two sites of one company: the sender exports payments with their base
// data into a transfer file, the receiver merges and imports them.
class TestRemoteTransfer : public QObject
{
    Q_OBJECT

private:
    // Supplies the system and account connect strings and the folder where transfer files are
    // written.
    TestStore m_store;
    std::unique_ptr<EngineSession> m_sender;
    std::unique_ptr<EngineSession> m_receiver;
    // Shares the receiving account with m_receiver under a third user; overwriteOutOfClosedMonth
    // uses it to close a month while m_receiver imports.
    std::unique_ptr<EngineSession> m_receiverOther;   // another user of the receiving account
    // m_files numbers the transfer files; m_lastFile is the path newFilePath handed out last,
    // which receivedLast and fileTravelsAlone reopen.
    int m_files = 0;
    QString m_lastFile;

    KdDatabase &sdb() { return m_sender->account; }
    KdDatabase &rdb() { return m_receiver->account; }

    // Replaces every 'AA' option of the account with a fixed set; the DELETE first keeps a second
    // call from duplicating rows. Both sites get the same vendor class scheme, so the option
    // comparison at import passes unless a test edits the file. cSecret stands for an option that
    // export must leave out, and the subject scheme 422 is the one mergeChecksEachRow checks codes
    // against.
    static void setOptions(KdDatabase &db, const QString &provClass)
    {
        db.Execute(QStringLiteral("DELETE FROM AccInformation WHERE cSysID = 'AA'"));
        const QList<QStringList> options{{"cProvClass", "供应商分类编码方案", provClass},
                                         {"cCustClass", "客户分类编码方案", "2"},
                                         {"cAreaClass", "地区分类编码方案", "2"},
                                         {"cDepLevel", "部门编码方案", "22"},
                                         {"cSettleLevel", "结算方式编码方案", "12"},
                                         {"cGradeLevel", "科目编码方案", "422"},
                                         {"cSecret", "别的模块的选项", "x"}};
        // Each triple binds as name, caption, value in that order.
        for (const QStringList &o : options)
            db.Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cName, cCaption, cValue) VALUES ('AA', ?, ?, ?)"),
                       {o[0], o[1], o[2]});
    }

    // Base data both sites share: a settlement subject, a subject the
    // payables control, a settlement style.
    static void shared(KdDatabase &db)
    {
        // Subject 2202 is the settlement subject every payment from addPayment carries in cCode.
        db.Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, cclass, igrade, bend, bsup)"
                                  " VALUES ('2202', '应付账款', '负债', 1, 1, 1)"));
        // Subject 2241 carries cother 'AP'; case T13 of importChecksWhatItWrites refuses it as a
        // settlement subject.
        db.Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, cclass, igrade, bend, bsup, cother)"
                                  " VALUES ('2241', '其他应付款', '负债', 1, 1, 1, 'AP')"));
        // Settlement style '1' is the one addPayment uses; in mergeChecksEachRow the file's style
        // '101' is refused because '1' is in use.
        db.Execute(QStringLiteral("INSERT INTO SettleStyle (cSSCode, cSSName, iSSGrade, bSSEnd) VALUES ('1', '现金', 1, 1)"));
        // The local currency row; importLocalCurrency and mergeChecksEachRow delete it and their
        // scope guards put it back.
        db.Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, cexch_code, bcal, idec) VALUES ('人民币', 'RMB', 1, 2)"));
        // Department 01 starts as a grade-1 leaf on both sites; initTestCase later makes it a
        // parent on the sender only.
        db.Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName, iDepGrade, bDepEnd) VALUES ('01', '总部', 1, 1)"));
    }

    // Inserts a type '49' payment into the sender only, dated 20 March 2026 in period 3, with all
    // four amounts 100.0001, so tests can see the fourth decimal survive the trip. bSend 0 makes
    // it a candidate for export. A non-zero payForOther makes it a pay-for parent, which the
    // candidate list leaves out and which makes export fail.
    void addPayment(const QString &number, const QString &vendor = QStringLiteral("V01"),
                    const QString &dep = QStringLiteral("0102"), int payForOther = 0)
    {
        // Positional parameters: number, date, vendor, department, four amounts, payForOther.
        sdb().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                     " cDeptCode, cSSCode, cCode, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount,"
                                     " iRAmount_f, cOperator, iPayForOther, bSend)"
                                     " VALUES ('49', ?, 'AP', ?, 3, ?, ?, '1', '2202', '人民币', 1, ?, ?, ?, ?, '张三', ?, 0)"),
                      {number, QDate(2026, 3, 20), vendor, dep, mv("100.0001"), mv("100.0001"), mv("100.0001"),
                       mv("100.0001"), payForOther});
    }

    // Each call yields a new file (mail1.db, mail2.db, …) in the store folder and remembers it as
    // the last file.
    QString newFilePath() { return m_lastFile = m_store.folder() + QStringLiteral("/mail%1.db").arg(++m_files); }

    // Builds a selection list with every number ticked except those in unmarked. The type is
    // always '49', and the file-row field is left at its default, unlike listOf.
    static QVector<TransferListRow> list(const QStringList &numbers, const QStringList &unmarked = {})
    {
        QVector<TransferListRow> rows;
        for (const QString &n : numbers)
            rows << TransferListRow{!unmarked.contains(n), QStringLiteral("49"), n};
        return rows;
    }

    // Returns the first column of the first row as an int; some tests use it to read a single flag
    // such as bDepEnd, not only a COUNT.
    static int count(KdDatabase &db, const QString &sql, const QVariantList &params = {})
    {
        return db.Scalar(sql, params).toInt();
    }

    // A sent file of the given payments, every base kind ticked.
    KdDatabase exported(const QStringList &numbers)
    {
        // The file is opened fresh by path, so every call starts from an empty file.
        KdDatabase file = TransferFile::open(newFilePath());
        // Every base kind is ticked except customers, so base data follows the payments in full.
        BaseDataKinds all;
        all.bVendor = all.bVendorClass = all.bDepartment = all.bPerson = all.bCode = all.bSettleStyle = true;
        all.bForeigncurrency = all.bDistrictClass = all.bItem = true;
        // A failed export only warns; the test goes on, and its own comparisons show the failure
        // together with the engine's message.
        if (!ExportBills(m_sender->ctx, file, list(numbers), all))
            qWarning() << m_sender->ctx.messages.lastText();
        return file;
    }

    // A copy of the file's row `source` under another number, its columns
    // then changed as the crafter likes.
    static void craft(KdDatabase &file, const QString &number, const QString &assignments,
                      const QString &source = QStringLiteral("G1"))
    {
        // Takes the column list from the file itself, so the copy carries every column the file
        // has, including iImported and cMsg.
        const QString columns = TransferFile::columnsOf(file, QStringLiteral("Ap_CloseBill")).join(QStringLiteral(", "));
        file.Execute(QStringLiteral("INSERT INTO Ap_CloseBill (%1) SELECT %1 FROM Ap_CloseBill WHERE cVouchID = ?")
                         .arg(columns),
                     {source});
        // Only the row with the highest rowid is renamed, which is the row just inserted when
        // source matches one row. Any assignments follow the rename; SQLite keeps the rightmost
        // assignment of a column, so "cVouchID = NULL" overrides the new number.
        file.Execute(QStringLiteral("UPDATE Ap_CloseBill SET cVouchID = ?%1 WHERE rowid = (SELECT MAX(rowid) FROM Ap_CloseBill)")
                         .arg(assignments.isEmpty() ? QString() : QStringLiteral(", ") + assignments),
                     {number});
    }

    // The receive list of a file as the window makes it: one row per file
    // row, those at `marked` (0-based) ticked.
    static QVector<TransferListRow> listOf(KdDatabase &file, const QList<int> &marked)
    {
        // Rows come in rowid order, and ticking is by 0-based position, not by number. rowid is
        // passed as the file row, so the import can address each row even when two rows share a
        // number.
        QVector<TransferListRow> rows;
        for (KdReader r = file.Query(QStringLiteral("SELECT rowid AS iFileRow, cVouchType, cVouchID FROM Ap_CloseBill"
                                                    " ORDER BY rowid"));
             r.Next();)
            rows << TransferListRow{marked.contains(int(rows.size())), r.Text(QStringLiteral("cVouchType")),
                                    r.Text(QStringLiteral("cVouchID")), r.Long(QStringLiteral("iFileRow"))};
        return rows;
    }

    // The last file made, as it arrives: closed by its crafter, opened as a
    // received one on a copy that the test removes.
    KdDatabase receivedLast(KdDatabase &crafted, QString *copy)
    {
        // The crafter's handle is closed first, so the file on disk holds every crafted row before
        // openReceived makes its copy; the copy's path comes back through copy.
        crafted.Close();
        return TransferFile::openReceived(m_lastFile, copy);
    }

    // "number iImported cMsg" of every file row.
    static QStringList marks(KdDatabase &file)
    {
        // Sorted by number; a NULL iImported shows as '-', so an unticked row reads as "number - "
        // with an empty message.
        QStringList out;
        for (KdReader r = file.Query(QStringLiteral("SELECT cVouchID, iImported, cMsg FROM Ap_CloseBill ORDER BY cVouchID"));
             r.Next();)
            out << r.Text(QStringLiteral("cVouchID")) + QLatin1Char(' ')
                       + (r.IsNull(QStringLiteral("iImported")) ? QStringLiteral("-") : r.Text(QStringLiteral("iImported")))
                       + QLatin1Char(' ') + r.Text(QStringLiteral("cMsg"));
        return out;
    }

private slots:
    // The two receiver sessions open the same account under different users. The sender alone gets
    // the vendor class tree 1 > 11, vendor V01 under class 11 with head office V02, and department
    // 0102 under 01. The receiver lacks all of these, so only a merge can bring them.
    void initTestCase()
    {
        const QString senderDb = m_store.accountConnectString(QStringLiteral("sender"));
        const QString receiverDb = m_store.accountConnectString(QStringLiteral("receiver"));
        createEngineStore(m_store.systemConnectString(), senderDb);
        createEngineStore(m_store.systemConnectString(), receiverDb);
        // Each session names its operator; the sender's operator is what importAppends expects to
        // find on an appended row.
        m_sender = std::make_unique<EngineSession>(m_store.systemConnectString(), senderDb, QStringLiteral("张三"));
        m_receiver = std::make_unique<EngineSession>(m_store.systemConnectString(), receiverDb, QStringLiteral("李四"));
        m_receiverOther = std::make_unique<EngineSession>(m_store.systemConnectString(), receiverDb, QStringLiteral("王五"));
        setOptions(sdb(), QStringLiteral("11"));
        setOptions(rdb(), QStringLiteral("11"));
        shared(sdb());
        shared(rdb());
        sdb().Execute(QStringLiteral("INSERT INTO VendorClass (cVCCode, cVCName, iVCGrade, bVCEnd) VALUES"
                                     " ('1', '国内', 1, 0), ('11', '华东', 2, 1)"));
        sdb().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, cVCCode, cVenHeadCode)"
                                     " VALUES ('V01', '一号供应商', '一号', '11', 'V02'), ('V02', '总公司', '总', '', 'V02')"));
        sdb().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName, iDepGrade, bDepEnd) VALUES ('0102', '采购', 2, 1)"));
        // With 0102 below it, 01 is no longer a leaf on the sender. The receiver's 01 stays a leaf
        // until a merge adds a child.
        sdb().Execute(QStringLiteral("UPDATE Department SET bDepEnd = 0 WHERE cDepCode = '01'"));
    }

    // Only the payment tables and the message queues are reset; other changes a test makes to base
    // data last unless its own guards undo them.
    void init()
    {
        sdb().Execute(QStringLiteral("DELETE FROM Ap_CloseBill"));
        rdb().Execute(QStringLiteral("DELETE FROM Ap_CloseBill"));
        // Taking the queued messages makes lastText refer to the running test only.
        m_sender->ctx.messages.takeAll();
        m_receiver->ctx.messages.takeAll();
    }

    // Three listed, one unticked: two rows, two marks, progress over three;
    // one vendor for both copied once with its head office and class
    // tree; department 0102 brings 01; the payables file leaves Customer
    // empty and carries only the options the receiver compares.
    void exportCopiesOnceAndMarksSent()
    {
        addPayment(QStringLiteral("P1"));
        addPayment(QStringLiteral("P2"));
        addPayment(QStringLiteral("P3"));
        KdDatabase file = TransferFile::open(newFilePath());
        BaseDataKinds kinds;
        kinds.bVendor = kinds.bVendorClass = kinds.bDepartment = true;
        // The progress callback gets the count of list rows handled; its last value, 3, shows that
        // the unticked P2 is counted too.
        int steps = 0;
        QVERIFY(ExportBills(m_sender->ctx, file, list({"P1", "P2", "P3"}, {"P2"}), kinds, [&steps](int i) { steps = i; }));
        QCOMPARE(steps, 3);
        QCOMPARE(count(file, QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill")), 2);
        QCOMPARE(count(sdb(), QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill WHERE bSend = 1")), 2);
        QCOMPARE(count(sdb(), QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill WHERE cVouchID = 'P2' AND bSend = 1")), 0);
        // V01 brings its head office V02, so the file has two vendors from one copy.
        QCOMPARE(count(file, QStringLiteral("SELECT COUNT(*) FROM Vendor")), 2);   // V01 and its head office V02
        // The vendor class 11 brings its parent 1.
        QCOMPARE(count(file, QStringLiteral("SELECT COUNT(*) FROM VendorClass")), 2);
        QCOMPARE(count(file, QStringLiteral("SELECT COUNT(*) FROM Department WHERE cDepCode IN ('01', '0102')")), 2);
        QCOMPARE(count(file, QStringLiteral("SELECT COUNT(*) FROM Customer")), 0);
        // Payments refer to 2202, but subjects are not copied because bCode is not ticked.
        QCOMPARE(count(file, QStringLiteral("SELECT COUNT(*) FROM Code")), 0);   // subjects not ticked
        QCOMPARE(count(file, QStringLiteral("SELECT COUNT(*) FROM AccInformation WHERE cName = 'cSecret'")), 0);
        // setOptions never writes cBaseExch, so export adds the local currency name to the file's
        // options on its own.
        QCOMPARE(file.Scalar(QStringLiteral("SELECT cValue FROM AccInformation WHERE cName = 'cBaseExch'")).toString(),
                 QStringLiteral("人民币"));
        const KdRecordsetPtr row = file.OpenRecordset(QStringLiteral("SELECT * FROM Ap_CloseBill WHERE cVouchID = 'P1'"));
        QCOMPARE(row->Amount(QStringLiteral("iAmount")), m("100.0001"));
        // cDwName, which addPayment never set, is filled from the vendor's name.
        QCOMPARE(row->Text(QStringLiteral("cDwName")), QStringLiteral("一号供应商"));
        // iImported is left NULL on export; only the receiver writes it.
        QVERIFY(row->IsNull(QStringLiteral("iImported")));
    }

    // A failure at the last document undoes every mark and says why; the
    // file can be filled again by the next attempt.
    void exportFailureMarksNothing()
    {
        addPayment(QStringLiteral("P1"));
        // The last argument 1 makes P9 a pay-for parent, so exporting P9 fails after P1 was
        // handled.
        addPayment(QStringLiteral("P9"), QStringLiteral("V01"), QStringLiteral("0102"), 1);   // a pay-for parent
        KdDatabase file = TransferFile::open(newFilePath());
        QVERIFY(!ExportBills(m_sender->ctx, file, list({"P1", "P9"}), BaseDataKinds()));
        QVERIFY(m_sender->ctx.messages.lastText().startsWith(QStringLiteral("数据导出未成功,原因是[")));
        // P1 was handled before P9 failed, yet no mark remains.
        QCOMPARE(count(sdb(), QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill WHERE bSend = 1")), 0);
        // The same file handle is used again, and it ends with one row, so the failed attempt left
        // no row behind.
        QVERIFY(ExportBills(m_sender->ctx, file, list({"P1"}), BaseDataKinds()));
        QCOMPARE(count(file, QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill")), 1);
        // An empty list makes export report failure.
        QVERIFY(!ExportBills(m_sender->ctx, file, {}, BaseDataKinds()));
    }

    // Another clerk's change of a payment saved while it is exported: the
    // export waits for it and the file carries the copy it marks sent.
    void exportCarriesTheCopyMarkedSent()
    {
        addPayment(QStringLiteral("P1"));
        const QString account = m_store.accountConnectString(QStringLiteral("sender"));
        // A second connection to the sender's account, standing for another clerk.
        KdDatabase other;
        other.Open(account);
        KdDatabase file = TransferFile::open(newFilePath());
        bool sent = false;
        {
            // While this transaction is open, the change to 250 is not committed.
            KdTransaction change(other);
            other.Execute(QStringLiteral("UPDATE Ap_CloseBill SET iAmount = ?, iAmount_f = ? WHERE cVouchID = 'P1'"),
                          {mv("250"), mv("250")});
            // The export runs while the change is still pending. The file then shows 250, not
            // 100.0001, so the export read the row only after the change committed.
            commitOnceWaited(account, change,
                             [&] { sent = ExportBills(m_sender->ctx, file, list({"P1"}), BaseDataKinds()); });
        }
        QVERIFY2(sent, qPrintable(m_sender->ctx.messages.lastText()));
        QCOMPARE(count(sdb(), QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill WHERE cVouchID = 'P1' AND bSend = 1")), 1);
        const KdRecordsetPtr row = file.OpenRecordset(QStringLiteral("SELECT * FROM Ap_CloseBill WHERE cVouchID = 'P1'"));
        QCOMPARE(row->Amount(QStringLiteral("iAmount")), m("250"));
    }

    // The candidate list leaves out pay-for parents and what was sent.
    void candidatesOfTheConditions()
    {
        addPayment(QStringLiteral("P1"));
        addPayment(QStringLiteral("P2"));
        addPayment(QStringLiteral("P9"), QStringLiteral("V01"), QStringLiteral("0102"), 1);
        // P2 is marked sent by hand, so only P1 qualifies: P9 is a pay-for parent.
        sdb().Execute(QStringLiteral("UPDATE Ap_CloseBill SET bSend = 1 WHERE cVouchID = 'P2'"));
        CloseBillConditions c;
        c.cFlag = QStringLiteral("AP");
        CloseBillList l = Ap_Proc_CloseBill(m_sender->ctx, c);
        QCOMPARE(l.rows.size(), 1);
        QCOMPARE(l.rows[0].cVouchID, QStringLiteral("P1"));
        QCOMPARE(l.rows[0].cTypeName, QStringLiteral("付款单"));
        // total holds P1's amount alone, 100.0001.
        QCOMPARE(*l.total, m("100.0001"));
        c.iSend = 3;
        // A lower amount bound of 100.0002 is just above P1's 100.0001, so nothing qualifies, and
        // total is then empty rather than zero.
        c.iAmount1 = m("100.0002");
        l = Ap_Proc_CloseBill(m_sender->ctx, c);
        QVERIFY(l.rows.isEmpty());
        QVERIFY(!l.total);
    }

    // Checks in their order on one file; a document received earlier and
    // not written off is overwritten with its whole amount open; unmarked
    // rows stay unmarked; a Null date refuses its document only.
    void importChecksInOrder()
    {
        for (const char *n : {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8"})
            addPayment(QString::fromLatin1(n));
        KdDatabase file = exported({"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8"});
        // Moves A3 into period 2, which the GL_mend rows below close.
        file.Execute(QStringLiteral("UPDATE Ap_CloseBill SET dVouchDate = '2026-02-10', iPeriod = 2 WHERE cVouchID = 'A3'"));
        // A vendor code the receiver does not have.
        file.Execute(QStringLiteral("UPDATE Ap_CloseBill SET cDwCode = 'NOPE' WHERE cVouchID = 'A4'"));
        file.Execute(QStringLiteral("UPDATE Ap_CloseBill SET dVouchDate = NULL WHERE cVouchID = 'A6'"));
        // After the merge, 01 has the child 0102 on the receiver, so a payment on 01 names a
        // non-leaf department.
        file.Execute(QStringLiteral("UPDATE Ap_CloseBill SET cDeptCode = '01' WHERE cVouchID = 'A7'"));
        // A1 is this site's own document, A2 was received and written off,
        // A5 received and still open
        rdb().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, iPeriod, bReceived, cCancelMan,"
                                     " iAmount, iRAmount, bPrepay) VALUES ('49', 'A1', 'AP', 3, 0, '', ?, ?, 0), ('49', 'A2',"
                                     " 'AP', 3, 1, '王五', ?, ?, 0), ('49', 'A5', 'AP', 3, 1, '', ?, ?, 1)"),
                      {mv("1"), mv("1"), mv("1"), mv("1"), mv("7"), mv("0")});
        // months 1 and 2 closed by another user since the receiver's session began
        rdb().Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag_AP) VALUES (1, 1), (2, 1)"));
        // A8 is left unticked, so it must stay without a mark.
        QVERIFY(ImportBills(m_receiver->ctx, file, list({"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8"}, {"A8"})));
        // GL_mend is cleared at once so later tests see no closed months.
        rdb().Execute(QStringLiteral("DELETE FROM GL_mend"));
        // A1 clashes with a local row (bReceived 0). A2 was received but has a cCancelMan. A5 was
        // received, is open and is overwritten. A6's NULL date is refused with the month reason.
        QCOMPARE(marks(file), (QStringList{"A1 0 单据号重复", "A2 0 单据做过后续处理", "A3 0 会计月份不合法",
                                           "A4 0 供应商不合法", "A5 1 覆盖", "A6 0 会计月份不合法", "A7 0 部门非末级",
                                           "A8 - "}));
        const KdRecordsetPtr a5 =
            rdb().OpenRecordset(QStringLiteral("SELECT * FROM Ap_CloseBill WHERE cVouchID = 'A5'"));
        // The overwrite sets the open amount iRAmount to the whole 100.0001, although the old row
        // held 0.
        QCOMPARE(a5->Amount(QStringLiteral("iRAmount")), m("100.0001"));
        QCOMPARE(a5->Text(QStringLiteral("cSrcFlag")), QStringLiteral("A"));
        QVERIFY(a5->Bool(QStringLiteral("bPrepay")));   // kept on an overwritten row
        // Neither the refused rows nor the unticked A8 reached the account.
        QCOMPARE(count(rdb(), QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill WHERE cVouchID IN ('A3', 'A4', 'A6', 'A7', 'A8')")),
                 0);
        // the merge brought the vendor and made 01 a parent of 0102
        QCOMPARE(rdb().Scalar(QStringLiteral("SELECT cVenName FROM Vendor WHERE cVenCode = 'V01'")).toString(),
                 QStringLiteral("一号供应商"));
        // 01 now reads 0 as its leaf flag, since the merge brought 0102 below it.
        QCOMPARE(count(rdb(), QStringLiteral("SELECT bDepEnd FROM Department WHERE cDepCode = '01'")), 0);
    }

    // A new document is appended, received and open.
    void importAppends()
    {
        addPayment(QStringLiteral("N1"));
        KdDatabase file = exported({"N1"});
        QVERIFY(ImportBills(m_receiver->ctx, file, list({"N1"})));
        QCOMPARE(marks(file), QStringList{"N1 1 追加"});
        const KdRecordsetPtr row = rdb().OpenRecordset(QStringLiteral("SELECT * FROM Ap_CloseBill WHERE cVouchID = 'N1'"));
        // An appended row is flagged as received, and its open amount in the original currency
        // equals the whole amount.
        QVERIFY(row->Bool(QStringLiteral("bReceived")));
        QCOMPARE(row->Amount(QStringLiteral("iRAmount_f")), m("100.0001"));
        QCOMPARE(row->Date(QStringLiteral("dVouchDate")), QDate(2026, 3, 20));
        // The sender's operator is kept, not replaced by the receiving user.
        QCOMPARE(row->Text(QStringLiteral("cOperator")), QStringLiteral("张三"));
    }

    // A payment in the local currency is taken though neither account keeps
    // that currency in its archive (the demo accounts do not).
    void importLocalCurrency()
    {
        // The guard puts back the local currency row on both accounts however the test ends.
        const auto restore = qScopeGuard([this] {
            for (KdDatabase *db : {&sdb(), &rdb()})
                db->Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, cexch_code, bcal, idec)"
                                           " VALUES ('人民币', 'RMB', 1, 2)"));
        });
        for (KdDatabase *db : {&sdb(), &rdb()})
            db->Execute(QStringLiteral("DELETE FROM foreigncurrency WHERE cexch_name = '人民币'"));
        // Both sessions name the local currency, although neither archive now holds a row for it.
        m_sender->values.cLocalExchName = m_receiver->values.cLocalExchName = QStringLiteral("人民币");
        addPayment(QStringLiteral("L1"));
        KdDatabase file = exported({"L1"});
        QVERIFY(ImportBills(m_receiver->ctx, file, list({"L1"})));
        QCOMPARE(marks(file), QStringList{"L1 1 追加"});
    }

    // Amounts and rates of a file are checked as typed ones: each bad
    // document is refused with its reason, the good one comes in, and the
    // account's sums stay readable.
    void importChecksAmountsAndRates()
    {
        addPayment(QStringLiteral("G1"));
        KdDatabase file = exported({"G1"});
        // Each case copies G1 under a new number with one change: a negative or zero amount, a
        // text amount, a rate other than 1 on a local-currency row, a local amount that is not the
        // original amount times the rate (10^10 against 10^6 × 1), and two amounts beyond the
        // allowed range.
        const struct { const char *number, *change, *mark; } cases[] = {
            {"N1", "iAmount = -5000000, iAmount_f = -5000000", "金额必须大于零"},
            {"N2", "iAmount = 0, iAmount_f = 0", "金额必须大于零"},
            {"N3", "iAmount = 'abc'", "金额必须是数字"},
            {"N4", "iAmount_f = 1.5", "金额必须是数字"},
            {"N5", "iExchRate = -3", "本币单据的汇率必须为1"},
            {"N6", "iAmount = 10000000000, iAmount_f = 1000000, iExchRate = 1", "本币金额与原币金额、汇率不符"},
            {"N7", "iAmount = 9000000000000000000, iAmount_f = 9000000000000000000", "金额已超出允许范围"},
            {"N8", "iAmount = 1000000000000000, iAmount_f = 1000000000000000", "金额已超出允许范围"},
        };
        // G1 is the only row expected to come in.
        QStringList expected{QStringLiteral("G1 1 追加")};
        for (const auto &c : cases) {
            craft(file, QLatin1String(c.number), QLatin1String(c.change));
            expected << QLatin1String(c.number) + QStringLiteral(" 0 ") + QString::fromUtf8(c.mark);
        }
        QString copy;
        // The file is reopened as a received one; the guard closes it and removes the copy.
        KdDatabase checked = receivedLast(file, &copy);
        const auto removeCopy = qScopeGuard([&] { checked.Close(); TransferFile::removeCopy(copy); });
        // Ticks all nine rows: G1 at position 0 and the eight crafted ones.
        QVERIFY(ImportBills(m_receiver->ctx, checked, listOf(checked, {0, 1, 2, 3, 4, 5, 6, 7, 8})));
        QCOMPARE(marks(checked), expected);
        QCOMPARE(count(rdb(), QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill")), 1);
        // Summing iAmount still yields a Money value of 100.0001, so no refused amount reached the
        // table.
        QCOMPARE(rdb().Scalar(QStringLiteral("SELECT SUM(iAmount) AS iAmount FROM Ap_CloseBill")).value<Money>(),
                 m("100.0001"));
    }

    // Two file rows with one number: each row is taken and marked by
    // itself, and the later one is refused whatever is marked.
    void importByFileRow()
    {
        addPayment(QStringLiteral("D1"));
        KdDatabase file = exported({"D1"});
        // Copies D1 under its own number with another amount, giving two file rows with one
        // number.
        craft(file, QStringLiteral("D1"), QStringLiteral("iAmount = 9990000, iAmount_f = 9990000"), QStringLiteral("D1"));
        const auto rowMarks = [&file] {
            QStringList out;
            for (KdReader r = file.Query(QStringLiteral("SELECT iImported, cMsg FROM Ap_CloseBill ORDER BY rowid")); r.Next();)
                out << (r.IsNull(QStringLiteral("iImported")) ? QStringLiteral("-") : r.Text(QStringLiteral("iImported")))
                           + QLatin1Char(' ') + r.Text(QStringLiteral("cMsg"));
            return out;
        };
        // Only the second row is ticked. It is refused as a duplicate, although the first row was
        // never imported.
        QVERIFY(ImportBills(m_receiver->ctx, file, listOf(file, {1})));
        // The first row keeps no mark, since it was not ticked.
        QCOMPARE(rowMarks(), (QStringList{"- ", "0 单据号重复"}));
        QCOMPARE(count(rdb(), QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill")), 0);
        QVERIFY(ImportBills(m_receiver->ctx, file, listOf(file, {0, 1})));
        // With both rows ticked, the first is appended and the second is again refused.
        QCOMPARE(rowMarks(), (QStringList{"1 追加", "0 单据号重复"}));
        // The amount is the first row's 100.0001, not the second row's 9990000.
        QCOMPARE(rdb().Scalar(QStringLiteral("SELECT iAmount FROM Ap_CloseBill WHERE cVouchID = 'D1'")).value<Money>(),
                 m("100.0001"));
    }

    // A file that would run something of its own when read is refused
    // before a row of it is read; the account and the file stay as they were.
    void craftedSchemaRefused_data()
    {
        QTest::addColumn<QStringList>("craft");
        QTest::addColumn<QString>("object");
        // A view standing in for the payments table, a trigger, a generated column and a WITHOUT
        // ROWID table; the second column is the object the refusal must name.
        QTest::newRow("endless view") << QStringList{"DROP TABLE Ap_CloseBill",
                                                     "CREATE VIEW Ap_CloseBill AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL"
                                                     " SELECT n + 1 FROM r) SELECT n AS cVouchID FROM r"}
                                      << "Ap_CloseBill";
        QTest::newRow("trigger") << QStringList{"CREATE TRIGGER wipe AFTER UPDATE ON Ap_CloseBill BEGIN DELETE FROM Vendor; END"}
                                 << "wipe";
        QTest::newRow("generated column")
            << QStringList{"CREATE TABLE g (a INTEGER, b INTEGER GENERATED ALWAYS AS (a * 2))"} << "g";
        QTest::newRow("without rowid") << QStringList{"CREATE TABLE w (a TEXT PRIMARY KEY) WITHOUT ROWID"} << "w";
    }
    void craftedSchemaRefused()
    {
        QFETCH(QStringList, craft);
        QFETCH(QString, object);
        addPayment(QStringLiteral("C1"));
        KdDatabase file = exported({"C1"});
        for (const QString &statement : craft)
            file.Execute(statement);
        QString copy;
        try {
            // openReceived must throw before any row is read.
            receivedLast(file, &copy);
            QFAIL("a crafted file was opened");
        } catch (const KdError &e) {
            QCOMPARE(e.description(), QStringLiteral("传输文件中的“%1”不是普通的表，不能接收").arg(object));
        }
        // No copy is left behind, and the original file stays in place.
        QVERIFY(copy.isEmpty());
        QVERIFY(QFileInfo::exists(m_lastFile));
    }

    // The overwrite takes only a received document that nothing has used:
    // one written off meanwhile is left as it is; a posting under way
    // keeps the whole import out.
    void overwriteGuarded()
    {
        addPayment(QStringLiteral("W1"));
        KdDatabase file = exported({"W1"});
        // A receiver copy of W1 that was received and then written off, with an open amount of 0.
        rdb().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, bReceived, cCancelMan, iAmount,"
                                     " iRAmount) VALUES ('49', 'W1', 'AP', 1, '王五', ?, ?)"),
                      {mv("7"), mv("0")});
        // Reads W1 from the file through the received-bills query, so WriteCloseBill sees the row
        // as the import would.
        const TransferFile::Row row =
            TransferFile::firstRow(file, TransferFile::receivedBillsSql() + QStringLiteral(" WHERE cVouchID = 'W1'"));
        // The write is refused, and the written-off row keeps its open amount of 0.
        QVERIFY(!WriteCloseBill(m_receiver->ctx, row, false));
        QCOMPARE(rdb().Scalar(QStringLiteral("SELECT iRAmount FROM Ap_CloseBill WHERE cVouchID = 'W1'")).value<Money>(), m("0"));

        rdb().Execute(QStringLiteral("DELETE FROM Ap_CloseBill"));
        {
            // A posting lock held through the sender's session keeps the receiver's import out
            // with the busy message.
            NamedTaskLock posting(m_sender->ctx, TaskLock::Posting);
            QVERIFY(posting.granted());
            QVERIFY(!ImportBills(m_receiver->ctx, file, list({"W1"})));
        }
        QVERIFY(m_receiver->ctx.messages.lastText().contains(PostText::LockBusy));
        QCOMPARE(count(rdb(), QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill")), 0);
        QVERIFY(ImportBills(m_receiver->ctx, file, list({"W1"})));
        QCOMPARE(marks(file), QStringList{"W1 1 追加"});
    }

    // A copy received in January and not written off, overwritten by the
    // file's March row: another user closes January before the import, or
    // while it waits for the close's lock. The copy stays in January as it
    // was; the overwrite would take it out of a closed month.
    void overwriteOutOfClosedMonth_data()
    {
        QTest::addColumn<bool>("whileImporting");
        QTest::newRow("closed before the import") << false;
        QTest::newRow("closed while importing") << true;
    }
    void overwriteOutOfClosedMonth()
    {
        QFETCH(bool, whileImporting);
        addPayment(QStringLiteral("J1"));
        KdDatabase file = exported({"J1"});
        // J1 exists on the receiver as a received, open copy dated 20 January in period 1, with
        // all amounts 7.
        rdb().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                     " bReceived, cCancelMan, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay)"
                                     " VALUES ('49', 'J1', 'AP', ?, 1, 'V01', 1, '', ?, ?, ?, ?, 0)"),
                      {QDate(2026, 1, 20), mv("7"), mv("7"), mv("7"), mv("7")});
        // All twelve months start open; the guard below removes them afterwards.
        for (int month = 1; month <= 12; ++month)
            rdb().Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag_AP) VALUES (?, 0)"), {month});
        const auto reopen = qScopeGuard([this] { rdb().Execute(QStringLiteral("DELETE FROM GL_mend")); });
        bool imported = false;
        const auto import = [&] { imported = ImportBills(m_receiver->ctx, file, list({"J1"})); };
        if (whileImporting) {
            // Another user of the receiving account closes payables month 1 while the import runs.
            closeWhileSaving(m_receiverOther->ctx, m_receiver->ctx, QStringLiteral("AP"), 1, import);
        } else {
            rdb().Execute(QStringLiteral("UPDATE GL_mend SET bFlag_AP = 1 WHERE iPeriod = 1"));
            import();
        }
        // The import itself succeeds; only J1 is refused, with the month reason.
        QVERIFY(imported);
        QCOMPARE(marks(file), QStringList{"J1 0 会计月份不合法"});
        const KdRecordsetPtr j1 = rdb().OpenRecordset(QStringLiteral("SELECT * FROM Ap_CloseBill WHERE cVouchID = 'J1'"));
        // Period, date and amount stay as they were, so the closed month keeps the copy.
        QCOMPARE(j1->Value(QStringLiteral("iPeriod")).toInt(), 1);
        QCOMPARE(j1->Date(QStringLiteral("dVouchDate")), QDate(2026, 1, 20));
        QCOMPARE(j1->Amount(QStringLiteral("iAmount")), m("7"));
    }

    // A subject of the file under a leaf that carries amounts here stays
    // out with a message; the leaf stays a leaf and its documents come in.
    void subjectUnderALeafInUseSkipped()
    {
        // A detail row on 2202 marks that leaf as in use on the receiver.
        rdb().Execute(QStringLiteral("INSERT INTO Ap_Detail (cFlag, cDwCode, cCode, iPeriod) VALUES ('AP', 'V01', '2202', 1)"));
        const auto tidy = qScopeGuard([this] { rdb().Execute(QStringLiteral("DELETE FROM Ap_Detail")); });
        sdb().Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, cclass, igrade, bend) VALUES"
                                     " ('220201', '明细', '负债', 2, 1)"));
        const auto tidySender = qScopeGuard([this] { sdb().Execute(QStringLiteral("DELETE FROM Code WHERE ccode = '220201'")); });
        addPayment(QStringLiteral("S1"));
        KdDatabase file = exported({"S1"});
        // The file gets 220201, a child of 2202.
        file.Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, cclass, igrade, bend) VALUES"
                                    " ('220201', '明细', '负债', 2, 1)"));
        QVERIFY(ImportBills(m_receiver->ctx, file, list({"S1"})));
        QCOMPARE(marks(file), QStringList{"S1 1 追加"});
        // 2202 is still a leaf, and S1, which pays through it, is appended.
        QCOMPARE(count(rdb(), QStringLiteral("SELECT bend FROM Code WHERE ccode = '2202'")), 1);
        QCOMPARE(count(rdb(), QStringLiteral("SELECT COUNT(*) FROM Code WHERE ccode = '220201'")), 0);
        // The skipped subject is named in one message headed by the skip notice.
        QCOMPARE(m_receiver->ctx.messages.lastText(),
                 QStringLiteral("以下基础数据未导入：\n科目[220201]：上级编码[2202]已被使用，不能增加下级！"));
    }

    // What stops the whole import writes nothing, not even the file's marks.
    void importRefusals_data()
    {
        QTest::addColumn<QString>("fileChange");
        QTest::addColumn<QString>("message");
        // Each row changes the file in one way that must stop the whole import: another local
        // currency, another vendor class scheme, a non-payables row, an item class whose class
        // table the file lacks, a class code with a semicolon, or a column whose name holds SQL
        // text.
        QTest::newRow("local currency") << "UPDATE AccInformation SET cValue = '美元' WHERE cName = 'cBaseExch'"
                                        << "本位币不一致，不能导入！";
        QTest::newRow("coding option") << "UPDATE AccInformation SET cValue = '3' WHERE cName = 'cProvClass'"
                                       << "供应商分类编码方案不一致，不能导入！";
        QTest::newRow("other side") << "UPDATE Ap_CloseBill SET cFlag = 'AR'" << "传输文件中有非应付系统的单据，不能导入！";
        QTest::newRow("item class without tables") << "INSERT INTO fitem (citem_class, ctable) VALUES ('01', 'fitemss01')"
                                                   << "数据导入未成功,原因是[传输文件中没有表fitemss01class]";
        QTest::newRow("class code") << "INSERT INTO fitem (citem_class, ctable) VALUES ('0;', 'x')"
                                    << "数据导入未成功,原因是[项目大类编码“0;”不合法]";
        // The column name is reported as a field the table lacks, and nothing it spells is run.
        QTest::newRow("foreign column") << "ALTER TABLE Vendor ADD COLUMN \"x; DROP TABLE Vendor\" TEXT"
                                        << "数据导入未成功,原因是[表Vendor没有字段x; DROP TABLE Vendor]";
    }
    void importRefusals()
    {
        QFETCH(QString, fileChange);
        QFETCH(QString, message);
        addPayment(QStringLiteral("R1"));
        KdDatabase file = exported({"R1"});
        // The file's marks are preset, so the test can see they stay untouched.
        file.Execute(QStringLiteral("UPDATE Ap_CloseBill SET iImported = 1, cMsg = '追加'"));
        file.Execute(fileChange);
        // The receiver's vendors are emptied, so a merge that ran would show as new vendor rows.
        rdb().Execute(QStringLiteral("DELETE FROM Vendor"));
        QVERIFY(!ImportBills(m_receiver->ctx, file, list({"R1"})));
        QCOMPARE(m_receiver->ctx.messages.lastText(), message);
        QCOMPARE(count(rdb(), QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill")), 0);
        QCOMPARE(count(rdb(), QStringLiteral("SELECT COUNT(*) FROM Vendor")), 0);
        QCOMPARE(count(file, QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill WHERE iImported = 1")), 1);
    }

    // Each crafted document is refused with its reason and nothing of it
    // is written; what comes in is what was checked: a padded code is
    // written trimmed, and a number in another letter case is the same
    // number.
    void importChecksWhatItWrites()
    {
        // The receiver and the file both hold a dollar bank subject 1002, so T08 can pay a
        // local-currency row through it.
        rdb().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, cexch_code, bcal, idec) VALUES ('美元', 'USD', 1, 4)"));
        const QString dollarBank = QStringLiteral("INSERT INTO Code (ccode, ccode_name, cclass, igrade, bend, cexch_name)"
                                                  " VALUES ('1002', '银行存款', '资产', 1, 1, '美元')");
        rdb().Execute(dollarBank);
        const auto tidy = qScopeGuard([this] {
            rdb().Execute(QStringLiteral("DELETE FROM foreigncurrency WHERE cexch_name = '美元'"));
            rdb().Execute(QStringLiteral("DELETE FROM Code WHERE ccode = '1002'"));
        });
        addPayment(QStringLiteral("G1"));
        KdDatabase file = exported({"G1"});
        file.Execute(dollarBank);
        file.Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, cclass, igrade, bend, bsup, cother)"
                                    " VALUES ('2241', '其他应付款', '负债', 1, 1, 1, 'AP')"));
        // 3 + 28 characters make a 31-character number, one over the 30 allowed.
        const QString longNumber = QStringLiteral("T03") + QString(28, QLatin1Char('x'));
        // In the empty-number case, the later assignment cVouchID = NULL overrides the rename.
        // hex(zeroblob(150)) gives 300 characters, over 255. T07's padded codes are appended and
        // stored trimmed. g1 differs from G1 only in letter case and is refused as a duplicate.
        const struct { QString number; const char *change, *mark; } cases[] = {
            {"T01", "cVouchType = 'ZZ'", "单据类型不合法"},
            {"T02", "cVouchType = NULL", "单据类型不合法"},
            {"", "cVouchID = NULL", "单据号不能为空"},
            {longNumber, "", "单据号不能超过30个字符"},
            {"T04", "cDigest = hex(zeroblob(150))", "摘要不能超过255个字符"},
            {"T05", "cDigest = 'a' || char(0) || 'b'", "摘要不是合法的文本"},
            {"T06", "cDwCode = CAST('V01' AS BLOB)", "单位编码不是合法的文本"},
            {"T07", "cDwCode = ' V01 ', cSSCode = ' 1'", "追加"},
            {"g1", "", "单据号重复"},
            {"T08", "cCode = '1002'", "币种与结算科目不一致"},
            {"T09", "iExchRate = 1e308", "本币单据的汇率必须为1"},
            {"T10", "cCode = NULL, cexch_name = '美元', iExchRate = 1e-300, iAmount = 100, iAmount_f = 10000000000000",
             "金额已超出允许范围"},
            {"T11", "dVouchDate = '2026-03-20 junk'", "单据日期不合法"},
            {"T12", "iExchRate = 'abc'", "汇率必须是数字"},
            {"T13", "cCode = '2241'", "结算科目不能是应收或应付受控科目"},
        };
        QStringList expected{QStringLiteral("G1 1 追加")};
        for (const auto &c : cases) {
            craft(file, c.number, QString::fromUtf8(c.change));
            const QString mark = QString::fromUtf8(c.mark);
            // The append mark is the only one that comes with iImported 1; every refusal comes
            // with 0.
            expected << c.number + (mark == QStringLiteral("追加") ? QStringLiteral(" 1 ") : QStringLiteral(" 0 ")) + mark;
        }
        QString copy;
        KdDatabase checked = receivedLast(file, &copy);
        const auto removeCopy = qScopeGuard([&] { checked.Close(); TransferFile::removeCopy(copy); });
        QList<int> all;
        // Positions 0 to 15: G1 plus the fifteen crafted rows, all ticked.
        for (int i = 0; i <= int(std::size(cases)); ++i)
            all << i;
        QVERIFY(ImportBills(m_receiver->ctx, checked, listOf(checked, all)));
        // marks orders by number, so the expected list is sorted the same way.
        std::sort(expected.begin(), expected.end());
        QCOMPARE(marks(checked), expected);
        // Only G1 and T07 reach the account.
        QCOMPARE(count(rdb(), QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill")), 2);
        const KdRecordsetPtr t07 = rdb().OpenRecordset(QStringLiteral("SELECT * FROM Ap_CloseBill WHERE cVouchID = 'T07'"));
        QCOMPARE(t07->Text(QStringLiteral("cDwCode")), QStringLiteral("V01"));
        QCOMPARE(t07->Text(QStringLiteral("cSSCode")), QStringLiteral("1"));
        // G1 keeps its own amount, so the row g1 did not overwrite it.
        QCOMPARE(rdb().Scalar(QStringLiteral("SELECT iAmount FROM Ap_CloseBill WHERE cVouchID = 'G1'")).value<Money>(),
                 m("100.0001"));
    }

    // Every base row a file brings is checked as the archive's editor
    // checks it; the bad ones stay out, each named with its reason in one
    // message, and the local currency never becomes a foreign one.
    void mergeChecksEachRow()
    {
        // The receiver lacks the local currency row, so the file's row for it would be added
        // unless it is refused.
        rdb().Execute(QStringLiteral("DELETE FROM foreigncurrency WHERE cexch_name = '人民币'"));
        // A local payment on style 1 puts that style in use, so the file's '101' cannot go under
        // it.
        rdb().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, cSSCode) VALUES ('49', 'U1', 'AP', '1')"));
        const auto tidy = qScopeGuard([this] {
            rdb().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, cexch_code, bcal, idec) VALUES ('人民币', 'RMB', 1, 2)"));
            rdb().Execute(QStringLiteral("DELETE FROM foreigncurrency WHERE cexch_name = '港币'"));
            rdb().Execute(QStringLiteral("DELETE FROM Vendor WHERE cVenCode LIKE 'B%'"));
        });
        KdDatabase file = TransferFile::open(newFilePath());
        TransferFile::createTables(file);
        // B1 has a credit line of 1e300, B2 a date 'abc', B3 99999 credit days, B4 an 80-character
        // name (over 60), and B5 a blank name; only B6 is valid.
        file.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, iVenCreLine, dVenDevDate, iVenCreDate) VALUES"
                                    " ('B1', '一', 1e300, NULL, NULL), ('B2', '二', NULL, 'abc', NULL),"
                                    " ('B3', '三', NULL, NULL, 99999), ('B4', hex(zeroblob(40)), NULL, NULL, NULL),"
                                    " ('B5', ' ', NULL, NULL, NULL), ('B6', '六', 5000, '2026-01-05', 30)"));
        // 220202 is six characters, which under 4-2-2 is grade 2, not 3. '9' fits no level of the
        // scheme, and 220299 has no name.
        file.Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, cclass, igrade, bend) VALUES"
                                    " ('220299', NULL, '负债', 2, 1), ('9', '九', '负债', 1, 1), ('220202', '二', '负债', 3, 1)"));
        file.Execute(QStringLiteral("INSERT INTO SettleStyle (cSSCode, cSSName, iSSGrade, bSSEnd) VALUES"
                                    " ('101', '支票', 2, 1), ('2', NULL, 1, 1)"));
        // The local currency offered as a foreign one, 200 decimal places, and a negative error
        // are refused; only the Hong Kong dollar row is valid.
        file.Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, cexch_code, bcal, idec, nerror) VALUES"
                                    " ('人民币', 'RMB', 1, 2, 0), ('欧元', 'EUR', 1, 200, 0), ('日元', 'JPY', 1, 2, -1),"
                                    " ('港币', 'HKD', 1, 4, 0.001)"));
        {
            // MergeBaseData runs inside the caller's transaction, and its additions last only
            // through the commit.
            KdTransaction t(rdb());
            MergeBaseData(m_receiver->ctx, file);
            t.commit();
        }
        // One header line, then one line per refused row, grouped by kind in the order shown.
        QCOMPARE(m_receiver->ctx.messages.lastText().split(QLatin1Char('\n')),
                 (QStringList{"以下基础数据未导入：", "供应商[B1]：信用额度超出允许范围！", "供应商[B2]：发展日期不是合法的日期！",
                              "供应商[B3]：信用期限超出允许范围！", "供应商[B4]：供应商名称不能超过60个字符！",
                              "供应商[B5]：供应商名称不能为空！", "科目[220202]：科目编码[220202]的级次应为2！",
                              "科目[220299]：科目名称不能为空！", "科目[9]：科目编码[9]不符合编码方案422！",
                              "结算方式[101]：上级编码[1]已被使用，不能增加下级！", "结算方式[2]：结算方式名称不能为空！",
                              "币种[人民币]：本位币不能作为外币！", "币种[日元]：最大误差不能为负数！",
                              "币种[欧元]：汇率小数位超出允许范围！"}));
        QCOMPARE(count(rdb(), QStringLiteral("SELECT COUNT(*) FROM Vendor WHERE cVenCode LIKE 'B%'")), 1);
        QCOMPARE(count(rdb(), QStringLiteral("SELECT COUNT(*) FROM foreigncurrency WHERE cexch_name IN ('人民币', '港币')")), 1);
        // Settlement style 1 stays a leaf, since 101 was refused.
        QCOMPARE(count(rdb(), QStringLiteral("SELECT bSSEnd FROM SettleStyle WHERE cSSCode = '1'")), 1);
        QCOMPARE(count(rdb(), QStringLiteral("SELECT COUNT(*) FROM Code WHERE ccode IN ('220299', '9', '220202')")), 0);
    }

    // The sender leaves one file readable by its owner only; a file with a
    // log beside it is refused with that reason; copies an ended session
    // left behind go at the next receive, a live session's stay.
    void fileTravelsAlone()
    {
        addPayment(QStringLiteral("F1"));
        KdDatabase file = exported({"F1"});
        file.Close();
        // The sent file is readable by its owner only.
        QCOMPARE(QFileInfo(m_lastFile).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        QVERIFY(!QFileInfo::exists(m_lastFile + QStringLiteral("-wal")));
        QFile raw(m_lastFile);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        // Byte 18 of a SQLite header is the write version: 1 for a rollback journal, 2 for a
        // write-ahead log.
        QCOMPARE(int(raw.read(20).at(18)), 1);   // rollback journal, not a write-ahead log
        raw.close();

        QProcess ended;
        // Starting and waiting for a short process gives a process ID that no longer runs.
        ended.start(QStringLiteral("true"), {});
        QVERIFY(ended.waitForStarted());
        const qint64 endedPid = ended.processId();
        QVERIFY(ended.waitForFinished());
        // A received copy named after the ended process is stale; the one named after this process
        // belongs to a live session.
        const QString stale = QDir::temp().filePath(QStringLiteral("qelmar-received-%1-test.db").arg(endedPid));
        const QString live = QDir::temp().filePath(
            QStringLiteral("qelmar-received-%1-test.db").arg(QCoreApplication::applicationPid()));
        for (const QString &path : {stale, stale + QStringLiteral("-journal"), live}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The guard removes both copies whatever happens.
        const auto tidy = qScopeGuard([&] { TransferFile::removeCopy(live); TransferFile::removeCopy(stale); });

        // A log beside the file means the sender did not close it properly, and the receive is
        // refused.
        QFile log(m_lastFile + QStringLiteral("-wal"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("changes the file lacks");
        log.close();
        QString copy;
        try {
            TransferFile::openReceived(m_lastFile, &copy);
            QFAIL("a file with a log beside it was opened");
        } catch (const KdError &e) {
            QCOMPARE(e.description(), QStringLiteral("传输文件旁有日志文件%1，发送方没有正常关闭该文件，文件不完整，不能接收")
                                          .arg(QFileInfo(log).fileName()));
        }
        QVERIFY(copy.isEmpty());
        // The stale copy and its journal are gone even though the receive was refused; the live
        // session's copy stays.
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(!QFileInfo::exists(stale + QStringLiteral("-journal")));
        QVERIFY(QFileInfo::exists(live));
        QVERIFY(log.remove());
        // With the log removed, the same file is received.
        KdDatabase received = TransferFile::openReceived(m_lastFile, &copy);
        QVERIFY(ImportBills(m_receiver->ctx, received, list({"F1"})));
        received.Close();
        // The marks written on the copy are carried back into the original before the copy is
        // removed.
        TransferFile::keepMarks(copy, m_lastFile);
        TransferFile::removeCopy(copy);
        QCOMPARE(QFileInfo(m_lastFile).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
    }

    // A long import goes in batches: when the second batch runs, the first
    // is committed (another connection sees it) and marked in the file.
    void importInBatches()
    {
        QStringList numbers;
        for (int i = 1; i <= 450; ++i) {
            // Zero-padded to three digits: B001 … B450.
            numbers << QStringLiteral("B%1").arg(i, 3, 10, QLatin1Char('0'));
            addPayment(numbers.last());
        }
        KdDatabase file = exported(numbers);
        KdDatabase other;
        other.Open(m_store.accountConnectString(QStringLiteral("receiver")));
        // The -1 starting values show if the callback never reached 201.
        int seenByOther = -1;
        int markedInFile = -1;
        QVERIFY(ImportBills(m_receiver->ctx, file, list(numbers), [&](int done) {
            // When the 201st row is handled, the first 200 are already committed and visible to
            // another connection, and marked in the file.
            if (done == 201) {
                seenByOther = count(other, QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill"));
                markedInFile = count(file, QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill WHERE iImported = 1"));
            }
        }));
        QCOMPARE(seenByOther, 200);
        QCOMPARE(markedInFile, 200);
        QCOMPARE(count(rdb(), QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill")), 450);
        QCOMPARE(count(file, QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill WHERE iImported = 1")), 450);
    }

    // A ten-digit number of this station raises its counter, never lowers
    // it; another number leaves it alone.
    void raiseCancelNo()
    {
        rdb().Execute(QStringLiteral("DELETE FROM Ap_CancelNo"));
        const auto counter = [this] {
            return rdb().Scalar(QStringLiteral("SELECT iCancelNo FROM Ap_CancelNo WHERE cType = 'P' AND cFlag = 'AP'"));
        };
        // The counter starts empty, and the ten-digit number 123 sets it to 123.
        RaiseCancelNo(m_receiver->ctx, QStringLiteral("49"), QStringLiteral("0000000123"));
        QCOMPARE(counter().toLongLong(), 123);
        // A lower number leaves the counter at 123.
        RaiseCancelNo(m_receiver->ctx, QStringLiteral("49"), QStringLiteral("0000000100"));
        QCOMPARE(counter().toLongLong(), 123);
        // A number that is not all digits, with a quote in it, is ignored.
        RaiseCancelNo(m_receiver->ctx, QStringLiteral("49"), QStringLiteral("00ABC'1"));
        QCOMPARE(counter().toLongLong(), 123);
    }

    // A crafted file brings payments of this station's range beyond what
    // it has numbered, and one of another station: the counters move past
    // this station's highest, so the next local payment takes the next
    // free number; the other station's number leaves them alone.
    void importRaisesThisStationsCounters()
    {
        rdb().Execute(QStringLiteral("DELETE FROM Ap_CancelNo"));
        rdb().Execute(QStringLiteral("DELETE FROM NumberSerial"));
        rdb().Execute(QStringLiteral("DELETE FROM NumberUsed"));
        // The receiver's station prefix is "00"; the guard clears it afterwards.
        m_receiver->values.cRemoteID = QStringLiteral("00");
        const auto restore = qScopeGuard([this] { m_receiver->values.cRemoteID.clear(); });
        KdBillNo card(rdb());
        // The first number taken locally is 0000000001.
        QCOMPARE(card.GetNextNumber(QStringLiteral("PP"), true), QStringLiteral("0000000001"));
        addPayment(QStringLiteral("G1"));
        KdDatabase file = exported({"G1"});
        craft(file, QStringLiteral("0000000007"), {});
        craft(file, QStringLiteral("0000000005"), {});
        // The prefix 01 belongs to another station.
        craft(file, QStringLiteral("0100000009"), {});
        QString copy;
        KdDatabase received = receivedLast(file, &copy);
        const auto removeCopy = qScopeGuard([&] { received.Close(); TransferFile::removeCopy(copy); });
        // Ticks the three crafted rows and leaves G1 at position 0 unmarked.
        QVERIFY(ImportBills(m_receiver->ctx, received, listOf(received, {1, 2, 3})));
        QCOMPARE(marks(received), (QStringList{"0000000005 1 追加", "0000000007 1 追加", "0100000009 1 追加", "G1 - "}));
        // The counter reaches 7, the highest number of this station, and not 100000009.
        QCOMPARE(rdb().Scalar(QStringLiteral("SELECT iCancelNo FROM Ap_CancelNo WHERE cType = 'P' AND cFlag = 'AP'"))
                     .toLongLong(),
                 7);
        KdBillNo next(rdb());
        // Both the proposal and the card continue at 8.
        QCOMPARE(ProposeJsdNumber(m_receiver->ctx, next, QStringLiteral("49")), QStringLiteral("0000000008"));
        QCOMPARE(next.GetNextNumber(QStringLiteral("PP"), true), QStringLiteral("0000000008"));
        // a typed number of a received payment is refused by the card
        QVERIFY(!next.CheckNumber(QStringLiteral("PP"), QStringLiteral("0000000005"), true));
    }

    // Rows the account holds stay as they are; added tree entries make
    // their ancestors parents (subjects too); a quote in a code is text;
    // a vendor under a class that is no leaf here is not added, and said so.
    void mergeAddsMissingOnly()
    {
        KdDatabase file = TransferFile::open(newFilePath());
        TransferFile::createTables(file);
        // The receiver keeps only department 01, as a leaf under its own name.
        rdb().Execute(QStringLiteral("DELETE FROM Department WHERE cDepCode <> '01'"));
        rdb().Execute(QStringLiteral("UPDATE Department SET bDepEnd = 1, cDepName = '总部'"));
        // Class 9 here is not a leaf, so the file's V9 under it must be skipped.
        rdb().Execute(QStringLiteral("INSERT INTO VendorClass (cVCCode, cVCName, iVCGrade, bVCEnd) VALUES ('9', '其他', 1, 0)"));
        // The file renames 01 and makes it a parent, adds 0101 under it, and has a code "0'"
        // containing a quote.
        file.Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName, iDepGrade, bDepEnd) VALUES"
                                    " ('01', '改名', 1, 0), ('0101', '一部', 2, 1), ('0''', '引号', 1, 1)"));
        file.Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, igrade, bend) VALUES ('220201', '明细', 2, 1)"));
        file.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVCCode) VALUES ('V9', '九号', '9'),"
                                    " ('V8', '八号', '')"));
        {
            KdTransaction t(rdb());
            MergeBaseData(m_receiver->ctx, file);
            t.commit();
        }
        // The existing 01 keeps its name; only its leaf flag changes.
        QCOMPARE(rdb().Scalar(QStringLiteral("SELECT cDepName FROM Department WHERE cDepCode = '01'")).toString(),
                 QStringLiteral("总部"));
        QCOMPARE(count(rdb(), QStringLiteral("SELECT bDepEnd FROM Department WHERE cDepCode = '01'")), 0);
        QCOMPARE(count(rdb(), QStringLiteral("SELECT bDepEnd FROM Department WHERE cDepCode = '0101'")), 1);
        QCOMPARE(rdb().Scalar(QStringLiteral("SELECT cDepName FROM Department WHERE cDepCode = ?"), {QStringLiteral("0'")})
                     .toString(),
                 QStringLiteral("引号"));
        // Adding 220201 makes 2202 a parent.
        QCOMPARE(count(rdb(), QStringLiteral("SELECT bend FROM Code WHERE ccode = '2202'")), 0);
        // Only V8, which has no class, comes in.
        QCOMPARE(count(rdb(), QStringLiteral("SELECT COUNT(*) FROM Vendor WHERE cVenCode IN ('V8', 'V9')")), 1);
        QCOMPARE(count(rdb(), QStringLiteral("SELECT COUNT(*) FROM Vendor WHERE cVenCode = 'V8'")), 1);
        QCOMPARE(m_receiver->ctx.messages.lastText(), QStringLiteral("以下基础数据未导入：\n供应商[V9]：所属分类[9]非末级！"));
        // Restores 2202 as a leaf and removes 220201 so later tests start from the shared
        // subjects.
        rdb().Execute(QStringLiteral("UPDATE Code SET bend = 1 WHERE ccode = '2202'"));
        rdb().Execute(QStringLiteral("DELETE FROM Code WHERE ccode = '220201'"));
    }

    // A class new here gets its tables and user column, and its items; a
    // table left over under the class's name keeps its rows.
    void mergeItemClass()
    {
        KdDatabase file = TransferFile::open(newFilePath());
        TransferFile::createTables(file);
        // The file gets tables for item class 07 and a user column cLeader.
        TransferFile::createItemTables(file, QStringLiteral("07"));
        file.Execute(QStringLiteral("ALTER TABLE fitemss07 ADD COLUMN cLeader TEXT"));
        // Class 07 has its own tables; class 08 points at the Inventory table and has no class
        // table.
        file.Execute(QStringLiteral("INSERT INTO fitem (citem_class, citem_name, ctable, cClasstable) VALUES"
                                    " ('07', '工程', 'fitemss07', 'fitemss07class'), ('08', '存货', 'Inventory', '')"));
        file.Execute(QStringLiteral("INSERT INTO fitemstructure (citem_class, citem_sqr, cfield_name, imode, itype, ilength)"
                                    " VALUES ('07', 1, 'cLeader', 6, 3, 20), ('07', 2, 'cOdd', 6, 9, 0)"));
        file.Execute(QStringLiteral("INSERT INTO fitemss07class (cItemCcode, cItemCname, iItemCgrade, bItemCend)"
                                    " VALUES ('1', '土建', 1, 1)"));
        file.Execute(QStringLiteral("INSERT INTO fitemss07 (citemcode, citemname, citemccode, cLeader)"
                                    " VALUES ('X1', '大楼', '1', '赵六')"));
        // A leftover class table for 07 with one row already exists on the receiver.
        rdb().Execute(QStringLiteral("CREATE TABLE fitemss07class (i_id INTEGER, cItemCcode VARCHAR(22), cItemCname"
                                     " VARCHAR(20), iItemCgrade SMALLINT, bItemCend SMALLINT)"));
        rdb().Execute(QStringLiteral("INSERT INTO fitemss07class (cItemCcode, cItemCname) VALUES ('0', '旧类')"));
        {
            KdTransaction t(rdb());
            MergeBaseData(m_receiver->ctx, file);
            t.commit();
        }
        // The old row '0' is kept, and the file's '1' is added.
        QCOMPARE(count(rdb(), QStringLiteral("SELECT COUNT(*) FROM fitemss07class")), 2);
        // The user column is added on the receiver along with its value.
        QCOMPARE(rdb().Scalar(QStringLiteral("SELECT cLeader FROM fitemss07 WHERE citemcode = 'X1'")).toString(),
                 QStringLiteral("赵六"));
        QCOMPARE(count(rdb(), QStringLiteral("SELECT COUNT(*) FROM fitemstructure WHERE citem_class = '07'")), 2);
        QCOMPARE(count(rdb(), QStringLiteral("SELECT COUNT(*) FROM fitem")), 2);
        // No item table is made for class 08, which names no fitemss table of its own.
        QVERIFY(!rdb().TableExists(QStringLiteral("fitemss08")));
    }
};

QELMAR_TEST_MAIN(TestRemoteTransfer)
#include "tst_db_remotetransfer.moc"
