#pragma once

#include <QString>

class QToolBar;
class frmBeginLr;

// Printing of the opening card: the Print button with its menu, Preview,
// PrintSetup and Output, and the main window's print commands. Settlements
// and other documents print classically (a heading of their fields under
// the card's own template row of PrintEx), invoices and notes by the
// document control; the template service prints by the document's key.
// Every command asks the service for the operator's right first.
namespace BeginPrint {

// The card's own PrintEx table.
constexpr int kTableNumber = 60;

// The menu of the toolbar's Print button.
void AttachMenu(frmBeginLr &card, QToolBar *toolbar);

// One entry of the Print menu by its caption ("默认", "设置", "打印", ...).
void MenuEntry(frmBeginLr &card, const QString &entry);

// The toolbar's buttons.
void PrintClick(frmBeginLr &card);      // the entry the service keeps for the key
void PreviewClick(frmBeginLr &card);
void SetupClick(frmBeginLr &card);
void OutputClick(frmBeginLr &card);

// The main window's commands: 1 print, 2 preview, 3 output while their
// button is enabled, 4 page set-up; by the document control's layout.
void PrnSet(frmBeginLr &card, int mode);

} // namespace BeginPrint
