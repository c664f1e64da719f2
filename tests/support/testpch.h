// The test programs' precompiled header: every test reaches the whole of
// QtCore through <QtTest>, so it is parsed once here rather than per test.
#pragma once

#include "../../cmake/pch.h"

#include <QtCore>
