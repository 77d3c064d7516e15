// Acting on a modal window from inside its exec(): the step runs once the window is up.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace zk::test {

// Runs `act` on the next modal window once it is the active modal widget other than
// `except` (polls for up to two seconds). Each poll schedules the next as a fresh copy:
// a poll that held itself would never be freed.
inline void PollForModal(std::function<void(QWidget*)> act, QWidget* except, int tries) {
  QWidget* w = QApplication::activeModalWidget();
  if (w && w != except) {
    act(w);
  } else if (tries < 200) {
    QTimer::singleShot(10, [act, except, tries] { PollForModal(act, except, tries + 1); });
  }
}

inline void OnNextModal(std::function<void(QWidget*)> act, QWidget* except = nullptr) {
  QTimer::singleShot(0, [act, except] { PollForModal(act, except, 0); });
}

}  // namespace zk::test
