#include "data/BatchedWrites.h"

#include "data/SiteConnection.h"
#include "data/SiteEngine.h"

namespace tkm {

BatchedWrites::BatchedWrites(SiteConnection& data) : data_(data) {
    // Inside a transaction someone else opened, statements simply join it. A server commits
    // writes to a connection's own tables without waiting for the disk, and a failed
    // statement there would undo the whole batch: its writes go one by one.
    if (data.isBusy() || !data.isConnected())
        return;
    SiteEngine& engine = data.engine();
    if (engine.inTransaction() || engine.kind() != EngineKind::Sqlite)
        return;
    try {
        engine.begin(false);
        began_ = true;
    } catch (const std::exception&) {
    }
}

BatchedWrites::~BatchedWrites() {
    if (!began_)
        return;
    SiteEngine& engine = data_.engine();
    try {
        engine.commit();
    } catch (const std::exception&) {
        // commit() has rolled back.
    }
}

} // namespace tkm
