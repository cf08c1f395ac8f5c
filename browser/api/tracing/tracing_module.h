// The tracing module of the browser process: the categories, a recording
// of every process started and stopped into one trace file, and how full
// the buffers are.
#pragma once

namespace brivanel {

void RegisterTracingModule();

}  // namespace brivanel
