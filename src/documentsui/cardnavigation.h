#pragma once

#include <QString>
#include <QStringList>

class frmVouchLr;

// The card's First, Previous, Next and Last: the documents of the list's
// filter for the card's type and direction, in the list's order; each
// move narrows the card to the one document it shows.
class CardNavigation
{
public:
    enum Move { First, Previous, Next, Last };

    // The move of a toolbar key ("First", ...); false for another key.
    static bool moveOf(const QString &key, Move *move);
    // The number a move reaches from `shown` among `numbers`; "" when it
    // reaches none (past either end, an empty list). A shown number that
    // is no longer listed stays where it is for Next and Previous.
    static QString target(const QStringList &numbers, const QString &shown, Move move);

    static void MoveVouch(frmVouchLr &card, Move move);
    // Shows the document of that number; nothing for "" or the shown one.
    static void ShowVouch(frmVouchLr &card, const QString &number);
};
