#include "linebuilders.h"

void BuildWriteOffLines(EngineContext &, const clsZD &, clsFLList &) {}
