#pragma once
// The editor's work tables in the site database: emptying them before a load, creating the
// flats table in the shape of the loaded layout, filling them, and reading their rows back, by
// column position, in table order.

#include "image/EditorContents.h"

#include <vector>

namespace tkm {

class SiteConnection;
class WorkTable;

enum class RoomsShape { CallPanel, Ks700 };

// Drops "__Квартиры" (a missing table is no failure) and empties "__Ключи" and "__Доп_ключи".
void resetWorkTables(SiteConnection& data);
// The same, with every failure ignored: the tidy-up after a saved edit.
void tidyWorkTables(SiteConnection& data);

void createRoomsTable(SiteConnection& data, RoomsShape shape);

// One transaction on the site database, rolled back unless committed. A load rebuilds the work
// tables inside one, so the database writes its journal once and a failure leaves the tables
// of the previous edit whole.
class WorkTablesTransaction {
  public:
    explicit WorkTablesTransaction(SiteConnection& data);
    ~WorkTablesTransaction();
    WorkTablesTransaction(const WorkTablesTransaction&) = delete;
    WorkTablesTransaction& operator=(const WorkTablesTransaction&) = delete;
    void commit();

  private:
    SiteConnection& data_;
    bool open_ = true;
};

// Appending rows, in the order given; run inside a WorkTablesTransaction (row by row outside
// one, every row would be a transaction of its own).
void fillKeysTable(SiteConnection& data, const std::vector<KeyRow>& keys);
void fillRoomsTable(SiteConnection& data, const std::vector<CallPanelFlat>& flats);
void fillRoomsTable(SiteConnection& data, const std::vector<Ks700Flat>& flats);

std::vector<KeyRow> keyRowsOf(const WorkTable& keys);
std::vector<CallPanelFlat> callPanelFlatsOf(const WorkTable& rooms);
std::vector<Ks700Flat> ks700FlatsOf(const WorkTable& rooms);

} // namespace tkm
