#pragma once

#include <functional>

class QWidget;

// A card closed during an edit (by 退出, Esc, or the log-off) comes to the
// front and asks "保存单据修改吗？": No drops the edit (`cancel`), Yes saves
// it (`save`). Cancel, or a save that fails, keeps the card open and stops
// a log-off in progress. True when the card may go.
bool CardMayClose(QWidget &card, const std::function<void()> &cancel, const std::function<bool()> &save);
