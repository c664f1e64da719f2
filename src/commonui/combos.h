#pragma once

#include <QString>
#include <QStringList>

class QComboBox;

// Fillers of the common combo boxes. Entries with a code read "code  name"
// (CodeNameText); GetCodePart takes the code back.

// Appends entries and leaves the selection as it was: a combo that had no
// current entry still has none.
void AddComboEntries(QComboBox *combo, const QStringList &entries);

// Clears the combo, adds every item class (or only `itemClass`) and
// selects the first entry.
void FillItemClassCombo(QComboBox *combo, const QString &itemClass = {});

// Adds "00  所有类型" and the document types of a kind: "CGFP" purchase
// invoices, "XSFP" sales invoices, "YSD" receivable documents, "YFD"
// payable documents, "JSD" settlements, any other kind every type.
void FillVouchTypeCombo(QComboBox *combo, const QString &kind);

// Adds the names of the operators the login object knows.
void FillUserList(QComboBox *combo);

// Adds "所有科目" and the leaf subjects the side controls, and selects the
// first entry.
void FillCtrlSubjCombo(QComboBox *combo);

// Adds the names of the settlement styles.
void FillSettleStyleCombo(QComboBox *combo);

// Closing months "YYYY-MM" of the session's year for the opening month
// chosen in `startMonths`: only "YYYY-12" when that month is 12; else the
// months from the account's start month (one later while the first opening
// month is chosen) to 12, keeping the closing month chosen before when it is
// still listed, else the first. The prior-month variant lists one month more
// at the front.
void FillEndMonthCombo(QComboBox *endMonths, const QComboBox *startMonths);
void FillEndMonthComboFromPrior(QComboBox *endMonths, const QComboBox *startMonths);

// Adds "所有币种" (when `firstEntry` is 1), the local currency and, unless
// the business flow owns them, the foreign currencies. Neither clears the
// combo nor selects an entry.
void FillExchCombo(QComboBox *combo, int firstEntry);

// Clears the combo and adds "全部" (when asked) and the voucher-making kinds
// of the session's side: six on the payables side, seven on the
// receivables side, only "发票制单" under the linked settlement flow. The
// item data of the first n list positions is the position number, "全部"
// counted: with "全部" the last kind carries none.
void FillZDTypeCombo(QComboBox *combo, bool withAll);

// The older fixed list: "全部" (when asked), "发票制单", "应收单制单", "结算单制单",
// "票据处理制单", "汇兑损益制单", "转账制单", "红票对冲制单". Does not clear the combo.
bool FillZDTypeComboFixed(QComboBox *combo, bool withAll);
