// A display capture answered by the application's display-media handler:
// the reply it calls turned into the page's capture devices. Every reply
// answers the page exactly once: a bad one with a capture failure (and a
// TypeError for the application), and one never called -- the handler
// threw, or dropped its reply function -- with a capture failure as soon
// as the reply is gone. UI thread.
#pragma once

#include <string>

#include "platform/content/media_stream_request.h"

namespace platform::binding {
class ScriptArguments;
}

namespace brivanel {

// Reads the application's answer (`args`, from its call of the reply
// function) for `request` and answers `callback`: the sources under the
// video and audio keys as devices, or a capture failure with a TypeError
// thrown into the caller.
void AnswerDisplayMediaRequest(const platform::content::MediaStreamRequest& request,
                               platform::binding::ScriptArguments* args,
                               platform::content::MediaResponseCallback callback);

// The device id of a page's frame as a capture source.
std::string PageSourceDeviceId(int render_process_id, int render_frame_id,
                               bool disable_local_echo);

// What the page learns of the surface a device id names: a screen or a
// window source's text, a page source, or anything else.
platform::content::DisplayMediaInformation DisplayMediaInfoForDeviceId(const std::string& id);

}  // namespace brivanel
