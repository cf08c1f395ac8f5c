// The events of one context's extensions: a listener per event name hears
// each event broadcast under that name, in the order they were added.
// UI thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/values.h"

namespace platform::extensions {

struct Event {
  Event(int histogram_value, std::string name, base::Value::List args)
      : histogram_value(histogram_value), name(std::move(name)), args(std::move(args)) {}
  int histogram_value;
  std::string name;
  base::Value::List args;
};

class EventRouter {
 public:
  using Listener = base::RepeatingCallback<void(const Event& event)>;

  EventRouter();
  ~EventRouter();
  EventRouter(const EventRouter&) = delete;
  EventRouter& operator=(const EventRouter&) = delete;

  // An id for RemoveListener.
  int AddListener(const std::string& event_name, Listener listener);
  void RemoveListener(int id);
  bool HasListener(const std::string& event_name) const;
  void BroadcastEvent(std::unique_ptr<Event> event);

 private:
  struct Entry {
    int id;
    std::string event_name;
    Listener listener;
  };
  std::vector<Entry> listeners_;
  int next_id_ = 1;
};

}  // namespace platform::extensions
