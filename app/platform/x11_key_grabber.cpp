#include "app/platform/x11_key_grabber.h"

#include <QCoreApplication>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <memory>

namespace ferrow::app {

namespace {

constexpr xcb_keysym_t kAltL = 0xffe9, kAltR = 0xffea;
constexpr xcb_keysym_t kSuperL = 0xffeb, kSuperR = 0xffec;
constexpr xcb_keysym_t kNumLock = 0xff7f;

// Only the eight modifier bits matter; the state of an event also carries
// pointer buttons and the keyboard group.
constexpr uint16_t kModifierBits = 0xff;

template <class T>
using XReply = std::unique_ptr<T, decltype(&std::free)>;

// The lowest of Mod1..Mod5 that holds one of `keysyms`; 0 when none does.
uint16_t modifierOf(const xcb_get_modifier_mapping_reply_t& map, xcb_key_symbols_t* symbols,
                    std::initializer_list<xcb_keysym_t> keysyms) {
  const xcb_keycode_t* mapped = xcb_get_modifier_mapping_keycodes(&map);
  const int per_modifier = map.keycodes_per_modifier;
  for (int mod = 3; mod < 8; ++mod) {  // Shift, Lock and Control are fixed
    for (xcb_keysym_t keysym : keysyms) {
      XReply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, keysym), &std::free);
      for (const xcb_keycode_t* code = codes.get(); code && *code != XCB_NO_SYMBOL; ++code) {
        const xcb_keycode_t* row = mapped + mod * per_modifier;
        if (std::find(row, row + per_modifier, *code) != row + per_modifier) return 1 << mod;
      }
    }
  }
  return 0;
}

std::vector<uint16_t> lockVariants(uint16_t mask, uint16_t num_lock) {
  std::vector<uint16_t> variants{mask, uint16_t(mask | XCB_MOD_MASK_LOCK)};
  if (num_lock) {
    variants.push_back(mask | num_lock);
    variants.push_back(mask | num_lock | XCB_MOD_MASK_LOCK);
  }
  return variants;
}

}  // namespace

X11KeyGrabber::X11KeyGrabber(X11Display display) : x_(display) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

X11KeyGrabber::~X11KeyGrabber() {
  if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
  if (!suspended_) {
    for (const Grab& grab : grabs_) ungrabVariants(grab);
  }
}

const X11KeyGrabber::ModifierBits& X11KeyGrabber::modifierBits() {
  if (bits_) return *bits_;
  ModifierBits bits;
  xcb_connection_t* c = x_.connection;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
  XReply<xcb_get_modifier_mapping_reply_t> map(
      xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr), &std::free);
  if (symbols && map) {
    bits.alt = modifierOf(*map, symbols, {kAltL, kAltR});
    bits.super = modifierOf(*map, symbols, {kSuperL, kSuperR});
    bits.num_lock = modifierOf(*map, symbols, {kNumLock});
  }
  if (symbols) xcb_key_symbols_free(symbols);
  // The usual places when the keyboard has no such key.
  if (!bits.alt) bits.alt = XCB_MOD_MASK_1;
  if (!bits.super) bits.super = XCB_MOD_MASK_4;
  bits_ = bits;
  return *bits_;
}

uint16_t X11KeyGrabber::serverMask(uint8_t modifiers) {
  const ModifierBits& bits = modifierBits();
  uint16_t mask = 0;
  if (modifiers & kModControl) mask |= XCB_MOD_MASK_CONTROL;
  if (modifiers & kModShift) mask |= XCB_MOD_MASK_SHIFT;
  if (modifiers & kModAlt) mask |= bits.alt;
  if (modifiers & kModSuper) mask |= bits.super;
  return mask;
}

bool X11KeyGrabber::grabVariants(const Grab& grab) {
  xcb_connection_t* c = x_.connection;
  std::vector<xcb_void_cookie_t> cookies;
  for (uint16_t variant : lockVariants(grab.mask, grab.num_lock)) {
    cookies.push_back(xcb_grab_key_checked(c, 0, x_.root, variant, grab.chord.keycode,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  }
  bool granted = true;
  for (xcb_void_cookie_t cookie : cookies) {
    if (XReply<xcb_generic_error_t> error(xcb_request_check(c, cookie), &std::free); error) granted = false;
  }
  // All or nothing: a chord that works only with Caps Lock off is no chord.
  if (!granted) ungrabVariants(grab);
  return granted;
}

void X11KeyGrabber::ungrabVariants(const Grab& grab) {
  // An ungrab touches only this client's grabs, so variants another client
  // holds are safe. Checked, so that the chord is free for other clients
  // once this returns.
  xcb_void_cookie_t last{};
  for (uint16_t variant : lockVariants(grab.mask, grab.num_lock)) {
    last = xcb_ungrab_key_checked(x_.connection, grab.chord.keycode, x_.root, variant);
  }
  std::free(xcb_request_check(x_.connection, last));
  repeats_.forget(grab.chord.keycode);
}

void X11KeyGrabber::place(Grab& grab) {
  grab.mask = serverMask(grab.chord.modifiers);
  grab.num_lock = modifierBits().num_lock;
}

bool X11KeyGrabber::grab(KeyChord chord, OnPress on_press, OnLost on_lost) {
  if (chord.keycode < 8) return false;
  Grab grab{chord, 0, 0, std::move(on_press), std::move(on_lost)};
  place(grab);
  // The server lets a client grab its own chord again; two owners in this
  // process must not share one.
  const bool held = std::ranges::any_of(grabs_, [&](const Grab& g) {
    return g.chord.keycode == chord.keycode && g.mask == grab.mask;
  });
  if (held || !grabVariants(grab)) return false;
  if (suspended_) ungrabVariants(grab);  // only asked; resume() grabs it
  grabs_.push_back(std::move(grab));
  return true;
}

void X11KeyGrabber::release(KeyChord chord) {
  auto it = std::ranges::find(grabs_, chord, &Grab::chord);
  if (it == grabs_.end()) return;
  if (!suspended_) ungrabVariants(*it);
  grabs_.erase(it);
}

void X11KeyGrabber::suspend() {
  if (suspended_++ > 0) return;
  for (const Grab& grab : grabs_) ungrabVariants(grab);
}

void X11KeyGrabber::resume() {
  if (suspended_ == 0 || --suspended_ > 0) return;
  // With the bits of now: the mapping may have changed while suspended.
  dropRefused([this](Grab& grab) {
    place(grab);
    return !grabVariants(grab);
  });
}

void X11KeyGrabber::mappingChanged() {
  bits_.reset();
  if (suspended_) return;  // resume() grabs with the new bits
  dropRefused([this](Grab& grab) {
    const Grab before = grab;
    place(grab);
    if (grab.mask == before.mask && grab.num_lock == before.num_lock) return false;
    ungrabVariants(before);
    return !grabVariants(grab);
  });
}

void X11KeyGrabber::dropRefused(const std::function<bool(Grab&)>& refused) {
  std::vector<OnLost> lost;
  std::erase_if(grabs_, [&](Grab& grab) {
    if (!refused(grab)) return false;
    lost.push_back(std::move(grab.on_lost));
    return true;
  });
  // Last: an owner may grab or release from its callback.
  for (const OnLost& tell : lost) {
    if (tell) tell();
  }
}

bool X11KeyGrabber::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const uint8_t kind = event->response_type & ~0x80;
  if (kind == XCB_MAPPING_NOTIFY) {
    if (reinterpret_cast<const xcb_mapping_notify_event_t*>(event)->request != XCB_MAPPING_POINTER) mappingChanged();
    return false;  // Qt needs the event too
  }
  if (kind == XCB_KEY_PRESS || kind == XCB_KEY_RELEASE) return onKey(kind, event);
  return false;
}

// Grabs report to the root window; keys typed into our own windows are Qt's.
bool X11KeyGrabber::onKey(uint8_t kind, const void* raw) {
  const auto* key = static_cast<const xcb_key_press_event_t*>(raw);
  if (key->event != x_.root) return false;
  if (kind == XCB_KEY_RELEASE) {
    repeats_.release(key->detail, key->time);
    return std::ranges::any_of(grabs_, [&](const Grab& g) { return g.chord.keycode == key->detail; });
  }
  const uint16_t state = key->state & kModifierBits;
  auto it = std::ranges::find_if(grabs_, [&](const Grab& g) {
    return g.chord.keycode == key->detail &&
           (state & ~(XCB_MOD_MASK_LOCK | g.num_lock)) == g.mask;
  });
  if (it == grabs_.end()) return false;
  if (repeats_.press(key->detail, key->time) && it->on_press) {
    const OnPress on_press = it->on_press;  // the callback may release the grab
    on_press(key->time);
  }
  return true;
}

std::unique_ptr<KeyGrabber> makeKeyGrabber() {
  if (auto display = qtX11Display()) return std::make_unique<X11KeyGrabber>(*display);
  return std::make_unique<NoKeyGrabber>();
}

}  // namespace ferrow::app
