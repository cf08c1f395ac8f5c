// The downloads of one browser context: makes items, asks its delegate for
// ids and targets, tells its observers of each new item (restored ones
// included), and interrupts what still runs when it shuts down. Items fetch
// through the loader factories the manager was given (the context's own, so
// the session's cookies, proxy and certificates apply). UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/base/file_path.h"
#include "platform/base/observer_list.h"
#include "platform/base/task_runner.h"
#include "platform/content/download/download_item.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/url_loader_interfaces.h"

namespace platform::content {

inline constexpr uint32_t kInvalidDownloadId = 0;

class DownloadManagerDelegate {
 public:
  virtual ~DownloadManagerDelegate() = default;
  // The manager goes down: forget it.
  virtual void Shutdown() {}
  // The id of the next item; the default counts from 1 for this manager.
  virtual void NextDownloadId(base::OnceCallback<void(uint32_t)> callback);
  // Where the item goes. True when the delegate answers `callback` (now or
  // later); false leaves the decision to the manager (the downloads folder
  // and the generated name, no question asked).
  virtual bool DetermineTarget(DownloadItem* item, DownloadTargetCallback* callback) {
    return false;
  }
  virtual bool AllowOpen(DownloadItem* item) { return true; }

 private:
  uint32_t next_id_ = 1;
};

class DownloadManager {
 public:
  class Observer {
   public:
    virtual ~Observer() = default;
    virtual void OnDownloadCreated(DownloadManager* manager, DownloadItem* item) {}
    virtual void ManagerGoingDown(DownloadManager* manager) {}
  };
  using FactoryMaker = std::function<net::PendingRemote<net::URLLoaderFactory>()>;

  // `default_folder`: where downloads go that the delegate leaves to the
  // manager. `file_runner`: the sequence that does the file work (a new
  // sequence of the default pool when null).
  DownloadManager(FactoryMaker factory_maker, base::FilePath default_folder,
                  std::shared_ptr<base::SequencedTaskRunner> file_runner = nullptr);
  ~DownloadManager();
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // Null gives the manager its own answers back.
  void SetDelegate(DownloadManagerDelegate* delegate) { delegate_ = delegate ? delegate : &default_delegate_; }
  DownloadManagerDelegate* GetDelegate() const { return delegate_; }
  void AddObserver(Observer* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(Observer* observer) { observers_.RemoveObserver(observer); }

  // Starts a download; the item is announced once it has its id.
  void DownloadUrl(DownloadItem::Request request);
  // A download of a response already under way (DownloadItem::StartedResponse).
  void DownloadFromResponse(DownloadItem::Request request, DownloadItem::StartedResponse response);
  // Makes an item from a record kept by the application (an interrupted
  // download of an earlier run) and announces it. Null when the id is
  // taken or the manager is shutting down.
  DownloadItem* CreateDownloadItem(DownloadItem::Record record);
  // An item whose bytes the embedder writes itself (saving a page): it
  // fetches nothing, its target is the request's forced path, and it is
  // announced before this returns. Null while shutting down.
  DownloadItem* CreateSavePageItem(DownloadItem::Request request);
  void GetNextId(base::OnceCallback<void(uint32_t)> callback);

  DownloadItem* GetDownload(uint32_t id) const;
  std::vector<DownloadItem*> GetAllDownloads() const;
  size_t InProgressCount() const;

  // Interrupts every running download (reason: shutdown), keeping its file,
  // and destroys the items.
  void Shutdown();

  const base::FilePath& default_folder() const { return default_folder_; }
  void set_default_folder(base::FilePath folder) { default_folder_ = std::move(folder); }
  // Made on first use (a new sequence of the default pool), so a manager
  // that never downloads needs no pool.
  const std::shared_ptr<base::SequencedTaskRunner>& file_runner();
  net::PendingRemote<net::URLLoaderFactory> MakeFactory() const;
  // Invalid once the manager has shut down.
  base::WeakPtr<DownloadManager> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

 private:
  friend class DownloadItem;
  void Announce(DownloadItem* item);
  void RemoveItem(DownloadItem* item);

  FactoryMaker factory_maker_;
  base::FilePath default_folder_;
  std::shared_ptr<base::SequencedTaskRunner> file_runner_;
  DownloadManagerDelegate default_delegate_;
  DownloadManagerDelegate* delegate_ = &default_delegate_;
  std::map<uint32_t, std::unique_ptr<DownloadItem>> items_;
  base::ObserverList<Observer> observers_;
  bool shut_down_ = false;
  base::WeakPtrFactory<DownloadManager> weak_factory_{this};
};

}  // namespace platform::content
