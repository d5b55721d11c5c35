#pragma once

#include <utility>

#include <QAbstractItemView>

// Every table and tree of the program is made here, as `Table(arguments…)`:
// Tab and Shift+Tab go on to the next and previous control, as everywhere
// else, instead of walking the cells and wrapping round inside the table
// (Qt's tables do that unless told otherwise, and the controls after a
// table could then never be reached). The arrows still move between rows
// and cells, and Return still opens or picks the current row.
template <class Table, class... Arguments>
Table* zeltoTable(Arguments&&... arguments)
{
    auto* table = new Table(std::forward<Arguments>(arguments)...);
    table->setTabKeyNavigation(false);
    return table;
}
