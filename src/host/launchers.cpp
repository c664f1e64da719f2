#include "host/launchers.h"

#include "analysisui/frmysskfx1.h"
#include "analysisui/frmyszlfx1.h"
#include "analysisui/frmalerttj.h"
#include "analysisui/frmskyc.h"
#include "analysisui/frmysqkfx1.h"
#include "commonui/clstask.h"
#include "common/launchchecks.h"
#include "commonui/msgbox.h"
#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "host/frmmain.h"
#include "host/windowregistry.h"
#include "reportsui/statementwindow.h"
#include "platform/modalseam.h"
#include "queriesui/querylaunch.h"
#include "reports/reportservices.h"
#include "reportsui/ledgercond.h"
#include "reportsui/reportframe.h"
#include "reportsui/subjectcond.h"
#include "reportsui/subjectledgerwindows.h"
#include "reportsui/zbprint.h"
#include "settingsui/frmvouchdesign.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace {

// Suite-wide rights of the two editors that have none of their own in the
// module: the currency archive and the user-defined items.
const QString kCurrencyRight = QStringLiteral("AS006");
const QString kUserDefineRight = QStringLiteral("AS019");

QString sideTask(const char *code)
{
    return gSession.cFlag + QLatin1String(code);
}

using Check = bool (*)(EngineContext &);

// Runs the checks in order against the session until one refuses, and
// shows what they reported.
bool passes(std::initializer_list<Check> checks)
{
    EngineContext ctx = SessionEngineContext();
    bool ok = true;
    for (Check check : checks) {
        ok = check(ctx);
        if (!ok)
            break;
    }
    ShowMessages(ctx.messages);
    return ok;
}

// Another user may have closed a month since the session was refreshed.
bool reread(EngineContext &ctx)
{
    gSession.iLastClosedPeriod = SessionLastClosedPeriod(ctx);
    return true;
}

enum class Shown { Modal, Modeless };

// Shows the window of a function. A function whose window is not built
// yet ends here: the task it holds (`heldTask`) is ended again and the
// result is false.
bool showWindow(const QString &formName, Shown how, const QString &heldTask,
                const std::function<void(QWidget &)> &prepare = {})
{
    QWidget *form = nullptr;
    try {
        form = WindowRegistry::create(formName, gfrmMain);
        if (form && prepare)
            prepare(*form);
    } catch (...) {
        delete form;
        if (!heldTask.isEmpty())
            TaskEnd(heldTask);
        throw;
    }
    if (!form) {
        if (!heldTask.isEmpty())
            TaskEnd(heldTask);
        return false;
    }
    if (!form->isWindow())
        form->setWindowFlag(Qt::Window);
    auto *dialog = qobject_cast<QDialog *>(form);
    if (how == Shown::Modal && dialog) {
        QPointer<QWidget> guard(form);
        ModalSeam::execDialog(dialog);
        delete guard.data();
        return true;
    }
    form->setAttribute(Qt::WA_DeleteOnClose);
    if (how == Shown::Modal)
        form->setWindowModality(Qt::ApplicationModal);
    form->show();
    form->raise();
    form->activateWindow();
    return true;
}

// A launcher that begins its task itself: only after its checks.
void beginAndShow(const QString &task, const QString &formName, Shown how,
                  const std::function<void(QWidget &)> &prepare = {})
{
    if (TaskBegin(task))
        showWindow(formName, how, task, prepare);
}

// A launcher whose menu handler began the task: ends it after a refusal.
void showUnderCallerTask(const QString &task, const QString &formName, std::initializer_list<Check> checks)
{
    if (!passes(checks)) {
        TaskEnd(task);
        return;
    }
    showWindow(formName, Shown::Modal, task);
}

// A suite editor knows nothing of the module's tasks: its right is held
// while it runs and ended after.
void runEditor(const QString &right, const QString &editor, const QString &failure = {})
{
    if (!TaskBegin(right))
        return;
    try {
        if (showWindow(editor, Shown::Modal, right))
            TaskEnd(right);
    } catch (const std::exception &) {
        TaskEnd(right);
        if (failure.isEmpty())
            throw;
        ShowMsg(failure, MsgStyle::Warning);
    }
}

// The menu handler of a transfer-like function: the window of the
// function, when open, only comes to the front; otherwise the handler
// begins the task and the launcher takes over.
std::function<void()> transferHandler(const char *form, const char *code, void (*launcher)())
{
    return [form, code, launcher] {
        if (IsFormLoaded(QLatin1String(form)))
            return;
        if (TaskBegin(sideTask(code)))
            launcher();
    };
}

// The handler of a function whose task the handler begins before the launcher.
std::function<void()> taskHandler(const char *code, void (*launcher)())
{
    return [code, launcher] {
        if (TaskBegin(sideTask(code)))
            launcher();
    };
}

std::function<bool()> listed(const char *form)
{
    return [form] { return WindowRegistry::has(QLatin1String(form)); };
}

} // namespace

bool IsFormLoaded(const QString &formName)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->objectName().compare(formName, Qt::CaseInsensitive) == 0) {
            window->raise();
            window->activateWindow();
            return true;
        }
    }
    return false;
}

void OpenKmset()
{
    // One settings window: a second one would end the task while the first is still open.
    if (IsFormLoaded(QStringLiteral("frmKmset")))
        return;
    beginAndShow(sideTask("0401"), QStringLiteral("frmKmset"), Shown::Modeless);
}

// Template design of one kind of document, under its own right while it is open.
void OpenVouchDesign(const char *code, const QString &templateName)
{
    const QString task = sideTask(code);
    if (!TaskBegin(task))
        return;
    if (showWindow(QStringLiteral("frmVouchDesign"), Shown::Modal, task, [&templateName](QWidget &form) {
            if (auto *design = qobject_cast<frmVouchDesign *>(&form))
                design->cVouchName = templateName;
        }))
        TaskEnd(task);
}

void OpenAccParaSet()
{
    showWindow(QStringLiteral("frmAccParaSet"), Shown::Modal, sideTask("0808"));
}

void OpenTableManager()
{
    if (IsFormLoaded(QStringLiteral("frmTableManager")))
        return;
    beginAndShow(sideTask("0804"), QStringLiteral("frmTableManager"), Shown::Modeless);
}

void OpenUserDefine()
{
    runEditor(kUserDefineRight, QStringLiteral("UserDefineEditor"));
}

void OpenCurrencyEditor()
{
    runEditor(kCurrencyRight, QStringLiteral("CurrencyEditor"), QStringLiteral("外币设置初始化失败！"));
}

void OpenBfind()
{
    // The query shows every customer's bad debts: it runs under a right.
    if (IsFormLoaded(QStringLiteral("frmBfind")))
        return;
    beginAndShow(QStringLiteral("AR050604"), QStringLiteral("frmBfind"), Shown::Modeless);
}

void OpenEnd()
{
    showWindow(QStringLiteral("frmEnd"), Shown::Modal, sideTask("0509"));
}

void OpenQXJZ()
{
    showUnderCallerTask(sideTask("0806"), QStringLiteral("frmQXJZ"), {HasClosedMonth});
}

void OpenPZ()
{
    if (IsFormLoaded(QStringLiteral("frmPZCX1")) || !passes({PassesStartTest}))
        return;
    beginAndShow(sideTask("060104"), QStringLiteral("frmPZ"), Shown::Modal);
}

void OpenPjFind()
{
    if (IsFormLoaded(QStringLiteral("frmPJsign")) || !passes({PassesStartTest}))
        return;
    beginAndShow(sideTask("0504"), QStringLiteral("frmPjFind"), Shown::Modal);
}

void OpenZdCX()
{
    // Vouchers stop once inventory accounting has closed the login month.
    if (IsFormLoaded(QStringLiteral("frmZdCX")) || !passes({PassesStartTest, PassesInventoryTest}))
        return;
    beginAndShow(sideTask("0402"), QStringLiteral("frmZdCX"), Shown::Modal);
}

void OpenVouchTJ()
{
    if (IsFormLoaded(QStringLiteral("frmVouch")) || !passes({reread, PassesStartTest, PassesClosedTest}))
        return;
    beginAndShow(sideTask("0501"), QStringLiteral("frmVouchTJ"), Shown::Modal);
}

void OpenSelectPay()
{
    if (IsFormLoaded(QStringLiteral("frmSelectPay")) || !passes({reread, PassesStartTest, PassesClosedTest}))
        return;
    beginAndShow(QStringLiteral("AP0503"), QStringLiteral("frmFilter"), Shown::Modal);
}

void OpenJSD()
{
    if (IsFormLoaded(QStringLiteral("frmJSD")) || !passes({PassesStartTest, reread, PassesClosedTest}))
        return;
    beginAndShow(sideTask("0502"), QStringLiteral("frmJSD"), Shown::Modeless);
}

void OpenCancelTJ()
{
    if (IsFormLoaded(QStringLiteral("frmCancel")) || !passes({reread, PassesStartTest, PassesClosedTest}))
        return;
    beginAndShow(sideTask("0807"), QStringLiteral("frmCancelTJ"), Shown::Modal);
}

void OpenBZ()
{
    showUnderCallerTask(sideTask("050504"), QStringLiteral("frmBZ"), {reread, PassesStartTest, PassesClosedTest});
}

void OpenRed()
{
    showUnderCallerTask(sideTask("050503"), QStringLiteral("frmRed"), {reread, PassesStartTest, PassesClosedTest});
}

void OpenYscys()
{
    showUnderCallerTask(sideTask("050501"), QStringLiteral("frmYscys"),
                        {reread, PassesStartTest, PassesClosedTest});
}

void OpenYscyf()
{
    showUnderCallerTask(sideTask("050502"), QStringLiteral("frmYscyf"),
                        {reread, PassesStartTest, PassesClosedTest, OtherSideStarted});
}

void OpenHDSY()
{
    showUnderCallerTask(sideTask("0507"), QStringLiteral("frmHDSY"),
                        {PassesStartTest, reread, PassesClosedTest, HasForeignCurrency});
}

void OpenBoccur()
{
    // The list of a search that went through stands for the conditions.
    if (IsFormLoaded(QStringLiteral("frmBoccur")) || IsFormLoaded(QStringLiteral("frmBlost"))
        || !passes({reread, PassesStartTest, PassesClosedTest, BadDebtSetUp}))
        return;
    beginAndShow(QStringLiteral("AR050602"), QStringLiteral("frmBoccur"), Shown::Modal);
}

void OpenBback()
{
    if (IsFormLoaded(QStringLiteral("frmBback"))
        || !passes({reread, PassesStartTest, PassesClosedTest, BadDebtSetUp}))
        return;
    beginAndShow(QStringLiteral("AR050603"), QStringLiteral("frmBback"), Shown::Modal);
}

void OpenBpre()
{
    if (IsFormLoaded(QStringLiteral("frmBpre")) || IsFormLoaded(QStringLiteral("frmAge")))
        return;
    if (!passes({reread, PassesStartTest, PassesClosedTest, ProvisionAllowed}))
        return;
    const QString task = QStringLiteral("AR050601");
    if (!TaskBegin(task))
        return;
    EngineContext ctx = SessionEngineContext();
    const ProvisionWindow window = ProvisionWindowOf(ctx);
    ShowMessages(ctx.messages);
    const auto header = [](QWidget &form, const QString &format) {
        // The provision window's grid takes its columns from the header.
        if (QObject *grid = form.findChild<QObject *>(QStringLiteral("SuperGrid1")))
            grid->setProperty("FormatString", format);
    };
    switch (window) {
    case ProvisionWindow::SalesPercent:
        showWindow(QStringLiteral("frmBpre"), Shown::Modeless, task, [header](QWidget &form) {
            if (QObject *grid = form.findChild<QObject *>(QStringLiteral("SuperGrid1")))
                grid->setProperty("Cols", 3);
            header(form, QStringLiteral("^   销售总额   |^   计提比率   |^   坏账准备   "));
        });
        break;
    case ProvisionWindow::BalancePercent:
        showWindow(QStringLiteral("frmBpre"), Shown::Modeless, task, [header](QWidget &form) {
            form.setWindowTitle(QStringLiteral("应收账款百分比法"));
            header(form, QStringLiteral("^ 应收账款总额 |^  计提比率 |^  坏账准备 |^ 坏账准备余额 |^  本次计提 "));
        });
        break;
    case ProvisionWindow::Aging:
        showWindow(QStringLiteral("frmAge"), Shown::Modeless, task);
        break;
    case ProvisionWindow::None:
        TaskEnd(task);
        break;
    }
}

void OpenBegin()
{
    if (IsFormLoaded(QStringLiteral("frmBegin")))
        return;
    EngineContext ctx = SessionEngineContext();
    const QString task = sideTask("0306");
    QString busy;
    bool readOnly = false;
    if (!IsBeginLocked(ctx, false)) {
        if (!TaskBegin(task, &busy, true)) {
            if (busy.isEmpty())
                return;   // no right: the refusal was shown
            // Held elsewhere: the balances may still be looked at.
            if (ShowMsg(busy.chopped(qMin<qsizetype>(6, busy.size())) + QStringLiteral("期初余额只能查看，是否继续？"),
                        MsgStyle::Question)
                != ModalSeam::Yes)
                return;
            readOnly = true;
        }
    } else {
        if (!TaskBegin(task, &busy, true)) {
            if (!busy.isEmpty())
                ShowMsg(busy, MsgStyle::Warning);
            return;
        }
        TaskEnd(task);
        if (ShowMsg(QStringLiteral("    第一个会计期间已经结账。\n\n期初余额只能查看，是否继续？"), MsgStyle::Question)
            != ModalSeam::Yes)
            return;
        readOnly = true;
    }
    // The filter opens the balances window and hands the mode on to it.
    showWindow(QStringLiteral("frmbFilter"), Shown::Modal, readOnly ? QString() : task,
               [readOnly](QWidget &form) { form.setProperty("bReadOnly", readOnly); });
}

// A business ledger: its include options reset, its condition dialog on
// its result window. A window the dialog did not show goes again.
void OpenLedgerCondition(const QString &form, bool &includeDispatch, bool &includeUnaudited)
{
    includeDispatch = includeUnaudited = false;
    ReportFrame *window = ReportFrame::open(form, gfrmMain);
    if (!window)
        return;
    FrmYSCXTJ dialog(window, gfrmMain);
    ModalSeam::execDialog(&dialog);
    if (!window->isVisible())
        window->close();
}

void OpenYWZZ()
{
    OpenLedgerCondition(QStringLiteral("FrmYSZZCX"), gbYEIncDL, gbYEIncWSHFP);
}

// A subject ledger: its condition dialog on its result window; a window
// the dialog did not show goes again.
void OpenSubjLedger(const QString &form)
{
    auto *window = qobject_cast<SubjLedgerFrame *>(ReportFrame::open(form, gfrmMain));
    if (!window)
        return;
    FrmYETJKH dialog(window, gfrmMain);
    ModalSeam::execDialog(&dialog);
    if (!window->isVisible())
        window->close();
}

void OpenZBPrint()
{
    FrmZBPrint dialog(gfrmMain);
    dialog.bDLorMx = true;
    dialog.CusorSup = gSession.cFlag == QLatin1String("AR") ? 0 : 1;
    dialog.load();
    ModalSeam::execDialog(&dialog);
}

void BindLaunchers(frmMain &frm)
{
    const auto bind = [&frm](const char *entry, std::function<void()> handler, std::function<bool()> available) {
        frm.bindHandler(QLatin1String(entry), std::move(handler), std::move(available));
    };
    bind("MnuCCSSZ", OpenKmset, listed("frmKmset"));
    // The aging dialog begins its task itself; its interval button opens the settings under their own.
    FrmYSZLFX1::showSettings = [](bool intervals) {
        if (!IsFormLoaded(QStringLiteral("frmKmset")) && TaskBegin(sideTask("0401")))
            showWindow(QStringLiteral("frmKmset"), Shown::Modeless, sideTask("0401"),
                       [intervals](QWidget &form) { form.setProperty("ZLFX", intervals); });
    };
    bind("MnuTFXYS", [] { FrmYSZLFX1::open(gfrmMain); }, listed("FrmYSZLFX1"));
    bind("MnuTFXFK", [] { FrmYSSKFX1::open(gfrmMain); }, listed("FrmYSSKFX1"));
    bind("MnuMWB", OpenCurrencyEditor, listed("CurrencyEditor"));
    bind("MnuMZDY", OpenUserDefine, listed("UserDefineEditor"));
    bind("MnuCQCYE", OpenBegin, listed("frmbFilter"));
    // The receivables side designs its sales invoices under the same entries.
    const auto invoice = [](const char *payables, const char *receivables) {
        return QString::fromLatin1(gSession.cFlag == QLatin1String("AR") ? receivables : payables);
    };
    bind("MnuMDJFP2", [invoice] { OpenVouchDesign("030401", invoice("ApPurZ", "ApSaleZ")); }, listed("frmVouchDesign"));
    bind("MnuMDJFP1", [invoice] { OpenVouchDesign("030402", invoice("ApPurP", "ApSaleP")); }, listed("frmVouchDesign"));
    bind("MnuMDJYSD", [] { OpenVouchDesign("030403", QStringLiteral("ApVouch")); }, listed("frmVouchDesign"));
    bind("MnuCZT", taskHandler("0808", OpenAccParaSet), listed("frmAccParaSet"));
    bind("mnuSH",
         [] {
             if (IsFormLoaded(QStringLiteral("frmVouch")))
                 return;
             beginAndShow(sideTask("0501"), QStringLiteral("frmVouchTJ"), Shown::Modal);
         },
         listed("frmVouchTJ"));
    bind("MnuDFPZD", OpenZdCX, listed("frmZdCX"));
    bind("MnuDZDCX", OpenPZ, listed("frmPZ"));
    bind("MnuRDJCL", OpenVouchTJ, listed("frmVouchTJ"));
    bind("MnuRDJJS", OpenJSD, listed("frmJSD"));
    bind("MnuRDJFK", OpenSelectPay, listed("frmFilter"));
    bind("MnuRDJGL", OpenPjFind, listed("frmPjFind"));
    bind("MnuRBz", transferHandler("frmBz", "050504", OpenBZ), listed("frmBZ"));
    bind("MnuRZZ1", transferHandler("frmYscys", "050501", OpenYscys), listed("frmYscys"));
    bind("MnuRZZ2", transferHandler("frmYscyf", "050502", OpenYscyf), listed("frmYscyf"));
    bind("MnuRZZHP", transferHandler("frmRed", "050503", OpenRed), listed("frmRed"));
    bind("MnuRHZJT", OpenBpre,
         [] { return WindowRegistry::has(QStringLiteral("frmBpre")) || WindowRegistry::has(QStringLiteral("frmAge")); });
    bind("MnuRHZFS", OpenBoccur, listed("frmBoccur"));
    bind("MnuRHZSH", OpenBback, listed("frmBback"));
    bind("MnuRHZCX", OpenBfind, listed("frmBfind"));
    bind("MnuRHDSY", transferHandler("frmHDSY", "0507", OpenHDSY), listed("frmHDSY"));
    bind("MnuRZD", OpenZdCX, listed("frmZdCX"));
    bind("MnuRYM", transferHandler("frmEnd", "0509", OpenEnd), listed("frmEnd"));
    bind("MnuSBBB", OpenTableManager, listed("frmTableManager"));
    bind("MnuTDJPZ", OpenPZ, listed("frmPZ"));
    bind("MnuQXJZ", taskHandler("0806", OpenQXJZ), listed("frmQXJZ"));
    bind("mnuQXHX", OpenCancelTJ, listed("frmCancelTJ"));
    bind("MnuTYWZZ", OpenYWZZ, listed("FrmYSZZCX"));
    bind("MnuTYFZZ", [] { OpenLedgerCondition(QStringLiteral("FrmYSAYZZ"), gbZZIncDL, gbZZIncWSHFP); },
         listed("FrmYSAYZZ"));
    bind("MnuTYWMX", [] { OpenLedgerCondition(QStringLiteral("FrmYSMXCX"), gbMXIncDL, gbMXIncWSHFP); },
         listed("FrmYSMXCX"));
    bind("MnuTYWDZ", [] { ShowStatementCondition(gfrmMain); }, listed("FrmYSDZD1"));
    bind("MnuTKMYE", [] { OpenSubjLedger(QStringLiteral("FrmYEKMCX")); }, listed("FrmYEKMCX"));
    bind("MnuTKMMX", [] { OpenSubjLedger(QStringLiteral("FrmYEKMMXZ")); }, listed("FrmYEKMMXZ"));
    bind("mnuZBPrint", OpenZBPrint, [] { return true; });
    // The query dialogs begin their task when they are confirmed.
    // They only read, so they open before the start month as well.
    for (const auto &[entry, kind] : {std::pair{"MnuTDJFP", 0}, std::pair{"MnuTDJYS", 1}, std::pair{"MnuTDJJSD", 2}})
        bind(entry, [kind] { ShowQueryConditions(kind, gfrmMain); }, [] { return true; });
    // The arrears, the forecast and the alert conditions begin their tasks on confirm.
    bind("MnuTFXQK", [] { FrmYSQKFX1::open(gfrmMain); }, listed("FrmYSQKFX1"));
    bind("MnuTFXSK", [] { frmSkyc::open(gfrmMain); }, listed("frmSkyc"));
    bind("mnuBJD", [] { frmAlertTJ::open(gfrmMain); }, listed("frmAlertTJ"));
}
