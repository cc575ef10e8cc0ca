#pragma once
// Many small writes of the main connection batched into one transaction.

namespace tkm {

class SiteConnection;

// Runs the statements of its lifetime in one transaction of the main connection and commits
// whatever they wrote when it ends, also after a failure: rows written stay written, as they
// would one by one, only faster.
class BatchedWrites {
  public:
    explicit BatchedWrites(SiteConnection& data);
    ~BatchedWrites();
    BatchedWrites(const BatchedWrites&) = delete;
    BatchedWrites& operator=(const BatchedWrites&) = delete;

  private:
    SiteConnection& data_;
    bool began_ = false;
};

} // namespace tkm
