#pragma once
// A transaction over the shared tables of the site database, for several writes that must
// happen together or not at all (an image and what is recorded beside it). Rolled back unless
// committed; inside a transaction that is already open it simply joins it.

namespace tkm {

class SiteConnection;
class SiteEngine;

class SiteTransaction {
  public:
    explicit SiteTransaction(SiteConnection& data);
    ~SiteTransaction();
    SiteTransaction(const SiteTransaction&) = delete;
    SiteTransaction& operator=(const SiteTransaction&) = delete;
    void commit();

  private:
    SiteEngine& engine_;
    bool began_ = false;
};

} // namespace tkm
