// The registration of the runtime's native script modules with Node.js's
// table of linked modules. Script reaches a module with
// process._linkedBinding(name).
#pragma once

namespace brivanel {

// Registers the modules of the current process kind, in their fixed
// order: the browser's own first, then those of every process, then the
// renderer's or the utility process's. Before Node.js initialises; once
// per process (later calls do nothing).
void RegisterBuiltinModules();

// The browser's own modules live in a library above this one: it hands
// over the function that registers them, in their order, before Node.js
// initialises. Without one, a browser-kind process gets only the
// event-emitter module of the browser's list.
void SetBrowserModuleRegistration(void (*register_browser_modules)());

// Likewise the utility process's own modules, which follow the
// event-emitter module in its list. Without one, a utility-kind process
// gets only the event-emitter module.
void SetUtilityModuleRegistration(void (*register_utility_modules)());
void SetRendererModuleRegistration(void (*register_renderer_modules)());

// The modules of every process that live in common/node.
void RegisterCommandLineModule();
void RegisterEmptyCommonModule();
void RegisterEnvironmentModule();
void RegisterV8UtilModule();
void RegisterWorkerThreadModule();

}  // namespace brivanel
