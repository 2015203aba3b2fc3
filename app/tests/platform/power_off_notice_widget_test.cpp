#include "app/platform/power_off_notice.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QSessionManager>

#include "app/tests/support/wait.h"
#include "app/tests/support/x_server.h"

namespace ferrow::app {
namespace {

using testing::waitFor;

QDBusMessage prepareForShutdown(bool starting) {
  auto signal = QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                           "PrepareForShutdown");
  signal << starting;
  return signal;
}

// Counts a signal that the fake logind sends last: once it arrived, so did
// everything sent before it.
class Marker : public QObject {
  Q_OBJECT
 public:
  int seen = 0;
 public Q_SLOTS:
  void mark() { ++seen; }
};

// A private bus daemon stands in for the system bus; one connection on it
// owns logind's name, another only claims to speak for it.
TEST(PowerOffNoticeTest, OnlyLogindAnnouncingAShutDownCounts) {
  testing::SessionBus bus;
  const QString address = QString::fromStdString(bus.address());
  auto watcher = QDBusConnection::connectToBus(address, "watcher");
  auto logind = QDBusConnection::connectToBus(address, "logind");
  auto impostor = QDBusConnection::connectToBus(address, "impostor");
  ASSERT_TRUE(logind.registerService("org.freedesktop.login1"));

  int notices = 0;
  PowerOffNotice notice(watcher, [&] { ++notices; });
  ASSERT_TRUE(notice.watchesLogind());
  Marker marker;
  ASSERT_TRUE(watcher.connect("", "/test", "test.Marker", "Mark", &marker, SLOT(mark())));

  impostor.send(prepareForShutdown(true));
  impostor.interface()->isServiceRegistered("org.freedesktop.DBus");  // a round trip: routed by now
  logind.send(prepareForShutdown(false));  // a cancelled shut-down
  logind.send(prepareForShutdown(true));
  logind.send(QDBusMessage::createSignal("/test", "test.Marker", "Mark"));
  ASSERT_TRUE(waitFor([&] { return marker.seen > 0; }));
  EXPECT_EQ(notices, 1);
}

TEST(PowerOffNoticeTest, WithoutASystemBusNothingIsWatched) {
  int notices = 0;
  PowerOffNotice notice(QDBusConnection("no bus"), [&] { ++notices; });
  EXPECT_FALSE(notice.watchesLogind());
}

// The session manager asks the application to save its data before the
// session ends; Qt hands that on as commitDataRequest with its manager.
TEST(PowerOffNoticeTest, TheSessionManagersLogOutCounts) {
  int notices = 0;
  PowerOffNotice notice(QDBusConnection("no bus"), [&] { ++notices; });
  auto* manager = qApp->findChild<QSessionManager*>();
  ASSERT_NE(manager, nullptr);
  emit qGuiApp->commitDataRequest(*manager);
  EXPECT_EQ(notices, 1);
}

}  // namespace
}  // namespace ferrow::app

#include "power_off_notice_widget_test.moc"
