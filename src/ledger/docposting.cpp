/*
 * Books a document's own posting, for an invoice or a receivable or payable document, and sets or
 * clears its verifier. PostInvoice and PostApVouch check the kind and call postOwn, which runs
 * RunPosting under the document's own JZ cancel number. RunPosting's check step reads the document
 * through readOwnPosting, and its body passes the result to PostOwnRows. PostOwnRows posts a
 * cash-settled invoice through PostCashSale and anything else through BillLoader, writes the bills
 * and sets the verifier. On the payables side it also links an invoice's rows to an existing
 * voucher through LinkPurPz.
 */
#include "ledger/posting.h"

#include "ledger/billloader.h"

#include "common/enginecontext.h"
#include "common/invoiceheadlocks.h"
#include "common/invoicelines.h"
#include "common/msgstyle.h"
#include "common/sessioncontext.h"
#include "common/vouchkinds.h"
#include "kit/kddatabase.h"

QString OwnCancelNo(const QString &type, const QString &id)
{
    // Type and id follow JZ directly, with no separator.
    return QStringLiteral("JZ") + type + id;
}

namespace {

bool refuseAudited(EngineContext &ctx, QString *errText)
{
    // With errText the text goes back to the caller; without it, it becomes an information
    // message.
    if (errText)
        *errText = PostText::Audited;
    else
        ctx.messages.add(PostText::Audited, MsgStyle::Information);
    return false;
}

// Where a document kind keeps its verifier.
struct VerifierColumns
{
    QString table, verifier, type, number;
};

std::optional<VerifierColumns> verifierColumns(int kind)
{
    switch (kind) {
    case VouchKind::SaleInvoice:
        return VerifierColumns{QStringLiteral("SaleBillVouch"), QStringLiteral("cVerifier"),
                               QStringLiteral("cVouchType"), QStringLiteral("cSBVCode")};
    case VouchKind::PurInvoice:
        return VerifierColumns{QStringLiteral("PurBillVouch"), QStringLiteral("cPBVVerifier"),
                               QStringLiteral("cPBVBillType"), QStringLiteral("cPBVCode")};
    case VouchKind::Receivable:
    case VouchKind::Payable:
        return VerifierColumns{QStringLiteral("Ap_Vouch"), QStringLiteral("cCheckMan"), QStringLiteral("cVouchType"),
                               QStringLiteral("cVouchID")};
    default:
        return std::nullopt;
    }
}

// The document as its own posting reads it, under the posting lock and
// before the transaction: a document audited by another session since its
// window read it, or booked already, would otherwise be booked twice. A
// missing one is left to the body, which fails it as the loader does.
bool readOwnPosting(EngineContext &ctx, const QString &type, const QString &id, std::optional<BillSource> &source,
                    QString *errText)
{
    const QHash<QString, BillSource> found = BillLoader::ReadOwnPostings(ctx, type, {id});
    const auto it = found.constFind(BillLoader::KeyOf(id));
    // Not finding the document is not a refusal here: source stays empty, and the body reports it.
    if (it == found.cend())
        return true;
    if (it->own.audited)
        return refuseAudited(ctx, errText);
    source = *it;
    return true;
}

QString postOwn(EngineContext &ctx, const QString &type, const QString &id, bool setVerifier, QString *errText,
                bool showMsg)
{
    // source starts empty and only the check lambda fills it; the body reads it, and an empty
    // source means the document was not found.
    std::optional<BillSource> source;
    return RunPosting(
        ctx, OwnCancelNo(type, id),
        [&](QString &cancelNo) {
            return source ? PostOwnRows(ctx, *source, setVerifier, cancelNo, errText)
                          : BillLoader::NotFound(ctx, errText);
        },
        errText, showMsg, nullptr, [&] { return readOwnPosting(ctx, type, id, source, errText); });
}

} // namespace

bool SetVerifier(EngineContext &ctx, const clsDJ &dj, bool set)
{
    // Kinds without verifier columns fail at once.
    const std::optional<VerifierColumns> c = verifierColumns(GetVouchKind(dj.cVouchType));
    if (!c)
        return false;
    const QString sql =
        QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ? AND %4 = ?").arg(c->table, c->verifier, c->type, c->number);
    // A stamp that finds no document fails the posting.
    return ctx.db.KeptStatement(sql).Execute(
               {set ? QVariant(ctx.values().cUserName) : QVariant(), dj.cVouchType, dj.cVouchID})
           > 0;
}

bool SetVerifiers(EngineContext &ctx, const QString &type, const QStringList &numbers)
{
    const std::optional<VerifierColumns> c = verifierColumns(GetVouchKind(type));
    if (!c)
        return false;
    // An empty list succeeds without running a statement, but only for a kind that has verifier
    // columns.
    if (numbers.isEmpty())
        return true;
    QStringList marks;
    // The user name comes first because it fills the SET placeholder; the head-lock query uses the
    // same WHERE without a SET, so it gets the parameters from the type onward.
    QVariantList params{ctx.values().cUserName, type};
    for (const QString &number : numbers) {
        marks << QStringLiteral("?");
        params << number;
    }
    const QString where = QStringLiteral("%1 = ? AND %2 IN (%3)").arg(c->type, c->number, marks.join(QLatin1String(", ")));
    const int kind = GetVouchKind(type);
    if (kind == VouchKind::SaleInvoice || kind == VouchKind::PurInvoice) {
        // A batch stamps many heads: in key order, as the other writers take them.
        const InvoiceLineColumns &t = InvoiceLineColumnsOf(kind == VouchKind::SaleInvoice);
        TakeInvoiceHeads(ctx.db, kind == VouchKind::SaleInvoice,
                         QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(QLatin1String(t.key), c->table, where),
                         params.mid(1));
    }
    const QString sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3").arg(c->table, c->verifier, where);
    // Success needs at least as many rows changed as numbers given; a number listed twice counts
    // twice but matches only one row.
    return ctx.db.KeptStatement(sql).Execute(params) >= numbers.size();
}

QString LinkPurPz(EngineContext &ctx, const QString &type, const QString &id, const std::optional<QVariant> &knownClue)
{
    // Without a known clue, the query takes the lines in line-id order, and on each the head's
    // clue takes precedence over the line's.
    const QVariant clue = knownClue ? *knownClue
                                    : ctx.db.Scalar(QStringLiteral("SELECT COALESCE(a.cClue, b.cClue) AS cClue FROM PurBillVouch a"
                                                                   " INNER JOIN PurBillVouchs b ON a.PBVID = b.PBVID"
                                                                   " WHERE a.cPBVBillType = ? AND a.cPBVCode = ? ORDER BY b.ID"),
                                                    {type, id});
    // With no clue, the empty result tells PostOwnRows that nothing was linked, and its cancel
    // number stays as it is.
    if (clue.isNull() || clue.toString().isEmpty())
        return {};
    QString procStyle, cancelNo;
    {
        KdReader r = ctx.db.Query(QStringLiteral("SELECT cProcStyle, cCancelNo FROM Ap_Detail"
                                                 " WHERE (cProcStyle = cVouchType OR cProcStyle = 'XJ')"
                                                 " AND cCoVouchType = ? AND cCoVouchID = ? ORDER BY Auto_ID"),
                                  {type, id});
        // The first matching detail row by Auto_ID names the operation, and every row of it on the
        // session's side gets the clue. This early return and the normal end both give a single
        // space, which PostOwnRows takes as its cancel number.
        if (!r.Next())
            return QStringLiteral(" ");
        procStyle = r.Text(QStringLiteral("cProcStyle"));
        cancelNo = r.Text(QStringLiteral("cCancelNo"));
    }
    const QString side = ctx.values().cFlag;
    ctx.db.Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = ? WHERE cProcStyle = ? AND cCancelNo = ? AND cFlag = ?"),
                   {clue, procStyle, cancelNo, side});
    KdRecordsetPtr gl = ctx.db.OpenRecordset(QStringLiteral("SELECT a.cCode, a.iOutPeriod, a.cItem_Class, a.cItem_ID"
                                                            " FROM GL_accvouch a INNER JOIN Code b ON a.cCode = b.cCode"
                                                            " WHERE b.cOther = 'AP' AND a.coutno_id = ?"),
                                             {clue});
    // Only the first ledger row found for the clue is used, and only rows with iFlag 0 take its
    // account code, its period as iSignSeq and its item fields; null item fields stay null.
    if (!gl->IsEOF()) {
        auto orNull = [](const QVariant &v) { return v.isNull() ? QVariant() : QVariant(v.toString()); };
        ctx.db.Execute(QStringLiteral("UPDATE Ap_Detail SET cCode = ?, iSignSeq = ?, cItem_Class = ?, cItemCode = ?"
                                      " WHERE cProcStyle = ? AND cCancelNo = ? AND cFlag = ? AND iFlag = 0"),
                       {gl->Text(QStringLiteral("cCode")), gl->Int(QStringLiteral("iOutPeriod")),
                        orNull(gl->Value(QStringLiteral("cItem_Class"))), orNull(gl->Value(QStringLiteral("cItem_ID"))),
                        procStyle, cancelNo, side});
    }
    return QStringLiteral(" ");
}

bool PostOwnRows(EngineContext &ctx, const BillSource &source, bool setVerifier, QString &cancelNo, QString *errText)
{
    const int kind = source.kind;
    const bool invoice = kind == VouchKind::SaleInvoice || kind == VouchKind::PurInvoice;
    const clsDJ dj(ctx.values().cFlag, source.type, source.number);
    clsBillList list;
    QString settleNo;
    // A cash-settled invoice is posted through its settlements under their HX cancel number. If
    // PostCashSale fails with JZ there were no settlement rows, and the invoice is posted
    // normally; any other failure stops the posting.
    if (source.own.cashSettled && PostCashSale(ctx, source.type, source.number, list, settleNo, errText)) {
        cancelNo = settleNo;
    } else if (source.own.cashSettled && settleNo != QLatin1String("JZ")) {
        return false;
    } else {
        clsBill bill;
        if (!BillLoader::BuildBill(ctx, source, cancelNo, dj, bill, 0, source.type, errText))
            return false;
        list.Add(bill);
    }
    if (!WriteBillList(ctx, list))
        return false;
    // Receivable and payable documents are always stamped; invoices only when setVerifier asks for
    // it.
    if ((setVerifier || !invoice) && !SetVerifier(ctx, dj, true))
        return false;
    // On the payables side, an invoice's cancel number ends as a single space whenever LinkPurPz
    // found a clue.
    if (invoice && !ctx.isReceivables() && LinkPurPz(ctx, source.type, source.number, source.clue) == QLatin1String(" "))
        cancelNo = QStringLiteral(" ");
    return true;
}

QString PostInvoice(EngineContext &ctx, const QString &type, const QString &id, bool setVerifier, QString *errText)
{
    const int kind = GetVouchKind(type);
    // Other kinds return an empty string without running a posting, and invoices post here without
    // showing messages.
    if (kind != VouchKind::SaleInvoice && kind != VouchKind::PurInvoice)
        return {};
    return postOwn(ctx, type, id, setVerifier, errText, false);
}

QString PostApVouch(EngineContext &ctx, const QString &type, const QString &id, bool showMsg, QString *errText)
{
    const int kind = GetVouchKind(type);
    if (kind != VouchKind::Receivable && kind != VouchKind::Payable)
        return {};
    // These documents always get their verifier stamped.
    return postOwn(ctx, type, id, true, errText, showMsg);
}
