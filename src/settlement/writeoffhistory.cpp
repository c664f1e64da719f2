/*
 * Builds the write-off history of one document from the Ap_Detail ledger as rows of leading text
 * cells with the foreign and local amount settled and the balance left after each row.
 * LoadWriteOffHistory runs one HistoryLoader. For any indx but 3 it lists the rows where the
 * document is the opposite document. For 3 it first collects the distinct operations on the
 * document, then loads the cash rows or the rows under each cancel number, and last the other
 * settlements that wrote this one off. Every row goes through append, which derives its balance
 * from the document totals less the running sums, so each amount must be added to the sums before
 * its row is appended.
 */
#include "settlement/writeoffhistory.h"

#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"

#include <algorithm>

namespace {

// The handling of a null field is left to Money::fromVariant.
Money money(const KdReader &r, const QString &field)
{
    return Money::fromVariant(r.Value(field));
}

// A null field gives an empty string; any other value comes back trimmed.
QString text(const KdReader &r, const QString &field)
{
    const QVariant v = r.Value(field);
    return v.isNull() ? QString() : v.toString().trimmed();
}

// One ledger row as read, kept so an operation can be walked twice.
struct LedgerRow
{
    // Text fields a query does not select stay empty, since readRow reads only the fields the
    // result has.
    QString vouchType, vouchId, dwCode, exch, procStyle, coType, coId, regDate;
    QString invCode, invName, invStd;
    bool prepay = false;
    Money dA, cA, dA_f, cA_f;

    // The credit amount when it is not 0, else the debit amount.
    Money amount() const { return cA.isZero() ? dA : cA; }
    // The same choice in the foreign currency: a credit of 0 with a debit of 120 gives 120, while
    // any nonzero credit wins even when a debit is set.
    Money amount_f() const { return cA_f.isZero() ? dA_f : cA_f; }
};

// The queries select different columns, so text fields, the date and the prepayment flag are read
// only when present; the four amounts are read unconditionally, so every query must select them.
LedgerRow readRow(const KdReader &r)
{
    LedgerRow row;
    const auto opt = [&r](const QString &f) { return r.HasField(f) ? text(r, f) : QString(); };
    row.vouchType = opt(QStringLiteral("cVouchType"));
    row.vouchId = opt(QStringLiteral("cVouchID"));
    row.dwCode = opt(QStringLiteral("cDwCode"));
    row.exch = opt(QStringLiteral("cexch_name"));
    row.procStyle = opt(QStringLiteral("cProcStyle"));
    row.coType = opt(QStringLiteral("cCoVouchType"));
    row.coId = opt(QStringLiteral("cCoVouchID"));
    row.invCode = opt(QStringLiteral("cInvCode"));
    row.invName = opt(QStringLiteral("cInvName"));
    row.invStd = opt(QStringLiteral("cInvStd"));
    if (r.HasField(QStringLiteral("dRegDate")))
        row.regDate = NormalizedDateText(r.Value(QStringLiteral("dRegDate")));
    if (r.HasField(QStringLiteral("bPrepay")))
        row.prepay = KdValues::flag(r.Value(QStringLiteral("bPrepay")));
    row.dA = money(r, QStringLiteral("iDAmount"));
    row.cA = money(r, QStringLiteral("iCAmount"));
    row.dA_f = money(r, QStringLiteral("iDAmount_f"));
    row.cA_f = money(r, QStringLiteral("iCAmount_f"));
    return row;
}

// Keeps every row of the query in a list, so a caller can walk it more than once, as loadDetail
// does for prepayments.
QList<LedgerRow> readRows(KdDatabase &db, const QString &sql, const QVariantList &params)
{
    QList<LedgerRow> rows;
    for (KdReader r = db.Query(sql, params); r.Next();)
        rows << readRow(r);
    return rows;
}

// m_out is never cleared, so a second run on one instance would append to the rows and sums of the
// first.
class HistoryLoader
{
public:
    // m_side is the cFlag value all cancel-number, cash and opposite-document queries filter on.
    HistoryLoader(const EngineContext &ctx, const WriteOffHistoryDoc &doc)
        : m_ctx(ctx), m_doc(doc), m_ar(ctx.isReceivables()),
          m_side(m_ar ? QStringLiteral("AR") : QStringLiteral("AP"))
    {
    }

    WriteOffHistory run()
    {
        // Any indx but 3 is loaded by a single call to loadDetail with no cancel number set.
        if (m_doc.indx != 3) {
            loadDetail();
        } else {
            // Read once for the whole run; byProduct compares it with "3".
            m_vertStyle = GetAccOption(m_ctx.db, m_side, QStringLiteral("01"));
            struct Operation { QString procStyle, cancelNo; bool prepay; };
            QList<Operation> operations;
            // Operations come in date and cancel-number order, and that is the order their rows
            // are listed in.
            for (KdReader r = m_ctx.db.Query(
                     QStringLiteral("SELECT DISTINCT dRegDate, cProcStyle, cCancelNo, bPrepay FROM Ap_Detail"
                                    " WHERE cVouchType = ? AND cVouchID = ? AND (iFlag = 6 OR iFlag = 5"
                                    " OR cProcStyle IN ('9H', '9K', '9L', '9M', '9I', '9J')) AND cFlag = ?"
                                    " ORDER BY dRegDate, cCancelNo"),
                     {m_doc.cVouchType, m_doc.cVouchID, m_side});
                 r.Next();) {
                const Operation op{text(r, QStringLiteral("cProcStyle")), text(r, QStringLiteral("cCancelNo")),
                                   KdValues::flag(r.Value(QStringLiteral("bPrepay")))};
                // One operation may show under several dates and prepayment
                // flags (a payment for others): its rows are listed once.
                // The cash rows are read all at once.
                const bool cash = op.procStyle == QLatin1String("XJ");
                // A cash row matches any earlier cash operation; any other row matches only a
                // non-cash operation with the same cancel number.
                auto same = std::find_if(operations.begin(), operations.end(), [&](const Operation &o) {
                    return cash ? o.procStyle == op.procStyle : o.procStyle != QLatin1String("XJ") && o.cancelNo == op.cancelNo;
                });
                // A merged operation keeps the prepayment flag only while every row read for it
                // has it: true then false gives false.
                if (same == operations.end())
                    operations.append(op);
                else
                    same->prepay = same->prepay && op.prepay;
            }
            // Cash operations merge into one entry, so loadXjDetail runs at most once.
            for (const Operation &op : operations) {
                if (op.procStyle == QLatin1String("XJ")) {
                    loadXjDetail();
                    continue;
                }
                // loadDetail and byProduct read these members, so they are set before each call.
                m_cancelNo = op.cancelNo;
                m_prepay = op.prepay;
                // Once set, inventoryShown stays true for the whole history.
                if (byProduct())
                    m_out.inventoryShown = true;
                loadDetail();
            }
            // The opposite-document rows always come after every operation's rows.
            loadCoHxDetail();
        }
        return m_out;
    }

private:
    const EngineContext &m_ctx;
    const WriteOffHistoryDoc &m_doc;
    const bool m_ar;
    const QString m_side;
    QString m_vertStyle, m_cancelNo;
    bool m_prepay = false;
    WriteOffHistory m_out;

    // A write-off listed per document and item.
    bool byProduct() const
    {
        // Only a non-prepayment operation whose cancel number begins with "HX", under option value
        // "3", is split by item.
        return !m_prepay && m_cancelNo.startsWith(QLatin1String("HX")) && m_vertStyle == QLatin1String("3");
    }
    QString typeName(const QString &code) const { return GetVouchTypeName(m_ctx, code, 0); }
    QString usePrepayText() const { return m_ar ? QStringLiteral("使用预收款") : QStringLiteral("使用预付款"); }
    QString prepayText() const { return m_ar ? QStringLiteral("预收款") : QStringLiteral("预付款"); }

    // Callers add the row's amount to the sums first, so the balance is what remains after this
    // row: total 1000, earlier rows 300, this row 200 gives 500.
    void append(QStringList lead, Money amount_f, Money amount, const LedgerRow *inv = nullptr)
    {
        WriteOffHistoryRow row;
        row.lead = std::move(lead);
        row.amount_f = amount_f;
        row.amount = amount;
        row.balance_f = m_doc.iZJe_f - m_out.sum_f;
        row.balance = m_doc.iZJe - m_out.sum;
        // The item cells are filled only when loadDetail lists by product.
        if (inv) {
            row.invCode = inv->invCode;
            row.invName = inv->invName;
            row.invStd = inv->invStd;
        }
        m_out.rows << row;
    }

    void loadDetail()
    {
        KdDatabase &db = m_ctx.db;
        // indx 1 sums the rows per date, counterparty, process style, cancel number and opposite
        // document; indx 2 lists each row as stored.
        if (m_doc.indx == 1 || m_doc.indx == 2) {
            const QString sql = m_doc.indx == 1
                ? QStringLiteral("SELECT MAX(cVouchType) AS cVouchType, MAX(cVouchID) AS cVouchID, dRegDate, cDwCode,"
                                 " MAX(cexch_name) AS cexch_name, SUM(iDAmount) AS iDAmount, SUM(iCAmount) AS iCAmount,"
                                 " SUM(iDAmount_f) AS iDAmount_f, SUM(iCAmount_f) AS iCAmount_f, cProcStyle,"
                                 " cCoVouchType, cCoVouchID FROM Ap_Detail"
                                 " WHERE cCoVouchType = ? AND cCoVouchID = ? AND cProcStyle >= '48'"
                                 " AND cProcStyle <> 'BZ' AND iFlag <> 4 AND (cProcStyle <> 'XJ' OR iFlag = 5)"
                                 " GROUP BY dRegDate, cDwCode, cProcStyle, cCancelNo, cCoVouchType, cCoVouchID"
                                 " ORDER BY dRegDate, MIN(Auto_ID)")
                : QStringLiteral("SELECT * FROM Ap_Detail WHERE cCoVouchType = ? AND cCoVouchID = ?"
                                 " AND (cProcStyle < 'P0' OR cProcStyle > 'R9') AND cProcStyle <> '9C'"
                                 " AND cProcStyle <> 'BZ' AND cProcStyle <> 'TP' AND iFlag <> 4 AND iFlag <> 1"
                                 " ORDER BY dRegDate, Auto_ID");
            for (const LedgerRow &r : readRows(db, sql, {m_doc.cVouchType, m_doc.cVouchID})) {
                // The credit amount when nonzero, else the debit amount.
                Money a = r.amount(), a_f = r.amount_f();
                // An exchange adjustment or a red-blue offset lowers what was settled.
                if (r.procStyle == QLatin1String("9M") || r.procStyle == QLatin1String("9N")) {
                    a = -a;
                    a_f = -a_f;
                }
                m_out.sum += a;
                m_out.sum_f += a_f;
                append({r.regDate, typeName(r.procStyle), r.vouchId, r.exch}, a_f, a);
            }
            // This branch never reads the cancel-number rows below.
            return;
        }

        // With items the query joins Inventory and also groups by item, so one counterparty and
        // opposite document can give a row per item.
        const bool inventory = byProduct();
        const QString sql =
            QStringLiteral("SELECT MAX(Ap_Detail.cVouchType) AS cVouchType, MAX(Ap_Detail.cVouchID) AS cVouchID,"
                           " MAX(dRegDate) AS dRegDate, cDwCode, MAX(cexch_name) AS cexch_name,"
                           " SUM(iDAmount) AS iDAmount, SUM(iCAmount) AS iCAmount, SUM(iDAmount_f) AS iDAmount_f,"
                           " SUM(iCAmount_f) AS iCAmount_f, MAX(cProcStyle) AS cProcStyle, bPrepay,"
                           " cCoVouchType, cCoVouchID")
            + (inventory ? QStringLiteral(", Inventory.cInvCode AS cInvCode, Inventory.cInvName AS cInvName,"
                                          " Inventory.cInvStd AS cInvStd FROM Ap_Detail LEFT JOIN Inventory"
                                          " ON Ap_Detail.cInvCode = Inventory.cInvCode")
                         : QStringLiteral(" FROM Ap_Detail"))
            + QStringLiteral(" WHERE cCancelNo = ? AND iFlag <> 6 AND iFlag <> 1 AND iFlag <> 3"
                             " AND ((cProcStyle <> '9I' AND cProcStyle <> '9J') OR Ap_Detail.cVouchType LIKE '4%')"
                             " AND cProcStyle <> '9E' AND (cProcStyle <> '9H' OR iCAmount <> 0) AND cFlag = ?"
                             " GROUP BY cDwCode, bPrepay, cCoVouchType, cCoVouchID")
            + (inventory ? QStringLiteral(", Inventory.cInvCode, Inventory.cInvName, Inventory.cInvStd") : QString())
            + QStringLiteral(" ORDER BY MIN(Ap_Detail.Auto_ID)");
        // An operation with no matching rows adds nothing.
        const QList<LedgerRow> rows = readRows(db, sql, {m_cancelNo, m_side});
        if (rows.isEmpty())
            return;

        // A prepayment applied to documents: the document's own rows say how
        // much of it there was to apply.
        Money own, own_f;
        // Only when the first row is a 9K or 9L row does the document's own share get computed, as
        // the negated sum of its own rows: own rows of -800 give 800.
        const QString first = rows.first().procStyle;
        if (first == QLatin1String("9K") || first == QLatin1String("9L")) {
            for (const LedgerRow &r : rows) {
                if (r.vouchType == m_doc.cVouchType && r.vouchId == m_doc.cVouchID) {
                    own -= r.amount();
                    own_f -= r.amount_f();
                }
            }
        }

        // The applied-prepayment code and the payment type both depend on the side.
        const QString applied = m_ar ? QStringLiteral("9K") : QStringLiteral("9L");
        const QString payType = m_ar ? QStringLiteral("48") : QStringLiteral("49");
        for (const LedgerRow &r : rows) {
            const QString &code = r.procStyle;
            const bool ownDoc = r.vouchType == m_doc.cVouchType && r.vouchId == m_doc.cVouchID;
            // Rows of type-4 documents under 9K or 9L are never listed.
            if (r.vouchType.startsWith(QLatin1Char('4')) && (code == QLatin1String("9K") || code == QLatin1String("9L")))
                continue;
            // These process styles are listed only for the document's own rows.
            if ((code == QLatin1String("9M") || code == QLatin1String("9I") || code == QLatin1String("9J")) && !ownDoc)
                continue;
            // A prepayment 9P row whose opposite document is this one is not listed.
            if (code == QLatin1String("9P") && r.prepay && r.coType == m_doc.cVouchType && r.coId == m_doc.cVouchID)
                continue;

            const QString method = code == QLatin1String("9P") && r.prepay ? usePrepayText() : typeName(code);
            Money a, a_f;
            // Receivables: credit 0 and debit 50 gives -50, else the credit. Payables: credit 0
            // gives the debit, a credit of 30 gives -30.
            if (r.coType == QLatin1String("9Q")) {
                // A currency difference counts against the side's direction.
                const auto diff = [this](Money c, Money d) {
                    if (m_ar)
                        return c.isZero() ? -d : c;
                    return c.isZero() ? d : -c;
                };
                a = diff(r.cA, r.dA);
                a_f = diff(r.cA_f, r.dA_f);
            } else if (code == applied) {
                // With no own share, every applied-prepayment row is skipped, including whenever
                // the first row was not 9K or 9L.
                if (own_f.isZero())
                    continue;
                // Takes the row's amount while its size fits in what is left, else the rest: with
                // 800 left, rows of 500 and 500 give 500 and 300, and any further row then gives
                // 0.
                const auto capped = [](Money row, Money &left) {
                    const Money take = row.abs() <= left.abs() ? row : left;
                    left -= take;
                    return take;
                };
                a = capped(r.amount(), own);
                a_f = capped(r.amount_f(), own_f);
            } else {
                a = r.amount();
                a_f = r.amount_f();
                // A row can meet both conditions below, and then the two sign flips cancel.
                if (r.coType == QLatin1String("9O")) {
                    a = -a;
                    a_f = -a_f;
                }
                if (code == QLatin1String("9M") && r.vouchType == payType) {
                    a = -a;
                    a_f = -a_f;
                }
            }
            m_out.sum += a;
            m_out.sum_f += a_f;
            // The cells hold the counterparty name, the method, the type name and number of the
            // opposite document (the row's own when empty) and the currency.
            append({GetDwNameEx(m_ctx, r.dwCode, 0), method, typeName(r.coType.isEmpty() ? r.vouchType : r.coType),
                    r.coId.isEmpty() ? r.vouchId : r.coId, r.exch},
                   a_f, a, inventory ? &r : nullptr);
        }
    }

    // The cash settled with the settlement itself; its prepayment part
    // stays open and so counts back.
    void loadXjDetail()
    {
        // Only this document's cash rows for its own counterparty, either settled (iFlag 5) or
        // marked as prepayment.
        const QList<LedgerRow> rows = readRows(
            m_ctx.db,
            QStringLiteral("SELECT MAX(cVouchType) AS cVouchType, MAX(cVouchID) AS cVouchID, cDwCode,"
                           " MAX(cexch_name) AS cexch_name, SUM(iDAmount) AS iDAmount, SUM(iCAmount) AS iCAmount,"
                           " SUM(iDAmount_f) AS iDAmount_f, SUM(iCAmount_f) AS iCAmount_f, bPrepay,"
                           " cCoVouchType, cCoVouchID FROM Ap_Detail"
                           " WHERE cVouchType = ? AND cVouchID = ? AND cDwCode = ? AND cProcStyle = 'XJ'"
                           " AND (iFlag = 5 OR bPrepay = 1) AND cFlag = ?"
                           " GROUP BY cDwCode, bPrepay, cCoVouchType, cCoVouchID ORDER BY MIN(Auto_ID)"),
            {m_doc.cVouchType, m_doc.cVouchID, m_doc.cDwCode, m_side});
        for (const LedgerRow &r : rows) {
            const Money a = r.amount(), a_f = r.amount_f();
            // Cash of 1000 settled with 200 of it as prepayment adds 800 to the sums.
            if (r.prepay) {
                m_out.sum -= a;
                m_out.sum_f -= a_f;
            } else {
                m_out.sum += a;
                m_out.sum_f += a_f;
            }
            append({GetDwNameEx(m_ctx, r.dwCode, 0), r.prepay ? prepayText() : QStringLiteral("现结"),
                    typeName(r.coType.isEmpty() ? r.vouchType : r.coType), r.coId.isEmpty() ? r.vouchId : r.coId,
                    r.exch},
                   a_f, a);
        }
    }

    // Other settlements that wrote this one off as their opposite document.
    void loadCoHxDetail()
    {
        // The sign filter depends on the side and on whether the opposite document is of type 48
        // or 49.
        const QString sign = m_ar ? QStringLiteral(" AND ((cCoVouchType = '48' AND iCAmount_f < 0)"
                                                   " OR (cCoVouchType = '49' AND iCAmount_f > 0))")
                                  : QStringLiteral(" AND ((cCoVouchType = '49' AND iDAmount_f < 0)"
                                                   " OR (cCoVouchType = '48' AND iDAmount_f > 0))");
        const QList<LedgerRow> rows = readRows(
            m_ctx.db,
            QStringLiteral("SELECT cVouchType, cVouchID, cDwCode, cexch_name, iDAmount, iCAmount, iDAmount_f,"
                           " iCAmount_f, bPrepay, cCoVouchType, cCoVouchID FROM Ap_Detail"
                           " WHERE cCoVouchType = ? AND cCoVouchID = ?")
                + sign + QStringLiteral(" AND cProcStyle = '9P' AND cFlag = ? AND iFlag < 3 ORDER BY Auto_ID"),
            {m_doc.cVouchType, m_doc.cVouchID, m_side});
        for (const LedgerRow &r : rows) {
            // The write-off label is used only when both the number and the type differ from the
            // row's own; otherwise the side's prepayment-use label.
            const QString method = r.coId != r.vouchId && r.coType != r.vouchType ? QStringLiteral("核销")
                                                                                   : usePrepayText();
            const Money a = r.amount(), a_f = r.amount_f();
            // These rows lower the settled sums, so the balance shown rises.
            m_out.sum -= a;
            m_out.sum_f -= a_f;
            append({GetDwNameEx(m_ctx, r.dwCode, 0), method, typeName(r.coType.isEmpty() ? r.vouchType : r.coType),
                    r.coId.isEmpty() ? r.vouchId : r.coId, r.exch},
                   a_f, a);
        }
    }
};

} // namespace

// Joined with tabs: the leading cells, foreign amount and balance, local amount and balance
// (grouped, two decimals), then the item cells when asked for.
QString WriteOffHistoryRow::tabText(bool withInventory) const
{
    QStringList cells = lead;
    cells << amount_f.toGroupedString(2) << balance_f.toGroupedString(2) << amount.toGroupedString(2)
          << balance.toGroupedString(2);
    if (withInventory)
        cells << invCode << invName << invStd;
    return cells.join(QLatin1Char('\t'));
}

WriteOffHistory LoadWriteOffHistory(const EngineContext &ctx, const WriteOffHistoryDoc &doc)
{
    return HistoryLoader(ctx, doc).run();
}

// Takes the first matching row only; with none, the result is an empty string.
QString GetAccOption(KdDatabase &db, const QString &module, const QString &option)
{
    KdReader r = db.Query(QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = ? AND cID = ?"),
                          {module, option});
    return r.Next() ? text(r, QStringLiteral("cValue")) : QString();
}
