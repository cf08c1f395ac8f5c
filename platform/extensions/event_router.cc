/*
 * Keeps listeners in one list in the order added and runs those whose event name matches each
 * broadcast.
 */
#include "platform/extensions/event_router.h"

#include <algorithm>

namespace platform::extensions {

EventRouter::EventRouter() = default;
EventRouter::~EventRouter() = default;

int EventRouter::AddListener(const std::string& event_name, Listener listener) {
  // Ids count up from 1 and are not reused, so an old id cannot remove a later listener.
  const int id = next_id_++;
  listeners_.push_back({id, event_name, std::move(listener)});
  return id;
}

void EventRouter::RemoveListener(int id) {
  std::erase_if(listeners_, [id](const Entry& entry) { return entry.id == id; });
}

bool EventRouter::HasListener(const std::string& event_name) const {
  return std::any_of(listeners_.begin(), listeners_.end(),
                     [&](const Entry& entry) { return entry.event_name == event_name; });
}

// A listener removed during the walk still hears this event; one added waits for the next.
void EventRouter::BroadcastEvent(std::unique_ptr<Event> event) {
  // A listener may add or remove others: the walk is over a copy.
  std::vector<Listener> targets;
  for (const Entry& entry : listeners_)
    if (entry.event_name == event->name) targets.push_back(entry.listener);
  for (const Listener& listener : targets) listener.Run(*event);
}

}  // namespace platform::extensions
