#pragma once

#include <functional>

// Runs a user's command of a query window: a database failure in it is
// shown with the engine's reason and the window stays usable.
void RunGuarded(const std::function<void()> &command);
