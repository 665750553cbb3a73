// A pthread mutex held for the life of a scope, for the library's few pieces
// of process-wide state that several threads may reach (the GC registry, the
// built-in allocator's bookkeeping).
#ifndef VEKG_SCOPED_LOCK_H
#define VEKG_SCOPED_LOCK_H

#include <pthread.h>

class ScopedLock
{
  public:
    explicit ScopedLock(pthread_mutex_t *mutex) : mutex_(mutex)
    {
        pthread_mutex_lock(mutex_);
    }
    ~ScopedLock()
    {
        pthread_mutex_unlock(mutex_);
    }
    ScopedLock(const ScopedLock &) = delete;
    ScopedLock &operator=(const ScopedLock &) = delete;

  private:
    pthread_mutex_t *mutex_;
};

#endif
