#pragma once

#include "common/enginecontext.h"

// The engine context of the logged-in session: its account connection,
// values, options, general-ledger object and login object. Windows build
// one for each call of the engine and show its messages afterwards
// (ShowMessages).
EngineContext SessionEngineContext();
