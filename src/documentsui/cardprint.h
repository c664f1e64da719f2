#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QMenu;
class QWidget;
class RTPrn;
class frmVouchLr;
class Voucher;

// Printing of the document card: its own layout (print, preview, export,
// page set-up through the card's print control) and the document
// templates of the print-template service, from the Print button, its
// menu and the main window's print commands.
class CardPrint
{
public:
    // The template key of a card title: other receivable documents "A04",
    // other payable documents "A0401", red ones too; "" for the rest.
    static QString TemplateKey(const QString &title);

    // Adds the template entries to the Print button's menu and runs the
    // entry chosen.
    static void attachMenu(frmVouchLr &card, QMenu *menu);
    // Runs one entry of the Print menu by its text.
    static void MenuEntry(frmVouchLr &card, const QString &entry);
    // A plain click on Print: the entry the service names for the key.
    static void PrintClick(frmVouchLr &card);
    // 1 print, 2 preview, 3 export (with a document shown), 4 page set-up.
    static void PrnSet(frmVouchLr &card, int mode);

    // The window's print control set to print a document control's own
    // layout (print, preview, export, page set-up).
    static RTPrn &ControlPrinter(QWidget &window, Voucher &control);

    // The shown document as an export writes it: caption and value of each
    // head field, then the lines under their captions.
    static QList<QStringList> DocumentRows(const frmVouchLr &card);
    // The same of any document control (the read-only view's).
    static QList<QStringList> DocumentRows(const Voucher &control);
};
