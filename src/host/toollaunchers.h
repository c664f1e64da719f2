#pragma once

class frmMain;

// The Tools and Help menus' windows and the report manager's: listed with
// the window registry and bound to their menu entries.
void BindToolLaunchers(frmMain &frm);

// After the login: the memo book opens at the login date when the user
// has a note for it.
void ShowMemoOfTheDay();
