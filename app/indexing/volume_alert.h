// The question asked about a drive without a remembered answer: an alert
// with the drive's name and the space its files use, and three answers.
// Questions asked while one is shown wait their turn, so two drives never
// stack two alerts. The real one is a QMessageBox shown application-modal
// without a nested event loop; tests of the volume watcher give a fake.
#pragma once

#include <QString>

#include <deque>
#include <functional>
#include <memory>

class QMessageBox;
class QObject;

namespace ferrow::app {

enum class VolumeAnswer { kSearch, kNotNow, kNever };

class VolumeQuestion {
 public:
  using Answered = std::function<void(VolumeAnswer)>;
  virtual ~VolumeQuestion() = default;
  // Main thread. `answered` runs on the main thread once the user answered.
  virtual void ask(QString driveName, QString usedSize, Answered answered) = 0;
};

class VolumeAlert final : public VolumeQuestion {
 public:
  VolumeAlert();
  ~VolumeAlert() override;

  void ask(QString driveName, QString usedSize, Answered answered) override;

  // The alert on screen, if any (for tests).
  QMessageBox* current() const { return box_.get(); }

 private:
  struct Question {
    QString driveName;
    QString usedSize;
    Answered answered;
  };
  void showNext();

  std::deque<Question> waiting_;
  std::unique_ptr<QMessageBox> box_;
  std::unique_ptr<QObject> context_;  // ends the next question's timer with us
};

}  // namespace ferrow::app
