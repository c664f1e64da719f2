#pragma once

// The posting engine's headers live beside this one; every entry takes an
// EngineContext (common/enginecontext.h) and reads no global.
