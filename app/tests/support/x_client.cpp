/*
 * Acts as an X client of its own: fakes key events through XTEST, grabs keys, reads and sets the
 * modifier mapping, and creates windows for others to find. Everything goes over one connection,
 * opened by the constructor to the display the environment names. xcb buffers requests, so the
 * methods that send them flush, wait for a reply or end with sync().
 */
#include "app/tests/support/x_client.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace ferrow::app::testing {

XClient::XClient() : c_(xcb_connect(nullptr, nullptr)) {
  if (xcb_connection_has_error(c_)) {
    // xcb_connect returns an object even on failure, and the destructor does not run when the
    // constructor throws, so it is released here.
    xcb_disconnect(c_);
    throw std::runtime_error("cannot connect to the X server");
  }
  root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
}

XClient::~XClient() { xcb_disconnect(c_); }

uint8_t XClient::keycode(uint32_t keysym) const {
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c_);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
  // Takes the first code bound to the keysym. Zero is no valid key code and stands for none found,
  // whether the list is null or empty.
  const uint8_t code = codes ? codes[0] : 0;
  std::free(codes);
  xcb_key_symbols_free(symbols);
  if (code == 0) throw std::runtime_error("no key code for keysym " + std::to_string(keysym));
  return code;
}

void XClient::key(uint8_t keycode, bool down, uint32_t delay_ms) {
  xcb_test_fake_input(c_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, delay_ms, XCB_NONE, 0,
                      0, 0);
  xcb_flush(c_);
}

// Modifiers go down before the key and come up after it, so the key is pressed and released while
// they are held. Two modifiers and a key make six events, with the delay on the key's press.
void XClient::tap(std::initializer_list<uint8_t> modifiers, uint8_t keycode) {
  for (uint8_t m : modifiers) key(m, true);
  key(keycode, true, kHandGapMs);
  key(keycode, false);
  for (uint8_t m : modifiers) key(m, false);
  sync();
}

// The focus is of no interest: the reply shows that the server has processed this connection's
// earlier requests.
void XClient::sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

bool XClient::grab(uint8_t keycode, uint16_t x_modifiers) {
  auto cookie = xcb_grab_key_checked(c_, 0, root_, x_modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                     XCB_GRAB_MODE_ASYNC);
  // Waits for the server's verdict; a combination that another client has already grabbed comes
  // back as an error, hence false.
  xcb_generic_error_t* error = xcb_request_check(c_, cookie);
  std::free(error);
  return error == nullptr;
}

XClient::ModifierMapping XClient::modifierMapping() {
  ModifierMapping mapping;
  auto* reply = xcb_get_modifier_mapping_reply(c_, xcb_get_modifier_mapping(c_), nullptr);
  if (!reply) throw std::runtime_error("cannot read the modifier mapping");
  mapping.per = reply->keycodes_per_modifier;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
  // X has eight modifiers with `per` codes each, so 4 per modifier makes 32 entries, the first
  // four for Shift. They are copied because the reply is freed next.
  mapping.keycodes.assign(codes, codes + 8 * mapping.per);
  std::free(reply);
  return mapping;
}

// `keycodes` must hold 8 * `per` entries, as that many are sent. A missing reply or a status other
// than success gives false.
bool XClient::setModifierMapping(const ModifierMapping& mapping) {
  auto* reply = xcb_set_modifier_mapping_reply(
      c_, xcb_set_modifier_mapping(c_, mapping.per, mapping.keycodes.data()), nullptr);
  const bool done = reply && reply->status == XCB_MAPPING_STATUS_SUCCESS;
  std::free(reply);
  return done;
}

xcb_window_t XClient::createWindow(std::string_view instance, std::string_view cls) {
  const xcb_window_t window = xcb_generate_id(c_);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 100, 100, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  // WM_CLASS is two strings, each ended by a null byte: "a" and "B" make four bytes.
  std::string value(instance);
  value += '\0';
  value += cls;
  value += '\0';
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(value.size()), value.data());
  // The window is never mapped here, but once this returns other clients can find it and its
  // class.
  sync();
  return window;
}

void XClient::setActiveWindow(xcb_window_t window) {
  const std::string name = "_NET_ACTIVE_WINDOW";
  // The 0 asks for the atom to be created if it does not exist yet, so no window manager needs to
  // have run.
  auto* atom = xcb_intern_atom_reply(
      c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
  if (!atom) throw std::runtime_error("cannot intern _NET_ACTIVE_WINDOW");
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom->atom, XCB_ATOM_WINDOW, 32, 1, &window);
  std::free(atom);
  sync();
}

}  // namespace ferrow::app::testing
