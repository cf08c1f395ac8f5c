// Another X11 program's global shortcut, for the end-to-end tests and the
// latency benchmark: a passive grab of one key on the root window with
// every Caps/Num/Scroll Lock state, as the runtime makes it.
//
//   brivanel-hotkey-grabber hold KEY MODS  prints "held" or "refused", then
//                                          "press" for each press, until
//                                          its standard input closes
//   brivanel-hotkey-grabber try KEY MODS   prints "free" (the grab could be
//                                          made; it is let go) or "taken"
//   brivanel-hotkey-grabber mods           prints "state=N numlock=M": the
//                                          modifier state and Num Lock's bit
//
// KEY is a letter or digit; MODS a comma-separated list of ctrl, alt,
// shift, super (or "none").
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

xcb_connection_t* g_connection;
xcb_window_t g_root;
xcb_key_symbols_t* g_symbols;

uint16_t MaskOf(uint32_t keysym) {
  xcb_get_modifier_mapping_reply_t* mapping = xcb_get_modifier_mapping_reply(
      g_connection, xcb_get_modifier_mapping(g_connection), nullptr);
  xcb_keycode_t* wanted = xcb_key_symbols_get_keycode(g_symbols, keysym);
  uint16_t mask = 0;
  if (mapping && wanted) {
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping);
    const int per = mapping->keycodes_per_modifier;
    for (int m = 0; m < 8 && !mask; ++m)
      for (int i = 0; i < per && !mask; ++i)
        for (xcb_keycode_t* k = wanted; *k; ++k)
          if (codes[m * per + i] == *k) mask = 1 << m;
  }
  free(wanted);
  free(mapping);
  return mask;
}

std::vector<uint16_t> LockVariants() {
  std::vector<uint16_t> locks = {XCB_MOD_MASK_LOCK};
  for (uint16_t mask : {MaskOf(0xff7f), MaskOf(0xff14)})
    if (mask && mask != XCB_MOD_MASK_LOCK && (locks.size() < 2 || locks[1] != mask))
      locks.push_back(mask);
  std::vector<uint16_t> variants;
  for (uint32_t subset = 0; subset < (1u << locks.size()); ++subset) {
    uint16_t v = 0;
    for (size_t i = 0; i < locks.size(); ++i)
      if (subset & (1u << i)) v |= locks[i];
    variants.push_back(v);
  }
  return variants;
}

bool ParseModifiers(const std::string& text, uint16_t* out) {
  *out = 0;
  if (text == "none") return true;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (piece == "ctrl") *out |= XCB_MOD_MASK_CONTROL;
    else if (piece == "alt") *out |= XCB_MOD_MASK_1;
    else if (piece == "shift") *out |= XCB_MOD_MASK_SHIFT;
    else if (piece == "super") *out |= XCB_MOD_MASK_4;
    else return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

// Every grab of the key or none; true when all were made.
bool Grab(xcb_keycode_t keycode, uint16_t modifiers, const std::vector<uint16_t>& variants) {
  std::vector<xcb_void_cookie_t> cookies;
  for (uint16_t v : variants)
    cookies.push_back(xcb_grab_key_checked(g_connection, 1, g_root, modifiers | v, keycode,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  bool ok = true;
  for (xcb_void_cookie_t cookie : cookies) {
    if (xcb_generic_error_t* error = xcb_request_check(g_connection, cookie)) {
      ok = false;
      free(error);
    }
  }
  if (!ok) {
    for (uint16_t v : variants) xcb_ungrab_key(g_connection, keycode, g_root, modifiers | v);
    xcb_flush(g_connection);
  }
  return ok;
}

void Say(const char* line) {
  fputs(line, stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  g_connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(g_connection)) {
    fprintf(stderr, "no X display\n");
    return 1;
  }
  g_root = xcb_setup_roots_iterator(xcb_get_setup(g_connection)).data->root;
  g_symbols = xcb_key_symbols_alloc(g_connection);
  const std::string command = argv[1];
  if (command == "mods") {
    xcb_query_pointer_reply_t* pointer =
        xcb_query_pointer_reply(g_connection, xcb_query_pointer(g_connection, g_root), nullptr);
    printf("state=%d numlock=%d\n", pointer ? pointer->mask & 0xff : -1, MaskOf(0xff7f));
    free(pointer);
    return 0;
  }
  if (argc < 4 || strlen(argv[2]) != 1) return 2;
  uint16_t modifiers;
  if (!ParseModifiers(argv[3], &modifiers)) return 2;
  char key = argv[2][0];
  uint32_t keysym = (key >= 'A' && key <= 'Z') ? key - 'A' + 'a' : key;
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(g_symbols, keysym);
  if (!codes || !codes[0]) return 2;
  const xcb_keycode_t keycode = codes[0];
  free(codes);
  const std::vector<uint16_t> variants = LockVariants();
  if (command == "try") {
    bool free_now = Grab(keycode, modifiers, variants);
    if (free_now) {
      for (uint16_t v : variants) xcb_ungrab_key(g_connection, keycode, g_root, modifiers | v);
      xcb_flush(g_connection);
    }
    Say(free_now ? "free" : "taken");
    return 0;
  }
  if (command != "hold") return 2;
  if (!Grab(keycode, modifiers, variants)) {
    Say("refused");
    return 0;
  }
  Say("held");
  pollfd fds[2] = {{xcb_get_file_descriptor(g_connection), POLLIN, 0}, {0, POLLIN, 0}};
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(g_connection)) {
      if ((event->response_type & 0x7f) == XCB_KEY_PRESS) Say("press");
      free(event);
    }
    if (xcb_connection_has_error(g_connection)) return 1;
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) {
      char buffer[64];
      if (read(0, buffer, sizeof(buffer)) <= 0) break;
    }
  }
  xcb_key_symbols_free(g_symbols);
  xcb_disconnect(g_connection);
  return 0;
}
