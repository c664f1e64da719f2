#pragma once

// The posting engine: the frame every posting follows, the document
// loader, the ledger-row writers, the balance update and the document
// postings at audit. Every entry takes the caller's EngineContext.

#include "ledger/ledgertypes.h"

#include <QString>
#include <functional>

struct BillSource;
struct EngineContext;

// Texts of the posting result.
namespace PostText {
inline const QString Done = QStringLiteral("记账完毕！");
inline const QString Failed = QStringLiteral("记账失败！");
inline const QString NotFound = QStringLiteral("内部错误：NO Find!");
// a cut that is not 0 but rounds to nothing (0 asks for the whole document)
inline const QString RoundsToNothing = QStringLiteral("核销金额不足0.01，不能记账。");
inline const QString NotReviewed = QStringLiteral("此发票尚未在销售系统复核，暂时不能审核。");
inline const QString MonthClosed = QStringLiteral("月份已结账，请修改选项中的[单据审核日期依据]。");
inline const QString MoreThanOpen = QStringLiteral("所选金额超过单据余额，不能记账。");
// One document (or line) named twice in one operation: booked twice it
// would be used beyond its balance.
inline const QString Repeated = QStringLiteral("单据%1%2在本次处理中重复出现，不能记账。");
// An amount that is not 0 but less than a cent.
inline const QString BelowCent = QStringLiteral("金额不足0.01，不能记账。");
inline const QString Audited = QStringLiteral("已经审核，不能再次审核。");
inline const QString LockBusy = QStringLiteral("网络上有其他人正在记账或保存单据，请稍候再试！");
inline const QString NextYear = QStringLiteral("下年度单据不能在本年度审核，若想审核请修改选项中的[单据审核日期依据]。");
inline const QString PeriodClosed = QStringLiteral("业务日期所在月份已结账或不在本年度，不能记账！");
}

// Adds "记账完毕！" (information) or "记账失败！" (stop) to ctx.messages.
void ShowPostResult(EngineContext &ctx, bool ok);

// The frame of every posting: takes "SYSLOCK2" (waiting a moment for
// another session's posting; refused: "" with "网络上有其他人正在记账或保存单据，请稍候再试！"
// or the register's words, nothing changed), runs `body` in one transaction and commits only when
// it returns true and the lock is still this session's (a session taken
// for dead may have lost it to another). A database error rolls everything back; its words go to
// *errText when given, else to ctx.messages. With showMsg the result text
// is added after commit or rollback. The lock is freed on every path that
// took it. Gives the process number the body left in `cancelNo`, "" on
// failure; *lockBusy, when given, tells a refused lock from a failure.
// `check`, when given, runs under the lock before the transaction begins:
// its refusal ("" at once, its own message) leaves a caller's outer
// transaction as it was, where a failed body dooms it.
QString RunPosting(EngineContext &ctx, QString cancelNo, const std::function<bool(QString &cancelNo)> &body,
                   QString *errText = nullptr, bool showMsg = false, bool *lockBusy = nullptr,
                   const std::function<bool()> &check = {});

// The accounting period of a date of the account year; 0 outside it.
int PeriodOf(const EngineContext &ctx, const QDate &date);

// The one rule of closed months for postings and undos: rows may land in
// `period` when it lies in the account year after the last month the
// session's side has closed (the months before its start month count as
// closed) and, with `otherSide` ("AP", "AR"), after that side's too: a
// booking that writes rows on both sides. The months are read from the
// database as the close writes them, not from the session's values, so
// that under the posting lock (which the close takes too) a month another
// user closed since this session began counts.
bool IsPeriodOpen(const EngineContext &ctx, int period, const QString &otherSide = {});
// The month a settlement document (Ap_CloseBill `autoId`) is stored in, by
// IsPeriodOpen; true when the row is gone or has no month. A change or
// delete must not take a settlement out of a month closed since it was read.
bool IsSettlementMonthOpen(const EngineContext &ctx, const QVariant &autoId);
// The period of an operation's date; false, with "业务日期所在月份已结账或不在本年度，不能记账！"
// in ctx.messages, when IsPeriodOpen refuses it.
bool OpenPeriodOf(EngineContext &ctx, const QDate &date, int &period, const QString &otherSide = {});

// Reads one document into a ledger entry. A non-zero rate computes every
// local amount from the document currency. When procStyle is the
// document's own type the audit-date rules apply. False with errText set
// for a refusal, with errText untouched for a kind it does not load; a
// document that does not exist gives false with "内部错误：NO Find!".
bool LoadBill(EngineContext &ctx, const QString &cancelNo, const clsDJ &dj, clsBill &bill, double iexchrate = 0,
              const QString &procStyle = {}, QString *errText = nullptr);
// Copies an entry; the copy shares the source's lines.
void CopyBill(EngineContext &ctx, const clsBill &source, clsBill &target);

// Writes the rows of entries, each through one statement prepared for the
// call; rows below 0.005 in both currencies are not written.
bool WriteBill(EngineContext &ctx, const clsBill &bill);
bool WriteBillList(EngineContext &ctx, const clsBillList &list);
bool WriteDetailList(EngineContext &ctx, const ClsDetailList &list);

// Moves the remaining-balance columns of the source document in step with
// booked rows. False for a missing document or line ("内部错误：NO Find!"
// in ctx.messages) and for a kind without balances; the posting must then
// fail.
bool UpdateRemain(EngineContext &ctx, RemainRequest &req, int iMode = 0, double iexchrate = 0);
// UpdateRemain on each of many invoice requests in turn (sale or purchase
// invoices only), with their lines read in a few statements and written
// back a few hundred lines per statement: the write-off of thousands of invoices.
// False at the first request that fails, as UpdateRemain would.
bool UpdateInvoiceRemains(EngineContext &ctx, QVector<RemainRequest> &reqs, int iMode = 0, double iexchrate = 0);

// Stamps (or clears) the verifier of an invoice or other document.
bool SetVerifier(EngineContext &ctx, const clsDJ &dj, bool set);
// Links the rows of a purchase invoice's posting to the voucher made for
// it in purchasing: " " when linked, "" without such a voucher. Throws
// KdError on a database failure.
// `knownClue`: the link as the document loader read it, saving the look-up.
QString LinkPurPz(EngineContext &ctx, const QString &type, const QString &id,
                  const std::optional<QVariant> &knownClue = std::nullopt);

// Cash settlement at an invoice's audit: applies what the invoice records
// as received or paid to the receipts and payments entered with it, and
// builds the entries of processing code "XJ" under a new "HX" number
// (settlements applied, their left-over parts open as advances, the
// invoice's unpaid lines). False with cancelNo "JZ" when the invoice has no
// settlement documents; false with errText for a refusal.
bool PostCashSale(EngineContext &ctx, const QString &type, const QString &id, clsBillList &list, QString &cancelNo,
                  QString *errText = nullptr);
bool BuildCashSaleBills(EngineContext &ctx, const QString &type, const QString &id, clsBillList &list,
                        QString &cancelNo, QString *errText = nullptr);

// The process number of a document's own posting: "JZ" + type + number.
QString OwnCancelNo(const QString &type, const QString &id);

// The body of PostInvoice and PostApVouch: posts one document, as its own
// posting read it (BillLoader::ReadOwnPostings), inside the caller's
// transaction and under the posting lock the caller holds, so that a batch
// can book many documents in one transaction. `cancelNo` comes in as
// OwnCancelNo and leaves as the process number to report. An other
// document always gets its verifier; an invoice when setVerifier.
bool PostOwnRows(EngineContext &ctx, const BillSource &source, bool setVerifier, QString &cancelNo,
                 QString *errText = nullptr);

// Stamps the verifier of every document numbered `numbers` of one type in
// one statement; false when fewer documents were found than numbers given.
bool SetVerifiers(EngineContext &ctx, const QString &type, const QStringList &numbers);

// Posts an invoice at its audit: "JZ" + type + number (the "HX" number of
// its cash settlement when it has one), " " when linked to its purchasing
// voucher, "" on failure (refusals in errText). A document audited or
// booked already is refused with "已经审核，不能再次审核。" (in errText, or
// in ctx.messages without one), also inside a caller's transaction.
QString PostInvoice(EngineContext &ctx, const QString &type, const QString &id, bool setVerifier,
                    QString *errText = nullptr);
// Posts an other receivable or payable document at its audit; refuses a
// document audited or booked already as PostInvoice does.
QString PostApVouch(EngineContext &ctx, const QString &type, const QString &id, bool showMsg = true,
                    QString *errText = nullptr);
