#pragma once

#include <QString>
#include <functional>

class Voucher;

// The inventory reference of a card's line cell. On the last line several
// inventories may be chosen: the first comes back in `text` for the line
// itself, the further ones fill the lines below (added as needed) once the
// event is over, each through `check` as if typed there, and are written
// where it did not refuse them (result 0).
using CellCheckFn = std::function<void(int index, QString &text, int &result, int line)>;
void PickInventories(Voucher &control, int index, QString &text, int line, const CellCheckFn &check);
