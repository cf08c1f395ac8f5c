// One running instance per user-data folder.
//
// The first instance holds an exclusive lock on a file in the user-data
// folder (flock: the kernel gives it up when the process ends, however it
// ends) and listens on a Unix socket beside it. A later instance that finds
// the lock taken connects to that socket and hands over its arguments, its
// working folder and some bytes of its own; the first instance's callback
// runs on its UI thread and the answer goes back. Both files are readable
// by the user alone, and each side checks that the other runs as the same
// user.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/command_line.h"
#include "platform/base/file_path.h"

namespace platform::base {
class FdWatchController;
}

namespace platform::content {

class ProcessSingleton {
 public:
  enum NotifyResult {
    // This process is the first instance and holds the lock.
    PROCESS_NONE = 0,
    // Another instance took the arguments.
    PROCESS_NOTIFIED,
    // Another instance holds the lock but could not be reached or did not
    // take the arguments.
    PROFILE_IN_USE,
    // The lock file could not be opened.
    LOCK_ERROR,
  };

  // Runs in the first instance, on its UI thread; true when the arguments
  // were taken.
  using NotificationCallback = base::RepeatingCallback<bool(
      const base::CommandLine::StringVector& argv, const base::FilePath& working_directory,
      std::span<const uint8_t> additional_data)>;

  // The largest message a later instance may send.
  static constexpr size_t kMaxMessageBytes = 32u << 20;

  ProcessSingleton(std::string program_name, base::FilePath user_data_dir,
                   std::vector<uint8_t> additional_data, NotificationCallback callback);
  // Gives the lock up (and removes the socket) when this process holds it.
  ~ProcessSingleton();
  ProcessSingleton(const ProcessSingleton&) = delete;
  ProcessSingleton& operator=(const ProcessSingleton&) = delete;

  // Takes the lock, or hands this process's arguments (the process's
  // command line and working folder) to the instance that has it. Blocks
  // for at most a few seconds while the other instance answers.
  NotifyResult NotifyOtherProcessOrCreate();
  // Starts answering later instances on the current thread's loop; until
  // then they wait in the socket's queue.
  void StartWatching();
  // Stops answering and gives the lock up.
  void Cleanup();

  // The message a later instance sends, and its reading (false for a
  // damaged or oversized message). Exposed for tests.
  static std::vector<uint8_t> EncodeMessage(const base::CommandLine::StringVector& argv,
                                            const std::string& working_directory,
                                            std::span<const uint8_t> data);
  static bool DecodeMessage(std::span<const uint8_t> message,
                            base::CommandLine::StringVector* argv,
                            std::string* working_directory, std::vector<uint8_t>* data);

 private:
  class Connection;

  std::string SocketPath() const;
  bool Listen();
  NotifyResult NotifyOther();
  void OnListenReadable();
  void OnMessage(Connection* connection, std::vector<uint8_t> message);
  void CloseConnection(Connection* connection);

  const std::string program_name_;
  const base::FilePath user_data_dir_;
  const std::vector<uint8_t> additional_data_;
  NotificationCallback callback_;
  int dir_fd_ = -1;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::unique_ptr<base::FdWatchController> listen_watch_;
  std::map<Connection*, std::unique_ptr<Connection>> connections_;
};

}  // namespace platform::content
