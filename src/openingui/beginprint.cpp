/*
 * Routes the opening card's print commands. Toolbar clicks and the Print button's drop-down menu
 * all go through MenuEntry, which looks up the card's print key from its template name, title and
 * type code. Set-up, print, preview and export first ask for the operator's right on that key.
 * Set-up, print and preview then choose by the title's family between the document control's own
 * layout and a classic heading record filled for PrintVouch; export always uses the control. The
 * three service entries pass the key and the document's id to KdPrnTemplate. PrnSet checks the
 * button and the right itself, then prints by the control.
 */
#include "openingui/beginprint.h"

#include "common/sessioncontext.h"
#include "documentsui/cardprint.h"
#include "kit/vouchermodel.h"
#include "opening/openingprint.h"
#include "openingui/frmbeginlr.h"
#include "platform/controls/rtprn.h"
#include "platform/controls/voucher.h"
#include "print/kdprntemplate.h"
#include "print/printreport.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace BeginPrint {

namespace {

using OpeningPrint::Family;

// The key is recomputed on every call from the card's current template name, title and type code,
// so it follows whatever the card shows at that moment.
OpeningPrint::Key keyOf(const frmBeginLr &card)
{
    return OpeningPrint::KeyOf(card.voucher().TemplateName(), card.control().TitleText(), card.cTypeCode);
}

bool granted(frmBeginLr &card, const QString &key)
{
    // On refusal, the no-right message is shown over the card and the command stops.
    if (KdPrnTemplate::CheckRight(key))
        return true;
    KdPrnTemplate::ShowNoRight(&card);
    return false;
}

bool enabled(const frmBeginLr &card, const char *key)
{
    // An action missing under that object name counts as disabled.
    const QAction *a = card.findChild<QAction *>(QLatin1String(key));
    return a && a->isEnabled() && a->isVisible();
}

// By the document control's own layout.
void byControl(frmBeginLr &card, int mode)
{
    RTPrn &prn = CardPrint::ControlPrinter(card, card.control());
    if (mode == PrintPageSetup) {
        long width = 2, height = 2;
        prn.rtpPageSetup(width, height, QString());
    } else if (mode == PrintPrint) {
        prn.rtpPrinting();
    } else if (mode == PrintPreview) {
        prn.rtpPrintPreview();
    } else if (mode == PrintExport) {
        ExportToFile(prn, 0);
    }
}

// The heading of the document's fields under the card's PrintEx row.
void classic(frmBeginLr &card, Family family, int mode)
{
    const QString title = card.control().TitleText();
    const QStringList texts = OpeningPrint::Record(family, title, card.voucher(), gSession.iQuanDecDgt);
    // The record is cleared first so fields from an earlier print do not linger. Only the first 19
    // texts are copied; any beyond that are dropped.
    ClearPrnVouchRec();
    for (int i = 0; i < texts.size() && i < 19; ++i)
        gPrnVouchRec.zd[i] = texts.at(i);
    PrintVouch(&card, nullptr, kTableNumber, mode, 0);
}

void byFamily(frmBeginLr &card, int mode)
{
    const Family family = OpeningPrint::FamilyOf(card.control().TitleText());
    if (family == Family::Control)
        byControl(card, mode);
    else
        classic(card, family, mode);
}

// The service's own printing names the document by its key's id column.
void byService(frmBeginLr &card, const QString &entry)
{
    const OpeningPrint::Key key = keyOf(card);
    if (key.idColumn.isEmpty())
        return;
    // The id is read from the id column's name with 'T' appended. An unsaved document, or one not
    // in browse state, prints nothing.
    const QString id = card.voucher().ItemValue(key.idColumn + QLatin1Char('T'));
    if (id.isEmpty() || card.voucher().EditState() != VoucherModel::Browse)
        return;
    // Any other entry, "新模板" among them, opens template design.
    if (entry == QStringLiteral("新打印"))
        KdPrnTemplate::PrintDoc(key.key, id, &card);
    else if (entry == QStringLiteral("新预览"))
        KdPrnTemplate::PreviewDoc(key.key, id, &card);
    else
        KdPrnTemplate::DesignTemplate(key.key, id, &card);
}

} // namespace

void AttachMenu(frmBeginLr &card, QToolBar *toolbar)
{
    QAction *print = toolbar->findChild<QAction *>(QStringLiteral("Print"), Qt::FindDirectChildrenOnly);
    if (!print)
        return;
    auto *menu = new QMenu(&card);
    // Each action's text and object name are its caption. The triggered handler passes the text to
    // MenuEntry and then refreshes the card's toolbar.
    for (const char *entry : {"默认", "设置", "打印", "预览", "输出", "新打印", "新预览", "新模板"})
        menu->addAction(QString::fromUtf8(entry))->setObjectName(QString::fromUtf8(entry));
    QObject::connect(menu, &QMenu::triggered, &card, [&card](QAction *action) {
        MenuEntry(card, action->text());
        card.SetToolbarState();
    });
    print->setMenu(menu);
    // With MenuButtonPopup, clicking the button's main part still fires Print, while its arrow
    // opens the menu.
    if (auto *tool = qobject_cast<QToolButton *>(toolbar->widgetForAction(print)))
        tool->setPopupMode(QToolButton::MenuButtonPopup);
}

void MenuEntry(frmBeginLr &card, const QString &entry)
{
    const QString key = keyOf(card).key;
    if (entry == QStringLiteral("默认")) {
        KdPrnTemplate::SetDefault(key, &card);
    } else if (entry == QStringLiteral("设置") || entry == QStringLiteral("打印") || entry == QStringLiteral("预览")) {
        if (granted(card, key))
            byFamily(card, entry == QStringLiteral("设置") ? PrintPageSetup
                           : entry == QStringLiteral("打印") ? PrintPrint
                                                             : PrintPreview);
    } else if (entry == QStringLiteral("输出")) {
        // Export ignores the family and always uses the control's layout.
        if (granted(card, key))
            byControl(card, PrintExport);
    } else if (entry == QStringLiteral("新打印") || entry == QStringLiteral("新预览") || entry == QStringLiteral("新模板")) {
        // The service entries check no right here.
        byService(card, entry);
    }
}

void PrintClick(frmBeginLr &card)
{
    // Goes to whichever entry the service keeps as default for the key, so a click can reach any
    // menu entry.
    MenuEntry(card, KdPrnTemplate::DefaultEntry(keyOf(card).key));
}

void PreviewClick(frmBeginLr &card)
{
    MenuEntry(card, QStringLiteral("预览"));
}

void SetupClick(frmBeginLr &card)
{
    MenuEntry(card, QStringLiteral("设置"));
}

void OutputClick(frmBeginLr &card)
{
    MenuEntry(card, QStringLiteral("输出"));
}

void PrnSet(frmBeginLr &card, int mode)
{
    // The array is indexed by mode, so modes 1 to 3 name the button that must be enabled. Page
    // set-up has no button check, and any mode outside PrintPrint to PrintPageSetup stops at the
    // second test.
    static const char *const buttons[] = {nullptr, "Print", "Preview", "Output"};
    if (mode >= PrintPrint && mode <= PrintExport && !enabled(card, buttons[mode]))
        return;
    if (mode < PrintPrint || mode > PrintPageSetup || !granted(card, keyOf(card).key))
        return;
    byControl(card, mode);
}

} // namespace BeginPrint
