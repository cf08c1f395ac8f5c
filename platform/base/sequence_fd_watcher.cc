#include "platform/base/sequence_fd_watcher.h"

#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <sys/epoll.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/base/logging.h"
#include "platform/base/run_loop.h"

namespace platform::base {

namespace {

std::atomic<uint64_t> g_next_watch_id{1};

// The one thread that waits for every sequence's watches. It is started on
// first use and lives as long as the process; registrations are changed
// from any thread under the lock (epoll_ctl on a set that another thread
// waits on is fine), so starting or cancelling a watch never waits for it.
class WatcherThread {
 public:
  using Owner = std::weak_ptr<SequenceFdWatcher*>;

  static WatcherThread& Get() {
    // Leaked on purpose: watches may be cancelled from static destructors.
    static WatcherThread* thread = new WatcherThread();
    return *thread;
  }

  bool Add(uint64_t id, int fd, uint32_t events, SequencedTaskRunnerPtr runner, Owner owner) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = fds_.try_emplace(fd);
    Entry& entry = it->second;
    if (inserted) entry.generation = next_generation_++;
    entry.watches.push_back(Watch{id, events, std::move(runner), std::move(owner)});
    if (!UpdateRegistration(fd, entry)) {
      entry.watches.pop_back();
      if (entry.watches.empty()) fds_.erase(it);
      return false;
    }
    fd_of_[id] = fd;
    return true;
  }

  void Remove(uint64_t id) {
    std::lock_guard lock(mutex_);
    auto where = fd_of_.find(id);
    if (where == fd_of_.end()) return;  // it fired; its task finds it cancelled
    const int fd = where->second;
    fd_of_.erase(where);
    auto it = fds_.find(fd);
    if (it == fds_.end()) return;
    auto& watches = it->second.watches;
    std::erase_if(watches, [id](const Watch& w) { return w.id == id; });
    UpdateRegistration(fd, it->second);
    if (watches.empty()) fds_.erase(it);
  }

 private:
  struct Watch {
    uint64_t id;
    uint32_t events;
    SequencedTaskRunnerPtr runner;
    Owner owner;
  };
  struct Entry {
    // Tells events of this registration from those of an earlier one of
    // the same descriptor number, read by epoll_wait before it was removed.
    uint32_t generation = 0;
    bool added = false;
    uint32_t registered = 0;
    std::vector<Watch> watches;
  };

  WatcherThread() : epoll_fd_(epoll_create1(EPOLL_CLOEXEC)) {
    CHECK(epoll_fd_ >= 0) << "epoll_create1: " << strerror(errno);
    std::thread([this] { Run(); }).detach();
  }

  static uint64_t Key(int fd, uint32_t generation) {
    return (static_cast<uint64_t>(generation) << 32) | static_cast<uint32_t>(fd);
  }

  bool UpdateRegistration(int fd, Entry& entry) {
    uint32_t wanted = 0;
    for (const Watch& w : entry.watches) wanted |= w.events;
    epoll_event ev{};
    ev.events = wanted;
    ev.data.u64 = Key(fd, entry.generation);
    if (entry.watches.empty()) {
      // Fails harmlessly for a descriptor already closed: the kernel
      // dropped it from the set then.
      if (entry.added) epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, &ev);
      entry.added = false;
      return true;
    }
    if (entry.added && wanted == entry.registered) return true;
    int rv = epoll_ctl(epoll_fd_, entry.added ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev);
    if (rv != 0 && entry.added && errno == ENOENT) {
      rv = epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev);
    }
    if (rv != 0) {
      LOG(ERROR) << "cannot watch file descriptor " << fd << ": " << strerror(errno);
      return false;
    }
    entry.added = true;
    entry.registered = wanted;
    return true;
  }

  void Run() {
    pthread_setname_np(pthread_self(), "FdWatcher");
    epoll_event events[64];
    struct Fire {
      SequencedTaskRunnerPtr runner;
      Owner owner;
      uint64_t id;
      uint32_t events;
    };
    std::vector<Fire> fires;
    for (;;) {
      const int n = epoll_wait(epoll_fd_, events, 64, -1);
      if (n < 0) {
        CHECK(errno == EINTR) << "epoll_wait: " << strerror(errno);
        continue;
      }
      {
        std::lock_guard lock(mutex_);
        for (int i = 0; i < n; ++i) {
          const int fd = static_cast<int>(static_cast<uint32_t>(events[i].data.u64));
          const uint32_t generation = static_cast<uint32_t>(events[i].data.u64 >> 32);
          auto it = fds_.find(fd);
          if (it == fds_.end() || it->second.generation != generation) continue;
          const uint32_t seen = events[i].events;
          auto& watches = it->second.watches;
          for (auto w = watches.begin(); w != watches.end();) {
            if (seen & (w->events | EPOLLHUP | EPOLLERR)) {
              fires.push_back(Fire{std::move(w->runner), std::move(w->owner), w->id, seen});
              fd_of_.erase(w->id);
              w = watches.erase(w);
            } else {
              ++w;
            }
          }
          UpdateRegistration(fd, it->second);
          if (watches.empty()) fds_.erase(it);
        }
      }
      for (Fire& fire : fires) {
        fire.runner->PostTask(
            FROM_HERE, BindOnce(
                           [](Owner owner, uint64_t id, uint32_t events) {
                             if (auto self = owner.lock()) (*self)->OnReady(id, events);
                           },
                           std::move(fire.owner), fire.id, fire.events));
      }
      fires.clear();
    }
  }

  const int epoll_fd_;
  std::mutex mutex_;
  std::unordered_map<int, Entry> fds_;
  std::unordered_map<uint64_t, int> fd_of_;
  uint32_t next_generation_ = 1;
};

}  // namespace

SequenceFdWatcher::SequenceFdWatcher() = default;

SequenceFdWatcher::~SequenceFdWatcher() { Cancel(); }

bool SequenceFdWatcher::WatchOnce(int fd, uint32_t events, Callback callback) {
  CHECK(callback);
  CHECK((events & ~static_cast<uint32_t>(EPOLLIN | EPOLLOUT)) == 0);
  if (!self_) self_ = std::make_shared<SequenceFdWatcher*>(this);
  const uint64_t id = g_next_watch_id.fetch_add(1, std::memory_order_relaxed);
  // On a thread with a loop of its own the thread's pump does the waiting:
  // no hop through the watcher thread. The pump watches one direction, so
  // a watch for the hang-up alone (which either direction would mistake
  // data or room for) goes to the watcher thread.
  SingleThreadTaskExecutor* executor = SingleThreadTaskExecutor::GetCurrent();
  if (executor && executor->task_runner()->RunsTasksInCurrentSequence() &&
      (events == EPOLLIN || events == EPOLLOUT)) {
    const FdWatchMode mode = events == EPOLLIN ? FdWatchMode::kRead : FdWatchMode::kWrite;
    // Re-armed from its own callback for the same thing, as a reader that
    // has drained the pipe does: the registration stays, saving two
    // epoll_ctl calls a round.
    if (pump_watch_ && id_ == 0 && pump_watch_->fd() == fd && pump_watch_->mode() == mode) {
      id_ = id;
      callback_ = std::move(callback);
      return true;
    }
    Cancel();
    pump_watch_ = executor->pump().WatchFileDescriptor(
        fd, mode, BindRepeating(&SequenceFdWatcher::OnPumpReady, Unretained(this), events));
    if (!pump_watch_) return false;
    id_ = id;
    callback_ = std::move(callback);
    return true;
  }
  Cancel();
  if (!WatcherThread::Get().Add(id, fd, events, SequencedTaskRunner::GetCurrentDefault(),
                                self_)) {
    return false;
  }
  id_ = id;
  callback_ = std::move(callback);
  return true;
}

bool SequenceFdWatcher::Cancel() {
  if (pump_watch_) {
    // Safe from inside the pump's callback too.
    pump_watch_.reset();
  } else if (id_ != 0) {
    WatcherThread::Get().Remove(id_);
  }
  callback_.Reset();
  return std::exchange(id_, 0) != 0;
}

void SequenceFdWatcher::OnPumpReady(uint32_t events) {
  if (id_ == 0) return;
  std::weak_ptr<SequenceFdWatcher*> alive = self_;
  OnReady(id_, events);
  // Level-triggered: unless the callback armed it again, stop, so that it
  // fires once.
  if (!alive.expired() && id_ == 0) pump_watch_.reset();
}

void SequenceFdWatcher::OnReady(uint64_t id, uint32_t events) {
  if (id != id_) return;  // cancelled, or replaced by a newer watch
  id_ = 0;
  // May destroy this watcher.
  std::move(callback_).Run(events);
}

}  // namespace platform::base
