#pragma once

// The account options of a side (AccInformation rows) and its first start:
// the start month offered, the checks before saving, and the save itself,
// which writes the start date, closes the months before it and stores the
// options the user changed, in one transaction.

#include "common/sessioncontext.h"
#include "kit/shownrows.h"

#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>

struct EngineContext;

namespace AccOptionText {
inline const QString RemoteEmpty = QStringLiteral("远程标志号不能为空！");
inline const QString RemoteTaken = QStringLiteral("远程标志号重复,请重新输入。");
inline const QString RegDateClosed =
    QStringLiteral("已结账月存在未审核的单据，不能将[单据审核日期依据]改为[单据日期]！");
inline const QString OtherStation = QStringLiteral("其他站点已启用本系统，您的设置将不能起作用");
inline const QString NewYear = QStringLiteral("请您以新年度账启用本系统");
inline const QString SaveFailed = QStringLiteral("账套参数保存失败：");
inline const QString NotRead = QStringLiteral("选项未能从数据库读出，无法与他人的修改比较，本次没有保存，请关闭后重新打开。");
}

// The dialog's captions; a save refused names its options by them.
namespace AccOptionCaption {
inline const QString VertStyle = QStringLiteral("应付款核销方式");
inline const QString SetBasis = QStringLiteral("控制科目依据");
inline const QString SetProdBasis = QStringLiteral("产品采购科目的依据");
inline const QString ImprestStyle = QStringLiteral("预付款核销方式");
inline const QString CtlMakeShtStyle = QStringLiteral("受控科目制单方式");
inline const QString MakeShtStyle = QStringLiteral("非受控科目制单方式");
inline const QString RegDateStyle = QStringLiteral("单据审核日期依据");
inline const QString ExchgeStyle = QStringLiteral("汇兑损益方式");
inline const QString BadAccDeal = QStringLiteral("坏账处理方式");
inline const QString ExpenseType = QStringLiteral("核算代垫费用的单据类型");
inline const QString DispCurAgio = QStringLiteral("现金折扣是否显示");
inline const QString ZdMonth = QStringLiteral("月末结账前是否全部制单");
inline const QString AlertStyle = QStringLiteral("是否进行自动报警");
inline const QString AlertDays = QStringLiteral("提前天数");
inline const QString Remote = QStringLiteral("是否进行远程应用");
inline const QString RemoteId = QStringLiteral("远程标志号");
}

// What the dialog shows beside the side's options.
struct AccOptionsView
{
    bool inventoryClassified = true;   // AA bGoodClass; a missing row counts as classified
    bool vendorsClassified = true;     // AA bProvClass (receivables: bCustClass)
    bool zdMonth = false;              // AR bZDMonth, shared by both sides
    bool firstStart = false;           // the side has no start date and keeps its own accounts
    // Receivables only: the bad-debt method is fixed once a provision or a
    // bad debt exists; the own document types (code, name) that may carry
    // advanced expenses, and the one chosen ("" none).
    bool badDebtLocked = false;
    QList<QPair<QString, QString>> expenseTypes;
    QString expenseType;
    // The side's options as stored now, not the session's copy from its
    // login; the remote site; and the rows they were read from, which the
    // save compares.
    AccPara options;
    bool remote = false;
    QString remoteId;
    ShownRows rows;
};
// A fault in the stored options goes to ctx.messages; KdError on a database failure.
AccOptionsView ReadAccOptionsView(EngineContext &ctx);

// The start months the first start offers: "yyyy-MM" texts of the login
// year. A fixed month (general ledger or purchasing started) is the only
// choice; `selected` is its index, -1 when every month is closed.
struct StartMonthChoice
{
    QStringList months;
    QList<int> monthNumbers;
    bool enabled = true;
    int selected = -1;
    bool allClosed = false;            // "请您以新年度账启用本系统"
};
StartMonthChoice ProposeStartMonth(const EngineContext &ctx);

// The values the dialog stores, as the side's rows hold them.
struct AccOptionsInput
{
    int vertStyle = 2;            // 2 by document, 3 by product
    int setBasis = 2;             // 1 class, 2 counterparty, 3 district
    int setProdBasis = 1;         // 1 inventory class, 2 inventory
    int imprestStyle = 1;
    int ctlMakeShtStyle = 1;
    int makeShtStyle = 2;
    int exchgeStyle = 2;
    bool dispCurAgio = false;
    bool zdMonth = false;
    int alertStyle = 2;           // 0 credit, 1 discount, 2 no alert
    QString alertDays;            // "" when none
    bool remote = false;
    QString remoteId;             // stored only while `remote`
    int regDateStyle = 0;         // 0 document date, 1 business date
    int startMonth = 0;           // first start: the chosen month; 0 none
    int badAccDeal = 0;           // receivables: 1..4; 0 not stored
    QString expenseType;          // receivables with sales started: the type's code; "" not stored
};

// "7" -> "07"; a text that is no number stays as it is.
QString FormatRemoteId(const QString &text);

// The refusals before anything is written, in the dialog's order; the
// message goes to ctx.messages.
enum class AccOptionsRefusal { None, RemoteEmpty, RemoteTaken, RegDate };
AccOptionsRefusal CheckAccOptions(EngineContext &ctx, const AccOptionsInput &input, int storedRegDateStyle);

// The options as the dialog showed them, and the rows they came from
// (AccOptionsView::rows).
struct AccOptionsShown
{
    AccOptionsInput input;
    ShownRows rows;
};

// Saves the options the user changed from `shown`, and in first-start mode
// the start date of the chosen month, the month-end flags of the months
// before it and the clean-up of the invoices purchasing left unaudited: all
// in one transaction, all or nothing. An option the user changed that
// another user changed since the dialog read it writes nothing (Changed,
// naming it); nor does a side another station started meanwhile
// (OtherStation), nor a first start without a month.
enum class AccOptionsSaved { Saved, Changed, OtherStation, NoMonth, Failed };
AccOptionsSaved SaveAccOptions(EngineContext &ctx, const AccOptionsInput &input, const AccOptionsShown &shown,
                               bool firstStart);
