#pragma once

#include "common/helddocument.h"
#include "kit/kdbillno.h"

#include <QString>
#include <functional>

// The document the card shows, as the checks and the save need it: field
// texts by key, lines, and the document control's own write. The document
// control's model provides it; tests give their own.
//
// Texts are as the card shows them: amounts may carry thousands
// separators, flags are "1"/"0". Lines are numbered from 1.
class VouchDocument : public VouchNumberControl
{
public:
    // Header field; "" for a key the template lacks (VouchNumberControl's ItemText).
    // Body cell of line `line`; "" for a key the template lacks.
    virtual QString LineText(const QString &key, int line) const = 0;
    virtual void SetLineText(const QString &key, int line, const QString &text) = 0;
    virtual bool HasItem(const QString &key) const = 0;
    virtual QString ItemCaption(const QString &key) const = 0;
    virtual int RowCount() const = 0;
    virtual int AddLine() = 0;                  // a blank line at the end; its number

    // 0 when the document may be written.
    virtual int PrepareWrite() = 0;
    // 0 when the head and lines were written, inside the caller's transaction.
    virtual int WriteVouch() = 0;
    // Shows the stored document again after a save.
    virtual void Refresh() = 0;
    // Why the last PrepareWrite or WriteVouch refused; "" when not known.
    virtual QString LastError() const { return {}; }
};

// What the card knows of the document besides its fields.
struct VouchCard
{
    QString cTypeCode;
    bool bDirection = true;     // true blue, false red
    QString cVouchNo;           // number the card opened with, or of the document being changed
    QString cAutoID;            // internal id of the shown document; "" for a new one
    // A change: the document as the card showed it (HoldVouch where the
    // card filled itself), now under the card's row lock. A change without
    // it, or with another document's, is refused.
    HeldDocument held;
    // Receivables side only: check the customer's credit line (gbSACredit).
    bool checkCredit = false;
    // Asks a Yes/No question; true for Yes. Without it the answer is No.
    std::function<bool(const QString &question)> ask;
};

// Where a refused check puts the cursor: a header field (line 0) or a line
// cell. An empty key with `show` set: only show the cursor where it is.
struct VouchFocus
{
    bool show = false;
    QString key;
    int line = 0;
};
