#include "data/BatchedWrites.h"

#include "data/SiteConnection.h"

namespace tkm {

BatchedWrites::BatchedWrites(SiteConnection& data) : data_(data) {
    // Inside a transaction someone else opened, statements simply join it.
    began_ = !data.isBusy() && data.database().transaction();
}

BatchedWrites::~BatchedWrites() {
    if (!began_)
        return;
    QSqlDatabase db = data_.database();
    if (!db.commit())
        db.rollback();
}

} // namespace tkm
