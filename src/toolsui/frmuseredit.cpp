/*
 * Wraps one UserReport in a window with a toolbar. The constructor sets up the report with the
 * side's allowed views, a caption lookup, the session's flags and login text, and the scratch
 * template database when it is open. Toolbar keys go through command, which turns each one into a
 * call on RPT. A caption change retitles the window with the report name, and deleting the report
 * closes the window, which then deletes itself.
 */
#include "toolsui/frmuseredit.h"

#include "commonui/msgbox.h"
#include "commonui/toolbuttons.h"
#include "common/sessioncontext.h"
#include "db/viewcaptions.h"
#include "kit/kderror.h"
#include "platform/controls/userreport.h"
#include "toolsui/reportwindows.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr ToolButtonDef kUsereditButtons[] = {
    {"Print", "打印"},     {"Preview", "预览"}, {"Export", "输出"}, {"DesignData", "数据"}, {"DesignTitle", "标题"},
    {"Save", "存盘"},      {"SaveAs", "另存"},  {"Delete", "删除"}, {"Help", "帮助"},       {"Exit", "退出"},
};

} // namespace

frmUserEdit::frmUserEdit(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmUserEdit"));
    setWindowTitle(QStringLiteral("自定义报表"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Uses the same help context as the report manager, so help from either window opens the same
    // topic.
    setProperty("HelpContextID", ReportHelpContext());

    Toolbar1 = AddReportToolbar(this, kUsereditButtons, [this](const QString &key) { command(key); });
    const ToolButtonKey keys[] = {
        {"Print", QKeySequence(Qt::CTRL | Qt::Key_P)},      {"Preview", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"Export", QKeySequence(Qt::CTRL | Qt::Key_E)},     {"DesignData", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"DesignTitle", QKeySequence(Qt::CTRL | Qt::Key_T)}, {"Save", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"SaveAs", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}, {"Exit", QKeySequence(Qt::Key_Escape)},
    };
    // Delete and Help get no shortcut; Esc runs Exit.
    SetToolButtonKeys(Toolbar1, keys);

    RPT = new UserReport(this);
    RPT->Sources = reportSources();
    // The lookup passes along whether the session is the receivables side, so each side gets its
    // own view captions.
    RPT->CaptionOf = [](const QString &name) { return Schema::CaptionOf(name, gSession.isReceivables()); };
    RPT->SysFlag = gSession.cFlag;
    RPT->LoginText = gSession.cLoginTextC;
    RPT->LoginFlag = true;
    // The template is used only while the scratch database is open. CreateTemplet runs before both
    // assignments, so if it throws, neither TemplateDb nor TemplateFile is set.
    if (gSession.oTmpDB && gSession.oTmpDB->IsOpen()) {
        try {
            UserReport::CreateTemplet(*gSession.oTmpDB);
            RPT->TemplateDb = *gSession.oTmpDB;
            RPT->TemplateFile = gSession.cTmpDBPath;
        } catch (const KdError &) {
            // Without the scratch table the report still shows; its title is the name.
        }
    }
    connect(RPT, &UserReport::captionChanged, this, [this](const QString &name) {
        setWindowTitle(QStringLiteral("自定义报表 - ") + name);
    });
    // Closing on delete destroys this window through WA_DeleteOnClose; the manager refreshes its
    // list from the same signal.
    connect(RPT, &UserReport::deleted, this, &QWidget::close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->addWidget(Toolbar1);
    layout->addWidget(RPT, 1);
    resize(900, 600);
}

QStringList frmUserEdit::reportSources()
{
    // Each side reads its own counterparties' documents, ledger and open
    // items; the voucher heads of every system are no side's.
    static const QStringList payables{
        QStringLiteral("AP_Cancel1"),   QStringLiteral("AP_Cancel3"),     QStringLiteral("Ap_DetailVend"),
        QStringLiteral("Ap_PurBillVend"), QStringLiteral("Ap_VouchVend"), QStringLiteral("Ap_NoteVend"),
        QStringLiteral("Ap_PurBill"),   QStringLiteral("Ap_APVch"),       QStringLiteral("Ap_Payment"),
    };
    // Built once on first call and shared by every later call.
    static const QStringList receivables{
        QStringLiteral("AR_Cancel1"),   QStringLiteral("AR_Cancel3"),     QStringLiteral("Ap_DetailCust"),
        QStringLiteral("Ap_SalBillCust"), QStringLiteral("Ap_VouchCust"), QStringLiteral("Ap_NoteCust"),
        QStringLiteral("Ap_SalBill"),   QStringLiteral("Ap_ARVch"),       QStringLiteral("Ap_Receive"),
        QStringLiteral("Ap_ViewNoVerifySBV"),
    };
    // Any flag other than exactly "AR", including an empty one, gets the payables list.
    return gSession.cFlag == QLatin1String("AR") ? receivables : payables;
}

void frmUserEdit::command(const QString &key)
{
    try {
        // Export and SaveAs go to RPT as command strings. Save passes the report's current
        // ReportKey, and the two design keys differ only in the index given to Design.
        if (key == QLatin1String("Print"))
            RPT->Command(QStringLiteral("Print"));
        else if (key == QLatin1String("Preview"))
            RPT->Command(QStringLiteral("Preview"));
        else if (key == QLatin1String("Export"))
            RPT->Command(QStringLiteral("print to file"));
        else if (key == QLatin1String("DesignData"))
            RPT->Design(0);
        else if (key == QLatin1String("DesignTitle"))
            RPT->Design(1);
        else if (key == QLatin1String("Save"))
            RPT->Save(RPT->ReportKey);
        else if (key == QLatin1String("SaveAs"))
            RPT->Command(QStringLiteral("Save as"));
        else if (key == QLatin1String("Delete"))
            RPT->Delete(true);
        else if (key == QLatin1String("Help"))
            PressHelpKey(this);
        else if (key == QLatin1String("Exit"))
            close();
    } catch (const KdError &e) {
        // Errors here show as a plain message box, not as a warning.
        ShowMsg(e.description(), MsgStyle::Plain);
    }
}

void frmUserEdit::TBReDraw()
{
    // Re-applies the captions from the same button table the constructor used.
    SetToolButtonCaptions(Toolbar1, kUsereditButtons);
}
