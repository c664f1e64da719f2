#pragma once

// The session was cleared as dead by another session (its heartbeat did
// not reach the server for a while) and came back: its document locks are
// freed and every open change must be opened again. Frees what is left of
// them and tells the user, once for each time; nothing otherwise. The main
// window calls it on a timer.
void NoticeSessionRevival();

extern const char *const kSessionRevivedText;
