/*
 * Fills the report dialogs' month, query-item, subject-list and book-format combos from the
 * session's engine context, keeps a from/to month pair in order, and filters keys typed into
 * amount fields. The combo fillers clear and refill with signals blocked, so listeners see only
 * the selection each sets afterwards. NumericKeyFilter works on the key code in place, setting it
 * to 0 to refuse the key.
 */
#include "reportsui/queryitemsui.h"

#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "reports/queryitems.h"
#include "reports/reportservices.h"

#include <QComboBox>
#include <QLineEdit>

void FillMonthCombo(QComboBox *combo)
{
    EngineContext ctx = SessionEngineContext();
    combo->blockSignals(true);
    combo->clear();
    combo->addItems(PeriodTexts(ctx));
    combo->blockSignals(false);
    // Set after signals are back on, so listeners see the login month; login month 3 chooses index
    // 2, and a month past the list is clamped to its last entry.
    combo->setCurrentIndex(qBound(0, gSession.iLoginMonth - 1, combo->count() - 1));
}

void FillMonthComboTo(QComboBox *fromCombo, QComboBox *toCombo)
{
    Q_UNUSED(fromCombo)
    FillMonthCombo(toCombo);
}

void FillItemCombo(const QString &dimension, QComboBox *combo, const QString &from, const QString &to, bool range)
{
    EngineContext ctx = SessionEngineContext();
    const ItemEntries items = QueryItemEntries(ctx, dimension, from, to, range);
    combo->blockSignals(true);
    combo->clear();
    combo->addItems(items.entries);
    // Index -1 while blocked, so the later setCurrentIndex(selected) always changes the index and
    // emits, even when `selected` is 0.
    combo->setCurrentIndex(-1);
    combo->blockSignals(false);
    if (items.selected >= 0)
        combo->setCurrentIndex(items.selected);
}

void KeepMonthPair(QComboBox *fromCombo, QComboBox *toCombo, bool fromChosen)
{
    // For example, with the from-list at index 5 and the to-list at 3, choosing the from-month
    // moves the to-list to 5.
    if (fromChosen && fromCombo->currentIndex() > toCombo->currentIndex())
        toCombo->setCurrentIndex(fromCombo->currentIndex());
    if (!fromChosen && toCombo->currentIndex() < fromCombo->currentIndex())
        fromCombo->setCurrentIndex(toCombo->currentIndex());
}

void FillSubjList(QComboBox *combo, int kind)
{
    EngineContext ctx = SessionEngineContext();
    combo->addItems(SubjListEntries(ctx, kind));
}

void FillBookFormats(QComboBox *combo, const QString &subject)
{
    EngineContext ctx = SessionEngineContext();
    combo->clear();
    combo->addItems(BookFormats(ctx, subject));
}

void NumericKeyFilter(int &keyCode, const QLineEdit *field, bool noSign, int maxLength, int decimals,
                      bool *autoPoint)
{
    if (autoPoint)
        *autoPoint = false;
    const QString text = field->text();
    const bool selected = field->hasSelectedText();
    const int caret = field->cursorPosition();
    // The length the text keeps once the key replaces any selection; at maxLength or beyond, every
    // non-control key is refused.
    const int unselectedLength = int(text.size() - field->selectedText().size());
    // Backspace, Enter and Escape always pass.
    const bool control = keyCode == 8 || keyCode == 13 || keyCode == 27;
    if (!control && unselectedLength >= maxLength) {
        keyCode = 0;
        return;
    }
    if (control)
        return;
    const QChar c(keyCode);
    if (c == QLatin1Char('+') || c == QLatin1Char('-')) {
        // A sign is refused with noSign, when the text already holds either sign, or when the
        // caret is not at the start.
        if (noSign || text.contains(QLatin1Char('+')) || text.contains(QLatin1Char('-')) || caret != 0)
            keyCode = 0;
        return;
    }
    if (c == QLatin1Char('.')) {
        if (text.contains(QLatin1Char('.')))
            keyCode = 0;
        return;
    }
    if (c.isDigit()) {
        const int point = int(text.indexOf(QLatin1Char('.')));
        if (point >= 0) {
            // With decimals 2, typing into "12.34" after the point is refused unless text is
            // selected; a digit before the point still passes.
            if (text.size() - point - 1 >= decimals && caret > point && !selected)
                keyCode = 0;
            return;
        }
        // With maxLength 16 and decimals 2, a digit typed into 12 integer characters passes as the
        // 13th and asks for the point, leaving room for "." and two decimals (13 + 1 + 2 = 16).
        if (text.size() == maxLength - decimals - 2) {
            if (autoPoint)
                *autoPoint = true;
            return;
        }
        if (!selected && text.size() >= maxLength)
            keyCode = 0;
        return;
    }
    // Letters and any other punctuation are refused.
    keyCode = 0;
}
