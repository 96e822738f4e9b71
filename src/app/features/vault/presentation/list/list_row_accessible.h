#pragma once

class ListRowActions;
class QListView;

// Gives the rows of an item list to assistive tools as list items that carry the row's quick
// actions (open URL, quick fill), so a screen reader can start them on the row it is reading.
namespace ListRowAccessible {

// From now on the list is described with rows that offer the actions' entries.
void attach(QListView *list, ListRowActions *actions);
// The actions are gone: the list shows no rows to assistive tools any more.
void detach(QListView *list);

} // namespace ListRowAccessible
