/*
 * Begins a shared transaction only when none is open, and only the object that began it commits it
 * or, if destroyed uncommitted, rolls it back.
 */
#include "data/SiteTransaction.h"

#include "data/SiteConnection.h"
#include "data/SiteEngine.h"

namespace tkm {

SiteTransaction::SiteTransaction(SiteConnection& data) : engine_(data.engineForChange()) {
    if (!engine_.inTransaction()) {
        engine_.begin(true);
        began_ = true;
    }
}

SiteTransaction::~SiteTransaction() {
    if (began_)
        engine_.rollback();
}

void SiteTransaction::commit() {
    if (!began_)
        return;
    began_ = false;
    engine_.commit();
}

} // namespace tkm
