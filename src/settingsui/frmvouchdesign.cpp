/*
 * Hosts a document template on the document control in design mode, in a maximized dialog with a
 * toolbar above a scrolling sheet. The first show runs Load, which connects the control to the
 * session database, sets its flags, title and design toolbar, and opens the template named by
 * cVouchName. Toolbar keys go to ButtonClick, which reopens the template, raises help, closes, or
 * passes any other key except Page to the control's DesignCommand. Closing through Quit or reject
 * asks about unsaved design changes and keeps the window open when the user cancels or the save
 * does not return 0.
 */
#include "settingsui/frmvouchdesign.h"

#include "common/sessioncontext.h"
#include "commonui/msgbox.h"
#include "commonui/toolbuttons.h"
#include "commonui/uihelpers.h"
#include "platform/controls/voucher.h"
#include "platform/modalseam.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Key and caption of each toolbar button, in toolbar order; TBReDraw resets the captions from this
// table and adds the longer tips toolTipOf knows.
const ToolButtonDef kDesignButtons[] = {
    {"ReCall", "格式"},     {"Horizon", "横齐"}, {"Upright", "竖齐"}, {"Aitem", "增加"}, {"Ditem", "删除"},
    {"UpTab", "设置"},      {"Page", "页面"},    {"VoucherSave", "保存"}, {"Help", "帮助"}, {"Quit", "退出"},
};

// Tool tips that say more than the caption.
const char *toolTipOf(const char *key)
{
    // Keys without a longer tip give nullptr, which TBReDraw takes as leaving that button's tip
    // unchanged.
    if (qstrcmp(key, "Horizon") == 0)
        return "横向对齐";
    if (qstrcmp(key, "Upright") == 0)
        return "竖向对齐";
    if (qstrcmp(key, "Aitem") == 0)
        return "增加项目";
    if (qstrcmp(key, "Ditem") == 0)
        return "删除项目";
    return nullptr;
}

// Window background applied through the palette; setAutoFillBackground makes the dialog paint it.
const QColor kDesignBack(0xFA, 0xFA, 0xFA);

} // namespace

frmVouchDesign::frmVouchDesign(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmVouchDesign"));
    setWindowTitle(QStringLiteral("单据设计"));
    setProperty("HelpContextID", 31100043);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kDesignBack);
    setPalette(pal);
    setAutoFillBackground(true);

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    AddToolButtons(Toolbar1, kDesignButtons, [this](const QString &key) { ButtonClick(key); });
    // The page of the card has nothing to set here.
    ToolButtonOf(Toolbar1, QStringLiteral("Page"))->setEnabled(false);
    Toolbar1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The flag passed to the popup is true only when the ReCall button exists and has a non-empty
    // caption.
    connect(Toolbar1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QAction *first = ToolButtonOf(Toolbar1, QStringLiteral("ReCall"));
        PopupToolbarMenu(this, Toolbar1, pos, first && !first->text().isEmpty());
    });
    // Captions and tips are set before the control exists; Load later hands this same toolbar to
    // the control.
    TBReDraw();

    // The control sits in a resizable scroll area, so a template larger than the window scrolls
    // instead of being cut off.
    Voucher1 = new Voucher(this);
    Voucher1->setObjectName(QStringLiteral("Voucher1"));
    auto *sheet = new QScrollArea(this);
    sheet->setWidgetResizable(true);
    sheet->setFrameShape(QFrame::NoFrame);
    sheet->setWidget(Voucher1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Toolbar1);
    layout->addWidget(sheet, 1);
    resize(1000, 640);
    setWindowState(Qt::WindowMaximized);
}

QString frmVouchDesign::TitleOf(const QString &templateName, const QString &side)
{
    // Names match case-insensitively; for apvouch the side decides: "AR" gives the receivable
    // title and any other side the payable one. An unknown name gives an empty string, and Load
    // then leaves the control's own title alone.
    const QString name = templateName.toLower();
    if (name == QLatin1String("apvouch"))
        return side == QLatin1String("AR") ? QStringLiteral("应收单") : QStringLiteral("应付单");
    if (name == QLatin1String("appurz"))
        return QStringLiteral("采购专用发票");
    if (name == QLatin1String("appurp"))
        return QStringLiteral("采购普通发票");
    if (name == QLatin1String("apsalez"))
        return QStringLiteral("销售专用发票");
    if (name == QLatin1String("apsalep"))
        return QStringLiteral("销售普通发票");
    return {};
}

void frmVouchDesign::TBReDraw()
{
    SetToolButtonCaptions(Toolbar1, kDesignButtons);
    for (const ToolButtonDef &b : kDesignButtons) {
        if (const char *tip = toolTipOf(b.key))
            ToolButtonOf(Toolbar1, QLatin1String(b.key))->setToolTip(QString::fromUtf8(tip));
    }
}

void frmVouchDesign::Load()
{
    // Set first, so a later show never loads again, even when the template fails to open.
    m_loaded = true;
    Voucher1->SetDbConnection(*gSession.oDB);
    Voucher1->SetInitFlag(1);
    static const QStringList kindOne{QStringLiteral("ar_r"), QStringLiteral("ar_p"), QStringLiteral("ap_p"),
                                     QStringLiteral("ap_r")};
    // Kind 1 for the four names listed, compared lower-cased, and 0 for any other template.
    Voucher1->SetKindFlag(kindOne.contains(cVouchName.toLower()) ? 1 : 0);
    Voucher1->SetDesignMode(true);
    Voucher1->SetDesignToolbar(Toolbar1);
    Voucher1->SetDesignSwitch(false);
    Voucher1->SetFieldBackColor(Qt::white);
    const QString title = TitleOf(cVouchName, gSession.cFlag);
    if (!title.isEmpty())
        Voucher1->SetTitleText(title);
    openTemplate();
}

// A template that does not open leaves the window open and empty.
void frmVouchDesign::openTemplate()
{
    Voucher1->SetTemplateName(cVouchName);
    Voucher1->OpenTemplate();
}

bool frmVouchDesign::mayClose()
{
    // An unchanged design closes at once; otherwise Cancel keeps the window, No closes without
    // saving, and any other answer saves and closes only when the save command returns 0.
    if (!Voucher1->IsDesignModified())
        return true;
    const int answer = ShowMsg(QStringLiteral("单据格式已修改，是否保存？"), 3 + 32);
    if (answer == ModalSeam::Cancel)
        return false;
    return answer == ModalSeam::No || Voucher1->DesignCommand(QStringLiteral("VoucherSave")) == 0;
}

void frmVouchDesign::ButtonClick(const QString &key)
{
    if (key == QLatin1String("ReCall")) {
        // ReCall reopens the named template without asking about unsaved changes; the control is
        // hidden while it does.
        Voucher1->setVisible(false);
        openTemplate();
        Voucher1->setVisible(true);
    } else if (key == QLatin1String("Help")) {
        // Help sends a synthetic F1 press to this dialog, so it takes the same path a real F1
        // would.
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(this, &f1);
    } else if (key == QLatin1String("Quit")) {
        // Quit goes through reject, so it gets the same unsaved-changes question as Escape.
        reject();
    } else if (key != QLatin1String("Page")) {
        Voucher1->DesignCommand(key);
    }
}

void frmVouchDesign::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Loading waits for the first show, by which time the opener has set cVouchName.
    if (!m_loaded)
        Load();
}

void frmVouchDesign::reject()
{
    if (mayClose())
        QDialog::reject();
}
