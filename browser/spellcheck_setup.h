// Every session context gets a spell checker: the platform's service,
// made for the context with its preferences, its folder and the process's
// file thread.
#pragma once

namespace brivanel {

// Registers the service's factory and its preferences once per process;
// before the first context's preferences are made.
void EnsureSpellcheckServiceRegistered();

}  // namespace brivanel
