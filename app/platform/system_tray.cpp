/*
 * Shows a tray icon when a status notifier host on D-Bus or an X11 tray can hold it. host_ follows
 * the watcher service through its signals and an asynchronous query, while the X11 tray is looked
 * up anew when needed. install stores the image, text and menu, and makeIcon builds the icon from
 * them at once or later, when a host appears or available finds a tray.
 */
#include "app/platform/system_tray.h"

#include <QCursor>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QMenu>
#include <QSystemTrayIcon>

#include <cstdlib>
#include <string>
#include <utility>

#include "app/platform/x11_display.h"

namespace ferrow::app {

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// A watcher that does not answer within this is taken for none.
constexpr int kAnswerMs = 5000;

}  // namespace

SystemTray::SystemTray(QDBusConnection bus)
    : bus_(bus), watcher_(kWatcher, bus, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration) {
  connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { askForHost(); });
  connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] { setHost(false); });
  // Subscribed before the first query, so a host that registers while the answer is under way is
  // not missed.
  bus_.connect(kWatcher, kWatcherPath, kWatcher, QStringLiteral("StatusNotifierHostRegistered"), this,
               SLOT(hostRegistered()));
  askForHost();
}

SystemTray::~SystemTray() = default;

// Asked without waiting; an error (no watcher) is no host.
void SystemTray::askForHost() {
  QDBusMessage get = QDBusMessage::createMethodCall(kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
  get.setAutoStartService(false);  // a watcher that is not running is no tray
  auto* answer = new QDBusPendingCallWatcher(bus_.asyncCall(get, kAnswerMs), this);
  connect(answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    const QDBusPendingReply<QDBusVariant> reply = *call;
    setHost(!reply.isError() && reply.value().variant().toBool());
    call->deleteLater();
    // Only the first answer releases the waiting callbacks. known_ is set and the list emptied
    // before they run, so a callback that calls whenKnown again runs its function at once and does
    // not touch the list being walked.
    if (!std::exchange(known_, true)) {
      for (auto& then : std::exchange(waiting_, {})) then();
    }
  });
}

void SystemTray::whenKnown(std::function<void()> then) {
  if (known_) {
    then();
  } else {
    waiting_.push_back(std::move(then));
  }
}

void SystemTray::hostRegistered() { setHost(true); }

void SystemTray::setHost(bool host) {
  if (host == host_) return;
  host_ = host;
  // The icon is made before on_change_ runs, so the callback finds it in place.
  if (host_) makeIcon();
  if (on_change_) on_change_();
}

bool SystemTray::xTray() const {
  const auto x = qtX11Display();
  if (!x) return false;
  // The X11 tray is whoever owns this selection; screen 0 gives _NET_SYSTEM_TRAY_S0.
  const xcb_atom_t selection = internAtom(x->connection, "_NET_SYSTEM_TRAY_S" + std::to_string(x->screen));
  if (selection == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t* reply =
      xcb_get_selection_owner_reply(x->connection, xcb_get_selection_owner(x->connection, selection), nullptr);
  const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
  std::free(reply);
  return owned;
}

bool SystemTray::available() {
  // An icon is judged by the tray it was made for: one made without a host still depends on the
  // X11 tray if a host registers later.
  if (icon_) return in_host_ ? host_ : xTray();
  if (!host_ && !xTray()) return false;
  makeIcon();
  return icon_ != nullptr;
}

void SystemTray::install(const QIcon& icon, const QString& tool_tip, QMenu* menu) {
  image_ = icon;
  tool_tip_ = tool_tip;
  menu_ = menu;
  if (host_ || xTray()) makeIcon();
}

void SystemTray::makeIcon() {
  // Makes at most one icon, and none before install has supplied a menu.
  if (icon_ || !menu_) return;
  in_host_ = host_;
  icon_ = std::make_unique<QSystemTrayIcon>(image_);
  icon_->setToolTip(tool_tip_);
  icon_->setContextMenu(menu_);
  // A left click opens the same menu; trays send it as Trigger.
  QMenu* menu = menu_;
  // The menu is the receiver, so the connection ends with it and the captured pointer is not used
  // afterwards.
  connect(icon_.get(), &QSystemTrayIcon::activated, menu, [menu](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) menu->popup(QCursor::pos());
  });
  icon_->show();
}

std::unique_ptr<Tray> makeSystemTray() { return std::make_unique<SystemTray>(QDBusConnection::sessionBus()); }

}  // namespace ferrow::app
