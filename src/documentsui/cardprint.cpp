/*
 * Drives printing of the document card from its Print button, that button's menu and the main
 * window's print commands. Some entries print, preview or export the card's own layout through the
 * window's print control, as set up by ControlPrinter. The rest go to KdPrnTemplate with the key
 * TemplateKey derives from the card title and the shown document's link. The rights check on that
 * key guards every own-layout entry but not the default entry. DocumentRows flattens a document
 * into rows of strings for the print control.
 */
#include "documentsui/cardprint.h"

#include "commonui/msgbox.h"
#include "documentsui/frmvouchlr.h"
#include "kit/vouchermodel.h"
#include "platform/controls/rtprn.h"
#include "platform/controls/voucher.h"
#include "print/kdprntemplate.h"
#include "print/printreport.h"

#include <QAction>
#include <QMenu>
#include <QPrinter>

namespace {

RTPrn &cardControl(frmVouchLr &card)
{
    return CardPrint::ControlPrinter(card, card.control());
}

void exportCard(frmVouchLr &card)
{
    ExportToFile(cardControl(card), 0);
}

bool printable(const frmVouchLr &card)
{
    const QAction *print = card.findChild<QAction *>(QStringLiteral("Print"));
    // Main-window print commands run only while the toolbar's Print action is visible and enabled
    // and a document is shown.
    return print && print->isVisible() && print->isEnabled() && card.hasDocuments();
}

// The shown document's link: the join key of its head and lines.
QString shownLink(const frmVouchLr &card)
{
    const QString link = card.ItemValue(QStringLiteral("cLinkT"));
    // Without cLinkT the link is the card's type code followed by its card code.
    return link.isEmpty() ? card.cTypeCode + card.GetCardCode() : link;
}

} // namespace

QString CardPrint::TemplateKey(const QString &title)
{
    // A title and its red form with "(负)" map to one key, so red documents use the same templates.
    if (title == QStringLiteral("其他应收单") || title == QStringLiteral("其他应收单(负)"))
        return QStringLiteral("A04");
    if (title == QStringLiteral("其他应付单") || title == QStringLiteral("其他应付单(负)"))
        return QStringLiteral("A0401");
    return {};
}

void CardPrint::attachMenu(frmVouchLr &card, QMenu *menu)
{
    for (const char *entry : {"新打印", "新预览", "新模板"})
        menu->addAction(QString::fromUtf8(entry))->setObjectName(QString::fromUtf8(entry));
    // The card is the connection's context, so the handler goes with it; every entry is followed
    // by a refresh of the card.
    QObject::connect(menu, &QMenu::triggered, &card, [&card](QAction *action) {
        MenuEntry(card, action->text());
        card.commonRefresh();
    });
}

void CardPrint::MenuEntry(frmVouchLr &card, const QString &entry)
{
    const QString key = TemplateKey(card.control().TitleText());
    if (entry == QStringLiteral("默认")) {
        KdPrnTemplate::SetDefault(key, &card);
        return;
    }
    if (entry == QStringLiteral("设置") || entry == QStringLiteral("打印") || entry == QStringLiteral("预览")
        || entry == QStringLiteral("输出")) {
        if (!KdPrnTemplate::CheckRight(key)) {
            KdPrnTemplate::ShowNoRight(&card);
            return;
        }
        // Page set-up needs no document; print, preview and export do nothing when none is shown.
        if (entry == QStringLiteral("设置"))
            PrnSet(card, PrintPageSetup);
        else if (!card.hasDocuments())
            return;
        else if (entry == QStringLiteral("打印"))
            cardControl(card).rtpPrinting();
        else if (entry == QStringLiteral("预览"))
            cardControl(card).rtpPrintPreview();
        else
            exportCard(card);
        return;
    }
    if (entry != QStringLiteral("新打印") && entry != QStringLiteral("新预览") && entry != QStringLiteral("新模板"))
        return;
    // Template entries need a printer as well as a shown document; unknown texts are ignored.
    if (!CheckPrinter() || !card.hasDocuments())
        return;
    const QString link = shownLink(card);
    if (entry == QStringLiteral("新打印"))
        KdPrnTemplate::PrintDoc(key, link, &card);
    else if (entry == QStringLiteral("新预览"))
        KdPrnTemplate::PreviewDoc(key, link, &card);
    else
        KdPrnTemplate::DesignTemplate(key, link, &card);
}

// A red document's title carries "(负)": it takes its kind's key as the
// menu does, so its plain click finds the template too.
void CardPrint::PrintClick(frmVouchLr &card)
{
    MenuEntry(card, KdPrnTemplate::DefaultEntry(TemplateKey(card.control().TitleText())));
}

// The main window's print commands reach the card here, though its
// toolbar has only the Print button.
void CardPrint::PrnSet(frmVouchLr &card, int mode)
{
    if (mode == PrintPageSetup) {
        long width = 2, height = 2;
        cardControl(card).rtpPageSetup(width, height, QString());
        return;
    }
    // Modes outside print to export, or a card that cannot print, end here with no message.
    if (mode < PrintPrint || mode > PrintExport || !printable(card))
        return;
    if (mode == PrintPrint)
        cardControl(card).rtpPrinting();
    else if (mode == PrintPreview)
        cardControl(card).rtpPrintPreview();
    else
        exportCard(card);
}

RTPrn &CardPrint::ControlPrinter(QWidget &window, Voucher &control)
{
    RTPrn &prn = *RTPrn::of(&window);
    prn.rtpSetParent(&window);
    prn.objrtpBodyGrid = nullptr;
    // The callbacks hold a reference to the control and read it only when the print control asks
    // for the body or rows.
    prn.rtpBodyPainter = [&control](QPrinter &printer) { control.PrintOut(printer); };
    prn.rtpBodyRows = [&control] { return CardPrint::DocumentRows(control); };
    return prn;
}

QList<QStringList> CardPrint::DocumentRows(const frmVouchLr &card)
{
    return DocumentRows(card.control());
}

QList<QStringList> CardPrint::DocumentRows(const Voucher &control)
{
    const VoucherModel &model = control.Model();
    QList<QStringList> rows;
    // Rows come out as the title alone, then a caption/value pair per visible head field, then a
    // blank row, the line captions and one row per line. E.g. 2 visible head fields and 3 visible
    // columns over 2 lines give 1 + 2 + 1 + 1 + 2 = 7 rows.
    rows << QStringList{control.TitleText()};
    QList<int> columns;
    for (int i = 1; i <= model.ItemCount(); ++i) {
        const VoucherItemDef &def = model.ItemDefs(i);
        if (!def.visible)
            continue;
        // Items 1 to HeaderCount are head fields; higher numbers are line columns.
        if (i <= model.HeaderCount())
            rows << QStringList{def.V_CName, model.ItemValue(i)};
        else
            columns << i;
    }
    if (columns.isEmpty())
        return rows;
    QStringList heading;
    for (int i : columns)
        heading << model.ItemDefs(i).V_CName;
    rows << QStringList{} << heading;
    for (int line = 1; line <= model.RowCount(); ++line) {
        QStringList cells;
        for (int i : columns)
            cells << model.ItemValue(i, line);
        rows << cells;
    }
    return rows;
}
