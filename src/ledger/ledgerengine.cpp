#include "ledger/ledgerengine.h"
