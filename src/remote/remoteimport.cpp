/*
 * Reads settlement documents from a transfer file into the account. ImportBills first refuses a
 * file that holds documents of the other side, or whose compared options differ from the
 * account's. It then works through the list in batches of kImportBatch marked documents. Each
 * batch runs in its own account transaction under the posting lock; the first batch also merges
 * the base data, calls documentsBegin and builds the Importer. For each document, importBill reads
 * the file row, checks it in refusal and its helpers, and calls WriteCloseBill to add it or
 * overwrite an earlier received copy. After each batch commits, writeMarks records every outcome
 * in the file's own transaction.
 */
#include "remote/remoteimport.h"

#include "common/archivelookups.h"
#include "common/currency.h"
#include "common/enginecontext.h"
#include "common/processnumbers.h"
#include "common/refkinds.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "common/vouchlocks.h"
#include "db/archiverules.h"
#include "documents/documentlookups.h"
#include "kit/kdbillno.h"
#include "kit/kderror.h"
#include "kit/kdtextwidths.h"
#include "kit/kdvalues.h"
#include "ledger/posting.h"
#include "remote/basedatamerge.h"
#include "remote/transferfile.h"
#include "settlement/jsdhead.h"
#include "settlement/jsdstore.h"

#include <cmath>
#include <optional>

using TransferFile::Row;
using TransferFile::textOf;

namespace {

// Passed as the kind to IsLeafCode by leafRefusal.
constexpr int kDepartmentKind = 9;
constexpr int kSettleStyleKind = 16;
// Documents written per transaction: the posting lock is free between
// two batches, so a long import holds up no other clerk for long.
constexpr int kImportBatch = 200;

// The file's text columns of a document with their captions, checked and
// written trimmed.
const struct { const char *column, *caption; } kBillTexts[] = {
    {"cVouchID", "单据号"},      {"cDwCode", "单位编码"},     {"cDeptCode", "部门编码"},     {"cPerson", "业务员编码"},
    {"cSSCode", "结算方式编码"}, {"cNoteNo", "票据号"},       {"cCoVouchType", "对应单据类型"}, {"cCoVouchID", "对应单据号"},
    {"cDigest", "摘要"},         {"cBankAccount", "银行账号"}, {"cexch_name", "币种"},         {"cOperator", "录入人"},
    {"cCode", "科目编码"},       {"csItemCode", "项目编码"},
};

// A number as the account compares it: without regard to case.
QString numberKey(const QString &type, const QString &number)
{
    // The tab keeps type and number apart, and both are lower-cased. ("48", "AB1") and ("48",
    // "ab1") give the same key, "48\tab1".
    return type.toLower() + QLatin1Char('\t') + number.toLower();
}

// One imported or refused document, as writeMarks records it in the file.
struct Outcome
{
    // Zero when the list row matched no file row.
    qint64 fileRow = 0;
    bool imported = false;
    // The refusal text, or 追加 / 覆盖 for an added or overwritten document.
    QString cMsg;
};

// An amount of a file row: Null counts as 0, anything but whole
// ten-thousandths cannot be read.
bool readAmount(const Row &f, const QString &column, Money *amount)
{
    const QVariant value = f.value(column);
    // An absent value is read only when its companion column, named with a "_type" suffix, says
    // "null". iamount absent with iamount_type "null" reads as 0, which amountRefusal then refuses
    // as not above zero.
    if (Variants::isAbsent(value)) {
        *amount = Money();
        return textOf(f, column + QStringLiteral("_type")) == QLatin1String("null");
    }
    *amount = KdValues::amount(value, column);
    return true;
}

bool isLocal(const EngineContext &ctx, const QString &currency)
{
    // An empty currency counts as local. The local name is compared trimmed and without regard to
    // case.
    return currency.isEmpty() || currency.compare(ctx.values().cLocalExchName.trimmed(), Qt::CaseInsensitive) == 0;
}

// A rate the file holds as a number; a text or a blob is none.
bool readRate(const QVariant &value, double *rate)
{
    const int type = value.metaType().id();
    // The check is by stored type, so even a numeric text is refused. Non-finite numbers pass here
    // and are checked by amountRefusal.
    if (type == QMetaType::QString || type == QMetaType::QByteArray)
        return false;
    *rate = KdValues::number(value);
    return true;
}

class Importer
{
public:
    Importer(EngineContext &ctx, KdDatabase &file);
    Outcome importBill(const TransferListRow &listRow);

private:
    QString refusal(const Row &fileRow, const Row &accountRow);
    QString subjectRefusal(const QString &code);
    QString leafRefusal(const QString &code, const QString &found, int kind, const QString &archive);
    QString amountRefusal(const Row &fileRow);
    QString textRefusal(const Row &fileRow);
    QString subjectCurrencyRefusal(const Row &fileRow);
    bool carriesThisStation(const QString &number) const;
    Row fileRow(const TransferListRow &listRow);

    EngineContext &m_ctx;
    KdDatabase &m_file;
    // Filled once from the whole file, so a duplicate is caught whichever of its rows the list
    // marks.
    QHash<QString, qint64> m_firstRowOfNumber;   // numberKey: the file's first row with it
};

Importer::Importer(EngineContext &ctx, KdDatabase &file) : m_ctx(ctx), m_file(file)
{
    // Rows are read in rowid order and the first occurrence of a key wins. Numbers are trimmed
    // here as textOf trims them in refusal, so the keys agree.
    for (KdReader r = m_file.Query(QStringLiteral("SELECT rowid AS iFileRow, cVouchType, cVouchID FROM Ap_CloseBill"
                                                  " ORDER BY rowid"));
         r.Next();) {
        const QString key = numberKey(r.Text(QStringLiteral("cVouchType")).trimmed(), r.Text(QStringLiteral("cVouchID")).trimmed());
        if (!m_firstRowOfNumber.contains(key))
            m_firstRowOfNumber.insert(key, r.Long(QStringLiteral("iFileRow")));
    }
}

Row Importer::fileRow(const TransferListRow &listRow)
{
    // A receive-list row names its file row directly. Otherwise the first file row with that type
    // and number is used.
    if (listRow.fileRow > 0)
        return TransferFile::firstRow(m_file, TransferFile::receivedBillsSql() + QStringLiteral(" WHERE rowid = ?"),
                                      {listRow.fileRow});
    return TransferFile::firstRow(m_file,
                                  TransferFile::receivedBillsSql()
                                      + QStringLiteral(" WHERE cVouchType = ? AND cVouchID = ? ORDER BY rowid LIMIT 1"),
                                  {listRow.cVouchType, listRow.cVouchID});
}

// Returns the first failed check's message, or an empty string. `a` is the account's copy of the
// same number and flag, empty for a new document.
QString Importer::refusal(const Row &f, const Row &a)
{
    const QString type = textOf(f, "cVouchType");
    if (type != QLatin1String("48") && type != QLatin1String("49"))
        return QStringLiteral("单据类型不合法");
    if (textOf(f, "cVouchID").isEmpty())
        return QStringLiteral("单据号不能为空");
    if (const QString why = textRefusal(f); !why.isEmpty())
        return why;
    // a second file row with the number of an earlier one
    if (m_firstRowOfNumber.value(numberKey(type, textOf(f, "cVouchID"))) != KdValues::whole(f.value(QStringLiteral("ifilerow"))))
        return QStringLiteral("单据号重复");
    if (!a.isEmpty()) {
        // An account document that was not received is never overwritten.
        if (!KdValues::flag(a.value(QStringLiteral("breceived"))))
            return QStringLiteral("单据号重复");
        if (!textOf(a, "cCancelMan").isEmpty())
            return QStringLiteral("单据做过后续处理");
        // The overwrite moves the copy out of its own month as well.
        if (!IsPeriodOpen(m_ctx, int(KdValues::whole(a.value(QStringLiteral("iperiod"))))))
            return QStringLiteral("会计月份不合法");
    }
    const QVariant dateValue = f.value(QStringLiteral("dvouchdate"));
    if (!Variants::isAbsent(dateValue) && !ArchiveRules::ExactDate(dateValue).isValid())
        return QStringLiteral("单据日期不合法");
    // An absent date gives an invalid date and period 0, which must still pass IsPeriodOpen and
    // match the file's iperiod.
    const QDate date = ArchiveRules::ExactDate(dateValue);
    const int p = date.isValid() ? PeriodOf(m_ctx, date) : 0;
    // closed months as the close wrote them: the import may outlast a session's values
    if (!IsPeriodOpen(m_ctx, p) || KdValues::whole(f.value(QStringLiteral("iperiod"))) != p)
        return QStringLiteral("会计月份不合法");
    // An empty counterparty code is looked up too, so it must resolve to a name as well.
    if (GetDwName(m_ctx, textOf(f, "cDwCode")).isEmpty())
        return m_ctx.isReceivables() ? QStringLiteral("客户不合法") : QStringLiteral("供应商不合法");
    const QString dep = textOf(f, "cDeptCode");
    if (!dep.isEmpty())
        if (const QString why = leafRefusal(dep, GetDepName(m_ctx, dep, 1), kDepartmentKind, QStringLiteral("部门"));
            !why.isEmpty())
            return why;
    if (const QString person = textOf(f, "cPerson"); !person.isEmpty() && GetPersonName(m_ctx, person, 1).isEmpty())
        return QStringLiteral("业务员不合法");
    if (const QString why = subjectRefusal(textOf(f, "cCode")); !why.isEmpty())
        return why;
    const QString ss = textOf(f, "cSSCode");
    if (!ss.isEmpty())
        if (const QString why = leafRefusal(ss, GetSSName(m_ctx, ss, 1), kSettleStyleKind, QStringLiteral("结算方式"));
            !why.isEmpty())
            return why;
    // The local currency is the account's own, not a row of the currency archive.
    if (const QString exch = textOf(f, "cexch_name");
        !isLocal(m_ctx, exch) && GetExchName(m_ctx, exch, 0).isEmpty())
        return QStringLiteral("币种不合法");
    if (const QString why = subjectCurrencyRefusal(f); !why.isEmpty())
        return why;
    if (const QString item = textOf(f, "csItemCode"); !item.isEmpty()) {
        // The item class comes from the account's subject, not the file's. subjectRefusal has
        // already required the two to match.
        const QString itemClass = GetFileSubject(m_ctx.db, textOf(f, "cCode")).cItemClass;
        if (!TransferFile::isItemClassCode(itemClass) || ItemCodeName(m_ctx, itemClass, item, 0).isEmpty())
            return QStringLiteral("项目不合法");
    }
    // Amounts are checked last, after every code they depend on is known.
    return amountRefusal(f);
}

// A code of a coded archive must be known here (`found` is its lookup)
// and a leaf.
QString Importer::leafRefusal(const QString &code, const QString &found, int kind, const QString &archive)
{
    // An unknown code is refused before the leaf test.
    if (found.isEmpty())
        return archive + QStringLiteral("不合法");
    if (!IsLeafCode(m_ctx, code, kind))
        return archive + QStringLiteral("非末级");
    return {};
}

QString Importer::subjectRefusal(const QString &code)
{
    // A document without a subject passes this check.
    if (code.isEmpty())
        return {};
    const TransferSubject here = GetFileSubject(m_ctx.db, code);
    // Every field sameAs compares must agree between the account's Code row and the file's. A
    // subject missing here has an empty cCode.
    if (here.cCode.isEmpty() || !here.sameAs(GetFileSubject(m_file, code)))
        return QStringLiteral("科目不合法或其辅助信息不一致");
    // bEnd is not part of sameAs, so a leaf is required only here.
    if (!here.bEnd)
        return QStringLiteral("科目非末级");
    // as on the card: the ledger's control subjects take no settlement
    if (here.cCtrlSys.compare(QLatin1String("AP"), Qt::CaseInsensitive) == 0
        || here.cCtrlSys.compare(QLatin1String("AR"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("结算科目不能是应收或应付受控科目");
    return {};
}

// The texts as the settlement card takes them: texts, without NUL, each
// within its column's width.
QString Importer::textRefusal(const Row &f)
{
    QList<KdTextWidths::Text> texts;
    // Absent values are skipped; others are trimmed, as WriteCloseBill will write them.
    for (const auto &t : kBillTexts) {
        const QString column = QLatin1String(t.column);
        const QVariant value = f.value(column.toLower());
        const QString caption = QString::fromUtf8(t.caption);
        if (Variants::isAbsent(value))
            continue;
        // A blob, or a text holding a NUL character, is refused before its width is measured.
        if (value.metaType().id() == QMetaType::QByteArray || value.toString().contains(QChar(0)))
            return caption + QStringLiteral("不是合法的文本");
        texts.append({column, value.toString().trimmed(), caption});
    }
    // Measured against the account's Ap_CloseBill column widths, with each caption for the
    // message.
    return KdTextWidths::Check(m_ctx.db, QStringLiteral("Ap_CloseBill"), texts, QString());
}

// A subject kept in one currency takes documents of that currency only,
// as on the card; a subject without one is the local currency's.
QString Importer::subjectCurrencyRefusal(const Row &f)
{
    const QString code = textOf(f, "cCode");
    if (code.isEmpty())
        return {};
    const QString local = m_ctx.values().cLocalExchName.trimmed();
    const QString own = GetFileSubject(m_ctx.db, code).cExchName;
    const QString currency = textOf(f, "cexch_name");
    // Both sides fall back to the local currency. A subject without a currency and a document with
    // an empty one pass. A subject kept in a foreign currency with a document of no currency
    // compares the foreign name with the local one and fails.
    if ((own.isEmpty() ? local : own).compare(currency.isEmpty() ? local : currency, Qt::CaseInsensitive) != 0)
        return QStringLiteral("币种与结算科目不一致");
    return {};
}

// The amounts and the rate as the settlement card takes them: readable,
// within what a money column holds, above zero, and the local amount the
// original one converted at the rate, up to its rounding.
QString Importer::amountRefusal(const Row &f)
{
    Money amount, amount_f;
    // Either amount unreadable refuses the document, before any range check.
    if (!readAmount(f, QStringLiteral("iamount"), &amount) || !readAmount(f, QStringLiteral("iamount_f"), &amount_f))
        return QStringLiteral("金额必须是数字");
    if (!amount.fitsColumn() || !amount_f.fitsColumn())
        return QStringLiteral("金额已超出允许范围");
    if (amount <= Money() || amount_f <= Money())
        return QStringLiteral("金额必须大于零");
    const QString currency = textOf(f, "cexch_name");
    const bool local = isLocal(m_ctx, currency);
    const QVariant rateValue = f.value(QStringLiteral("iexchrate"));
    // An absent rate stays 1.0, which a local document accepts and a foreign one refuses just
    // below.
    double rate = 1.0;
    if (!Variants::isAbsent(rateValue) && !readRate(rateValue, &rate))
        return QStringLiteral("汇率必须是数字");
    // A local document may carry no rate other than exactly 1.0.
    if (local && rate != 1.0)
        return QStringLiteral("本币单据的汇率必须为1");
    if (!local && (Variants::isAbsent(rateValue) || !std::isfinite(rate) || rate <= 0))
        return QStringLiteral("汇率必须大于零");
    // Only the message is used; the helper's own text is replaced.
    if (!local && !JsdLocalAmountRefusal(m_ctx, currency, amount_f.toDouble(), rate).isEmpty())
        return QStringLiteral("金额已超出允许范围");
    bool converted = true;
    // The expected local amount is rounded at 2 decimals. The local amount may differ from it by
    // up to Money::Scale / 100 units. With Scale units to one, amount_f 100 at rate 6.5 expects
    // 650.00: 650.01 passes, and 650.02 is refused.
    const Money expected = CalcNatAmount(m_ctx, amount_f, currency, rate, 2, &converted);
    if (!converted || (amount - expected).abs() > Money::fromUnits(Money::Scale / 100))
        return QStringLiteral("本币金额与原币金额、汇率不符");
    return {};
}

// A number under this station's id is one of this station's range,
// whoever numbered it.
bool Importer::carriesThisStation(const QString &number) const
{
    // An empty station id means no number is this station's.
    const QString id = m_ctx.values().cRemoteID;
    return !id.isEmpty() && number.startsWith(id);
}

Outcome Importer::importBill(const TransferListRow &listRow)
{
    const Row f = fileRow(listRow);
    // The file row is taken from f, so an empty f leaves it 0 with imported false and an empty
    // message.
    Outcome out{KdValues::whole(f.value(QStringLiteral("ifilerow"))), false, {}};
    if (f.isEmpty())
        return out;
    const QString type = textOf(f, "cVouchType");
    const QString number = textOf(f, "cVouchID");
    // The account's copy of this number on this side. Its three columns are all that refusal
    // reads.
    const Row a = TransferFile::firstRow(
        m_ctx.db,
        QStringLiteral("SELECT bReceived, cCancelMan, iPeriod FROM Ap_CloseBill WHERE cVouchType = ? AND cVouchID = ?"
                       " AND cFlag = ?"),
        {type, number, m_ctx.values().cFlag});
    out.cMsg = refusal(f, a);
    if (!out.cMsg.isEmpty())
        return out;
    const bool isNew = a.isEmpty();
    // A new document in this station's range moves its counters past it, so later numbering does
    // not repeat it.
    if (isNew && carriesThisStation(number))
        RaiseCancelNo(m_ctx, type, number);
    // False only on an overwrite whose row no longer meets the update's conditions.
    if (!WriteCloseBill(m_ctx, f, isNew)) {
        out.cMsg = QStringLiteral("单据做过后续处理");
        return out;
    }
    out.imported = true;
    out.cMsg = isNew ? QStringLiteral("追加") : QStringLiteral("覆盖");
    return out;
}

// The marks of one run, written after the account kept its documents.
// The marks of one batch, written after the account kept its documents;
// the first batch of a run clears the marks of an earlier one.
void writeMarks(KdDatabase &file, const QVector<Outcome> &outcomes, bool firstBatch)
{
    // Its own file transaction, apart from the account's, which has already committed.
    KdTransaction transaction(file);
    // The first batch clears iImported on every row, so rows from an earlier run lose their old
    // marks. cMsg is overwritten only for rows of this run.
    if (firstBatch)
        file.Execute(QStringLiteral("UPDATE Ap_CloseBill SET iImported = NULL"));
    for (const Outcome &o : outcomes)
        file.Execute(QStringLiteral("UPDATE Ap_CloseBill SET iImported = ?, cMsg = ? WHERE rowid = ?"),
                     {o.imported ? 1 : 0, o.cMsg, o.fileRow});
    transaction.commit();
}

// A file of the other side would write documents this side does not keep.
bool fileOfThisSide(const EngineContext &ctx, KdDatabase &file)
{
    // A row whose cFlag, upper-cased and with Null as empty, differs from the session's makes the
    // file foreign. An empty file passes.
    return !file.Scalar(QStringLiteral("SELECT 1 FROM Ap_CloseBill WHERE COALESCE(upper(cFlag), '') <> ? LIMIT 1"),
                        {ctx.values().cFlag.toUpper()})
                .isValid();
}

} // namespace

// bEnd is not compared; subjectRefusal checks it apart.
bool TransferSubject::sameAs(const TransferSubject &o) const
{
    return cCode == o.cCode && cCodeName == o.cCodeName && cClass == o.cClass && cExchName == o.cExchName
           && cMeasure == o.cMeasure && bDept == o.bDept && bPerson == o.bPerson && bCusSubj == o.bCusSubj
           && bVenSubj == o.bVenSubj && cItemClass == o.cItemClass && cCtrlSys == o.cCtrlSys;
}

// Serves both the account and the file. A missing subject gives a default struct, whose empty
// cCode marks it missing.
TransferSubject GetFileSubject(KdDatabase &db, const QString &code)
{
    TransferSubject s;
    const Row row = TransferFile::firstRow(db, QStringLiteral("SELECT * FROM Code WHERE ccode = ?"), {code});
    if (row.isEmpty())
        return s;
    s.cCode = textOf(row, "ccode");
    s.cCodeName = textOf(row, "ccode_name");
    s.cClass = textOf(row, "cclass");
    s.cExchName = textOf(row, "cexch_name");
    s.cMeasure = textOf(row, "cmeasure");
    // cass_item is the item class and cother the controlling system that subjectRefusal tests for
    // AP and AR.
    s.cItemClass = textOf(row, "cass_item");
    s.cCtrlSys = textOf(row, "cother");
    s.bDept = KdValues::flag(row.value(QStringLiteral("bdept")));
    s.bPerson = KdValues::flag(row.value(QStringLiteral("bperson")));
    s.bCusSubj = KdValues::flag(row.value(QStringLiteral("bcus")));
    s.bVenSubj = KdValues::flag(row.value(QStringLiteral("bsup")));
    s.bEnd = KdValues::flag(row.value(QStringLiteral("bend")));
    return s;
}

bool CheckAccOption(EngineContext &ctx, KdDatabase &file, QString &name)
{
    static const QString sql = QStringLiteral("SELECT * FROM AccInformation WHERE cSysID = 'AA' AND cName = ?");
    const Row fileRow = TransferFile::firstRow(file, sql, {name});
    // An option the export did not write fails the whole import before any document is read.
    if (fileRow.isEmpty())
        throw KdError(QStringLiteral("传输文件中没有选项%1").arg(name));
    const QString theirs = textOf(fileRow, "cValue");
    // cBaseExch has no AccInformation row in the account, so the session's trimmed local currency
    // stands for it. A missing account option reads as empty.
    const QString ours = name == QLatin1String("cBaseExch") ? ctx.values().cLocalExchName.trimmed()
                                                            : textOf(TransferFile::firstRow(ctx.db, sql, {name}), "cValue");
    // The name is replaced by the file's caption, for the caller's message.
    name = textOf(fileRow, "cCaption");
    // Exact comparison, case and spaces included.
    return theirs == ours;
}

void RaiseCancelNo(EngineContext &ctx, const QString &cVouchType, const QString &cVouchID)
{
    // Type 48 maps to "R", and any other type to "P".
    const QString kind = cVouchType == QLatin1String("48") ? QStringLiteral("R") : QStringLiteral("P");
    // Only a ten-digit number also raises the numeric counter.
    if (IsTenDigitNumber(cVouchID))
        RaiseCancelNo(ctx, cVouchID.toLongLong(), kind, ctx.values().cFlag);
    // the settlement card's own numbering passes over it from now on
    KdBillNo billNo(ctx.db);
    billNo.CheckNumber(GetJsdCardKey(ctx.values().cFlag, cVouchType), cVouchID, true);
}

bool WriteCloseBill(EngineContext &ctx, const TransferFile::Row &f, bool bNew)
{
    // the texts as the checks read them: trimmed, Null when empty
    const auto text = [&f](const char *column) { return EmptyToNull(textOf(f, QString::fromLatin1(column))); };
    const QVariant amount = QVariant::fromValue(KdValues::amount(f.value(QStringLiteral("iamount")), QStringLiteral("iAmount")));
    const QVariant amount_f =
        QVariant::fromValue(KdValues::amount(f.value(QStringLiteral("iamount_f")), QStringLiteral("iAmount_f")));
    const QDate date = ArchiveRules::ExactDate(f.value(QStringLiteral("dvouchdate")));
    // A local document is always written at rate 1.0, whatever the file holds.
    const double rate = isLocal(ctx, textOf(f, "cexch_name")) ? 1.0 : KdValues::number(f.value(QStringLiteral("iexchrate")));
    // The order must match `columns` one for one: 20 values for 20 columns. Both amounts appear
    // twice, once for iAmount / iAmount_f and once for iRAmount / iRAmount_f.
    const QVariantList values{date,
                              KdValues::whole(f.value(QStringLiteral("iperiod"))),
                              text("cDwCode"),
                              text("cDeptCode"),
                              text("cPerson"),
                              text("cSSCode"),
                              text("cNoteNo"),
                              text("cCoVouchType"),
                              text("cCoVouchID"),
                              text("cDigest"),
                              text("cBankAccount"),
                              text("cexch_name"),
                              rate,
                              amount,
                              amount_f,
                              text("cOperator"),
                              text("cCode"),
                              text("csItemCode"),
                              amount,
                              amount_f};
    static const QString columns = QStringLiteral(
        "dVouchDate, iPeriod, cDwCode, cDeptCode, cPerson, cSSCode, cNoteNo, cCoVouchType, cCoVouchID, cDigest,"
        " cBankAccount, cexch_name, iExchRate, iAmount, iAmount_f, cOperator, cCode, csItemCode, iRAmount, iRAmount_f");
    const QVariantList key{textOf(f, "cVouchType"), textOf(f, "cVouchID"), ctx.values().cFlag};
    if (bNew) {
        // The placeholders cover the values and the key, 23 in all; bReceived and cSrcFlag are
        // literals.
        ctx.db.Execute(QStringLiteral("INSERT INTO Ap_CloseBill (%1, cVouchType, cVouchID, cFlag, bReceived, cSrcFlag)"
                                      " VALUES (%2, 1, 'A')")
                           .arg(columns, KdPlaceholders(values.size() + key.size())),
                       values + key);
        return true;
    }
    QStringList sets;
    // The SET list is built from the same column text, so the values bind in the same order, with
    // the key after them.
    for (const QString &column : columns.split(QLatin1Char(',')))
        sets << column.trimmed() + QStringLiteral(" = ?");
    // Only a received document that nothing has used since is overwritten.
    return ctx.db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET %1, bReceived = 1, cSrcFlag = 'A'"
                                         " WHERE cVouchType = ? AND cVouchID = ? AND cFlag = ? AND bReceived = 1"
                                         " AND COALESCE(cCancelMan, '') = ''")
                              .arg(sets.join(QStringLiteral(", "))),
                          values + key)
           == 1;
}

// The file checks run before any lock or transaction, so a refused file writes nothing to either
// database.
bool ImportBills(EngineContext &ctx, KdDatabase &file, const QVector<TransferListRow> &rows,
                 const std::function<void(int)> &progress, const std::function<void()> &documentsBegin)
{
    // After a batch was kept, the message says how much of the run was.
    const auto fail = [&ctx](const QString &why, int imported = 0) {
        QString text = QStringLiteral("数据导入未成功,原因是[") + why + QLatin1Char(']');
        if (imported > 0)
            text += QStringLiteral("。此前已导入%1张单据，已在传输文件中标记。").arg(imported);
        ctx.messages.add(text, MsgStyle::Information);
        return false;
    };
    try {
        if (!fileOfThisSide(ctx, file)) {
            ctx.messages.add(ctx.isReceivables() ? QStringLiteral("传输文件中有非应收系统的单据，不能导入！")
                                                 : QStringLiteral("传输文件中有非应付系统的单据，不能导入！"),
                             MsgStyle::Information);
            return false;
        }
        // cBaseExch is compared first, then the side's compared options. The first mismatch stops
        // the import with its caption.
        QStringList options{QStringLiteral("cBaseExch")};
        options += ComparedOptions(ctx.isReceivables());
        for (QString name : options) {
            if (!CheckAccOption(ctx, file, name)) {
                ctx.messages.add(name + QStringLiteral("不一致，不能导入！"), MsgStyle::Information);
                return false;
            }
        }
    } catch (const KdError &e) {
        return fail(e.description());
    }
    // Batches of documents, each in a transaction of its own under the
    // posting lock (postings and write-offs wait: what the checks read
    // stays so until the commit), the base data with the first. The lock
    // is free between two batches.
    std::optional<Importer> importer;
    int next = 0;
    int imported = 0;
    // `first` forces one pass even for an empty list, so the base data is still merged and the old
    // marks are cleared.
    for (bool first = true; first || next < rows.size(); first = false) {
        QVector<Outcome> outcomes;
        try {
            // The lock is taken per batch and freed when the iteration ends.
            NamedTaskLock lock(ctx, TaskLock::Posting);
            if (!lock.granted())
                return fail(lock.refusal(PostText::LockBusy), imported);
            KdTransaction transaction(ctx.db);
            if (first) {
                MergeBaseData(ctx, file);
                if (documentsBegin)
                    documentsBegin();
                // Built after the merge and inside the first transaction. Later batches reuse its
                // duplicate map.
                importer.emplace(ctx, file);
            }
            // Only marked rows count toward the batch, while every row advances `next` and
            // progress. 450 marked rows run as 200, 200 and 50.
            for (int done = 0; next < rows.size() && done < kImportBatch; ++next) {
                if (rows[next].marked) {
                    outcomes << importer->importBill(rows[next]);
                    ++done;
                }
                if (progress)
                    progress(next + 1);
            }
            transaction.commit();
        } catch (const KdError &e) {
            // Only this batch rolls back. Earlier batches stay in the account, and their marks are
            // already in the file.
            return fail(e.description(), imported);
        }
        for (const Outcome &o : outcomes)
            imported += o.imported ? 1 : 0;
        try {
            writeMarks(file, outcomes, first);
        } catch (const KdError &e) {
            // Failing to write the marks warns only; the documents stay and the next batch
            // proceeds.
            ctx.messages.add(QStringLiteral("单据已导入，但传输文件中的导入标记未能写入,原因是[") + e.description()
                                 + QLatin1Char(']'),
                             MsgStyle::Warning);
        }
    }
    return true;
}
