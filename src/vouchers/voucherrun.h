#pragma once

#include "writeback.h"
#include "zdtypes.h"

#include "common/helddocument.h"
#include "kit/kddatabase.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>
#include <functional>

struct EngineContext;
class VoucherHost;

namespace VoucherText {
inline const QString AlreadyMade = QStringLiteral("凭证已生成,不能重复制单。");
inline const QString OperationGone = QStringLiteral("业务%1已被取消,不能保存凭证。");
inline const QString DateOutsideYear = QStringLiteral("凭证日期%1不在%2年度内,不能制单！");
inline const QString DateInClosedMonth = QStringLiteral("凭证日期%1所在的%2月总账已结账,不能制单！");
inline const QString UnreadableLine = QStringLiteral("第%1行分录的来源行号无法识别,不能保存凭证。");
}

// The general-ledger voucher window as voucher making uses it: it shows
// the vouchers of a run (or one saved voucher), lets the user save them
// through the host, and returns when the user closes it.
class VoucherWindow
{
public:
    enum Mode { NewRun = 0, Modify = 2, View = 3, Query = 4 };
    virtual ~VoucherWindow() = default;
    virtual void ShowVoucher(VoucherHost &host, int mode, const QString &coutno_id) = 0;
};

// One use of the voucher window: a voucher-making run, the change of a
// saved voucher or a red reversal. Saves go through SaveVoucher, which
// numbers the voucher, writes it to the general ledger and writes it back
// into the ledger rows and documents in one transaction.
class VoucherHost
{
public:
    explicit VoucherHost(EngineContext &ctx) : m_ctx(ctx) {}

    bool bModify = false;   // the saved voucher cPZid is being changed
    QString cPZid;          // the voucher changed or reversed
    bool bHC = false;       // the red reversal of cPZid is being made
    bool bSave = false;     // the outcome of the last save
    // A change's hold of cPZid (its lock taken by ModifyPz); its lines are
    // watched as the window opens on them and compared by the save.
    HeldDocument held;

    EngineContext &context() { return m_ctx; }

    // Opens the window in the mode the members ask for and, when it is
    // closed, clears the session's work rows. A change's lines are watched
    // (held) just before the window reads them. False with "凭证未发现！"
    // when the voucher to change does not exist.
    bool LoadZZPz(VoucherWindow &window);

    // Saves one voucher: debit must equal credit and every line needs a
    // subject. A new voucher takes the next number of its word and period.
    // On any failure nothing of it is kept and the reason is in the
    // context's messages.
    bool SaveVoucher(GlVoucher &voucher);

    // The group (the requests' cPH) a saved voucher of the run came from;
    // "" when none.
    QString GroupOfVoucher(const QString &coutno_id);

    // Called once per saved voucher after its commit (the workbench takes
    // the voucher's group out of its list).
    std::function<void(const GlVoucher &)> onSaved;

private:
    QString changeRefusal(const GlVoucher &voucher);
    void keepShownMarks(const GlVoucher &voucher);
    bool isReversed(const QString &coutno_id);
    // The write-back of a saved voucher; the reason when its operations
    // refuse it (the caller rolls back).
    QString writeBack(const GlVoucher &voucher, JoinedWrites &writes);
    // A statement that reads the last number of a word and period.
    KdStatement numberStatement(const QString &sql);

    EngineContext &m_ctx;
    // The voucher word and processing codes this run last remembered, and
    // those the save under way remembers once it commits.
    QString m_wordRemembered;
    QString m_pendingWord;
    RunWorkRows m_workRows;
    QHash<QString, KdStatement> m_numberStatements;
    qint64 m_numberUses = 0;
    // The general-ledger insert of the last saved voucher's line count.
    QString m_insert;
    qsizetype m_insertLines = -1;
};

// Posted: ibook = 1 or cbook set and not empty.
bool IsPostedVoucher(const QVariant &ibook, const QVariant &cbook);
// Has a saved red voucher reversed the voucher?
bool IsReversedVoucher(EngineContext &ctx, const QString &coutno_id);

// The general-ledger period of a voucher date: the calendar's, or the
// month of a date of the account year without one; 0 outside the year.
int VoucherPeriod(const EngineContext &ctx, const QDate &date);
// Why a voucher may not be dated `date` (outside the account year, or in a
// month the general ledger has closed), the date named; "" when it may.
QString VoucherDateRefusal(EngineContext &ctx, const QDate &date);

// Does an upper-case voucher id name a voucher of the run (saved, or the
// one being saved)?
using RunVoucher = std::function<bool(const QString &id)>;
// Inside a save: why the voucher may not stand for its operations (one
// undone since it was staged, or given a voucher that is not one of the
// run's); "" when none. Its first read of the ledger rows may carry the
// save's `pending` writes, none of them to the ledger rows.
QString RefusalOfOperations(EngineContext &ctx, const QList<SavedOperation> &operations, const RunVoucher &ofThisRun,
                            JoinedWrites *pending = nullptr);

// Is there a voucher for the operation already (its ledger rows carry one;
// a provision's parameter row)?
bool HasVoucher(EngineContext &ctx, const QString &procStyle, const QString &cancelNo);

// Makes the vouchers of the requests (an operation asked for twice once):
// locks every operation ("ZD", all or
// nothing, in one transaction), builds and stages their lines, opens the
// window and frees the locks when it is closed. False when a lock was
// refused ("该供应商已被锁定！"/"该客户已被锁定！"), building failed or no
// line resulted (no window then).
// `groupSaved` learns the group (cPH) of each voucher saved.
bool MakeVouchers(EngineContext &ctx, clsZDList &requests, VoucherWindow &window,
                  const std::function<void(const QString &group)> &groupSaved = {});

// The request of one booked operation, as making its voucher at once asks
// for it: group "1", the code's voucher word and category, no date.
clsZD MakeNowRequest(EngineContext &ctx, const QString &procStyle, const QString &cancelNo);

// Opens a saved voucher to change (the window reads it with
// LoadGlVoucherToChange) under the voucher's lock, held until the
// window closes. False with the reason in the messages when there is no
// such voucher ("凭证未发现！"), another user holds it or it may not change
// (VoucherChangeRefusal).
bool ModifyPz(EngineContext &ctx, const QString &voucherId, VoucherWindow &window);

// Makes the red reversal of a posted voucher in the window; the saved red
// voucher unlinks the reversed one. False with a message when it cannot.
bool MakeRedPz(EngineContext &ctx, const QString &voucherId, VoucherWindow &window, bool *saved = nullptr);
