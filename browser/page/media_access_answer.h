// What a page's capture request gets once its permission is answered:
// refused, nothing; granted, the devices the request names -- a camera or
// microphone of the system's (the preferred one, or none: no hardware), a
// screen or the system's audio for the older desktop capture, or what the
// application's display-media handler chooses for a display capture
// (without one: not supported). UI thread.
#pragma once

#include "platform/content/media_stream_request.h"

namespace brivanel {

void AnswerMediaAccessRequest(const platform::content::MediaStreamRequest& request,
                              platform::content::MediaResponseCallback callback, bool allowed);

// The system's devices for a granted camera or microphone request, as the
// engine's device selection picks them: the first eligible device of each
// kind asked for; no hardware when a kind asked for has none.
void SelectCaptureDevices(const platform::content::MediaStreamRequest& request,
                          platform::content::MediaResponseCallback callback);

}  // namespace brivanel
