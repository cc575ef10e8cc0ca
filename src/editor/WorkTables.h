#pragma once
// The editor's work tables in the site database: emptying them before a load, creating the
// flats table in the shape of the loaded layout, filling them, and reading their rows back, by
// column position, in table order.

#include "EditorContents.h"

#include <vector>

namespace tkm {

class TMainDataModule;
class WorkTable;

enum class RoomsShape { CallPanel, Ks700 };

// Drops "__Квартиры" (a missing table is no failure) and empties "__Ключи" and "__Доп_ключи".
void ResetWorkTables(TMainDataModule& data);
// The same, with every failure ignored: the tidy-up after a saved edit.
void TidyWorkTables(TMainDataModule& data);

void CreateRoomsTable(TMainDataModule& data, RoomsShape shape);

// One transaction on the site database, rolled back unless committed. A load rebuilds the work
// tables inside one, so the database writes its journal once and a failure leaves the tables
// of the previous edit whole.
class WorkTablesTransaction {
  public:
    explicit WorkTablesTransaction(TMainDataModule& data);
    ~WorkTablesTransaction();
    WorkTablesTransaction(const WorkTablesTransaction&) = delete;
    WorkTablesTransaction& operator=(const WorkTablesTransaction&) = delete;
    void commit();

  private:
    TMainDataModule& data_;
    bool open_ = true;
};

// Appending rows, in the order given; run inside a WorkTablesTransaction (row by row outside
// one, every row would be a transaction of its own).
void FillKeysTable(TMainDataModule& data, const std::vector<KeyRow>& keys);
void FillRoomsTable(TMainDataModule& data, const std::vector<CallPanelFlat>& flats);
void FillRoomsTable(TMainDataModule& data, const std::vector<Ks700Flat>& flats);

std::vector<KeyRow> KeyRowsOf(const WorkTable& keys);
std::vector<CallPanelFlat> CallPanelFlatsOf(const WorkTable& rooms);
std::vector<Ks700Flat> Ks700FlatsOf(const WorkTable& rooms);

} // namespace tkm
