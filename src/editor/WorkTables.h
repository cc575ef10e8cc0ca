#pragma once
// The editor's work tables in the site database in the shapes of the loaded layout: creating
// the flats table, filling the tables from a layout's flats and keys, and reading their rows
// back, by column position, in table order. Emptying them and the transaction a load runs in
// are the data layer's (data/WorkTableStore.h).

#include "image/EditorContents.h"

#include <vector>

namespace tkm {

class SiteConnection;
class WorkTable;

enum class RoomsShape { CallPanel, Ks700 };

void createRoomsTable(SiteConnection& data, RoomsShape shape);

// Appending rows, in the order given; run inside a WorkTablesTransaction (row by row outside
// one, every row would be a transaction of its own).
void fillKeysTable(SiteConnection& data, const std::vector<KeyRow>& keys);
void fillRoomsTable(SiteConnection& data, const std::vector<CallPanelFlat>& flats);
void fillRoomsTable(SiteConnection& data, const std::vector<Ks700Flat>& flats);

std::vector<KeyRow> keyRowsOf(const WorkTable& keys);
std::vector<CallPanelFlat> callPanelFlatsOf(const WorkTable& rooms);
std::vector<Ks700Flat> ks700FlatsOf(const WorkTable& rooms);

} // namespace tkm
