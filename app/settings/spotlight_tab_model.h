// What the Desktop Indexer tab shows, without widgets: the last known state
// of the desktop's file indexer, whether a read or a switch is under way, and
// the outcome of the last switch. Reads and switches run on `workers`; their
// results come back through `main`, where all of this lives.
//
// A read that finds nothing keeps the rows shown before. Reads are not
// serialised: each applies its result when it arrives. A started read or
// switch is never cancelled; when its result arrives after the model is
// gone, it is dropped. Main thread.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/platform/desktop_indexer.h"
#include "app/platform/published.h"

namespace ferrow::app {

class Executor;
class SpotlightControl;

class SpotlightTabModel {
 public:
  // A switch: none on success, else the error text. May block for minutes.
  using Work = std::function<std::optional<QString>()>;

  struct State {
    std::vector<VolumeState> states{};  // the last known state, in the order read
    bool checking = true;             // a read is under way
    bool noIndexer = false;           // the last read found no indexer installed
    bool busy = false;                // a switch is running
    QString busyText{};
    std::optional<QString> message{};  // the last switch's error
    std::optional<QString> good{};     // the last switch's success text

    bool operator==(const State&) const = default;
  };

  // Starts from control.cachedState(), checking. Everything given must
  // outlive the model; `control` also the work posted on `workers`.
  SpotlightTabModel(SpotlightControl& control, Executor& workers, Executor& main);
  ~SpotlightTabModel();
  SpotlightTabModel(const SpotlightTabModel&) = delete;
  SpotlightTabModel& operator=(const SpotlightTabModel&) = delete;

  const State& state() const { return state_.get(); }
  const std::vector<VolumeState>& states() const { return state().states; }
  bool checking() const { return state().checking; }
  bool busy() const { return state().busy; }
  const QString& busyText() const { return state().busyText; }
  const std::optional<QString>& message() const { return state().message; }
  const std::optional<QString>& good() const { return state().good; }
  // At least one entry is on.
  bool indexingOn() const;

  [[nodiscard]] Subscription observe(Published<State>::Observer observer) { return state_.observe(std::move(observer)); }

  // Shows `busyText` and clears the last outcome; runs `work` on the
  // workers; then reloads and shows `doneText` or the error.
  void run(QString busyText, QString doneText, Work work);
  // Reads the state again.
  void reload();

  // run() with the texts and the control's disable() or restore().
  void turnOff();
  void turnBackOn();

 private:
  template <class Change>
  void update(Change change);

  SpotlightControl& control_;
  Executor& workers_;
  Executor& main_;
  Published<State> state_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // results check it on the main thread
};

}  // namespace ferrow::app
