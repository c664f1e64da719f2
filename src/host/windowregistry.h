#pragma once

#include <QString>
#include <functional>

class QWidget;

// The windows of the module's functions by form name (compared without
// regard to case): the one place where a launcher gets the window it
// shows. A function whose window is not listed stops there, after its
// checks, and lets go of the rights task it holds; its menu entry stays
// disabled. A window that lands adds its line to the table in
// windowregistry.cpp.
//
// What the launchers expect of a window:
// - its objectName is its form name (the launchers find open windows by it);
// - a window shown modally is a QDialog; the launcher deletes it after;
// - it ends the rights task its launcher (or menu handler) began when it
//   closes, or hands it on to the list window it opens;
// - windows it opens in turn take the main window as their parent.
namespace WindowRegistry {

using Factory = std::function<QWidget *(QWidget *parent)>;

bool has(const QString &formName);
// A new window, or nullptr when the form is not listed.
QWidget *create(const QString &formName, QWidget *parent);
// Lists a window in place of the table's (a stand-in); an empty factory
// takes it off again.
void set(const QString &formName, Factory factory);

} // namespace WindowRegistry
