#include "voucherrun.h"

#include "columnorder.h"
#include "keptsql.h"
#include "voucherquery.h"
#include "zdstaging.h"

#include "common/bytestring.h"
#include "common/enginecontext.h"
#include "common/msgstyle.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "common/vouchkinds.h"
#include "common/vouchlocks.h"
#include "ledger/noteposting.h"
#include "kit/kderror.h"
#include "kit/zzpubfun.h"
#include "kit/variants.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <optional>

bool VoucherHost::LoadZZPz(VoucherWindow &window)
{
    if (bModify) {
        if (!m_ctx.db.Scalar(QStringLiteral("SELECT 1 FROM GL_accvouch WHERE coutno_id = ?"), {cPZid}).isValid()) {
            m_ctx.messages.add(QStringLiteral("凭证未发现！"), MsgStyle::Stop);
            return false;
        }
        // Before the window reads the lines: a change made after this read
        // refuses the save rather than being written over.
        held.watch(m_ctx, QStringLiteral("SELECT * FROM GL_accvouch WHERE coutno_id = ? ORDER BY inid"), {cPZid});
        window.ShowVoucher(*this, VoucherWindow::Modify, cPZid);
    } else {
        window.ShowVoucher(*this, VoucherWindow::NewRun, {});
    }
    if (!bHC && !bModify) {
        try {
            ZDWork::clear(m_ctx);
        } catch (const KdError &) {
            // What is left is cleared by the session's next run.
        }
    }
    return true;
}

QString VoucherHost::GroupOfVoucher(const QString &coutno_id)
{
    return KeptScalar(m_ctx, QStringLiteral("SELECT MIN(cprocno) FROM Ap_ZDTmp2 WHERE iSessionId = ? AND coutno_id = ?"),
                             {ZDWork::sessionId(m_ctx), coutno_id})
        .toString();
}

namespace {
bool readsInOneStatement(const QList<SavedOperation> &operations);
void lockOperationRows(EngineContext &ctx, const QList<SavedOperation> &operations);
}

QString VoucherHost::writeBack(const GlVoucher &voucher, JoinedWrites &writes)
{
    if (bHC) {
        UnlinkVoucher(m_ctx, cPZid);
        return {};
    }
    if (bModify)
        return UpdateDetailFromPz(m_ctx, voucher);
    const QList<SavedRow> rows = m_workRows.savedRows(m_ctx, voucher);
    const QList<SavedOperation> operations = OperationsOf(rows);
    const QString saving = voucher.coutno_id.toUpper();
    const auto ofThisRun = [&](const QString &id) { return id == saving || m_workRows.saved().contains(id); };
    // Where the writes wait, the operations are re-read in the statement
    // that writes them back: it sees their rows as they stood before, and a
    // refusal rolls them back. Otherwise they are re-read first.
    lockOperationRows(m_ctx, operations);
    const bool readWithWriteBack = writes.joins() && readsInOneStatement(operations);
    if (readWithWriteBack) {
        writes.hold();
    } else if (const QString refusal = RefusalOfOperations(m_ctx, operations, ofThisRun, &writes); !refusal.isEmpty()) {
        return refusal;
    }
    WritePzToDetail(m_ctx, writes, voucher.coutno_id, rows);
    WritePzToSource(m_ctx, writes, voucher.coutno_id, rows);
    // Remember the voucher word used for each processing code of the
    // voucher; a run writes the same word for the same codes only once.
    QStringList styles;
    for (const SavedOperation &op : operations)
        if (!styles.contains(op.procStyle.toUpper()))
            styles << op.procStyle.toUpper();
    std::sort(styles.begin(), styles.end());
    const QString remembered = voucher.csign + QLatin1Char('\t') + styles.join(QLatin1Char(','));
    if (!styles.isEmpty() && remembered != m_wordRemembered) {
        writes.execute(QStringLiteral("Ap_VouchType"),
                       QStringLiteral("UPDATE Ap_VouchType SET cSign = ? WHERE cTypeCode IN (%1)")
                           .arg(QStringList(styles.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                       QVariantList{voucher.csign} + QVariantList(styles.cbegin(), styles.cend()));
        m_pendingWord = remembered;
    }
    if (readWithWriteBack)
        return RefusalOfOperations(m_ctx, operations, ofThisRun, &writes);
    return {};
}

namespace {

// The source id of a saved line: the merge number and the padding that a
// run added, or the line number that a change marked, are cut off.
QVariant savedCoutid(const QVariant &coutid, bool modify)
{
    if (coutid.isNull())
        return coutid;
    const QString text = coutid.toString();
    const int blank = text.indexOf(QLatin1Char(' '));
    if (modify) {
        // The line number follows the last blank: a source id may hold one.
        const int mark = text.lastIndexOf(QLatin1Char(' '));
        return mark >= 0 ? QVariant(text.left(mark)) : coutid;
    }
    const QString mergeNo = ByteMid(text, 31);
    if (blank > 0 && !mergeNo.isEmpty() && text.mid(blank).trimmed() == mergeNo)
        return text.left(blank);
    return coutid;
}

// The last month the general ledger has closed (null when none).
const QString LastClosedMonth = QStringLiteral("SELECT MAX(iPeriod) FROM GL_mend WHERE bFlag <> 0");
// The last closed month and the last number of a word (?) in a period (?),
// read backwards along the index: a MAX() reads every voucher of the period.
const QString ClosedAndLastNumber = QStringLiteral("SELECT (%1) AS iClosed, (SELECT ino_id FROM GL_accvouch WHERE iperiod = ?"
                                                   " AND csign = ? AND ino_id IS NOT NULL ORDER BY ino_id DESC LIMIT 1) AS ino_id")
                                        .arg(LastClosedMonth);

QString dateText(const QDate &date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

QString outsideYearRefusal(EngineContext &ctx, const QDate &date)
{
    return VoucherText::DateOutsideYear.arg(dateText(date)).arg(ctx.values().iYear);
}

// Why a voucher of `period` may not be dated `date` once `closed` is the
// last closed month; "" when it may.
QString closedMonthRefusal(const QDate &date, int period, const QVariant &closed)
{
    if (!closed.isNull() && period <= closed.toInt())
        return VoucherText::DateInClosedMonth.arg(dateText(date)).arg(period);
    return {};
}

// Why a line may not stand on subject `code`; "" when it may. Amounts
// stand on leaf subjects of the chart only: a subject that has gained
// children since the setting that names it was made (a chart loaded) is
// refused by name, whoever saves the voucher.
QString lineSubjectRefusal(EngineContext &ctx, const QString &code)
{
    // Read on the saver's own connection: GetKmObj asks the session's
    // calendar object, which the demo maker and other callers run without.
    // Asked for every line of a run: parsed once per connection.
    const QVariant leaf = ctx.db.KeptStatement(QStringLiteral("SELECT bend FROM Code WHERE ccode = ?")).Scalar({code});
    if (!leaf.isValid())
        return QStringLiteral("科目[%1]不存在！").arg(code);
    if (!leaf.toBool())
        return QStringLiteral("科目[%1]不是末级科目！").arg(code);
    return {};
}

} // namespace

bool VoucherHost::SaveVoucher(GlVoucher &voucher)
{
    const int period = VoucherPeriod(m_ctx, voucher.dbill_date);
    if (period == 0) {
        m_ctx.messages.add(outsideYearRefusal(m_ctx, voucher.dbill_date), MsgStyle::Warning);
        bSave = false;
        return false;
    }
    // A new voucher's date may have been changed in the window: its period follows.
    if (voucher.ino_id <= 0)
        voucher.iperiod = period;
    // The closed month is read under the save's transaction. A refusal met
    // before it still gives way to a closed month, read then.
    const auto refuseBefore = [&](const QString &refusal, bool clearSaved) {
        if (const QString closed = VoucherDateRefusal(m_ctx, voucher.dbill_date); !closed.isEmpty()) {
            m_ctx.messages.add(closed, MsgStyle::Warning);
            bSave = false;
            return false;
        }
        m_ctx.messages.add(refusal, MsgStyle::Warning);
        if (clearSaved)
            bSave = false;
        return false;
    };
    // The lines are keyed by the columns' names in lower case.
    static const ColumnOrder keys = [] {
        QStringList lower;
        for (const QString &c : ZDWork::stagingColumns())
            lower << c.toLower();
        return ColumnOrder(lower);
    }();
    static const qsizetype coutid = keys.slot("coutid"), code = keys.slot("ccode"), md = keys.slot("md"),
                           mc = keys.slot("mc");
    // Each line's values by slot, then its period and date, read out of its
    // map once: the checks and the insert take them from here.
    const qsizetype stride = keys.size() + 2;
    QVariantList values;
    values.reserve(voucher.lines.size() * stride);
    for (const QVariantMap &line : std::as_const(voucher.lines)) {
        keys.appendValues(line, values);
        values << voucher.iperiod << voucher.dbill_date;
    }
    Money debit, credit;
    for (int i = 0; i < voucher.lines.size(); ++i) {
        const qsizetype first = i * stride;
        const QString subject = NullToEmpty(values.at(first + code)).trimmed();
        if (subject.isEmpty())
            return refuseBefore(QStringLiteral("第%1行科目不能为空！").arg(i + 1), false);
        if (const QString refusal = lineSubjectRefusal(m_ctx, subject); !refusal.isEmpty())
            return refuseBefore(refusal, false);
        debit += Money::fromVariant(values.at(first + md));
        credit += Money::fromVariant(values.at(first + mc));
    }
    if (voucher.lines.isEmpty() || debit != credit)
        return refuseBefore(QStringLiteral("借贷不平衡，不能保存！"), true);
    KdDatabase &db = m_ctx.db;
    const int savedNumber = voucher.ino_id;
    // Two sessions saving vouchers of one word and period take their
    // numbers one after the other.
    // On PostgreSQL a new voucher's number is read by the statement that
    // writes the voucher, a round trip less: its lines take "(SELECT ... FROM n)".
    const bool numberWithWrites = !bModify && !bHC && db.Engine() == SqlEngine::PostgreSQL;
    std::optional<NamedTaskLock> numbering;
    if (!bModify) {
        numbering.emplace(m_ctx, TaskLock::VoucherNumber + QString::number(voucher.iperiod) + voucher.csign);
        if (!numbering->granted())
            return refuseBefore(numbering->refusal(QStringLiteral("其他用户正在保存同类凭证，请稍候再试！")), true);
    }
    m_pendingWord.clear();
    db.BeginTrans();
    const auto inClosedMonth = [&](const QVariant &closed) {
        const QString refusal = closedMonthRefusal(voucher.dbill_date, period, closed);
        if (refusal.isEmpty())
            return false;
        db.RollbackTrans();
        m_ctx.messages.add(refusal, MsgStyle::Warning);
        bSave = false;
        return true;
    };
    try {
        if (bModify) {
            if (inClosedMonth(KeptScalar(m_ctx, LastClosedMonth)))
                return false;
            if (const QString refusal = changeRefusal(voucher); !refusal.isEmpty()) {
                db.RollbackTrans();
                m_ctx.messages.add(refusal, MsgStyle::Information);
                bSave = false;
                return false;
            }
            db.Execute(QStringLiteral("DELETE FROM GL_accvouch WHERE coutno_id = ?"), {voucher.coutno_id});
        } else if (!numberWithWrites) {
            KdReader r = numberStatement(ClosedAndLastNumber).Query({voucher.iperiod, voucher.csign});
            r.Next();
            const QVariant closed = r.Value(0);
            const QVariant last = r.Value(1);
            r = KdReader();
            if (inClosedMonth(closed))
                return false;
            if (bHC && isReversed(cPZid)) {
                db.RollbackTrans();
                m_ctx.messages.add(QStringLiteral("此凭证已冲销,不能再次冲销！"), MsgStyle::Information);
                bSave = false;
                return false;
            }
            voucher.ino_id = Variants::isAbsent(last) ? 1 : last.toInt() + 1;
        }
        // Every line in one statement: one round trip per voucher.
        static const QString into = QStringLiteral("INSERT INTO GL_accvouch (%1, iperiod, dbill_date) VALUES ")
                                        .arg(ZDWork::stagingColumns().join(QLatin1Char(',')));
        static const QString row = QLatin1Char('(') + KdPlaceholders(ZDWork::stagingColumns().size() + 2) + QLatin1Char(')');
        static const qsizetype number = keys.slot("ino_id");
        static const QString numberedRow = [] {
            QStringList marks(ZDWork::stagingColumns().size() + 2, QStringLiteral("?"));
            marks[number] = QStringLiteral("(SELECT COALESCE(ino_id, 0) + 1 FROM n)");
            return QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        }();
        // Most vouchers of a run have as many lines as the one before.
        if (m_insertLines != voucher.lines.size()) {
            m_insertLines = voucher.lines.size();
            m_insert = into + KdPlaceholders(m_insertLines, numberWithWrites ? numberedRow : row);
        }
        // What the save gives each line, into its map and its values.
        static const QStringList given{"coutno_id", "csign", "ino_id", "inid", "ioutperiod", "doutbilldate"};
        static const QList<qsizetype> givenSlots = [] {
            QList<qsizetype> found;
            for (const QString &key : given)
                found << keys.slot(key.toLatin1().constData());
            return found;
        }();
        for (int i = 0; i < voucher.lines.size(); ++i) {
            QVariantMap &line = voucher.lines[i];
            const qsizetype first = i * stride;
            const QVariant givenValues[] = {voucher.coutno_id, voucher.csign, voucher.ino_id,
                                            i + 1,             voucher.iperiod, voucher.dbill_date};
            for (qsizetype k = 0; k < given.size(); ++k) {
                line.insert(given.at(k), givenValues[k]);
                values[first + givenSlots.at(k)] = givenValues[k];
            }
            values[first + coutid] = savedCoutid(values.at(first + coutid), bModify);
        }
        if (numberWithWrites)
            for (qsizetype i = voucher.lines.size() - 1; i >= 0; --i)
                values.removeAt(i * stride + number);
        // On PostgreSQL the insert goes with the save's next read; a change
        // or a reversal reads the voucher back at once.
        JoinedWrites writes(m_ctx);
        if (numberWithWrites)
            writes.lead(ClosedAndLastNumber, {voucher.iperiod, voucher.csign},
                        [this](const QString &sql) { return numberStatement(sql); });
        writes.execute(QStringLiteral("GL_accvouch"), m_insert, values);
        if (bModify || bHC)
            writes.run();
        if (bModify)
            keepShownMarks(voucher);
        if (bHC)
            db.Execute(QStringLiteral("UPDATE GL_accvouch SET cRedOutNo_id = ? WHERE coutno_id = ?"),
                       {cPZid, voucher.coutno_id});
        const QString refusal = writeBack(voucher, writes);
        if (numberWithWrites) {
            // The closed month comes before any other refusal, as where it is read first.
            if (refusal.isEmpty())
                writes.run();
            const QVariantList &led = writes.led();
            if (inClosedMonth(led.isEmpty() ? KeptScalar(m_ctx, LastClosedMonth) : led.at(0)))
                return false;
            if (refusal.isEmpty()) {
                voucher.ino_id = Variants::isAbsent(led.at(1)) ? 1 : led.at(1).toInt() + 1;
                for (QVariantMap &line : voucher.lines)
                    line.insert(QStringLiteral("ino_id"), voucher.ino_id);
            }
        }
        if (!refusal.isEmpty()) {
            db.RollbackTrans();
            voucher.ino_id = savedNumber;
            m_ctx.messages.add(refusal, MsgStyle::Warning);
            bSave = false;
            return false;
        }
        // The staged voucher stays until the window closes: the window read
        // the staged vouchers when it opened and marks the saved ones, and
        // the run clears them all at its end.
        writes.run();
        db.CommitTrans();
        m_workRows.remember(voucher.coutno_id);
        if (!m_pendingWord.isEmpty())
            m_wordRemembered = m_pendingWord;
    } catch (const KdError &e) {
        db.RollbackTrans();
        voucher.ino_id = savedNumber;
        m_ctx.messages.add(QStringLiteral("凭证保存失败：") + e.description(), MsgStyle::Stop);
        bSave = false;
        return false;
    }
    bSave = true;
    if (onSaved)
        onSaved(voucher);
    return true;
}

KdStatement VoucherHost::numberStatement(const QString &sql)
{
    // A plan made when the period had few vouchers reads every voucher of
    // the period for each new one: the statements are prepared anew at each
    // doubling of the saves (one call a save), so their plans follow the
    // table as the run fills it.
    if (m_numberUses == 0 || (m_numberUses & (m_numberUses - 1)) == 0)
        m_numberStatements.clear();
    ++m_numberUses;
    auto it = m_numberStatements.find(sql);
    if (it == m_numberStatements.end())
        it = m_numberStatements.insert(sql, m_ctx.db.Prepare(sql));
    return *it;
}

// Inside a change's save, its voucher's lines taken first (a general-ledger
// audit or signature under way is waited for): why it may not be written
// now, as a change is refused at its opening, or because the lock or the
// lines are no longer as the window read them; "" when it may.
QString VoucherHost::changeRefusal(const GlVoucher &voucher)
{
    m_ctx.db.Execute(QStringLiteral("UPDATE GL_accvouch SET iflag = iflag WHERE coutno_id = ?"), {voucher.coutno_id});
    const QString refusal = VoucherChangeRefusal(m_ctx, voucher.coutno_id, voucher.dbill_date, QStringLiteral("修改"));
    return refusal.isEmpty() ? held.refusal(m_ctx, GlVoucherTexts()) : refusal;
}

// The general ledger's marks that the insert leaves out, as the window read
// them with the lines (the save has found them unchanged since): the
// posting and audit none, the sequence mark kept.
void VoucherHost::keepShownMarks(const GlVoucher &voucher)
{
    const QVariantMap &shown = voucher.lines.constFirst();
    m_ctx.db.Execute(QStringLiteral("UPDATE GL_accvouch SET ibook = ?, cbook = ?, cCheck = ?, isignseq = ?"
                                    " WHERE coutno_id = ?"),
                     {shown.value(QStringLiteral("ibook")), shown.value(QStringLiteral("cbook")),
                      shown.value(QStringLiteral("ccheck")), shown.value(QStringLiteral("isignseq")), voucher.coutno_id});
}

bool VoucherHost::isReversed(const QString &coutno_id)
{
    return IsReversedVoucher(m_ctx, coutno_id);
}

bool IsPostedVoucher(const QVariant &ibook, const QVariant &cbook)
{
    // An empty poster's name is no posting.
    return ibook.toInt() == 1 || !NullToEmpty(cbook).trimmed().isEmpty();
}

bool IsReversedVoucher(EngineContext &ctx, const QString &coutno_id)
{
    return KeptScalar(ctx, QStringLiteral("SELECT 1 FROM GL_accvouch WHERE cRedOutNo_id = ? AND COALESCE(iflag, 0) <> 1"),
                           {coutno_id})
        .isValid();
}

bool HasVoucher(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    // A provision writes no ledger row: its voucher is on the parameter row.
    if (procStyle == QLatin1String("9F"))
        return KeptScalar(ctx, QStringLiteral("SELECT cPZID FROM Ar_BadPara WHERE cCancelNo = ? AND cPZID IS NOT NULL"),
                               {cancelNo})
            .isValid();
    // Some note steps write no ledger row: their voucher is on the step.
    if (IsNoteStep(procStyle)
        && KeptScalar(ctx, QStringLiteral("SELECT cPZID FROM Ap_Note_Sub WHERE cProcStyle = ? AND cCancelNo = ?"
                                          " AND cPZID IS NOT NULL"),
                           {procStyle, cancelNo})
               .isValid())
        return true;
    return KeptScalar(ctx, QStringLiteral("SELECT cPZID FROM Ap_Detail WHERE cFlag = ? AND cProcStyle = ? AND cCancelNo = ?"
                                          " AND cPZID IS NOT NULL"),
                           {ctx.values().cFlag, procStyle, cancelNo})
        .isValid();
}

namespace {

// Has the operation still what it was booked with: its ledger rows, or
// for a note step its step row, for a provision the provision record?
bool operationBooked(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    if (procStyle == QLatin1String("9F"))
        return KeptScalar(ctx, QStringLiteral("SELECT 1 FROM Ar_BadPara WHERE cCancelNo = ? AND dJtDate IS NOT NULL"),
                          {cancelNo})
            .isValid();
    if (IsNoteStep(procStyle))
        return KeptScalar(ctx, QStringLiteral("SELECT 1 FROM Ap_Note_Sub WHERE cProcStyle = ? AND cCancelNo = ?"),
                               {procStyle, cancelNo})
            .isValid();
    return KeptScalar(ctx, QStringLiteral("SELECT 1 FROM Ap_Detail WHERE cProcStyle = ? AND cCancelNo = ?"),
                           {procStyle, cancelNo})
        .isValid();
}

// Does one of the read voucher ids name a voucher that no save of this run
// made? Ids compare as the engines compare them, case aside.
bool anyVoucherElsewhere(KdReader r, const RunVoucher &ofThisRun)
{
    while (r.Next()) {
        const QString id = NullToEmpty(r.Value(0));
        if (!id.isEmpty() && !ofThisRun(id.toUpper()))
            return true;
    }
    return false;
}

bool voucheredElsewhere(EngineContext &ctx, const QString &procStyle, const QString &cancelNo,
                        const RunVoucher &ofThisRun)
{
    if (procStyle == QLatin1String("9F"))
        return anyVoucherElsewhere(KeptQuery(ctx, QStringLiteral("SELECT cPZID FROM Ar_BadPara WHERE cCancelNo = ?"), {cancelNo}),
                                   ofThisRun);
    if (IsNoteStep(procStyle)
        && anyVoucherElsewhere(KeptQuery(ctx, QStringLiteral("SELECT cPZID FROM Ap_Note_Sub WHERE cProcStyle = ?"
                                                             " AND cCancelNo = ?"),
                                         {procStyle, cancelNo}),
                               ofThisRun))
        return true;
    return anyVoucherElsewhere(KeptQuery(ctx, QStringLiteral("SELECT cPZID FROM Ap_Detail WHERE cFlag = ? AND cProcStyle = ?"
                                                             " AND cCancelNo = ?"),
                                         {ctx.values().cFlag, procStyle, cancelNo}),
                               ofThisRun);
}

} // namespace

int VoucherPeriod(const EngineContext &ctx, const QDate &date)
{
    if (ctx.pubFun && ctx.pubFun->Periods().Count() > 0)
        return ctx.pubFun->GetPeriod(date);
    return date.isValid() && date.year() == ctx.values().iYear ? date.month() : 0;
}

QString VoucherDateRefusal(EngineContext &ctx, const QDate &date)
{
    const int period = VoucherPeriod(ctx, date);
    if (period == 0)
        return outsideYearRefusal(ctx, date);
    return closedMonthRefusal(date, period, KeptScalar(ctx, LastClosedMonth));
}

namespace {

// Ids per statement that names them: well within both engines' count of parameters.
constexpr qsizetype IdBatch = 500;

QString operationKey(const QString &procStyle, const QString &cancelNo)
{
    return procStyle.toUpper() + QLatin1Char('\t') + cancelNo.toUpper();
}

// Operations kept in the ledger rows (not a provision, not a note step).
bool keptInLedgerRows(const QString &procStyle)
{
    return procStyle != QLatin1String("9F") && !IsNoteStep(procStyle);
}

// Operations RefusalOfOperations reads in its first statement alone.
bool readsInOneStatement(const QList<SavedOperation> &operations)
{
    QSet<QString> numbers;
    for (const SavedOperation &op : operations) {
        if (!keptInLedgerRows(op.procStyle))
            return false;
        numbers.insert(op.cancelNo);
    }
    return numbers.size() <= IdBatch;
}

// The process numbers of the operations kept in the ledger rows, each once.
QVariantList ledgerKeptNumbers(const QList<SavedOperation> &operations)
{
    QVariantList numbers;
    QSet<QString> listed;
    for (const SavedOperation &op : operations)
        if (keptInLedgerRows(op.procStyle) && !listed.contains(op.cancelNo)) {
            listed.insert(op.cancelNo);
            numbers << op.cancelNo;
        }
    return numbers;
}

// On PostgreSQL the ledger rows of the operations are locked before the
// save reads them: an undo that has deleted them and not yet committed is
// waited for, and the read that follows sees them gone. (On SQLite the
// save's write transaction keeps every other writer out already.)
void lockOperationRows(EngineContext &ctx, const QList<SavedOperation> &operations)
{
    if (ctx.db.Engine() != SqlEngine::PostgreSQL)
        return;
    const QVariantList numbers = ledgerKeptNumbers(operations);
    if (numbers.isEmpty())
        return;
    QVariantList params;
    const QString in = InTexts(ctx, QStringLiteral("cCancelNo"), numbers, params);
    KeptScalar(ctx, QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM Ap_Detail WHERE %1 FOR UPDATE) AS locked").arg(in),
               params);
}

} // namespace

QString RefusalOfOperations(EngineContext &ctx, const QList<SavedOperation> &operations, const RunVoucher &ofThisRun,
                            JoinedWrites *pending)
{
    // The operations kept in the ledger rows are read in one statement:
    // booked when they still have rows, with the voucher ids on the
    // session's side. (A subquery per work row in one read lets PostgreSQL
    // hash the whole ledger.)
    const QVariantList numbers = ledgerKeptNumbers(operations);
    QHash<QString, bool> elsewhere;   // by operation found: vouchered elsewhere
    for (qsizetype i = 0; i < numbers.size(); i += IdBatch) {
        const QVariantList batch = numbers.mid(i, IdBatch);
        const QString sql = QStringLiteral("SELECT DISTINCT cProcStyle, cCancelNo, CASE WHEN cFlag = ? THEN cPZID END AS cPZID"
                                           " FROM Ap_Detail WHERE cCancelNo IN (%1)").arg(KdPlaceholders(batch.size()));
        const QVariantList params = QVariantList{ctx.values().cFlag} + batch;
        for (KdReader r = pending ? pending->query(sql, params) : KeptQuery(ctx, sql, params); r.Next();) {
            if (pending && !pending->takeLead(r))
                continue;
            const QString id = r.Text(2);   // cPZID
            bool &found = elsewhere[operationKey(r.Text(0), r.Text(1))];
            found = found || (!id.isEmpty() && !ofThisRun(id.toUpper()));
        }
    }
    for (const SavedOperation &op : operations) {
        if (keptInLedgerRows(op.procStyle)) {
            const auto found = elsewhere.constFind(operationKey(op.procStyle, op.cancelNo));
            if (found == elsewhere.constEnd())
                return VoucherText::OperationGone.arg(op.cancelNo);
            if (*found)
                return VoucherText::AlreadyMade;
            continue;
        }
        if (!operationBooked(ctx, op.procStyle, op.cancelNo))
            return VoucherText::OperationGone.arg(op.cancelNo);
        if (voucheredElsewhere(ctx, op.procStyle, op.cancelNo, ofThisRun))
            return VoucherText::AlreadyMade;
    }
    return {};
}

clsZD MakeNowRequest(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    clsZD request;
    request.cPH = QStringLiteral("1");
    request.cPzlb = GetPzSign(ctx, procStyle);
    request.cProcSign = GetZDType(procStyle);
    request.cProcStyle = procStyle;
    request.cCancelNo = cancelNo;
    return request;
}

namespace {

// Ids per locking statement: well within both engines' count of parameters.
constexpr qsizetype LockBatch = 500;

QList<QVariantList> inBatches(const QVariantList &ids)
{
    QList<QVariantList> batches;
    for (qsizetype i = 0; i < ids.size(); i += LockBatch)
        batches << ids.mid(i, LockBatch);
    return batches;
}

void unlockOperations(EngineContext &ctx, const QVariantList &ids)
{
    try {
        KdTransaction transaction(ctx.db);
        for (const QVariantList &batch : inBatches(ids))
            UnLockVouchIDs(ctx, QStringLiteral("ZD"), batch);
        transaction.commit();
    } catch (const KdError &e) {
        ctx.messages.add(QStringLiteral("解除单据加锁失败：") + e.description(), MsgStyle::Warning);
    }
}

// Takes the "ZD" locks of every request's operation at once, all or none:
// false with the reason when one is another user's or the database fails.
bool lockOperations(EngineContext &ctx, const clsZDList &requests, QVariantList &ids)
{
    QSet<QString> seen;   // a list scan per request is quadratic in a large run
    for (long i = 1; i <= requests.Count(); ++i) {
        const QString id = requests.item(i).cCancelNo;
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            ids << id;
        }
    }
    try {
        KdTransaction transaction(ctx.db);
        QSet<QString> held;
        for (const QVariantList &batch : inBatches(ids))
            held += LockVouchIDs(ctx, QStringLiteral("ZD"), QStringLiteral("制单"), ctx.values().cUserName,
                                 GetStationName(), batch);
        if (held.size() < ids.size()) {
            const auto busy = std::find_if(ids.cbegin(), ids.cend(),
                                           [&held](const QVariant &id) { return !held.contains(id.toString()); });
            // Rolled back: none of them stays taken.
            ctx.messages.add(VouchLockRefusal(ctx,
                                              ctx.isReceivables() ? QStringLiteral("该客户已被锁定！")
                                                                  : QStringLiteral("该供应商已被锁定！"),
                                              QStringLiteral("ZD"), busy == ids.cend() ? QVariant() : *busy),
                             MsgStyle::Warning);
            ids.clear();
            return false;
        }
        transaction.commit();
        return true;
    } catch (const KdError &e) {
        ctx.messages.add(QStringLiteral("单据加锁失败：") + e.description(), MsgStyle::Stop);
        ids.clear();
        return false;
    }
}

// What the requests' operations are now: those with a voucher already (as
// HasVoucher tells) and those kept in the ledger rows that were undone since
// the list was read (no row left to make a voucher of), read a few hundred
// a statement.
struct OperationStates
{
    QSet<QString> vouchered;
    QStringList gone;   // their numbers, in the requests' order
};

OperationStates readOperationStates(EngineContext &ctx, const clsZDList &requests)
{
    OperationStates states;
    QSet<QString> booked;
    QSet<QString> present;   // numbers with rows of any code
    QVariantList numbers;
    QSet<QString> listed;
    for (long i = 1; i <= requests.Count(); ++i) {
        const clsZD &request = requests.item(i);
        const QString key = operationKey(request.cProcStyle, request.cCancelNo);
        if (!keptInLedgerRows(request.cProcStyle)) {
            // A provision or note step says itself why it is gone, as its lines are built.
            booked.insert(key);
            if (HasVoucher(ctx, request.cProcStyle, request.cCancelNo))
                states.vouchered.insert(key);
        } else if (!listed.contains(request.cCancelNo)) {
            listed.insert(request.cCancelNo);
            numbers << request.cCancelNo;
        }
    }
    for (qsizetype i = 0; i < numbers.size(); i += IdBatch) {
        const QVariantList batch = numbers.mid(i, IdBatch);
        // The side is tested in the select list: in the condition it lets
        // SQLite walk the whole side along the index that leads with it.
        for (KdReader r = KeptQuery(ctx, QStringLiteral("SELECT DISTINCT cProcStyle, cCancelNo, CASE WHEN cFlag = ?"
                                                        " AND cPZID IS NOT NULL THEN 1 ELSE 0 END AS bMade FROM Ap_Detail"
                                                        " WHERE cCancelNo IN (%1)")
                                             .arg(KdPlaceholders(batch.size())),
                                    QVariantList{ctx.values().cFlag} + batch);
             r.Next();) {
            const QString key = operationKey(r.Text(QStringLiteral("cProcStyle")), r.Text(QStringLiteral("cCancelNo")));
            booked.insert(key);
            present.insert(r.Text(QStringLiteral("cCancelNo")).toUpper());
            if (r.Int(QStringLiteral("bMade")) == 1)
                states.vouchered.insert(key);
        }
    }
    QSet<QString> named;
    for (long i = 1; i <= requests.Count(); ++i) {
        const clsZD &request = requests.item(i);
        // A number booked under other codes only was never booked as this
        // one: not undone, it just builds no line.
        const bool undone = keptInLedgerRows(request.cProcStyle) ? !present.contains(request.cCancelNo.toUpper())
                                                                : !booked.contains(operationKey(request.cProcStyle, request.cCancelNo));
        if (undone && !named.contains(request.cCancelNo)) {
            named.insert(request.cCancelNo);
            states.gone << request.cCancelNo;
        }
    }
    return states;
}

} // namespace

bool MakeVouchers(EngineContext &ctx, clsZDList &requests, VoucherWindow &window,
                  const std::function<void(const QString &group)> &groupSaved)
{
    DropRepeatedRequests(requests);
    QVariantList locked;
    if (!lockOperations(ctx, requests, locked))
        return false;
    OperationStates states;
    try {
        states = readOperationStates(ctx, requests);
    } catch (const KdError &e) {
        ctx.messages.add(e.description(), MsgStyle::Stop);
        unlockOperations(ctx, locked);
        return false;
    }
    // Undone by another user after the list was read: said, not skipped unseen.
    if (!states.gone.isEmpty()) {
        ctx.messages.add(VoucherText::OperationGone.arg(states.gone.join(QStringLiteral("、"))), MsgStyle::Information);
        unlockOperations(ctx, locked);
        return false;
    }
    const QSet<QString> &vouchered = states.vouchered;
    QHash<QDate, QString> dateRefusals;   // the requests share a few dates
    for (long i = 1; i <= requests.Count(); ++i) {
        clsZD &request = requests.item(i);
        // A list read before another user made the voucher must not make a second one.
        if (vouchered.contains(operationKey(request.cProcStyle, request.cCancelNo))) {
            ctx.messages.add(VoucherText::AlreadyMade, MsgStyle::Information);
            unlockOperations(ctx, locked);
            return false;
        }
        if (!request.dBillDate.isValid())
            request.dBillDate = ctx.values().dLoginDate;
        if (!dateRefusals.contains(request.dBillDate))
            dateRefusals.insert(request.dBillDate, VoucherDateRefusal(ctx, request.dBillDate));
        if (const QString refusal = dateRefusals.value(request.dBillDate); !refusal.isEmpty()) {
            ctx.messages.add(refusal, MsgStyle::Warning);
            unlockOperations(ctx, locked);
            return false;
        }
    }
    bool built = false;
    try {
        built = BuildZDLines(ctx, requests);
        if (built) {
            VoucherHost host(ctx);
            if (groupSaved)
                host.onSaved = [&](const GlVoucher &voucher) { groupSaved(host.GroupOfVoucher(voucher.coutno_id)); };
            host.LoadZZPz(window);
        }
    } catch (const KdError &e) {
        ctx.messages.add(e.description(), MsgStyle::Stop);
        built = false;
    }
    unlockOperations(ctx, locked);
    return built;
}

bool MakeRedPz(EngineContext &ctx, const QString &voucherId, VoucherWindow &window, bool *saved)
{
    const QString number = StageRedVoucher(ctx, voucherId);
    if (number.isEmpty())
        return false;
    VoucherHost host(ctx);
    host.bHC = true;
    host.cPZid = voucherId;
    host.LoadZZPz(window);
    ctx.db.Execute(QStringLiteral("DELETE FROM VouchTmpTable WHERE iSessionId = ? AND coutno_id = ?"),
                   {ZDWork::sessionId(ctx), number});
    if (saved)
        *saved = host.bSave;
    return true;
}

bool ModifyPz(EngineContext &ctx, const QString &voucherId, VoucherWindow &window)
{
    const QDate date =
        ctx.db.Scalar(QStringLiteral("SELECT MIN(dbill_date) FROM GL_accvouch WHERE coutno_id = ?"), {voucherId}).toDate();
    const GlVoucherHead head = ReadGlVoucherHead(ctx, voucherId, date);
    if (!head.found) {
        ctx.messages.add(QStringLiteral("凭证未发现！"), MsgStyle::Stop);
        return false;
    }
    // Held from before the refusals until the window closes, as a deletion
    // holds it: nobody else changes, deletes or reverses the voucher meanwhile.
    if (!LockGlVoucher(ctx, head, QStringLiteral("凭证修改")))
        return false;
    const auto unlock = qScopeGuard([&] { UnlockGlVoucher(ctx, head); });
    if (const QString refusal = VoucherChangeRefusal(ctx, voucherId, date, QStringLiteral("修改")); !refusal.isEmpty()) {
        ctx.messages.add(refusal, MsgStyle::Information);
        return false;
    }
    // The window reads the lines with their line numbers marked in memory
    // (LoadGlVoucherToChange): nothing is written before a save.
    VoucherHost host(ctx);
    host.bModify = true;
    host.cPZid = voucherId;
    host.held = GlVoucherHold(head);
    host.LoadZZPz(window);
    return true;
}
