#pragma once
class QListWidget;
class SystemLog;

// Shows a session's log in a list box: every line as an item with its time as
// tooltip, a line wider than the list wrapped, the newest scrolled into view. The list only shows the log; the
// lines stay in the log. Binding nullptr unbinds.
void ShowLogIn(SystemLog &log, QListWidget *list);
