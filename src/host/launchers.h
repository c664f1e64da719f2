#pragma once

#include <QString>

class frmMain;

// The launchers of the module's working functions. Each brings an open
// window of its function to the front and stops there; otherwise it checks
// that the login month may be worked in (and any set-up the function
// needs), begins the function's rights task and shows the window. Every
// refusal is shown with the warning icon; a task begun by the menu handler
// is ended again after a refusal. The windows come from WindowRegistry.

// True when a visible window of this name (compared without regard to
// case) is open; it is brought to the front.
bool IsFormLoaded(const QString &formName);

void OpenKmset();          // initial settings
void OpenAccParaSet();     // options; the caller holds the task
void OpenTableManager();   // report manager
void OpenUserDefine();     // the user-defined-item editor
void OpenBfind();          // bad-debt query
void OpenEnd();            // month-end close; the caller holds the task
void OpenQXJZ();           // cancel close; the caller holds the task
void OpenPZ();             // voucher query
void OpenPjFind();         // notes
void OpenZdCX();           // voucher making
void OpenVouchTJ();        // documents
void OpenSelectPay();      // payment selection
void OpenJSD();            // settlement
void OpenCancelTJ();       // cancel operation
void OpenBZ();             // transfers, the caller holds the task
void OpenRed();
void OpenYscys();
void OpenYscyf();
void OpenHDSY();           // exchange gain/loss; the caller holds the task
void OpenBoccur();         // bad debts: occurrence, recovery, provision
void OpenBback();
void OpenBpre();
void OpenBegin();          // opening balances, read-only once the first month is closed
// A business ledger's condition dialog on its result window (form name),
// the report's two include options reset first.
void OpenLedgerCondition(const QString &form, bool &includeDispatch, bool &includeUnaudited);
void OpenYWZZ();           // business balance table

// The currency archive, opened under its archive right.
void OpenCurrencyEditor();

// Wires the menu entries of the working functions to their launchers; an
// entry is enabled once its window is listed.
void BindLaunchers(frmMain &frm);
