/*
 * Runs tasks through Qt, either as queued calls to an object on the application's thread or on a
 * thread pool. A delayed task is first wrapped, so the caller gets a handle at once while the
 * wrapped task waits on a timer. The pool's delayed tasks wait on another executor and enter the
 * pool only when due.
 */
#include "app/platform/qt_executors.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace ferrow::app {

namespace {

// Qt stores functors by copy; a shared holder makes move-only tasks fit.
std::function<void()> copyable(Task task) {
  auto held = std::make_shared<Task>(std::move(task));
  return [held] { (*held)(); };
}

// Rounds up so a wait is not cut short: 1,500,000 ns becomes 2 ms. Negative delays become 0, since
// QThreadPool::waitForDone takes -1 as no time limit.
int to_timer_ms(Nanos delay) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Nanos::zero())).count();
  return static_cast<int>(std::min<int64_t>(ms, std::numeric_limits<int>::max()));
}

}  // namespace

MainThreadExecutor::MainThreadExecutor() : context_(std::make_unique<QObject>()) {
  if (auto* app = QCoreApplication::instance()) context_->moveToThread(app->thread());
}

MainThreadExecutor::~MainThreadExecutor() = default;

void MainThreadExecutor::post(Task task) {
  QMetaObject::invokeMethod(context_.get(), copyable(std::move(task)), Qt::QueuedConnection);
}

DelayedTask MainThreadExecutor::postAfter(Nanos delay, Task task) {
  auto [handle, wrapped] = DelayedTask::wrap(std::move(task));
  // The timer must be started on the main thread, so hop there first.
  const int ms = to_timer_ms(delay);
  QObject* context = context_.get();
  QMetaObject::invokeMethod(
      context,
      [context, ms, fn = copyable(std::move(wrapped))] {
        QTimer::singleShot(ms, Qt::PreciseTimer, context, fn);
      },
      Qt::QueuedConnection);
  return handle;
}

struct PoolExecutor::Inner {
  QThreadPool pool;
};

PoolExecutor::PoolExecutor(Executor& timer, int max_threads, QThread::Priority priority)
    : timer_(timer), inner_(std::make_shared<Inner>()) {
  inner_->pool.setMaxThreadCount(max_threads);
  inner_->pool.setThreadPriority(priority);
}

PoolExecutor::~PoolExecutor() { inner_->pool.waitForDone(); }

void PoolExecutor::post(Task task) { inner_->pool.start(copyable(std::move(task))); }

DelayedTask PoolExecutor::postAfter(Nanos delay, Task task) {
  auto [handle, wrapped] = DelayedTask::wrap(std::move(task));
  std::weak_ptr<Inner> weak = inner_;
  // The weak reference keeps a waiting task from holding the pool alive. The lambda is mutable
  // because the wrapped task is moved out of it when it falls due.
  timer_.postAfter(delay, [weak, fn = std::move(wrapped)]() mutable {
    if (auto inner = weak.lock()) inner->pool.start(copyable(std::move(fn)));
  });
  return handle;
}

bool PoolExecutor::waitForDone(Nanos timeout) {
  return inner_->pool.waitForDone(to_timer_ms(timeout));
}

}  // namespace ferrow::app
