/*
 * Builds the voucher lines of write-off operations from their ledger rows in Ap_Detail, choosing
 * each line's subject by the kind of document the row stands on. ReadAheadWriteOffs reads, in a
 * few statements for a whole batch of requests, their ledger rows and the heads and settlement
 * rows of the documents those rows touch, and keeps them under RunKey keys through RunKeepRows.
 * writeOffRows, documentHead and runJsdCode first look there through RunRows and query on their
 * own only when nothing was kept, so the read-ahead is optional but must run before the builds it
 * is meant to spare. BuildWriteOffLines then walks one request's rows, asks GetWriteOffRowCode for
 * each subject, merges adjacent iFlag 6 rows into one line and appends the lines to the list.
 */
#include "detailrows.h"
#include "keptsql.h"
#include "linebuilders.h"

#include "common/bytestring.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/values.h"
#include "common/vouchkinds.h"
#include "zdstaging.h"

#include <QHash>
#include <QPair>
#include <optional>

namespace {

// Kinds of kept rows that prefix the RunKey keys, so one document pair can be kept both as a head
// and as a settlement without the two lists replacing each other.
const QString kWriteOffRows = QStringLiteral("writeoff");
const QString kDocumentHead = QStringLiteral("dochead");
const QString kSettlement = QStringLiteral("closebill");

// The head of an invoice or a payable/receivable document with its subject
// (cHeadCode or cCode), item class and item: read ahead for the run, or read
// now; none when the document is not found.
std::optional<DetailRow> documentHead(EngineContext &ctx, int kind, const QString &type, const QString &id)
{
    // A kept empty list means the pair was read ahead and not found, so the answer is none with no
    // query at all.
    if (const QList<DetailRow> *ahead = RunRows(RunKey(kDocumentHead, type, id)))
        return ahead->isEmpty() ? std::nullopt : std::optional<DetailRow>(ahead->first());
    // The kind picks the table: anything other than a sale or purchase invoice is read from
    // Ap_Vouch. The subject comes back as cHeadCode or cCode, and callers read it by that name.
    KdReader r;
    if (kind == VouchKind::SaleInvoice)
        r = ctx.db.Query(QStringLiteral("SELECT cItem_Class, cItemCode, cHeadCode FROM SaleBillVouch WHERE cVouchType = ? AND cSBVCode = ?"),
                         {type, id});
    else if (kind == VouchKind::PurInvoice)
        r = ctx.db.Query(QStringLiteral("SELECT cItem_Class, cItemCode, cHeadCode FROM PurBillVouch WHERE cPBVBillType = ? AND cPBVCode = ?"),
                         {type, id});
    else
        r = KeptQuery(ctx, QStringLiteral("SELECT cItem_Class, cItemCode, cCode FROM Ap_Vouch WHERE cVouchType = ?"
                                          " AND cVouchID = ?"),
                           {type, id});
    DetailColumns::Shared columns;
    // Only the first matching row counts, the same row readAheadPairs keeps for heads.
    return r.Next() ? std::optional<DetailRow>(DetailRow::of(r, columns)) : std::nullopt;
}

// The settlement's subject (GetJsdCode) from its rows read ahead for the
// run, picked as GetJsdCode's statement picks them.
QString runJsdCode(EngineContext &ctx, const QString &dwCode, const QString &type, const QString &id, bool prepay,
                   QString &payer, QString &itemClass, QString &itemCode, QString &side)
{
    // The kept rows were read for the session's cFlag only, so a request for another side, or a
    // settlement with nothing kept, goes to GetJsdCode's own statement.
    const QList<DetailRow> *ahead = RunRows(RunKey(kSettlement, type, id));
    if (!ahead || !(side.isEmpty() || side == ctx.values().cFlag))
        return GetJsdCode(ctx, dwCode, type, id, prepay, payer, itemClass, itemCode, side);
    // An empty side is filled with the session's, and the caller sees it through the reference.
    if (side.isEmpty())
        side = ctx.values().cFlag;
    // The kept rows are in Auto_ID order; the first row that passes both tests decides the
    // subject.
    for (const DetailRow &row : *ahead) {
        // A null pay-for mark or counterparty matches nothing, as in SQL.
        const QVariant payFor = row.Value(QStringLiteral("iPayForOther"));
        const QVariant dw = row.Value(QStringLiteral("cDwCode"));
        // Rows whose iPayForOther is null or 1 never decide.
        if (payFor.isNull() || row.Int(QStringLiteral("iPayForOther")) == 1)
            continue;
        const bool ofDw = !dw.isNull() && row.Text(QStringLiteral("cDwCode")).compare(dwCode, Qt::CaseInsensitive) == 0;
        // A row with iPayForOther 0 passes whatever its counterparty; any other value passes only
        // when cDwCode equals dwCode ignoring case, e.g. "c01" passes for "C01", while a null
        // cDwCode never does.
        if (!ofDw && row.Int(QStringLiteral("iPayForOther")) != 0)
            continue;
        // Item classes of subjects come from the run's cache rather than a query of their own.
        return JsdCodeOfRow(ctx, row.map(), prepay, payer, itemClass, itemCode, side,
                            [&](const QString &code) { return RunSubjItemClass(ctx, code); });
    }
    // No row passes: an empty subject, with no fallback query.
    return {};
}

// The document a write-off's ledger row stands on: its own, or the one it settles.
QPair<QString, QString> rowDocument(const DetailRow &row)
{
    // A row whose type equals its co-type stands on its own document; otherwise it stands on the
    // document it settles. BuildWriteOffLines pairs rows the same way, so the pairs read ahead
    // match the ones it later asks for.
    const bool own = row.text("cVouchType") == row.text("cCoVouchType");
    return own ? qMakePair(row.text("cVouchType"), row.text("cVouchID"))
               : qMakePair(row.text("cCoVouchType"), row.text("cCoVouchID"));
}

// The ledger rows of one operation: the kept list when one exists (even an empty one), or a read
// of its own.
QList<DetailRow> writeOffRows(EngineContext &ctx, const clsZD &request)
{
    if (const QList<DetailRow> *ahead = RunRows(RunKey(kWriteOffRows, request.cProcStyle, request.cCancelNo)))
        return *ahead;
    QList<DetailRow> rows;
    DetailColumns::Shared columns;
    // The order, flag descending then Auto_ID, is the same as ReadAheadWriteOffs's, so both paths
    // build the same lines; it also keeps rows of equal iFlag together, which the iFlag 6 merging
    // in BuildWriteOffLines needs.
    for (KdReader r = KeptQuery(ctx, QStringLiteral("SELECT * FROM Ap_Detail WHERE cProcStyle = ? AND cCancelNo = ?"
                                                    " AND cFlag = ? ORDER BY iFlag DESC, Auto_ID"),
                                     {request.cProcStyle, request.cCancelNo, ctx.values().cFlag});
         r.Next();)
        rows << DetailRow::of(r, columns);
    return rows;
}

// Rows of `sql` (ending in "IN (%1) AND ... IN (%2)") for the pairs, kept
// under their key by the first two columns, in the statement's order.
void readAheadPairs(EngineContext &ctx, const QString &kind, const QString &sql, const QVariantList &firstParams,
                    const QList<QPair<QString, QString>> &pairs, bool firstRowOnly)
{
    // No pairs: no statement and nothing kept.
    if (pairs.isEmpty())
        return;
    // Firsts and seconds are bound as two separate IN lists, so the statement matches their cross
    // product: pairs (A,1) and (B,2) also fetch (A,2). Rows of pairs not asked for are grouped but
    // never kept.
    DistinctTexts aTexts, bTexts;
    for (const auto &[a, b] : pairs) {
        aTexts.add(a);
        bTexts.add(b);
    }
    const QVariantList &as = aTexts.values(), &bs = bTexts.values();
    QHash<QString, QList<DetailRow>> found;
    DetailColumns::Shared columns;
    for (KdReader r = ctx.db.Query(sql.arg(KdPlaceholders(as.size()), KdPlaceholders(bs.size())), firstParams + as + bs);
         r.Next();) {
        // The key is built from the first two result columns, so each statement must select type
        // and id first; the settlement statement aliases them ahead of its "*".
        QList<DetailRow> &rows = found[RunKey(kind, r.Text(r.FieldName(0)), r.Text(r.FieldName(1)))];
        // With firstRowOnly a pair keeps only its first row in statement order.
        if (!firstRowOnly || rows.isEmpty())
            rows << DetailRow::of(r, columns);
    }
    for (const auto &[a, b] : pairs) {
        const QString key = RunKey(kind, a, b);
        // Every asked pair is kept, with an empty list when nothing was found, so a later lookup
        // knows the pair was read and does not query again.
        RunKeepRows(key, found.value(key));
    }
}

} // namespace

// Only requests whose cProcStyle is "9P" are read ahead; their cancel numbers are bound once each,
// however many requests repeat them.
void ReadAheadWriteOffs(EngineContext &ctx, const QList<const clsZD *> &requests)
{
    DistinctTexts distinct;
    for (const clsZD *request : requests)
        if (request->cProcStyle == QLatin1String("9P"))
            distinct.add(request->cCancelNo);
    const QVariantList &numbers = distinct.values();
    // No such requests: nothing is read or kept, and each build queries for itself.
    if (numbers.isEmpty())
        return;
    QHash<QString, QList<DetailRow>> byOperation;
    DetailColumns::Shared columns;
    // One statement for all cancel numbers, grouped afterwards by each row's own cProcStyle and
    // cCancelNo; rows of other process styles sharing a cancel number get keys that no request
    // asks for and are dropped.
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT * FROM Ap_Detail WHERE cFlag = ? AND cCancelNo IN (%1)"
                                                  " ORDER BY iFlag DESC, Auto_ID").arg(KdPlaceholders(numbers.size())),
                                   QVariantList{ctx.values().cFlag} + numbers);
         r.Next();) {
        const DetailRow row = DetailRow::of(r, columns);
        byOperation[RunKey(kWriteOffRows, row.text("cProcStyle"), row.text("cCancelNo"))] << row;
    }
    QList<QPair<QString, QString>> invoices, sales, documents, settlements;
    for (const clsZD *request : requests) {
        if (request->cProcStyle != QLatin1String("9P"))
            continue;
        const QString key = RunKey(kWriteOffRows, request->cProcStyle, request->cCancelNo);
        // A request whose operation has no rows still keeps an empty list.
        const QList<DetailRow> rows = byOperation.value(key);
        for (const DetailRow &row : rows) {
            const QPair<QString, QString> document = rowDocument(row);
            // The kind of the document each row stands on decides which head or settlement
            // statement reads it; rows on other kinds need no read-ahead.
            switch (GetVouchKind(document.first)) {
            case VouchKind::PurInvoice: invoices << document; break;
            case VouchKind::SaleInvoice: sales << document; break;
            case VouchKind::Receivable:
            case VouchKind::Payable: documents << document; break;
            case VouchKind::Receipt:
            case VouchKind::Payment: settlements << document; break;
            default: break;
            }
        }
        // Kept before the documents are read, so the rows are in place even if a later statement
        // throws.
        RunKeepRows(key, rows);
    }
    readAheadPairs(ctx, kDocumentHead,
                   QStringLiteral("SELECT cPBVBillType, cPBVCode, cItem_Class, cItemCode, cHeadCode FROM PurBillVouch"
                                  " WHERE cPBVBillType IN (%1) AND cPBVCode IN (%2)"),
                   {}, invoices, true);
    readAheadPairs(ctx, kDocumentHead,
                   QStringLiteral("SELECT cVouchType, cSBVCode, cItem_Class, cItemCode, cHeadCode FROM SaleBillVouch"
                                  " WHERE cVouchType IN (%1) AND cSBVCode IN (%2)"),
                   {}, sales, true);
    readAheadPairs(ctx, kDocumentHead,
                   QStringLiteral("SELECT cVouchType, cVouchID, cItem_Class, cItemCode, cCode FROM Ap_Vouch"
                                  " WHERE cVouchType IN (%1) AND cVouchID IN (%2)"),
                   {}, documents, true);
    // Settlements keep all their rows, in Auto_ID order and for the session's cFlag only, which is
    // the case runJsdCode answers from memory.
    readAheadPairs(ctx, kSettlement,
                   QStringLiteral("SELECT cVouchType AS cKeyType, cVouchID AS cKeyID, * FROM Ap_CloseBill WHERE cFlag = ?"
                                  " AND cVouchType IN (%1) AND cVouchID IN (%2) ORDER BY Auto_ID"),
                   {ctx.values().cFlag}, settlements, false);
}

// The subject of the document a row stands on. Invoices take the head's cHeadCode, documents its
// cCode, each with the head's item class and item; without it an invoice falls back to the control
// subject for counterparty, currency and side, leaving item class and item untouched.
QString DocumentSubject(EngineContext &ctx, const QString &type, const QString &id, const QString &dwCode,
                        const QString &currency, QString &itemClass, QString &itemCode, const QString &side)
{
    const int kind = GetVouchKind(type);
    const bool sales = kind == VouchKind::SaleInvoice;
    if (sales || kind == VouchKind::PurInvoice) {
        const std::optional<DetailRow> head = documentHead(ctx, kind, type, id);
        if (head && !head->IsNull(QStringLiteral("cHeadCode"))) {
            itemClass = head->Text(QStringLiteral("cItem_Class"));
            itemCode = head->Text(QStringLiteral("cItemCode"));
            return head->Text(QStringLiteral("cHeadCode"));
        }
        return GetCtrlCode(ctx, dwCode, currency, side);
    }
    // A receivable or payable document takes its head's cCode; without one its subject is looked
    // up through GetVouchKmCode.
    if (kind == VouchKind::Receivable || kind == VouchKind::Payable) {
        const std::optional<DetailRow> head = documentHead(ctx, kind, type, id);
        if (head && !head->IsNull(QStringLiteral("cCode"))) {
            itemClass = head->Text(QStringLiteral("cItem_Class"));
            itemCode = head->Text(QStringLiteral("cItemCode"));
            return head->Text(QStringLiteral("cCode"));
        }
        // The document's own subject, as GetVouchKmCode reads it.
        if (InRun() && RunRows(RunKey(kDocumentHead, type, id)))
            return head ? head->Text(QStringLiteral("cCode")) : QString();
        return GetVouchKmCode(ctx, type, id);
    }
    // Any other kind of document takes the control subject.
    return GetCtrlCode(ctx, dwCode, currency, side);
}

QString GetWriteOffRowCode(EngineContext &ctx, const QString &type, const QString &id, const QString &dwCode,
                           const QString &currency, bool prepay, const QString &jsdId, const QString &jsdType,
                           Money debit, Money credit, int flag, const QString &rowSide, QString &payer,
                           QString &itemClass, QString &itemCode)
{
    switch (GetVouchKind(type)) {
    // A sale invoice row gives a subject only on iFlag 0 or 1; any other flag gives an empty
    // subject.
    case VouchKind::SaleInvoice:
        // A residual row (iFlag 1) stands on the same subject as the
        // invoice's own row.
        return flag == 0 || flag == 1 ? DocumentSubject(ctx, type, id, dwCode, currency, itemClass, itemCode)
                                      : QString();
    case VouchKind::PurInvoice:
    case VouchKind::Receivable:
    case VouchKind::Payable:
        return DocumentSubject(ctx, type, id, dwCode, currency, itemClass, itemCode);
    case VouchKind::Receipt:
    case VouchKind::Payment: {
        QString side;
        // The row stands on the settlement itself (the one on the iFlag 6 row) and is not a
        // prepayment.
        const bool itself = !prepay && id == jsdId && type == jsdType;
        // That settlement, and a prepayment row on iFlag 6, take the settlement's own subject,
        // asked for with prepay false.
        if (itself || (prepay && flag == 6))
            return runJsdCode(ctx, dwCode, type, id, false, payer, itemClass, itemCode, side);
        // Any other iFlag 6 row gives no subject.
        if (flag == 6)
            return {};
        const bool receivables = rowSide == QLatin1String("AR");
        // A non-negative amount (debit plus credit) on a document of the settlement's type takes
        // the prepayment subject of the row's side: GetPreCode for "AR", GetApPreCode otherwise.
        if (debit + credit >= Money() && type == jsdType)
            return receivables ? GetPreCode(ctx, dwCode, currency) : GetApPreCode(ctx, dwCode, currency);
        // Otherwise the settlement's prepayment subject; a bare "A" or "C" on a document of the
        // settlement's type is replaced by GetPreCode's subject.
        const QString code = runJsdCode(ctx, dwCode, type, id, true, payer, itemClass, itemCode, side);
        if ((code == QLatin1String("A") || code == QLatin1String("C")) && type == jsdType)
            return GetPreCode(ctx, dwCode, currency);
        return code;
    }
    default:
        break;
    }
    // Types no kind covers: "9O" and "9Q" read settings "01" and "49" of the basic subjects;
    // anything else gives an empty subject.
    BasicSubjRec basic;
    if (type == QLatin1String("9O")) {
        LoadInputCode(ctx, basic);
        return basic.Setting(QStringLiteral("01"));
    }
    if (type == QLatin1String("9Q")) {
        LoadInputCode(ctx, basic);
        return basic.Setting(QStringLiteral("49"));
    }
    return {};
}

void BuildWriteOffLines(EngineContext &ctx, const clsZD &request, clsFLList &lines)
{
    const QString side = ctx.values().cFlag;
    // The type of the side's settlement documents, used at the end of each step to skip a row
    // after a line.
    const QString settleType = side == QLatin1String("AR") ? QStringLiteral("48") : QStringLiteral("49");
    using Row = DetailRow;
    const QList<Row> rows = writeOffRows(ctx, request);
    QString jsdId, jsdType;
    // The settlement is named by the first iFlag 6 row; with none, jsdId and jsdType stay empty
    // and no row counts as the settlement itself.
    for (const Row &row : rows) {
        if (row.flag() == 6) {
            jsdId = row.text("cVouchID");
            jsdType = row.text("cVouchType");
            break;
        }
    }
    // Lines are numbered from 1 in row order, one number per line, not per row.
    long inid = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const Row &first = rows.at(i);
        const QString vouchType = first.text("cVouchType");
        const QString coType = first.text("cCoVouchType");
        const bool own = vouchType == coType;
        const QString docType = own ? vouchType : coType;
        const QString docId = own ? first.text("cVouchID") : first.text("cCoVouchID");
        const int kind = GetVouchKind(docType);
        QString payer, itemClass, itemCode;
        QString code = GetWriteOffRowCode(ctx, docType, docId, first.text("cDwCode"), first.text("cexch_name"),
                                          first.prepay(), jsdId, jsdType, first.amount("iDAmount"),
                                          first.amount("iCAmount"), first.flag(), first.text("cFlag"), payer,
                                          itemClass, itemCode);
        // A subject that starts with "A" or "C" carries a letter ahead of the code: "Cxyz" gives
        // letter "C" and code "xyz". The letter later picks the tag and the counterparty.
        QString letter;
        if (code.startsWith(QLatin1Char('A')) || code.startsWith(QLatin1Char('C'))) {
            letter = code.left(1);
            code = code.mid(1);
        }
        // The type and tag GetFLEditFlags reads the line's edit flags by, chosen per row: "KZ" for
        // "9O" rows and iFlag 4 rows, the side for rows on another document (a "48" or "49"
        // co-type then giving no type), and on prepayments the side only on iFlag 6 rows without
        // letter "C".
        QString tagType = vouchType;
        QString tag;
        if (!first.prepay()) {
            if (vouchType == QLatin1String("9O")) {
                tag = QStringLiteral("KZ");
            } else if (first.flag() == 4) {
                tagType = coType;
                tag = QStringLiteral("KZ");
            } else if (!own) {
                tagType = coType == QLatin1String("48") || coType == QLatin1String("49") ? QString() : coType;
                tag = side;
            } else {
                tag = letter == QLatin1String("C") ? QString() : side;
            }
        } else {
            tag = first.flag() == 6 && letter != QLatin1String("C") ? side : QString();
        }
        FLEditFlags flags;
        GetFLEditFlags(ctx, tagType, tag, flags);

        // The settlement side: one line for all its counterparties.
        Money md = first.amount("iDAmount"), mc = first.amount("iCAmount");
        Money md_f = first.amount("iDAmount_f"), mc_f = first.amount("iCAmount_f");
        double nd = first.number("iDAmount_s"), nc = first.number("iCAmount_s");
        int last = i;
        // Adjacent iFlag 6 rows make one line: e.g. debits 100 and 50 give md 150, with every
        // other field taken from the last of them.
        if (first.flag() == 6) {
            while (last + 1 < rows.size() && rows.at(last + 1).flag() == 6) {
                const Row &next = rows.at(++last);
                md += next.amount("iDAmount");
                mc += next.amount("iCAmount");
                md_f += next.amount("iDAmount_f");
                mc_f += next.amount("iCAmount_f");
                nd += next.number("iDAmount_s");
                nc += next.number("iCAmount_s");
            }
        }
        const Row &row = rows.at(last);
        clsFL line = NewLine(request, ++inid);
        line.doutdate = row.date("dVouchDate");
        line.dt_date = line.doutdate;
        // Relies on the VouchKind values from SaleInvoice to Payment covering the document kinds;
        // for those the line shows the co-document, otherwise the row's own.
        const bool document = kind >= VouchKind::SaleInvoice && kind <= VouchKind::Payment;
        line.coutbillsign = document ? row.text("cCoVouchType") : row.text("cVouchType");
        line.coutid = document ? row.text("cCoVouchID") : row.text("cVouchID");
        line.idoc = 1;
        line.cDigest = row.text("cDigest");
        line.cCode = code;
        line.md = md;
        line.mc = mc;
        line.md_f = md_f;
        line.mc_f = mc_f;
        line.nd_s = nd;
        line.nc_s = nc;
        line.nfrat = LineRate(ctx, row.text("cexch_name"), row.number("iExchRate"));
        line.csettle = row.text("cSSCode");
        line.cn_id = LineNoteNumber(row.text("cOrderNo"));
        line.cdept_id = row.text("cDeptCode");
        line.cperson_id = row.text("cPerson");
        // A settlement line whose subject carried "C" names the payer found by runJsdCode; the
        // row's cFlag decides whether the counterparty is a customer or a supplier.
        const QString dw = row.flag() == 6 && letter == QLatin1String("C") ? payer : row.text("cDwCode");
        (row.text("cFlag") == QLatin1String("AR") ? line.ccus_id : line.csup_id) = dw;
        // The item found with the subject wins over the row's own item.
        line.citem_id = itemCode.isEmpty() ? row.text("cItemCode") : itemCode;
        line.cItem_Class = itemClass;
        // Settlement rows (iFlag 6 and up) never mark the line as a prepayment, whatever the row
        // says.
        line.bPrepay = row.flag() < 6 && row.prepay();
        SetRowWriteBack(line, row);
        // The line carries the row's iFlag, as its link.
        line.iLink = row.flag();
        SetLineDefines(line, row);
        SetFLEditFlags(line, flags);
        lines.AddFL(line);
        // The loop carries on after the last merged row.
        i = last;
        // The non-prepayment half of a prepayment document the write-off used.
        if (i + 1 < rows.size()) {
            const Row &next = rows.at(i + 1);
            if (!next.prepay() && next.text("cVouchID") != jsdId && next.text("cVouchType") == settleType)
                ++i;
        }
    }
}
